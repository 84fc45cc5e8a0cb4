/*
 * Gathers the timing of a run trial by trial and stores it once at the end. Add passes each trial
 * to the log, but only the recorded ones to the record; Write then appends the log and puts the
 * record beside the result file. SetResultFile has to come before Write, or no record is stored.
 * MoveTimingRecord works on a stored record alone and needs no RunTiming object.
 */
#include "framework/run_timing.h"

#include <unistd.h>

#include <cerrno>

#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/write_all.h"

namespace kal {

namespace {

// Writes the whole record and makes it durable (file and directory entry).
void WriteRecordFile(const fs::path& file, const std::string& bytes) {
  const int fd = OpenPrivateFile(file, PrivateOpen::kTruncate);
  if (fd < 0) FailRunTime(kDosAccessDenied, "timing record " + file.string(), errno);
  // The first error is the one reported; close runs even after a failed write, so the descriptor
  // is not leaked.
  int err = WriteAll(fd, bytes) ? 0 : errno;
  if (err == 0 && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) FailRunTime(kDosWriteFault, "timing record " + file.string(), err);
  SyncDirectory(file.parent_path());
}

}  // namespace

RunTiming::RunTiming(Machine& machine, std::string program, size_t trials)
    : machine_(machine), program_(std::move(program)) {
  log_.Reserve(trials);
  record_.rows.reserve(trials);
}

void RunTiming::SetResultFile(const fs::path& file) {
  result_file_ = file;
  record_.result_name = file.filename().string();
  log_.SetResultFile(record_.result_name);
}

void RunTiming::Add(int trial, const TrialResult& r, bool recorded) {
  log_.Add(trial, r);
  if (!recorded) return;
  if (TimingFlagged(r)) ++flagged_;
  TimingRecordRow row;
  // Counted from the rows kept, so practice trials leave no gap: after two rows the next is 3.
  row.trial = static_cast<int>(record_.rows.size()) + 1;
  row.onset_us = r.onset_ns / 1000;
  if (r.offset_ns > 0) row.offset_us = r.offset_ns / 1000;
  if (r.response_ns > 0) row.response_us = r.response_ns / 1000;
  if (r.response == kRespLeft || r.response == kRespRight) row.rt_ms = r.rt_ms;
  row.max_gap_us = r.max_gap_ns / 1000;
  row.flag = TimingFlagText(r.timing_flags);
  record_.rows.push_back(std::move(row));
}

void RunTiming::Write() {
  if (written_) return;
  // Set before the work, so that a later call cannot append the log twice.
  written_ = true;
  const std::string& log = machine_.options().timing_log;
  if (!log.empty() && !log_.empty()) log_.WriteTo(log, program_);
  std::error_code ec;
  if (!result_file_.empty() && fs::is_regular_file(result_file_, ec))
    WriteRecordFile(TimingRecordPath(result_file_), FormatTimingRecord(record_));
}

bool MoveTimingRecord(const fs::path& from, const fs::path& to) {
  const std::optional<std::string> bytes = ReadPatientBytes(TimingRecordPath(from));
  if (!bytes) return false;
  std::optional<TimingRecord> record = ParseTimingRecord(*bytes);
  if (!record || record->result_name != from.filename().string()) return false;
  if (to == from) return true;  // the trials stand under the same name again
  record->result_name = to.filename().string();
  // Written before the old record is removed: a stop in between leaves two records, not none.
  WriteRecordFile(TimingRecordPath(to), FormatTimingRecord(*record));
  RemovePatientFile(TimingRecordPath(from));
  return true;
}

}  // namespace kal
