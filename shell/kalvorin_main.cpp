// The main program: the menu of the battery, its tests and evaluations.
#include <cerrno>

#include <string_view>

#include "battery/export/result_export.h"
#include "framework/run_guard.h"
#include "platform/cp437.h"
#include "shell/main_program.h"

namespace {

int MainProgram(kal::Machine& machine, kal::Timer& timer, const std::vector<std::string>& args) {
  namespace fs = std::filesystem;
  kal::ProgramDirs dirs;
  dirs.program = fs::current_path();
  const auto data = kal::FindFileNoCase(dirs.program, "erg_inf");
  if (!data || !fs::is_directory(*data)) {
    // A run-time error like every failed directory operation (path not
    // found), with the way to make a program directory.
    kal::FailRunTime(kal::kDosPathNotFound,
                     "Das Datenverzeichnis " + (dirs.program / "erg_inf").string() +
                         " fehlt. kalvorin-start legt das Programmverzeichnis ~/kalvorin an und startet darin",
                     ENOENT);
  }
  dirs.data = *data;
  kal::Screen screen(machine, timer, dirs);
  kal::ProgramState state(machine, timer, screen, dirs);
  return kal::RunMainProgram(state, args);
}

const kal::ProgramHelp kHelp{
    "[SCHNELLSTARTDATEI]",
    "Hauptprogramm von KALVORIN-DIAGNOSTIK: Men\xC3\xBC, Tests, Auswertungen, Drucken, Schnellstart, Datensicherung.",
    "Weitere Aufrufe:\n"
    "  kalvorin --export-csv DATEI|-   alle Durchg\xC3\xA4nge aller Ergebnisdateien in erg_inf/ als CSV\n"
    "                                  (\"-\": Standardausgabe); Exit-Status 0, 1 wenn Dateien\n"
    "                                  \xC3\xBC" "bersprungen wurden, 2 ohne erg_inf oder wenn DATEI nicht\n"
    "                                  geschrieben werden kann, 64 falscher Aufruf\n"
    "  kalvorin --check-timing         pr\xC3\xBC" "ft etwa 30 s lang, wie genau dieser PC Reaktionszeiten\n"
    "                                  misst, mit Urteil und Bericht\n"
    "  SCHNELLSTARTDATEI               eine Schnellstartdatei (*.SAT), die sofort abl\xC3\xA4uft\n"};

}  // namespace

int main(int argc, char** argv) {
  // The export needs no screen: it runs before any machine is made.
  // "--export-csv=FILE" is the same as "--export-csv FILE".
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--export-csv") return kal::RunExportCommand(std::vector<std::string>(argv + 1, argv + argc));
    if (a.substr(0, 13) == "--export-csv=") {
      std::vector<std::string> args(argv + 1, argv + argc);
      args[static_cast<size_t>(i - 1)] = std::string(a.substr(13));
      args.insert(args.begin() + (i - 1), "--export-csv");
      return kal::RunExportCommand(args);
    }
  }
  return kal::RunGuarded(argc, argv, kHelp, MainProgram);
}
