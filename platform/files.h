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

// A text file being written in DOS form: CP437 bytes, CRLF line ends.
// Every failure throws a run-time error; Close flushes to the disk (fsync).
class DosTextWriter {
 public:
  DosTextWriter() = default;
  ~DosTextWriter();
  DosTextWriter(const DosTextWriter&) = delete;
  DosTextWriter& operator=(const DosTextWriter&) = delete;

  void Create(const fs::path& file);  // truncates
  void Append(const fs::path& file);  // appends at the end
  bool is_open() const { return fd_ >= 0; }
  void WriteLine(const std::string& cp437);
  void Write(const std::string& cp437);  // without a line end
  void Close();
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
