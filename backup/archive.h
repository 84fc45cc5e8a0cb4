// The archive work of the backup menu: LZH archives written with jlha
// (header level 1, -lh5-, which DOS LHA reads) and read, tested and
// extracted with lhasa; copied to and from the floppy drives of
// LAUFWERK.INI. jlha ends with exit code 0 on nearly every failure, so an
// archive counts only once it has been read back and holds every file it
// should with its size.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/floppy.h"
#include "platform/files.h"

namespace kal {

inline constexpr char kDailyArchive[] = "TAG-DASI.LZH";

struct ArchiveEntry {
  std::string name;  // as the archive lists it (lhasa gives lower case)
  uintmax_t size = 0;
};

enum class ArchiveStatus {
  kOk,
  kNotArchive,   // no LZH archive (or an empty one)
  kDamaged,      // a CRC error or a truncated archive
  kUnsafeNames,  // an entry with a path, a link or a forbidden character
  kFailed,       // the archiver could not be run
};

struct ArchiveCheck {
  ArchiveStatus status = ArchiveStatus::kOk;
  std::string detail;
  std::vector<ArchiveEntry> entries;
  bool ok() const { return status == ArchiveStatus::kOk; }
};

// The members of an `lhasa l` listing: the lines between the two rules;
// each ends in SIZE RATIO MONTH DAY TIME-OR-YEAR NAME. A line that is no
// plain member (a link, a size that is no plain number, a name that is no
// safe DOS name) sets `unsafe`.
std::vector<ArchiveEntry> ParseListing(const std::string& out, bool& unsafe);

// Tests an archive (every member's CRC) and lists its members with their
// sizes. Names that could leave the extraction directory make it unsafe.
ArchiveCheck CheckArchive(const fs::path& archive);

// True when every expected file is a member (names compared without case)
// with the same size.
bool HoldsAll(const std::vector<ArchiveEntry>& members, const std::vector<ArchiveEntry>& expected);

// The regular files of dir matching one of the DOS patterns, with their
// sizes, each once, in directory order.
std::vector<ArchiveEntry> MatchingFiles(const fs::path& dir, const std::vector<std::string>& patterns);

enum class BackupStatus {
  kOk,
  kFull,       // no room on the disk: the full-floppy dialogue
  kNotReady,   // no disk, a missing directory, an image that is not FAT
  kBadTarget,  // an archive of that name is on the disk but cannot be read
  kFailed,     // the archive could not be made or did not read back whole
};

struct BackupResult {
  BackupStatus status = BackupStatus::kOk;
  std::string detail;  // the tool's or the system's message (UTF-8)
  bool ok() const { return status == BackupStatus::kOk; }
};

// Puts the files (bare names in data_dir, each with its size) into the
// archive archive_name on the drive. daily: a fresh archive that replaces
// the old one; otherwise the archive on the disk is updated. The archive is
// made in work_dir, checked, copied onto the disk under a temporary name
// and read back from the disk before it counts. The old daily archive is
// deleted first only when the disk has no room for both.
BackupResult BackupToDrive(FloppyDrive& drive, const fs::path& data_dir, const std::vector<ArchiveEntry>& files,
                           const std::string& archive_name, bool daily, const fs::path& work_dir);

enum class RestoreStatus {
  kOk,
  kNotReady,
  kNotFound,  // the archive is not on the disk, or holds no chosen file
  kNotArchive,
  kDamaged,
  kUnsafeNames,
  kFailed,    // extraction or moving into the data directory failed
};

struct RestoreResult {
  RestoreStatus status = RestoreStatus::kOk;
  std::string detail;
  std::vector<std::string> restored;  // names now in the data directory
  bool ok() const { return status == RestoreStatus::kOk; }
};

// Restores the members matching one of the patterns (all members when
// there are none) from the archives on the drive into data_dir. Each
// archive is copied into work_dir (which must lie on data_dir's file
// system), tested, extracted there and only then moved in, file by file
// under its upper-case name; a failed archive changes nothing.
RestoreResult RestoreFromDrive(FloppyDrive& drive, const std::vector<std::string>& archives,
                               const std::vector<std::string>& patterns, const fs::path& data_dir,
                               const fs::path& work_dir);

// The four floppy formats: 1 3.5-inch HD (1.72 MB), 2 3.5-inch DD (820 KB),
// 3 5.25-inch HD (1.48 MB), 4 5.25-inch DD (410 KB); any other is 1.
struct FloppyFormat {
  int tracks, heads, sectors;
};
FloppyFormat FloppyFormatOf(char format);

enum class FormatStatus { kOk, kDirectory, kFailed };
struct FormatResult {
  FormatStatus status = FormatStatus::kOk;
  std::string detail;
};
// Formats an mtools drive with mformat; an image file is first given the
// size of the format. A directory drive cannot be formatted.
FormatResult FormatDrive(FloppyDrive& drive, char format);

// Deletes the regular files of data_dir matching the pattern (in-process,
// nothing outside data_dir). When only is not empty, only files of that
// list are deleted. Returns the names that could not be deleted.
std::vector<std::string> DeleteMatching(const fs::path& data_dir, const std::string& pattern,
                                        const std::vector<ArchiveEntry>& only = {});

// A fresh directory beside data_dir for staging archive work; removed by
// the object's destructor.
class WorkDir {
 public:
  explicit WorkDir(const fs::path& parent);
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;
  bool ok() const { return !path_.empty(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace kal
