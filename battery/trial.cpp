#include "battery/trial.h"

#include <cstdio>

#include "framework/result_file.h"
#include "framework/trial_journal.h"
#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/realtime_mode.h"

namespace kal {

namespace {

// The timing log of the run reaches its file when the trials end, however
// they end: after the last trial, or while a closed window or a signal
// unwinds the run.
class TimingLogWriter {
 public:
  TimingLogWriter(ProgramState& state, size_t trials) : state_(state) { log_.Reserve(trials); }
  ~TimingLogWriter() {
    try {
      Write();
    } catch (const RunTimeError& e) {
      std::fprintf(stderr, "%s\n", Cp437ToUtf8(DescribeRunTimeError(e)).c_str());
    }
  }
  TimingLogWriter(const TimingLogWriter&) = delete;
  TimingLogWriter& operator=(const TimingLogWriter&) = delete;

  void Add(int trial, const TrialResult& r) { log_.Add(trial, r); }
  void SetMode(std::string mode) { log_.SetMode(std::move(mode)); }
  void SetJournalNs(int64_t ns) { log_.SetJournalNs(ns); }
  void Write() {
    const MachineOptions& o = state_.machine.options();
    if (written_ || o.timing_log.empty()) return;
    written_ = true;
    log_.WriteTo(o.timing_log, o.program_name.empty() ? std::string("kalvorin") : o.program_name);
  }

 private:
  ProgramState& state_;
  TimingLog log_;
  bool written_ = false;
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
  TimingLogWriter timing(state, static_cast<size_t>(total));
  TrialLinesGuard keep(state);
  // The head of the result file becomes durable and the trials' journal
  // begins beside it.
  TrialJournal journal;
  journal.Start(state);
  OpenTestDisplay(state, settings.style);
  // Real-time mode from the first trial to the end of the last.
  RealTimeMode realtime(m);
  timing.SetMode(realtime.status().Describe());
  m.TakeFlaggedTrials();  // the timing check counts this run only
  long flagged = 0;

  for (int trial = 1; source.HasTrial(trial, total); ++trial) {
    CheckQuit(state);
    source.BeginTrial(trial);
    const TrialResult result = RunResponseLoop(state.timer, source.Display(), source.Timing());
    timing.Add(trial, result);
    if (result.response == kRespAbort) {
      // A closed window or a signal also ends the loop as an abort: the run
      // then ends at once, keeping its trials.
      CheckQuit(state);
      if (!source.BreakOffPart(trial)) {
        AskAbort(state, practice, trial);
        RestoreTestDisplay(state, settings.style);
      }
    } else if (trial > practice) {
      source.KeepTrialLine(state, source.TrialLine(result));
      if (GapFlagged(result)) ++flagged;
    }
    source.EndTrial(trial, total);
    // The next trial's warning tone sounds over an empty screen.
    g.ClearViewPort();
    m.Present();
    // Between two trials, never inside one: the trial's line is made
    // durable in the journal.
    if (journal.Record(state, source.ClosingLines())) timing.SetJournalNs(m.NowNs());
  }
  realtime.Leave();
  m.AddFlaggedTrials(flagged);
  source.EndTrials();
  keep.Finish();
  timing.Write();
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
  // "Zeitprüfung: N Durchgänge mit einer Abfragelücke über 1 ms"
  const std::string trials = flagged == 1 ? " Durchgang" : " Durchg\x84nge";
  return "Zeitpr\x81" "fung: " + std::to_string(flagged) + trials + " mit einer Abfragel\x81" "cke \x81" "ber 1 ms";
}

}  // namespace kal
