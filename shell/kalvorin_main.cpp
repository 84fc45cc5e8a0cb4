// The main program: the menu of the battery, its tests and evaluations.
#include <cerrno>

#include <cstring>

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
                         " fehlt. Programmverzeichnis anlegen: siehe README (scripts/run)",
                     ENOENT);
  }
  dirs.data = *data;
  kal::Screen screen(machine, timer, dirs);
  kal::ProgramState state(machine, timer, screen, dirs);
  return kal::RunMainProgram(state, args);
}

}  // namespace

int main(int argc, char** argv) {
  // The export needs no screen: it runs before any machine is made.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--export-csv") == 0) {
      return kal::RunExportCommand(std::vector<std::string>(argv + 1, argv + argc));
    }
  }
  return kal::RunGuarded(argc, argv, "[SCHNELLSTARTDATEI]", MainProgram);
}
