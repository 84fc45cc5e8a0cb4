/*
 * Turns a timing record into tab-separated text and back, and derives the path it is kept under.
 * FormatTimingRecord and ParseTimingRecord rely on the same magic, column line and order of 7
 * fields, so a change to one must be made in the other. Parsing is all or nothing: one malformed
 * row drops the whole record.
 */
#include "framework/timing_record.h"

#include <charconv>

namespace kal {

namespace {

std::string Field(const std::optional<int64_t>& v) {
  return v ? std::to_string(*v) : std::string();
}

bool ParseInt(std::string_view s, int64_t& out) {
  // 19 characters are enough for INT64_MAX; a 19-digit number above it passes here and is refused
  // by from_chars as out of range.
  if (s.empty() || s.size() > 19) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t k = i; k < s.size(); ++k)
    if (s[k] < '0' || s[k] > '9') return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), out);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool ParseOptional(std::string_view s, std::optional<int64_t>& out) {
  // An empty field means no value and stays distinct from a stored 0.
  if (s.empty()) {
    out.reset();
    return true;
  }
  int64_t v = 0;
  if (!ParseInt(s, v)) return false;
  out = v;
  return true;
}

// The parts are views into line, so its bytes must outlive them. Empty parts are kept: n
// separators give n + 1 parts, and a row that ends in a tab still has its empty flag as the
// seventh field.
std::vector<std::string_view> Split(std::string_view line, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = line.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(line.substr(start));
      return parts;
    }
    parts.push_back(line.substr(start, at - start));
    start = at + 1;
  }
}

constexpr char kColumns[] = "trial\tonset_us\toffset_us\tresponse_us\trt_ms\tmax_gap_us\tflag";

}  // namespace

fs::path TimingRecordPath(const fs::path& result_file) {
  fs::path p = result_file;
  p += kTimingRecordSuffix;
  return p;
}

std::string FormatTimingRecord(const TimingRecord& record) {
  std::string out = std::string(kTimingRecordMagic) + "\r\n" + record.result_name + "\r\n" + kColumns + "\r\n";
  for (const TimingRecordRow& r : record.rows) {
    out += std::to_string(r.trial) + '\t' + std::to_string(r.onset_us) + '\t' + Field(r.offset_us) + '\t' +
           Field(r.response_us) + '\t' + Field(r.rt_ms) + '\t' + std::to_string(r.max_gap_us) + '\t' + r.flag +
           "\r\n";
  }
  return out;
}

std::optional<TimingRecord> ParseTimingRecord(std::string_view bytes) {
  std::vector<std::string_view> lines = Split(bytes, '\n');
  for (std::string_view& l : lines)
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  if (lines.size() < 3 || lines[0] != kTimingRecordMagic || lines[2] != kColumns) return std::nullopt;
  TimingRecord record;
  record.result_name = std::string(lines[1]);
  for (size_t i = 3; i < lines.size(); ++i) {
    std::vector<std::string_view> f = Split(lines[i], '\t');
    if (f.size() != 7) return std::nullopt;
    TimingRecordRow row;
    int64_t trial = 0;
    // Bounded before the narrowing to int; order and gaps in the numbering are not checked.
    if (!ParseInt(f[0], trial) || trial < 1 || trial > 1000000) return std::nullopt;
    row.trial = static_cast<int>(trial);
    if (!ParseInt(f[1], row.onset_us) || !ParseOptional(f[2], row.offset_us) ||
        !ParseOptional(f[3], row.response_us) || !ParseOptional(f[4], row.rt_ms) ||
        !ParseInt(f[5], row.max_gap_us))
      return std::nullopt;
    // The cast keeps bytes from 128 up acceptable where char is signed.
    for (char c : f[6])
      if (static_cast<unsigned char>(c) < 32) return std::nullopt;
    row.flag = std::string(f[6]);
    record.rows.push_back(std::move(row));
  }
  return record;
}

}  // namespace kal
