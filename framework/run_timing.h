// The timing of a run's trials as it is kept: the rows of --timing-log
// (every trial, practice ones too) and the timing record beside the result
// file (the recorded trials, numbered from 1 in the file's order), with the
// count of recorded trials the timing check flagged. Shared by the trial
// loop of the main program and the picture presenters.
#pragma once
#include <cstddef>
#include <string>

#include "framework/timing_record.h"
#include "platform/machine.h"
#include "units/response_loop.h"

namespace kal {

class RunTiming {
 public:
  // program: the name in the log's first column; trials: the rows expected.
  RunTiming(Machine& machine, std::string program, size_t trials);

  // The mode (RealTimeStatus::Describe) of the trials added from now on.
  void SetMode(std::string mode) { log_.SetMode(std::move(mode)); }
  // The run's result file: the log names it, the record is written beside it.
  void SetResultFile(const fs::path& file);
  // Trial `trial` of the run has ended; `recorded`: it gave a line of the
  // result file (the next one).
  void Add(int trial, const TrialResult& r, bool recorded);
  // When the last added trial's line was durable in the trial journal.
  void SetJournalNs(int64_t ns) { log_.SetJournalNs(ns); }
  // Recorded trials the timing check flagged so far.
  long flagged() const { return flagged_; }

  // Appends the log (with --timing-log) and writes the record (when the
  // result file is there: a run whose file was deleted keeps none). Once;
  // later calls do nothing. Failures are run-time errors.
  void Write();

 private:
  Machine& machine_;
  std::string program_;
  fs::path result_file_;
  TimingLog log_;
  TimingRecord record_;
  long flagged_ = 0;
  bool written_ = false;
};

// Moves the timing record of the run in `from` (a result file whose trials
// now stand in `to`) beside `to`, naming it. A record that names another
// file, or none, is left as it is. False when nothing was moved.
bool MoveTimingRecord(const fs::path& from, const fs::path& to);

}  // namespace kal
