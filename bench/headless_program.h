// What the evaluation benchmarks share: a scratch program directory with
// its data directory, and the main program's state on the headless machine
// driven by a script of keys in that directory.
#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "framework/program_state.h"
#include "platform/machine.h"
#include "units/screen.h"
#include "units/timer.h"

namespace kal::bench {

// A program directory under the temp folder with erg_inf/, removed again at
// the end.
struct ScratchProgramDir {
  std::filesystem::path dir;
  explicit ScratchProgramDir(const std::string& name)
      : dir(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir / "erg_inf");
  }
  ~ScratchProgramDir() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  ScratchProgramDir(const ScratchProgramDir&) = delete;
  ScratchProgramDir& operator=(const ScratchProgramDir&) = delete;
};

// The headless machine reading the keys of `script`, and the program's
// state on it, with dir as the program directory.
struct HeadlessProgram {
  std::unique_ptr<Machine> machine;
  Timer timer;
  ProgramDirs dirs;
  Screen screen;
  ProgramState state;

  HeadlessProgram(const std::filesystem::path& dir, const std::filesystem::path& script, const std::string& name)
      : machine(CreateMachine(Options(script, name))),
        timer(*machine),
        dirs{dir, dir / "erg_inf"},
        screen(*machine, timer, dirs),
        state(*machine, timer, screen, dirs) {}

 private:
  static MachineOptions Options(const std::filesystem::path& script, const std::string& name) {
    MachineOptions o;
    o.headless = true;
    o.script = script.string();
    o.now = "1995-11-08 09:05:00";
    o.program_name = name;
    return o;
  }
};

}  // namespace kal::bench
