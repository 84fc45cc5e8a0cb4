// A headless machine driven by a script, with a program directory around it,
// for the tests of the timer, the response loop and the screen kit.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/machine.h"
#include "support/test_support.h"
#include "units/screen.h"
#include "units/timer.h"

namespace kal::test {

// Runs f; a script error (the program wanted input the script does not
// give) becomes a test failure naming what was being tried.
template <class F>
void Scripted(const std::string& what, F&& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    ADD_FAILURE() << what << ": script error: " << e.message;
  }
}

class HeadlessRig {
 public:
  // script: the lines of the script file; with_screens: keep a screen log.
  explicit HeadlessRig(const std::string& script, bool with_screens = false) {
    MachineOptions o;
    o.headless = true;
    o.script = dir_.Write("script.txt", script).string();
    if (with_screens) o.screens = (dir_.path() / "screens.txt").string();
    o.program_name = "test_units";
    machine_ = CreateMachine(o);
    timer_ = std::make_unique<Timer>(*machine_);
    screen_ = std::make_unique<Screen>(*machine_, *timer_, ProgramDirs{dir_.path(), dir_.data()});
  }

  Machine& machine() { return *machine_; }
  Timer& timer() { return *timer_; }
  Screen& screen() { return *screen_; }
  Console& console() { return machine_->console(); }
  const ScratchDir& dir() const { return dir_; }

  // The screen log so far (UTF-8).
  std::string Screens() {
    machine_->LogScreen();
    return ReadFile(dir_.path() / "screens.txt");
  }
  // Row of the text screen as CP437 with trailing blanks cut.
  std::string Row(int row) const {
    std::string s = machine_->console().RowCp437(row);
    size_t e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
  }
  // CP437 text of a stretch of a row.
  std::string Cells(int col, int row, int n) const {
    std::string s = machine_->console().RowCp437(row);
    return s.substr(static_cast<size_t>(col - 1), static_cast<size_t>(n));
  }

 private:
  ScratchDir dir_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Timer> timer_;
  std::unique_ptr<Screen> screen_;
};

}  // namespace kal::test
