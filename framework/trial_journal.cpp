#include "framework/trial_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "framework/result_file.h"
#include "platform/cp437.h"
#include "platform/fatal.h"

namespace kal {

namespace {

constexpr std::string_view kMagic = "KALVORIN-Trial-Journal 1";
constexpr std::string_view kCrLf = "\r\n";
constexpr size_t kMaxRecord = 4096;

std::string Hex(uint64_t v, int digits) {
  std::string s(static_cast<size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i) {
    s[static_cast<size_t>(i)] = "0123456789abcdef"[v & 0xF];
    v >>= 4;
  }
  return s;
}

// Exactly `digits` hex digits.
std::optional<uint64_t> ParseHex(std::string_view s, size_t digits) {
  if (s.size() != digits) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return std::nullopt;
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return v;
}

// A plain decimal of at most 15 digits.
std::optional<uint64_t> ParseDecimal(std::string_view s) {
  if (s.empty() || s.size() > 15) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

// The next CRLF-ended line from pos; nothing when there is no CRLF.
std::optional<std::string_view> NextLine(std::string_view bytes, size_t& pos) {
  const size_t end = bytes.find(kCrLf, pos);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = bytes.substr(pos, end - pos);
  pos = end + kCrLf.size();
  return line;
}

std::optional<std::string> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (w == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(w);
  }
  return true;
}

bool DataSync(int fd) { return ::fdatasync(fd) == 0 || errno == EINVAL || errno == EROFS; }

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool HasJournalSuffix(const std::string& name) {
  const std::string suffix = kJournalSuffix;
  return name.size() > suffix.size() && Lower(name.substr(name.size() - suffix.size())) == suffix;
}

std::string JoinedLines(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) {
    s += l;
    s += kCrLf;
  }
  return s;
}

}  // namespace

fs::path JournalPath(const fs::path& result_file) {
  fs::path p = result_file;
  p += kJournalSuffix;
  return p;
}

namespace {

// FNV-1a over the bytes, in the width of T.
template <typename T>
T Fnv1a(std::string_view bytes, T basis, T prime) {
  T h = basis;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= prime;
  }
  return h;
}

}  // namespace

uint64_t Fnv1a64(std::string_view bytes) { return Fnv1a<uint64_t>(bytes, 1469598103934665603ull, 1099511628211ull); }

uint32_t Fnv1a32(std::string_view bytes) { return Fnv1a<uint32_t>(bytes, 2166136261u, 16777619u); }

std::string JournalHead(const std::string& result_name, std::string_view result_prefix) {
  std::string s(kMagic);
  s += kCrLf;
  s += result_name;
  s += kCrLf;
  s += std::to_string(result_prefix.size());
  s += kCrLf;
  s += Hex(Fnv1a64(result_prefix), 16);
  s += kCrLf;
  return s;
}

std::string JournalRecord(const std::string& line) {
  return "T " + Hex(line.size(), 8) + " " + Hex(Fnv1a32(line), 8) + " " + line + std::string(kCrLf);
}

std::string JournalChangeRecord(size_t index, const std::string& line) {
  return "R " + Hex(index, 8) + " " + Hex(line.size(), 8) + " " + Hex(Fnv1a32(line), 8) + " " + line +
         std::string(kCrLf);
}

std::optional<JournalContents> ParseJournal(std::string_view bytes) {
  size_t pos = 0;
  const auto magic = NextLine(bytes, pos);
  const auto name = NextLine(bytes, pos);
  const auto length = NextLine(bytes, pos);
  const auto hash = NextLine(bytes, pos);
  if (!magic || *magic != kMagic || !name || !length || !hash) return std::nullopt;
  JournalContents j;
  j.result_name = std::string(*name);
  const auto n = ParseDecimal(*length);
  const auto h = ParseHex(*hash, 16);
  if (j.result_name.empty() || !n || !h) return std::nullopt;
  j.prefix_length = *n;
  j.prefix_hash = *h;
  // Records: "T " + 8 hex + " " + 8 hex + " " + line + CRLF; a change
  // record has "R " + the line's index + " " before the length.
  constexpr size_t kFixed = 2 + 8 + 1 + 8 + 1;
  constexpr size_t kIndex = 8 + 1;
  while (bytes.size() - pos >= kFixed + kCrLf.size()) {
    std::string_view r = bytes.substr(pos);
    const bool change = r.substr(0, 2) == "R ";
    if (!change && r.substr(0, 2) != "T ") break;
    std::optional<uint64_t> index;
    if (change) {
      if (r.size() < kFixed + kIndex + kCrLf.size() || r[10] != ' ') break;
      index = ParseHex(r.substr(2, 8), 8);
      if (!index || *index >= j.lines.size()) break;
      r = r.substr(kIndex);  // now laid out like a trial record
    }
    if (r[10] != ' ' || r[19] != ' ') break;
    const auto len = ParseHex(r.substr(2, 8), 8);
    const auto sum = ParseHex(r.substr(11, 8), 8);
    if (!len || !sum || *len > kMaxRecord || r.size() < kFixed + *len + kCrLf.size()) break;
    const std::string_view line = r.substr(kFixed, *len);
    if (r.substr(kFixed + *len, kCrLf.size()) != kCrLf || Fnv1a32(line) != *sum) break;
    if (change) {
      j.lines[*index] = std::string(line);
    } else {
      j.lines.emplace_back(line);
    }
    pos += (change ? kIndex : 0) + kFixed + *len + kCrLf.size();
  }
  return j;
}

