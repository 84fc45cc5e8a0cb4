#include "framework/trial_journal.h"

#include <fcntl.h>
#include <sys/file.h>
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
#include "platform/write_all.h"

namespace kal {

namespace {

constexpr std::string_view kMagic = "KALVORIN-Trial-Journal 2";
constexpr std::string_view kMagicVersion1 = "KALVORIN-Trial-Journal 1";
// Version 1 began its 64-bit checksum from this number, one digit short of
// the FNV-1a offset basis.
constexpr uint64_t kVersion1Basis = 1469598103934665603ull;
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

// Closes a descriptor when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool SameEntry(const fs::path& path, const struct stat& st) {
  struct stat now {};
  return ::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == st.st_dev &&
         now.st_ino == st.st_ino;
}

// Removes `path` when it still is the file `st` describes.
void RemoveIfSame(const fs::path& path, const struct stat& st) {
  if (SameEntry(path, st)) ::unlink(path.c_str());
}

bool IsLinkOrSpecial(int err) { return err == ELOOP || err == EINVAL; }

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

constexpr uint64_t kFnv64Prime = 1099511628211ull;

uint64_t Fnv1a64(std::string_view bytes) { return Fnv1a<uint64_t>(bytes, 14695981039346656037ull, kFnv64Prime); }

uint32_t Fnv1a32(std::string_view bytes) { return Fnv1a<uint32_t>(bytes, 2166136261u, 16777619u); }

std::string JournalPendingHead(const std::string& result_name) {
  std::string s(kMagic);
  s += kCrLf;
  s += result_name;
  s += kCrLf;
  return s;
}

std::string JournalPrefixLines(std::string_view result_prefix) {
  std::string s = std::to_string(result_prefix.size());
  s += kCrLf;
  s += Hex(Fnv1a64(result_prefix), 16);
  s += kCrLf;
  return s;
}

std::string JournalHead(const std::string& result_name, std::string_view result_prefix) {
  return JournalPendingHead(result_name) + JournalPrefixLines(result_prefix);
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
  if (!magic || (*magic != kMagic && *magic != kMagicVersion1) || !name || name->empty()) return std::nullopt;
  JournalContents j;
  j.version = *magic == kMagic ? 2 : 1;
  j.result_name = std::string(*name);
  const auto length = NextLine(bytes, pos);
  const auto hash = NextLine(bytes, pos);
  const auto n = length ? ParseDecimal(*length) : std::nullopt;
  const auto h = hash ? ParseHex(*hash, 16) : std::nullopt;
  if (!n || !h) {
    // Version 2 writes its head in two steps: one that ends after the name
    // (or was cut off in its second step) belongs to a run that had not
    // begun its trials.
    if (j.version == 1) return std::nullopt;
    j.pending = true;
    return j;
  }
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

int CreatePendingJournal(const fs::path& result_file) {
  const fs::path path = JournalPath(result_file);
  const int fd = OpenPrivateFile(path, PrivateOpen::kExclusive);
  if (fd < 0) return -1;
  // A recovery that looks at the new, still empty journal holds its lock a
  // moment only: waited for.
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0 || !WriteAll(fd, JournalPendingHead(result_file.filename().string())) || !DataSync(fd) ||
      !SyncDirectory(result_file.parent_path())) {
    const int err = errno;
    ::unlink(path.c_str());
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

void TrialJournal::Start(ProgramState& state) {
  const fs::path result = ResultFilePath(state, state.header.result_file_name);
  RunLock& lock = state.result_file.lock;
  DosTextWriter& w = state.result_file.writer;
  if (w.is_open()) w.Sync();
  // The lines before the first trial, from the run's own file: the locked
  // one when this program holds it, else the one a parent program made (a
  // presenter appends to it).
  std::optional<std::string> prefix;
  if (lock.result_fd() >= 0) {
    if (!w.is_open()) (void)::fsync(lock.result_fd());
    prefix = ReadAllFrom(lock.result_fd());
  } else {
    const int fd = OpenPatientFile(result, PatientAccess::kRead);
    if (fd < 0) FailRunTime(kDosFileNotFound, result.string(), errno);
    (void)::fsync(fd);
    prefix = ReadAllFrom(fd);
    ::close(fd);
  }
  if (!prefix) FailRunTime(kDosAccessDenied, result.string(), errno);

  path_ = JournalPath(result);
  result_name_ = result.filename().string();
  journaled_ = state.run.trial_lines.lines;
  base_ = -static_cast<long long>(journaled_.size());
  buffer_lines_ = journaled_.size();
  std::string head;
  if (lock.journal_fd() >= 0) {
    // The pending journal this program made with the result file.
    fd_ = ::fcntl(lock.journal_fd(), F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) Fail(errno);
    head = JournalPrefixLines(*prefix);
  } else if ((fd_ = OpenPatientFile(path_, PatientAccess::kAppend)) >= 0) {
    // The pending journal of the program that started this one: its head
    // is completed here (the parent holds its lock while it waits).
    const std::optional<std::string> bytes = ReadPatientBytes(path_);
    const std::optional<JournalContents> j = bytes ? ParseJournal(*bytes) : std::nullopt;
    if (!j || !j->pending || j->version != 2 || bytes->size() != JournalPendingHead(j->result_name).size() ||
        Cp437Upper(j->result_name) != Cp437Upper(result_name_)) {
      ::close(fd_);
      fd_ = -1;
      Fail(EEXIST);
    }
    (void)TryLockExclusive(fd_);
    head = JournalPrefixLines(*prefix);
  } else {
    fd_ = OpenPrivateFile(path_, PrivateOpen::kExclusive);
    if (fd_ < 0) Fail(errno);
    (void)TryLockExclusive(fd_);
    head = JournalHead(result_name_, *prefix);
  }
  if (!WriteAll(fd_, head) || !DataSync(fd_)) Fail(errno);
  // The new names (the result file's and the journal's) reach the disk too.
  if (!SyncDirectory(result.parent_path())) Fail(errno);
  lock.JournalStarted();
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

void RemoveJournal(ProgramState& state, const fs::path& result_file) {
  RunLock& lock = state.result_file.lock;
  const fs::path journal = JournalPath(result_file);
  // While the run holds its journal, only that one goes (a journal put
  // there by another program is not this run's).
  if (lock.journal_fd() < 0 || lock.JournalAt(journal)) {
    if (RemovePatientFile(journal)) SyncDirectory(journal.parent_path());
  }
  lock.ReleaseJournal();
}

void RemoveJournal(ProgramState& state) {
  const std::string& name = state.header.result_file_name;
  std::optional<fs::path> found;
  if (!name.empty() && IsSafeDosName(name)) found = FindFileNoCase(state.dirs.data, name + kJournalSuffix);
  if (!found) {
    state.result_file.lock.ReleaseJournal();
    return;
  }
  const std::string stored = found->filename().string();
  RemoveJournal(state, found->parent_path() / stored.substr(0, stored.size() - std::string(kJournalSuffix).size()));
}

bool JournalExists(const fs::path& data_dir, const std::string& name) {
  return !name.empty() && IsSafeDosName(name) && FindFileNoCase(data_dir, name + kJournalSuffix).has_value();
}

// --- recovery ---------------------------------------------------------------------

namespace {

uint64_t PrefixHash(const JournalContents& j, std::string_view prefix) {
  return j.version == 1 ? Fnv1a<uint64_t>(prefix, kVersion1Basis, kFnv64Prime) : Fnv1a64(prefix);
}

// A result file of a run that broke off before its first trial holds the
// header and parameter lines at most: it is empty, or names itself in its
// line 6 (or has not got so far), and has no end comment.
bool HoldsNoTrialRun(const std::string& bytes, const std::string& name) {
  if (bytes.empty()) return true;
  const std::vector<std::string> lines = TextLinesFromBytes(bytes);
  for (const std::string& l : lines) {
    if (l.rfind("Kommentar nach Testende", 0) == 0) return false;
  }
  if (lines.size() < 6) return true;
  const std::string label = "Filename: ";
  const std::string& line6 = lines[5];
  if (line6.rfind(label, 0) != 0) return false;
  const std::string named = line6.substr(label.size(), name.size());
  return Cp437Upper(named) == Cp437Upper(name) &&
         (line6.size() == label.size() + name.size() || line6[label.size() + name.size()] == ' ');
}

}  // namespace

JournalRecovery RecoverJournal(const fs::path& journal, bool end_comment, const RunLock* held) {
  JournalRecovery r;
  r.journal = journal;
  const std::string file_name = journal.filename().string();
  const std::string own = file_name.size() > std::string(kJournalSuffix).size()
                              ? file_name.substr(0, file_name.size() - std::string(kJournalSuffix).size())
                              : std::string();
  const Fd jfd(OpenPatientFile(journal, PatientAccess::kRead));
  if (jfd.get() < 0) {
    if (IsLinkOrSpecial(errno)) {
      r.outcome = RecoveryOutcome::kRefused;
      r.refused = file_name;
    }
    return r;
  }
  struct stat jst {};
  if (::fstat(jfd.get(), &jst) != 0) return r;
  // A journal its run still holds is that run's: it is left alone.
  if (!TryLockExclusive(jfd.get()) && !(held != nullptr && held->HoldsJournal(jst.st_dev, jst.st_ino))) {
    r.outcome = RecoveryOutcome::kBusy;
    r.result_name = own;
    return r;
  }
  const std::optional<std::string> bytes = ReadAllFrom(jfd.get());
  if (!bytes) return r;
  std::optional<JournalContents> j = ParseJournal(*bytes);
  if (!j && !own.empty() && JournalPendingHead(own).compare(0, bytes->size(), *bytes) == 0) {
    // The run ended while it wrote its pending head (the journal is empty
    // or holds a part of it): a pending journal of the file it is named for.
    j = JournalContents{};
    j->pending = true;
    j->result_name = own;
  }
  if (!j) return r;
  r.result_name = j->result_name;
  r.trials = j->lines.size();
  r.outcome = RecoveryOutcome::kUnmatched;
  // The journal names its file; it must be the one beside it, in the same
  // directory.
  if (!IsSafeDosName(j->result_name) || Cp437Upper(own) != Cp437Upper(j->result_name)) return r;
  const fs::path dir = journal.parent_path();
  const std::optional<fs::path> result = FindFileNoCase(dir, j->result_name);
  if (!result) {
    if (j->pending) {
      // The run ended before it had made its file: nothing of it is left.
      RemoveIfSame(journal, jst);
      SyncDirectory(dir);
      r.outcome = RecoveryOutcome::kDiscarded;
    }
    return r;
  }
  const Fd rfd(OpenPatientFile(*result, PatientAccess::kReadWrite));
  if (rfd.get() < 0) {
    if (IsLinkOrSpecial(errno)) {
      r.outcome = RecoveryOutcome::kRefused;
      r.refused = result->filename().string();
    }
    return r;
  }
  struct stat rst {};
  if (::fstat(rfd.get(), &rst) != 0) return r;
  if (!TryLockExclusive(rfd.get()) && !(held != nullptr && held->HoldsResult(rst.st_dev, rst.st_ino))) {
    r.outcome = RecoveryOutcome::kBusy;
    return r;
  }
  const std::optional<std::string> file = ReadAllFrom(rfd.get());
  if (!file) return r;

  if (j->pending) {
    // Broken off before the first trial: the file holds no trial and would
    // only take the run number.
    if (!HoldsNoTrialRun(*file, j->result_name)) return r;
    RemoveIfSame(*result, rst);
    RemoveIfSame(journal, jst);
    SyncDirectory(dir);
    r.outcome = RecoveryOutcome::kDiscarded;
    return r;
  }

  if (file->size() < j->prefix_length) return r;
  const std::string_view prefix = std::string_view(*file).substr(0, j->prefix_length);
  if (PrefixHash(*j, prefix) != j->prefix_hash) return r;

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
    // Written through the descriptor opened above, so the file changed is
    // the regular file checked, never what a link points to.
    const bool ok = (!truncate || ::ftruncate(rfd.get(), static_cast<off_t>(j->prefix_length)) == 0) &&
                    ::lseek(rfd.get(), 0, SEEK_END) >= 0 && WriteAll(rfd.get(), append) && ::fsync(rfd.get()) == 0;
    if (!ok) {
      // The journal stays for the next start.
      r.outcome = RecoveryOutcome::kUnmatched;
      return r;
    }
  }
  // The caller's own run goes on to its end comment: its journal stays
  // until the run's file is closed, so a run that dies there is recovered
  // once more at the next start.
  if (held == nullptr) {
    RemoveIfSame(journal, jst);
    SyncDirectory(dir);
  }
  return r;
}

std::vector<JournalRecovery> RecoverJournals(const fs::path& data_dir, const TrialCounter& count) {
  std::vector<fs::path> journals;
  std::error_code ec;
  for (fs::directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec)) {
    // Links and special files are taken too, to be named and left alone.
    std::error_code kind;
    if (HasJournalSuffix(it->path().filename().string()) && !fs::is_directory(it->symlink_status(kind)))
      journals.push_back(it->path());
  }
  std::sort(journals.begin(), journals.end());
  std::vector<JournalRecovery> out;
  for (const fs::path& j : journals) {
    JournalRecovery r = RecoverJournal(j, true);
    if (r.outcome == RecoveryOutcome::kRecovered && count) {
      if (std::optional<fs::path> file = FindFileNoCase(data_dir, r.result_name)) {
        if (std::optional<std::vector<std::string>> lines = ReadPatientTextLines(*file)) {
          if (std::optional<size_t> n = count(file->filename().string(), *lines)) r.trials = *n;
        }
      }
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::string RecoveryMessage(const std::vector<JournalRecovery>& recoveries) {
  auto shown = [](const std::string& name) { return LooksLikeUtf8(name) ? Utf8ToCp437(name) : name; };
  std::string text;
  for (const JournalRecovery& r : recoveries) {
    std::string part;
    switch (r.outcome) {
      case RecoveryOutcome::kRecovered:
        part = Cp437Upper(r.result_name) + ": " + std::to_string(r.trials) + " Trials aus dem Journal gerettet";
        break;
      case RecoveryOutcome::kUnmatched:
      case RecoveryOutcome::kUnreadable:
        part = "Journal " + shown(r.journal.filename().string()) + " ohne passende Datei (bleibt)";
        break;
      case RecoveryOutcome::kBusy:
        part = Cp437Upper(shown(r.result_name)) + " l\x84uft gerade";
        break;
      case RecoveryOutcome::kRefused:
        part = shown(r.refused) + " ist keine gew\x94hnliche Datei (bleibt)";
        break;
      case RecoveryOutcome::kDiscarded:
        part = Cp437Upper(r.result_name) + " vor dem ersten Trial abgebrochen (entfernt)";
        break;
      case RecoveryOutcome::kComplete:
        break;
    }
    if (part.empty()) continue;
    if (!text.empty()) text += "; ";
    text += part;
  }
  if (text.size() > 80) text.resize(80);
  return text;
}

}  // namespace kal
