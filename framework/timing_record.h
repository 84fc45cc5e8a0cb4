// The timing record of a run: per recorded trial, the monotonic-clock times
// the reaction time was measured between, the trial's largest poll gap and
// whether the timing check flagged it. It is kept beside the result file in
// the data directory ("MUELLER.N01.kal-timing"), goes along with it in a
// backup and a restore and is deleted with it; the CSV export reads it. The
// result file itself does not change.
//
// Format (text, CRLF line ends):
//   KALVORIN-Timing 1
//   <result file name as stored in the data directory>
//   trial<TAB>onset_us<TAB>offset_us<TAB>response_us<TAB>rt_ms<TAB>max_gap_us<TAB>flag
//   one row per recorded trial of the result file, in its order; `trial`
//   counts the file's recorded trials from 1 (as the export's `trial`
//   column); times in µs of CLOCK_MONOTONIC; offset_us and response_us empty
//   when there was none; rt_ms as recorded in the trial line (empty for an
//   omission); flag empty for a good trial, else the reasons the timing check
//   gives, joined by ',' ("gap>1ms", "rt!=clock").
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kal {

namespace fs = std::filesystem;

inline constexpr char kTimingRecordSuffix[] = ".kal-timing";
inline constexpr char kTimingRecordMagic[] = "KALVORIN-Timing 1";

struct TimingRecordRow {
  int trial = 0;
  int64_t onset_us = 0;
  std::optional<int64_t> offset_us;
  std::optional<int64_t> response_us;
  std::optional<int64_t> rt_ms;
  int64_t max_gap_us = 0;
  std::string flag;
};

struct TimingRecord {
  std::string result_name;
  std::vector<TimingRecordRow> rows;
};

// The timing record beside a result file.
fs::path TimingRecordPath(const fs::path& result_file);

// The record's bytes (CRLF line ends).
std::string FormatTimingRecord(const TimingRecord& record);
// Reads a record's bytes (CRLF or LF); nothing when the head is not that of
// a timing record or a row is malformed.
std::optional<TimingRecord> ParseTimingRecord(std::string_view bytes);

}  // namespace kal
