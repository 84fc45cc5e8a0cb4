// The setup program: printer driver and backup defaults, "Drucker.dat".
#include "framework/run_guard.h"
#include "setup/setup.h"

namespace {

int SetupProgram(kal::Machine& machine, kal::Timer& timer, const std::vector<std::string>& /*args*/) {
  namespace fs = std::filesystem;
  // The program directory is the current directory; the data directory
  // (for a PDF test page) is erg_inf when there is one.
  kal::ProgramDirs dirs;
  dirs.program = fs::current_path();
  const auto data = kal::FindFileNoCase(dirs.program, "erg_inf");
  dirs.data = data && fs::is_directory(*data) ? *data : dirs.program;
  kal::Screen screen(machine, timer, dirs);
  kal::ProgramState state(machine, timer, screen, dirs);
  return kal::RunSetupProgram(state);
}

const kal::ProgramHelp kHelp{
    "", "Einrichtung von KALVORIN-DIAGNOSTIK: Druckertreiber und Vorgaben der Datensicherung (Drucker.dat).",
    ""};

}  // namespace

int main(int argc, char** argv) { return kal::RunGuarded(argc, argv, kHelp, SetupProgram); }
