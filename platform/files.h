// Files and names as the DOS programs saw them: upper-case names on disk,
// case-insensitive lookups, CP437 text with CRLF on write, and DOS or Linux
// text (CRLF or LF, a trailing ^Z, CP437 or UTF-8) on read.
#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kal {

namespace fs = std::filesystem;

// The program directory (current directory at start) and its data directory.
struct ProgramDirs {
  fs::path program;  // absolute
  fs::path data;     // program / "erg_inf"
};

// Finds `name` in `dir` ignoring case; the exact match is preferred.
std::optional<fs::path> FindFileNoCase(const fs::path& dir, const std::string& name);

// DOS wildcard match ("*", "?", and "*.*" matching every name), case-insensitive.
bool DosWildcardMatch(const std::string& pattern, const std::string& name);
// Entries of dir matching pattern, in directory order, names as stored.
std::vector<std::string> ListMatching(const fs::path& dir, const std::string& pattern);

// Reads a text file as CP437 lines: CRLF or LF, a trailing ^Z dropped, UTF-8
// converted to CP437. Returns nothing when the file cannot be opened.
std::optional<std::vector<std::string>> ReadTextLines(const fs::path& file);
// The same for bytes already read.
std::vector<std::string> TextLinesFromBytes(std::string bytes);

// --- files that hold patient data ------------------------------------------

// How a file that holds patient data is opened.
enum class PrivateOpen {
  kTruncate,   // created, or an existing file emptied
  kExclusive,  // created; fails with EEXIST when the name is taken (O_EXCL)
  kAppend,     // created, or appended to at its end
};

// The permissions a new file of patient data gets in `dir`: readable and
// writable by its owner only (0600), whatever the umask. A directory that
// the clinic has opened to its group on purpose (full access for the group
// and none for others, as by "chmod 2770") gives 0660, so the group can
// share it; others never get access.
unsigned PrivateFileMode(const fs::path& dir);

// Opens `file` for writing as a file of patient data: a new file gets
// PrivateFileMode of its directory (set with fchmod, so the umask cannot
// widen or narrow it); an existing one loses any access of others and is
// never widened. A symbolic link, a FIFO, a device or a directory at that
// name is refused (errno ELOOP or EINVAL) before anything is truncated or
// written. Returns the descriptor, or -1 with errno set.
int OpenPrivateFile(const fs::path& file, PrivateOpen how);

// Opens an existing file of patient data for reading (O_RDONLY), for
// appending (O_WRONLY | O_APPEND) or for both (O_RDWR): a symbolic link, a FIFO, a device or a
// directory is refused (errno ELOOP for a link, EINVAL for the others), so
// nothing outside the data directory is read or written through a planted
// entry. Returns the descriptor, or -1 with errno set.
enum class PatientAccess { kRead, kAppend, kReadWrite };
int OpenPatientFile(const fs::path& file, PatientAccess access);
// Reads a file of patient data as ReadTextLines does, through
// OpenPatientFile; nothing when it cannot be opened or is no regular file.
std::optional<std::vector<std::string>> ReadPatientTextLines(const fs::path& file);
// Its bytes, unconverted.
std::optional<std::string> ReadPatientBytes(const fs::path& file);
// The bytes of an open file from its start (pread; the offset stays).
std::optional<std::string> ReadAllFrom(int fd);
// True when `file` is a regular file itself (not a link to one).
bool IsPlainFile(const fs::path& file);
// Removes a file of patient data when it is a regular file itself; a link
// or anything else is left alone (false, errno ELOOP or EINVAL), as is a
// missing file (false, ENOENT).
bool RemovePatientFile(const fs::path& file);

// Makes a file's directory entry durable (fsync of the directory).
// False when that failed.
bool SyncDirectory(const fs::path& dir);

// A text file being written in DOS form: CP437 bytes, CRLF line ends.
// Every failure throws a run-time error; Close flushes to the disk (fsync).
// Created files are files of patient data (OpenPrivateFile).
class DosTextWriter {
 public:
  DosTextWriter() = default;
  ~DosTextWriter();
  DosTextWriter(const DosTextWriter&) = delete;
  DosTextWriter& operator=(const DosTextWriter&) = delete;

  void Create(const fs::path& file);  // truncates
  // Creates a new file; false (nothing open) when the name is taken already.
  bool CreateNew(const fs::path& file);
  void Append(const fs::path& file);  // appends at the end
  // Takes over a descriptor open for appending; `file` names it in errors.
  void Adopt(int fd, const fs::path& file);
  bool is_open() const { return fd_ >= 0; }
  void WriteLine(const std::string& cp437);
  void Write(const std::string& cp437);  // without a line end
  void Close();
  // Writes what is buffered and makes it durable (fdatasync); the file
  // stays open.
  void Sync();
  const fs::path& path() const { return path_; }

 private:
  void Flush();
  int fd_ = -1;
  fs::path path_;
  std::string buffer_;
};

// A name typed by the examiner may become a file name: no path separators,
// no "..", no control characters and none of the characters DOS forbids.
bool IsSafeDosName(const std::string& cp437_name);

}  // namespace kal
