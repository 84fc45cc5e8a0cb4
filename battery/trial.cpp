#include "battery/trial.h"

#include <cstdio>

#include "framework/result_file.h"
#include "framework/run_timing.h"
#include "framework/trial_journal.h"
#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/realtime_mode.h"

namespace kal {

namespace {

// The timing log and the timing record of the run reach their files when
// the trials end, however they end: after the last trial, or while a closed
// window or a signal unwinds the run (after the trial lines, which are kept
// first).
class TimingWriter {
 public:
  TimingWriter(ProgramState& state, size_t trials)
      : timing_(state.machine,
                state.machine.options().program_name.empty() ? std::string("kalvorin")
                                                             : state.machine.options().program_name,
                trials) {
    timing_.SetResultFile(ResultFilePath(state, state.header.result_file_name));
  }
  ~TimingWriter() {
    try {
      timing_.Write();
    } catch (const RunTimeError& e) {
      std::fprintf(stderr, "%s\n", Cp437ToUtf8(DescribeRunTimeError(e)).c_str());
    }
  }
  TimingWriter(const TimingWriter&) = delete;
  TimingWriter& operator=(const TimingWriter&) = delete;
  RunTiming& operator*() { return timing_; }
  RunTiming* operator->() { return &timing_; }

 private:
  RunTiming timing_;
};

}  // namespace

std::string TrialSeconds(int32_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%8.3f", static_cast<double>(ms) / 1000.0);
  return text;
}

char JudgedOutcome(int response) {
  if (response == kRespNoAnswer) return '2';
  return static_cast<char>('0' + response - 1);
}

char DecidedOutcome(int response, ExpectedKey expected) {
  return DecidedOutcome(response, static_cast<int>(expected));
}

char DecidedOutcome(int response, int expected_key) {
  if (response == kRespNoAnswer) return '2';
  return response == expected_key ? '1' : '0';
}

void RunTrials(ProgramState& state, TrialSource& source, const TrialRunSettings& settings) {
  Machine& m = state.machine;
  Graphics& g = m.graphics();
  const int practice = settings.practice;
  const int total = state.header.trials + practice;

  ClearTrialLines(state);
  state.run.trial_lines.lines.reserve(static_cast<size_t>(state.header.trials));
  // Declared before the guard of the trial lines: on an unwind the lines
  // reach the result file first, and the record is written beside it.
  TimingWriter timing(state, static_cast<size_t>(total));
  TrialLinesGuard keep(state);
  // The head of the result file becomes durable and the trials' journal
  // begins beside it.
  TrialJournal journal;
  journal.Start(state);
  OpenTestDisplay(state, settings.style);
  // Real-time mode from the first trial to the end of the last.
  RealTimeMode realtime(m);
  timing->SetMode(realtime.status().Describe());
  m.TakeFlaggedTrials();  // the timing check counts this run only

  for (int trial = 1; source.HasTrial(trial, total); ++trial) {
    CheckQuit(state);
    source.BeginTrial(trial);
    const TrialResult result = RunResponseLoop(state.timer, source.Display(), source.Timing());
    const bool recorded = result.response != kRespAbort && trial > practice;
    timing->Add(trial, result, recorded);
    if (result.response == kRespAbort) {
      // A closed window or a signal also ends the loop as an abort: the run
      // then ends at once, keeping its trials.
      CheckQuit(state);
      if (!source.BreakOffPart(trial)) {
        AskAbort(state, practice, trial);
        RestoreTestDisplay(state, settings.style);
      }
    } else if (recorded) {
      source.KeepTrialLine(state, source.TrialLine(result));
    }
    source.EndTrial(trial, total);
    // The next trial's warning tone sounds over an empty screen.
    g.ClearViewPort();
    m.Present();
    // Between two trials, never inside one: the trial's line is made
    // durable in the journal.
    if (journal.Record(state, source.ClosingLines())) timing->SetJournalNs(m.NowNs());
  }
  realtime.Leave();
  m.AddFlaggedTrials(timing->flagged());
  source.EndTrials();
  keep.Finish();
  timing->Write();
}

int WaitAnyResponse(ProgramState& state) {
  Timer& t = state.timer;
  Machine& m = state.machine;
  t.WaitRelease();
  m.BeginResponse(m.NowNs(), 0);
  for (;;) {
    CheckQuit(state);
    const int r = t.PollResponse();
    if (r == kRespLeft || r == kRespRight || r == kRespAbort) return r;
    // Nothing here is timed: the CPU is left to the rest of the machine.
    m.IdleUntil(m.NowNs() + 1000000);
  }
}

void ShowTimingCheck(ProgramState& state) {
  const long n = state.machine.TakeFlaggedTrials();
  if (n <= 0) return;
  state.screen.ShowStatus(TimingCheckMessage(n));
}

std::string TimingCheckMessage(long flagged) {
  // "Zeitprüfung: N Durchgänge mit Abfragelücke oder Zeitabweichung über
  // 1 ms": a gap between two polls, or a reaction time that differs from
  // the monotonic clock's response - onset.
  const std::string trials = flagged == 1 ? " Durchgang" : " Durchg\x84nge";
  return "Zeitpr\x81" "fung: " + std::to_string(flagged) + trials +
         " mit Abfragel\x81" "cke oder Zeitabweichung \x81" "ber 1 ms";
}

}  // namespace kal
