#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/cp437.h"
#include "platform/fatal.h"
#include "platform/write_all.h"

namespace kal {

namespace {

// A directory entry's name as CP437, whether it was stored as CP437 bytes
// or as UTF-8 (files made on Linux).
std::string EntryNameCp437(const std::string& stored) {
  return LooksLikeUtf8(stored) ? Utf8ToCp437(stored) : stored;
}

// Matches one name part: '*' any run, '?' one character or nothing at the
// part's end (as DOS pads names with blanks).
bool MatchPart(std::string_view p, std::string_view n) {
  size_t pi = 0, ni = 0;
  size_t star_p = std::string_view::npos, star_n = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star_p = pi++;
      star_n = ni;
    } else if (star_p != std::string_view::npos) {
      pi = star_p + 1;
      ni = ++star_n;
    } else {
      return false;
    }
  }
  while (pi < p.size() && (p[pi] == '*' || p[pi] == '?')) ++pi;
  return pi == p.size();
}

// DOS reports writing to a file that is not open as error 103.
constexpr int kDosFileNotOpen = 103;

int DosCodeForOpen(int err, bool appending) {
  switch (err) {
    case ENOENT: return appending ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG: return kDosPathNotFound;
    default: return kDosAccessDenied;
  }
}

}  // namespace

std::optional<fs::path> FindFileNoCase(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  if (name.empty()) return std::nullopt;
  fs::path exact = dir / name;
  if (fs::exists(exact, ec)) return exact;
  const std::string wanted = Cp437Upper(name);
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string stored = it->path().filename().string();
    if (Cp437Upper(stored) == wanted || Cp437Upper(EntryNameCp437(stored)) == wanted) return it->path();
  }
  return std::nullopt;
}

bool DosWildcardMatch(const std::string& pattern, const std::string& name) {
  const std::string p = Cp437Upper(pattern);
  const std::string n = Cp437Upper(EntryNameCp437(name));
  size_t pdot = p.rfind('.');
  if (pdot == std::string::npos) return MatchPart(p, n);
  // Base name and extension are matched apart; a name without a point has
  // an empty extension, so "*.*" takes every name.
  size_t ndot = n.rfind('.');
  std::string_view nbase = ndot == std::string::npos ? std::string_view(n) : std::string_view(n).substr(0, ndot);
  std::string_view next = ndot == std::string::npos ? std::string_view() : std::string_view(n).substr(ndot + 1);
  return MatchPart(std::string_view(p).substr(0, pdot), nbase) &&
         MatchPart(std::string_view(p).substr(pdot + 1), next);
}

std::vector<std::string> ListMatching(const fs::path& dir, const std::string& pattern) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string stored = it->path().filename().string();
    if (DosWildcardMatch(pattern, stored)) names.push_back(std::move(stored));
  }
  return names;
}

namespace {

// Opens an existing regular file that is no link, with `mode`.
int OpenRegular(const fs::path& file, int mode) {
  // O_NONBLOCK: a planted FIFO must not hang the program; cleared again for
  // the regular file.
  const int fd = ::open(file.c_str(), mode | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  (void)::fcntl(fd, F_SETFL, mode & O_APPEND);
  return fd;
}

}  // namespace

int OpenPatientFile(const fs::path& file, PatientAccess access) {
  switch (access) {
    case PatientAccess::kAppend: return OpenRegular(file, O_WRONLY | O_APPEND);
    case PatientAccess::kReadWrite: return OpenRegular(file, O_RDWR);
    case PatientAccess::kRead: break;
  }
  return OpenRegular(file, O_RDONLY);
}

std::optional<std::string> ReadAllFrom(int fd) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

std::optional<std::string> ReadPatientBytes(const fs::path& file) {
  const int fd = OpenPatientFile(file, PatientAccess::kRead);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> bytes = ReadAllFrom(fd);
  const int err = errno;
  ::close(fd);
  errno = err;
  return bytes;
}

std::optional<std::vector<std::string>> ReadPatientTextLines(const fs::path& file) {
  std::optional<std::string> bytes = ReadPatientBytes(file);
  if (!bytes) return std::nullopt;
  return TextLinesFromBytes(std::move(*bytes));
}

bool IsPlainFile(const fs::path& file) {
  struct stat st {};
  return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemovePatientFile(const fs::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return false;
  }
  return ::unlink(file.c_str()) == 0;
}

std::optional<std::vector<std::string>> ReadTextLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return TextLinesFromBytes(std::move(bytes));
}

std::vector<std::string> TextLinesFromBytes(std::string bytes) {
  // ^Z ends a DOS text file; whatever follows it is not text.
  size_t eof = bytes.find('\x1A');
  if (eof != std::string::npos) bytes.resize(eof);
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) bytes.erase(0, 3);
  if (LooksLikeUtf8(bytes)) bytes = Utf8ToCp437(bytes);

  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t nl = bytes.find('\n', start);
    size_t end = nl == std::string::npos ? bytes.size() : nl;
    size_t stop = end;
    if (nl != std::string::npos && stop > start && bytes[stop - 1] == '\r') --stop;
    lines.emplace_back(bytes, start, stop - start);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

DosTextWriter::~DosTextWriter() {
  // Best effort without throwing: what was written reaches the file.
  if (fd_ < 0) return;
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t w = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  ::fsync(fd_);
  ::close(fd_);
}

