// The trials of a run, shared by every test the main program runs itself:
// the graphics display is opened, trials 1 .. trials + practice run one
// after the other on the response loop of units/response_loop.h, the abort
// question is asked when the patient breaks off, the recorded trials become
// trial lines in memory, and after the last trial the lines are written to
// the result file and the timing log (--timing-log) is appended.
//
// A test supplies a TrialSource: what trial i shows (BeginTrial and the
// display), its timing, its trial line, and what happens after it.
#pragma once
#include <cstdint>
#include <string>

#include "framework/program_state.h"
#include "framework/run_support.h"
#include "units/response_loop.h"

namespace kal {

class TrialSource {
 public:
  virtual ~TrialSource() = default;
  // Chooses the stimulus of trial `trial` (1-based, practice trials included).
  virtual void BeginTrial(int trial) = 0;
  // Draws (and takes away) the stimulus of the trial begun last.
  virtual TrialDisplay& Display() = 0;
  virtual TrialTiming Timing() const = 0;
  // The trial line of a recorded trial that ended with response 1, 2 or 4.
  virtual std::string TrialLine(const TrialResult& result) = 0;
  // After trial `trial` of `total`, recorded or not (the abort question may
  // have moved `trial` to the last one).
  virtual void EndTrial(int /*trial*/, int /*total*/) {}
};

// How a run's trials are set up.
struct TrialRunSettings {
  int practice = 5;       // trials shown first and not recorded
  DisplayStyle style;     // the graphics screen of the trials
};

// Runs the trials of state.header.trials (plus the practice trials) and
// writes their lines to the result file. Ends early after "J" to the abort
// question (RunStatus 1). A closed window or a termination signal unwinds
// (QuitRequest) after the trial lines so far have reached the result file.
// The graphics screen is left open; the caller returns to text mode.
void RunTrials(ProgramState& state, TrialSource& source, const TrialRunSettings& settings);

// The timing check at the end of a run: when recorded trials of the run
// (here or in a presenter) had a gap above 1 ms between two polls, the
// status line says how many; nothing is shown when none had.
void ShowTimingCheck(ProgramState& state);
std::string TimingCheckMessage(long flagged);

// The reaction time of a trial line: whole milliseconds in seconds with 3
// decimals, right-aligned in 8 columns ("   0.523").
std::string TrialSeconds(int32_t ms);

// The outcome digit of a judged trial: '2' for no answer in time, else the
// response minus 1 ('0' left, '1' right).
char JudgedOutcome(int response);

// The expected key of a decision the patient makes: 1 left, 2 right, as the
// stimulus file gives it.
enum class ExpectedKey : int { kLeft = 1, kRight = 2 };

// The outcome digit of a trial the patient decided: '2' for no answer in
// time, '1' when the response (1 left, 2 right) is the expected key, else
// '0'.
char DecidedOutcome(int response, ExpectedKey expected);
// The same for an expected key given as a digit or number 1 or 2 (any
// other value never matches).
char DecidedOutcome(int response, int expected_key);

}  // namespace kal
