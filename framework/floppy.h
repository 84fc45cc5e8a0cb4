// The floppy drives A: and B:. Each drive is either a directory (a mounted
// USB stick, or a folder standing in for a disk) or an mtools drive (a
// floppy device or a disk image), as set in the settings file LAUFWERK.INI
// in the program directory:
//
//   # KALVORIN: floppy drives
//   A=dir:/media/usb          a directory; relative paths are taken from
//                             the program directory
//   B=mtools:/srv/disk.img    an mtools drive: an image file or a device
//
// Lines starting with "#" or ";" are comments; the key is the drive letter
// (either case); blanks around key and value are ignored. Without the file
// (or without a line for a drive) A: is the directory "diskette_a" and B:
// the directory "diskette_b" in the program directory; these two are
// created when first used, so a fresh install works at once. Any other
// directory must exist (a stick that is not mounted counts as "not ready").
//
// Files are always written under a temporary name and renamed when complete,
// so an interrupted or failed copy never leaves half a file under the real
// name, and never destroys an older copy of it. Outside programs (mcopy,
// mdel, mren, mdir, mformat) run with an argument vector and an MTOOLSRC
// file naming the drive, never through a shell.
#pragma once
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace kal {

inline constexpr char kFloppySettingsFile[] = "LAUFWERK.INI";

enum class DriveKind { kDirectory, kMtools };

struct DriveSetting {
  DriveKind kind = DriveKind::kDirectory;
  fs::path target;                // the directory, or the image or device
  bool create_on_demand = false;  // the default directories
};

struct FloppySettings {
  DriveSetting a, b;
  const DriveSetting& For(char letter) const;
};

FloppySettings DefaultFloppySettings(const fs::path& program_dir);
// Settings from the lines of LAUFWERK.INI; lines it does not understand
// leave the default of their drive.
FloppySettings ParseFloppySettings(const std::vector<std::string>& lines, const fs::path& program_dir);
// Reads LAUFWERK.INI (found regardless of case) from the program directory.
FloppySettings ReadFloppySettings(const fs::path& program_dir);

enum class FloppyStatus {
  kOk,
  kNotReady,  // no disk: the directory or image is missing, mtools cannot open it
  kFull,      // no room left for the file
  kNotFound,  // the file is not on the disk
  kFailed,    // anything else
};

struct FloppyResult {
  FloppyStatus status = FloppyStatus::kOk;
  std::string detail;  // the system's or the tool's message (UTF-8)
  bool ok() const { return status == FloppyStatus::kOk; }
};

class FloppyDrive {
 public:
  FloppyDrive(char letter, DriveSetting setting);

  char letter() const { return letter_; }  // 'A' or 'B'
  const DriveSetting& setting() const { return setting_; }

  // Copies source onto the disk as dos_name (upper-cased), replacing a file
  // of that name (in any case). The copy is written as temp_name (a fixed
  // name when empty) and renamed once complete.
  FloppyResult CopyTo(const fs::path& source, const std::string& dos_name, const std::string& temp_name = "");
  // Renames a file of the disk, replacing a file of the new name.
  FloppyResult Rename(const std::string& from, const std::string& to);
  // The bytes free on the disk and the size of its allocation unit.
  FloppyResult FreeSpace(uintmax_t& free_bytes, uintmax_t& cluster_bytes);
  // Copies dos_name (found regardless of case) from the disk to dest.
  FloppyResult CopyFrom(const std::string& dos_name, const fs::path& dest);
  // Names of the files in the disk's top directory.
  FloppyResult List(std::vector<std::string>& names);
  FloppyResult Remove(const std::string& dos_name);

  // Runs an mtools program (mformat, mdir, ...) with an MTOOLSRC file that
  // names this drive as MtoolsDrive(); only for mtools drives. Output is
  // captured.
  ProgramResult RunMtools(const std::string& tool, const std::vector<std::string>& args) const;
  // The drive as mtools names it ("a:" or "b:").
  std::string MtoolsDrive() const;

 private:
  FloppyResult Ready();
  FloppyResult MtoolsOutcome(const ProgramResult& r) const;

  char letter_;
  DriveSetting setting_;
};

// The drive of this letter (A or B, either case) as the settings file says.
FloppyDrive OpenFloppyDrive(const fs::path& program_dir, char letter);

// The status-line text for a failed operation on drive `letter` (CP437).
std::string FloppyMessage(const FloppyResult& result, char letter);

}  // namespace kal
