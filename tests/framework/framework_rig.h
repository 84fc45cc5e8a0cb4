// A program state on the real headless machine, driven by a script, with a
// scratch program directory around it: the rig of the result-file, run
// support, floppy and quick-start tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/program_state.h"
#include "platform/headless_machine.h"
#include "platform/machine.h"
#include "platform/machine_common.h"
#include "support/test_support.h"
#include "units/screen.h"
#include "units/timer.h"

namespace kal::test {

// A headless machine whose trials run in the real-time mode, as on a real
// display: for the tests of that mode.
class RealTimeHeadlessMachine : public HeadlessMachine {
 public:
  using HeadlessMachine::HeadlessMachine;
  bool RealTimeTrials() const override { return true; }
};

class FrameworkRig {
 public:
  // script: the script's lines (UTF-8); now: the date and time the machine
  // reads; realtime_trials: the trials enter the real-time mode.
  explicit FrameworkRig(const std::string& script, const std::string& now = "1995-11-08 09:05:00",
                        bool realtime_trials = false) {
    MachineOptions o;
    o.headless = true;
    o.script = dir_.Write("script.txt", script).string();
    o.screens = (dir_.path() / "screens.txt").string();
    o.now = now;
    o.program_name = "test_framework";
    if (realtime_trials) {
      o.timing_log = (dir_.path() / "timing.tsv").string();
      InstallTerminationHandlers();
      machine_ = std::make_unique<RealTimeHeadlessMachine>(o);
    } else {
      machine_ = CreateMachine(o);
    }
    timer_ = std::make_unique<Timer>(*machine_);
    const ProgramDirs dirs{dir_.path(), dir_.data()};
    screen_ = std::make_unique<Screen>(*machine_, *timer_, dirs);
    state_ = std::make_unique<ProgramState>(*machine_, *timer_, *screen_, dirs);
  }

  ProgramState& state() { return *state_; }
  Machine& machine() { return *machine_; }
  Screen& screen() { return *screen_; }
  const ScratchDir& dir() const { return dir_; }
  fs::path data() const { return dir_.data(); }

  // Row of the text screen as CP437, trailing blanks cut.
  std::string Row(int row) const {
    std::string s = machine_->console().RowCp437(row);
    const size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
  }
  // The screen log so far (UTF-8).
  std::string Screens() {
    machine_->LogScreen();
    return ReadFile(dir_.path() / "screens.txt");
  }
  // A file in the data directory.
  void PutResult(const std::string& name, const std::string& bytes = "x\r\n") const {
    WriteFile(dir_.data() / name, bytes);
  }

 private:
  ScratchDir dir_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Timer> timer_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<ProgramState> state_;
};

// Runs f; a script error (the code wanted input the script does not give)
// becomes a test failure.
template <class F>
void Scripted(F&& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    ADD_FAILURE() << "script error: " << e.message;
  }
}

}  // namespace kal::test