// --- the journal of a run ---------------------------------------------------------

TrialJournal::~TrialJournal() {
  if (fd_ >= 0) ::close(fd_);
}

void TrialJournal::Fail(int err) const {
  FailRunTime(kDosWriteFault,
              "Trial-Journal " + path_.filename().string() + " (die Trials bis hierher sind gesichert)", err);
}

void TrialJournal::Start(ProgramState& state) {
  const fs::path result = ResultFilePath(state, state.header.result_file_name);
  DosTextWriter& w = state.result_file.writer;
  if (w.is_open()) {
    w.Sync();
  } else {
    // Written and closed by another program: made durable here all the same.
    const int fd = ::open(result.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailRunTime(kDosFileNotFound, result.string(), errno);
    (void)::fsync(fd);
    ::close(fd);
  }
  const std::optional<std::string> prefix = ReadBytes(result);
  if (!prefix) FailRunTime(kDosAccessDenied, result.string(), errno);

  path_ = JournalPath(result);
  result_name_ = result.filename().string();
  journaled_ = state.run.trial_lines.lines;
  base_ = -static_cast<long long>(journaled_.size());
  buffer_lines_ = journaled_.size();
  fd_ = OpenPrivateFile(path_, PrivateOpen::kExclusive);
  if (fd_ < 0) Fail(errno);
  if (!WriteAll(fd_, JournalHead(result_name_, *prefix)) || !DataSync(fd_)) Fail(errno);
  // The new names (the result file's and the journal's) reach the disk too.
  if (!SyncDirectory(result.parent_path())) Fail(errno);
}

bool TrialJournal::Record(const ProgramState& state, const std::vector<std::string>& closing) {
  if (fd_ < 0) return false;
  const std::vector<std::string>& lines = state.run.trial_lines.lines;
  if (lines.size() < buffer_lines_) {
    // The buffer was emptied meanwhile: its new lines follow the journal's.
    base_ += static_cast<long long>(journaled_.size());
    journaled_.clear();
  }
  // The lines as they stand: the buffer, then the closing lines.
  const size_t size = lines.size() + closing.size();
  auto line = [&](size_t i) -> const std::string& {
    return i < lines.size() ? lines[i] : closing[i - lines.size()];
  };
  std::string records;
  // Lines changed since they were journaled (those that stood in the buffer
  // before Start are not the journal's). Closing lines that went (they may
  // not) would stay in the journal.
  const size_t kept = std::min(journaled_.size(), size);
  for (size_t i = 0; i < kept; ++i) {
    const long long index = base_ + static_cast<long long>(i);
    if (index >= 0 && line(i) != journaled_[i]) records += JournalChangeRecord(static_cast<size_t>(index), line(i));
  }
  for (size_t i = journaled_.size(); i < size; ++i) records += JournalRecord(line(i));
  if (records.empty()) return false;
  if (!WriteAll(fd_, records) || !DataSync(fd_)) {
    const int err = errno;
    // What could not be written may be half a record; the records before
    // it stay readable.
    ::close(fd_);
    fd_ = -1;
    Fail(err);
  }
  for (size_t i = 0; i < kept; ++i) {
    if (line(i) != journaled_[i]) journaled_[i] = line(i);
  }
  for (size_t i = journaled_.size(); i < size; ++i) journaled_.push_back(line(i));
  buffer_lines_ = lines.size();
  return true;
}

void RemoveJournal(const ProgramState& state) {
  const std::string& name = state.header.result_file_name;
  if (name.empty() || !IsSafeDosName(name)) return;
  if (std::optional<fs::path> found = FindFileNoCase(state.dirs.data, name + kJournalSuffix)) {
    std::error_code ec;
    fs::remove(*found, ec);
    SyncDirectory(state.dirs.data);
  }
}

bool JournalExists(const fs::path& data_dir, const std::string& name) {
  return !name.empty() && IsSafeDosName(name) && FindFileNoCase(data_dir, name + kJournalSuffix).has_value();
}

// --- recovery ---------------------------------------------------------------------

JournalRecovery RecoverJournal(const fs::path& journal, bool end_comment) {
  JournalRecovery r;
  r.journal = journal;
  const std::optional<std::string> bytes = ReadBytes(journal);
  if (!bytes) return r;
  const std::optional<JournalContents> j = ParseJournal(*bytes);
  if (!j) return r;
  r.result_name = j->result_name;
  r.trials = j->lines.size();
  r.outcome = RecoveryOutcome::kUnmatched;
  // The journal names its file; it must be the one beside it, in the same
  // directory.
  const std::string file_name = journal.filename().string();
  const std::string own = file_name.substr(0, file_name.size() - std::string(kJournalSuffix).size());
  if (!IsSafeDosName(j->result_name) || Cp437Upper(own) != Cp437Upper(j->result_name)) return r;
  const fs::path dir = journal.parent_path();
  const std::optional<fs::path> result = FindFileNoCase(dir, j->result_name);
  std::error_code ec;
  if (!result || !fs::is_regular_file(*result, ec)) return r;
  const std::optional<std::string> file = ReadBytes(*result);
  if (!file || file->size() < j->prefix_length) return r;
  const std::string_view prefix = std::string_view(*file).substr(0, j->prefix_length);
  if (Fnv1a64(prefix) != j->prefix_hash) return r;

  const std::string lines = JoinedLines(j->lines);
  const std::string_view tail = std::string_view(*file).substr(j->prefix_length);
  std::string append;
  bool truncate = false;
  if (tail.substr(0, lines.size()) == lines) {
    // The trials are in the file; a file that ends with them lacks its end.
    r.outcome = RecoveryOutcome::kComplete;
    if (end_comment && tail.size() == lines.size()) {
      append = JoinedLines(EndCommentLines("", ""));
      r.outcome = RecoveryOutcome::kRecovered;
    }
  } else {
    // Whatever follows the durable head is a part of the trials at most
    // (or a torn write): the journal's lines replace it.
    truncate = true;
    append = lines;
    if (end_comment) append += JoinedLines(EndCommentLines("", ""));
    r.outcome = RecoveryOutcome::kRecovered;
  }
  if (truncate || !append.empty()) {
    const int fd = ::open(result->c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
      r.outcome = RecoveryOutcome::kUnmatched;
      return r;
    }
    const bool ok = (!truncate || ::ftruncate(fd, static_cast<off_t>(j->prefix_length)) == 0) &&
                    ::lseek(fd, 0, SEEK_END) >= 0 && WriteAll(fd, append) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
      // The journal stays for the next start.
      r.outcome = RecoveryOutcome::kUnmatched;
      return r;
    }
  }
  fs::remove(journal, ec);
  SyncDirectory(dir);
  return r;
}

