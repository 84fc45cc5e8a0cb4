// The archive work of the backup menu: LZH archives written in-process
// (backup/lzh_writer.h) and read through liblhasa (backup/lzh_reader.h),
// copied to and from the floppy drives of LAUFWERK.INI.
//
// A backup counts only when the archive, read back from the drive,
// decodes whole and holds every file it was to save with the same bytes;
// only such files are ever offered for deletion. A patient archive that
// holds another version of a file keeps that version under a free run
// number, so nothing it held is lost. On the drive an archive is written
// as NAME.$$$ and renamed when complete: a backup or restore that finds
// such a file completes the rename (a whole archive) or removes it (a cut
// one). Every failure carries its cause and the file or drive it concerns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "backup/lzh_reader.h"
#include "framework/floppy.h"
#include "platform/files.h"

namespace kal {

inline constexpr char kDailyArchive[] = "TAG-DASI.LZH";

// A file of the data directory as a backup took it.
struct SavedFile {
  std::string name;  // as in the data directory
  std::string data;
};

// The bytes of an archive file on the local disk, read and decoded.
struct ArchiveCheck {
  LzhReadStatus status = LzhReadStatus::kOk;
  std::string detail;  // German, UTF-8: the cause, naming the member
  std::vector<LzhEntry> entries;
  bool ok() const { return status == LzhReadStatus::kOk; }
};

// Reads and decodes an archive file; member names must be safe DOS names
// or companions of result files.
ArchiveCheck CheckArchive(const fs::path& archive);
ArchiveCheck CheckArchiveBytes(const std::string& bytes, const std::string& archive_name);

// The name an archive has on the drive while it is written.
std::string ArchiveTempName(const std::string& archive_name);

enum class BackupStatus {
  kOk,
  kFull,       // no room on the disk: the full-floppy dialogue
  kNotReady,   // no disk, a missing directory, an image that is not FAT
  kBadTarget,  // an archive of that name is on the disk but cannot be read
  kFailed,     // the archive could not be made or did not read back whole
};

struct BackupResult {
  BackupStatus status = BackupStatus::kOk;
  std::string detail;                 // the cause (German, UTF-8)
  std::vector<SavedFile> saved;       // read back byte for byte from the drive
  std::vector<std::string> left_out;  // names in erg_inf that are no run's files
  std::vector<std::string> busy;      // result files of a live run, not saved
  std::vector<std::string> changed;   // files that changed while being saved
  std::vector<std::string> kept_as;   // "OLD -> NEW": other versions kept in the archive
  bool ok() const { return status == BackupStatus::kOk; }
};

// What a backup takes: the result files matching one of the patterns
// (every result file when all is set), each with its companions.
struct BackupChoice {
  bool all = false;
  std::vector<std::string> patterns;  // "NAME.*"
};

// Saves the chosen files of data_dir into archive_name on the drive.
// daily: a fresh archive that replaces the old one (which is deleted to
// make room only when the new one is known to fit alone); otherwise the
// archive on the disk is extended. work_dir holds the archive while it is
// copied.
BackupResult BackupToDrive(FloppyDrive& drive, const fs::path& data_dir, const BackupChoice& choice,
                           const std::string& archive_name, bool daily, const fs::path& work_dir);

// Completes or removes what an interrupted copy left on the drive
// (NAME.$$$). Returns the names of archives it completed.
std::vector<std::string> RecoverInterruptedCopies(FloppyDrive& drive, const fs::path& work_dir);

enum class RestoreStatus {
  kOk,
  kNotReady,
  kNotFound,  // the archive is not on the disk, or holds no chosen file
  kNotArchive,
  kDamaged,
  kUnknownMethod,
  kUnsafeNames,
  kConflict,  // two different members of one name, in one or two archives
  kBusy,      // a chosen file belongs to a live run
  kFailed,    // writing into the data directory failed
};

struct RestoreResult {
  RestoreStatus status = RestoreStatus::kOk;
  std::string detail;                 // the cause (German, UTF-8)
  std::vector<std::string> restored;  // names new or replaced in the data directory
  std::vector<std::string> unchanged; // names whose bytes were there already
  std::vector<std::string> skipped;   // members no file of erg_inf may be named as
  bool ok() const { return status == RestoreStatus::kOk; }
};

// Restores the members matching one of the patterns (all members when
// there are none) from the archives on the drive into data_dir; a
// result file's companions come along. Every archive is read and every
// name checked before the first file changes; files are written beside
// their place and renamed in, and a failure puts back what was replaced.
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

struct DeleteResult {
  std::vector<std::string> deleted;
  std::vector<std::string> kept;  // "NAME: reason" (German, UTF-8)
};

// Deletes the result files of data_dir matching the pattern and their
// companions (nothing else, nothing outside data_dir, no link). A file of
// a live run stays. With `only`, a file is deleted only when its bytes
// are those of its entry there (what a verified backup holds).
DeleteResult DeleteMatching(const fs::path& data_dir, const std::string& pattern,
                            const std::vector<SavedFile>* only = nullptr);

// A fresh directory beside data_dir for staging archive work, locked
// while it lives (so a second program's start-up leaves it alone) and
// removed by the object's destructor.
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
  int lock_fd_ = -1;
};

// Removes the staging directories that an ended program left in dir (one
// killed in the middle of a backup or restore); those of a live program
// are locked and stay. Returns how many were removed.
int RemoveStaleWorkDirs(const fs::path& dir);

}  // namespace kal