unsigned PrivateFileMode(const fs::path& dir) {
  struct stat st {};
  const fs::path d = dir.empty() ? fs::path(".") : dir;
  // Full access for the group and none for others: shared on purpose.
  if (::stat(d.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) == S_IRWXG) return 0660;
  return 0600;
}

int OpenPrivateFile(const fs::path& file, PrivateOpen how) {
  const int kind = how == PrivateOpen::kAppend ? O_APPEND : 0;
  // Created here: the mode is set exactly, whatever the umask made of it.
  // O_EXCL never follows a link; a link at the name gives EEXIST and is
  // refused below.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | kind, 0600);
  if (fd >= 0) {
    if (::fchmod(fd, PrivateFileMode(file.parent_path())) != 0) {
      const int err = errno;
      ::close(fd);
      ::unlink(file.c_str());
      errno = err;
      return -1;
    }
    return fd;
  }
  if (errno != EEXIST || how == PrivateOpen::kExclusive) return -1;
  // Opened without O_TRUNC: only a regular file of its own is emptied.
  fd = OpenRegular(file, O_WRONLY | kind);
  if (fd < 0) return -1;
  if (how == PrivateOpen::kTruncate) {
    if (::ftruncate(fd, 0) != 0) {
      const int err = errno;
      ::close(fd);
      errno = err;
      return -1;
    }
  }
  struct stat st {};
  // An older file readable by everybody keeps its owner's and group's
  // access but loses that of others.
  if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXO) != 0) {
    (void)::fchmod(fd, st.st_mode & 07770);
  }
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool SyncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  ::close(fd);
  return ok;
}

void DosTextWriter::Create(const fs::path& file) {
  if (is_open()) Close();
  int fd = OpenPrivateFile(file, PrivateOpen::kTruncate);
  if (fd < 0) {
    int err = errno;
    FailRunTime(DosCodeForOpen(err, false), file.string(), err);
  }
  fd_ = fd;
  path_ = file;
  buffer_.clear();
}

bool DosTextWriter::CreateNew(const fs::path& file) {
  if (is_open()) Close();
  int fd = OpenPrivateFile(file, PrivateOpen::kExclusive);
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST) return false;
    FailRunTime(DosCodeForOpen(err, false), file.string(), err);
  }
  fd_ = fd;
  path_ = file;
  buffer_.clear();
  return true;
}

void DosTextWriter::Sync() {
  if (fd_ < 0) FailRunTime(kDosFileNotOpen, path_.string());
  Flush();
  if (::fdatasync(fd_) != 0 && errno != EINVAL && errno != EROFS) FailRunTime(kDosWriteFault, path_.string(), errno);
}

void DosTextWriter::Append(const fs::path& file) {
  if (is_open()) Close();
  // As under DOS, appending needs an existing file, and it must be a
  // regular file of its own.
  int fd = OpenPatientFile(file, PatientAccess::kAppend);
  if (fd < 0) {
    int err = errno;
    FailRunTime(DosCodeForOpen(err, true), file.string(), err);
  }
  fd_ = fd;
  path_ = file;
  buffer_.clear();
}

void DosTextWriter::Adopt(int fd, const fs::path& file) {
  if (is_open()) Close();
  fd_ = fd;
  path_ = file;
  buffer_.clear();
}

void DosTextWriter::WriteLine(const std::string& cp437) {
  Write(cp437);
  Write("\r\n");
}

void DosTextWriter::Write(const std::string& cp437) {
  if (fd_ < 0) FailRunTime(kDosFileNotOpen, path_.string());
  buffer_ += cp437;
  if (buffer_.size() >= 65536) Flush();
}

void DosTextWriter::Flush() {
  size_t done = 0;
  while (done < buffer_.size()) {
    ssize_t w = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      int err = w < 0 ? errno : EIO;
      buffer_.erase(0, done);
      FailRunTime(kDosWriteFault, path_.string(), err);
    }
    done += static_cast<size_t>(w);
  }
  buffer_.clear();
}

void DosTextWriter::Close() {
  if (fd_ < 0) return;
  int fd = fd_;
  try {
    Flush();
  } catch (...) {
    ::close(fd);
    fd_ = -1;
    buffer_.clear();
    throw;
  }
  fd_ = -1;
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    int err = errno;
    ::close(fd);
    FailRunTime(kDosWriteFault, path_.string(), err);
  }
  if (::close(fd) != 0 && errno != EINTR) {
    FailRunTime(kDosWriteFault, path_.string(), errno);
  }
}

bool IsSafeDosName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find("..") != std::string::npos) return false;
  static constexpr std::string_view kForbidden = "\"*+,/:;<=>?[\\]|";
  int dots = 0;
  for (char ch : name) {
    auto c = static_cast<uint8_t>(ch);
    if (c < 32 || c == 0x7F) return false;
    if (kForbidden.find(ch) != std::string_view::npos) return false;
    if (ch == '.') ++dots;
  }
  // One point separates name and extension; it may not begin or end the name.
  if (dots > 1) return false;
  if (dots == 1 && (name.front() == '.' || name.back() == '.')) return false;
  return true;
}

}  // namespace kal