std::vector<JournalRecovery> RecoverJournals(const fs::path& data_dir) {
  std::vector<fs::path> journals;
  std::error_code ec;
  for (fs::directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (HasJournalSuffix(it->path().filename().string()) && it->is_regular_file(ec)) journals.push_back(it->path());
  }
  std::sort(journals.begin(), journals.end());
  std::vector<JournalRecovery> out;
  for (const fs::path& j : journals) out.push_back(RecoverJournal(j, true));
  return out;
}

std::string RecoveryMessage(const std::vector<JournalRecovery>& recoveries) {
  std::string text;
  for (const JournalRecovery& r : recoveries) {
    std::string part;
    if (r.outcome == RecoveryOutcome::kRecovered) {
      part = Cp437Upper(r.result_name) + ": " + std::to_string(r.trials) + " Trials aus dem Journal gerettet";
    } else if (r.outcome == RecoveryOutcome::kUnmatched || r.outcome == RecoveryOutcome::kUnreadable) {
      const std::string name = r.journal.filename().string();
      part = "Journal " + (LooksLikeUtf8(name) ? Utf8ToCp437(name) : name) + " ohne passende Datei (bleibt)";
    }
    if (part.empty()) continue;
    if (!text.empty()) text += "; ";
    text += part;
  }
  if (text.size() > 80) text.resize(80);
  return text;
}

}  // namespace kal
