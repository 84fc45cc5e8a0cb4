#include "battery/trial.h"

#include <cstdio>

#include "framework/result_file.h"
#include "framework/trial_journal.h"
#include "platform/cp437.h"
#include "platform/fatal.h"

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

  for (int trial = 1; trial <= total; ++trial) {
    CheckQuit(state);
    source.BeginTrial(trial);
    const TrialResult result = RunResponseLoop(state.timer, source.Display(), source.Timing());
    timing.Add(trial, result);
    if (result.response == kRespAbort) {
      // A closed window or a signal also ends the loop as an abort: the run
      // then ends at once, keeping its trials.
      CheckQuit(state);
      AskAbort(state, practice, trial);
      RestoreTestDisplay(state, settings.style);
    } else if (trial > practice) {
      BufferTrialLine(state, source.TrialLine(result));
    }
    source.EndTrial(trial, total);
    // The next trial's warning tone sounds over an empty screen.
    g.ClearViewPort();
    m.Present();
    // Between two trials, never inside one: the trial's line is made
    // durable in the journal.
    if (journal.Record(state)) timing.SetJournalNs(m.NowNs());
  }
  keep.Finish();
  timing.Write();
}

}  // namespace kal
