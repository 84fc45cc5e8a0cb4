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
#include <vector>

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

  // Whether trial `trial` runs. By default the trials of the header's count
  // and the practice trials (`total`) run. A test whose trials come in
  // blocks from its stimulus file decides here, before each trial, and may
  // show a screen of its own between two blocks.
  virtual bool HasTrial(int trial, int total) { return trial <= total; }
  // Response 3 (both buttons or Ctrl) in trial `trial`. By default the run
  // asks whether the whole run is to end (the abort question). A test that
  // breaks off only a part of its trials does so here and returns true; the
  // trials then go on.
  virtual bool BreakOffPart(int /*trial*/) { return false; }
  // The trial line of a recorded trial goes into the trial-line buffer; a
  // test that lays out the buffer itself (header lines between the trials)
  // places it here.
  virtual void KeepTrialLine(ProgramState& state, const std::string& line) { BufferTrialLine(state, line); }
  // After the last trial, before the buffered lines are written.
  virtual void EndTrials() {}
  // The lines EndTrials would add after the buffer if the run ended now
  // (a test that closes its lines with a section of its own). They are
  // journaled after the buffer, so that a run killed in a trial is
  // recovered with them; they may change but only grow from trial to trial.
  virtual std::vector<std::string> ClosingLines() const { return {}; }
};

// Waits until no response key is held, then until the patient or examiner
// gives any response (1, 2 or 3): the start of a block of trials. A closed
// window or a termination signal unwinds (QuitRequest).
int WaitAnyResponse(ProgramState& state);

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
