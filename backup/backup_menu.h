// The backup menu: daily and patient backup onto a floppy drive, restore,
// formatting, deleting the result files of chosen patients, and the date
// and time dialogue. The drives are those of LAUFWERK.INI; the archive
// work (our LZH writer, liblhasa, read-back checks) is in backup/archive.h.
#pragma once
#include <string>
#include <vector>

#include "backup/archive.h"
#include "framework/program_state.h"

namespace kal {

enum class BackupMode { kDay, kPatient };
enum class SelectPurpose { kBackup, kDeletion };

// The texts the menu shows when a floppy operation fails (CP437).
std::string BackupFailureText(const BackupResult& r, char drive);
std::string RestoreFailureText(const RestoreResult& r, char drive);
// What a backup that worked has to say (what it left out and why), or "".
std::string BackupNoticeText(const BackupResult& r);
// What a restore that worked changed.
std::string RestoreNoticeText(const RestoreResult& r);

// Removes what a killed backup or restore left in the program directory
// and in erg_inf (at the program's start).
void RemoveStaleBackupWork(const ProgramDirs& dirs);

// One run of the backup menu and the state its items share.
class BackupSession {
 public:
  explicit BackupSession(ProgramState& state);

  // The menu until an end key.
  void BackupMenu();

  void AskDrive(int kind);
  void AskStart(int kind);
  void BackupData(BackupMode mode);
  void SelectPatients(SelectPurpose purpose);
  void RunArchiver(BackupMode mode);
  void NotEnoughSpace();
  void RestoreData(BackupMode mode);
  void FormatFloppy();
  void DeletePatientData();

  // What the items leave behind (and tests look at).
  const std::string& status_text() const { return status_text_; }
  int status_reset() const { return status_reset_; }
  // The archiver command as DOS LHA would have been given it.
  const std::string& archiver_command() const { return archiver_command_; }
  // The formatter command as the DOS formatter would have been given it.
  const std::string& formatter_command() const { return formatter_command_; }
  const std::vector<std::string>& selected_patterns() const { return patterns_; }
  char backup_state() const { return backup_state_; }
  int last_key() const { return last_key_; }
  void set_archive_name(std::string name) { archive_name_ = std::move(name); }

 private:
  char Drive() const;
  FloppyDrive OpenDrive() const;
  // A failure the next menu screen shows (blinking in the status line).
  void Report(const std::string& text);
  void ShowTitle();
  void QuestionBox();
  // Asks the deletion questions of a verified patient backup.
  void AskDeletions();
  void DeletePatterns(const std::vector<std::string>& patterns, const std::vector<SavedFile>* only);
  // The patients of erg_inf (result files only) into the name list.
  void CollectPatients();
  // Completes or removes what an interrupted copy left on the drive.
  void RecoverDrive(FloppyDrive& drive);
  bool Escaped() const;

  ProgramState& s_;
  std::string status_text_;
  int status_reset_ = 0;
  bool reported_ = false;
  std::string typed_name_;
  std::string archive_name_;
  std::string archiver_command_;
  std::string formatter_command_;
  size_t base_length_ = 0;
  std::vector<std::string> patterns_;
  std::vector<SavedFile> saved_;  // the files a backup read back byte for byte
  char backup_state_ = 'O';
  int last_key_ = 0;
  bool found_ = true;
};

// The backup menu (main menu key "B").
void BackupMenu(ProgramState& state);

}  // namespace kal
