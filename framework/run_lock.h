// The lock a live run holds on its files.
//
// From the moment a run creates its result file until it has closed it (and
// removed its journal), the program holds an exclusive flock on the result
// file's descriptor, and one on the journal's while the journal is open. The
// kernel releases both when the process ends, however it ends. Another
// program (a second instance's journal recovery, the backup, the restore,
// the deletion of a patient's data) asks RunFilesBusy before it touches a
// run's files and leaves them alone while the run is going ("läuft gerade").
#pragma once
#include <sys/types.h>

#include <filesystem>

namespace kal {

namespace fs = std::filesystem;

// True when a live run of any program holds the lock of `file` (a result
// file or its journal). A missing file, a link or anything that is not a
// regular file is not busy (the caller's own checks refuse those).
bool RunFilesBusy(const fs::path& file);

// True when the result file or its journal is held by a live run.
bool ResultFileBusy(const fs::path& result_file);

// Takes LOCK_EX on fd without waiting; false when another open of the file
// holds a lock (errno EWOULDBLOCK) or flock failed.
bool TryLockExclusive(int fd);

// What the name of a run's result file shows at the moment.
enum class RunFileState {
  kOwn,          // the locked file itself
  kReplaced,     // another file, or none, in the data directory
  kUnreachable,  // the data directory itself is gone (renamed, removed)
};

// The locks of the run this program is making. The descriptors are the
// program's own (close-on-exec) unless ShareWithChildren is on: a presenter
// started for the run then holds them too, so the run stays locked while the
// presenter writes even when this program is gone.
class RunLock {
 public:
  RunLock() = default;
  ~RunLock() { Release(); }
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  // Locks a result file this run has just created. False (nothing held)
  // when it cannot be opened as a regular file or another run holds it.
  bool HoldResult(const fs::path& file);
  // Keeps a descriptor of the result file a parent program made and locks
  // (a presenter appends to it): locked here too when the parent holds no
  // lock any more. False when it cannot be opened as a regular file.
  bool FollowResult(const fs::path& file);
  // Takes over the descriptor of the run's journal, locked already. A
  // pending journal is one whose head does not yet name the result file's
  // lines (the trials have not begun).
  void HoldJournal(int fd, bool pending);
  void JournalStarted() { pending_ = false; }
  bool pending() const { return journal_fd_ >= 0 && pending_; }

  int result_fd() const { return result_fd_; }
  int journal_fd() const { return journal_fd_; }
  // True when the file is the locked result file or journal.
  bool HoldsResult(dev_t dev, ino_t ino) const;
  bool HoldsJournal(dev_t dev, ino_t ino) const;
  // Whether `path` still names the locked result file.
  RunFileState ResultAt(const fs::path& path) const;
  // Whether `path` names the locked journal (false when none is held).
  bool JournalAt(const fs::path& path) const;

  void ShareWithChildren(bool on);
  void ReleaseJournal();
  void Release();

 private:
  int result_fd_ = -1;
  int journal_fd_ = -1;
  bool pending_ = false;
};

}  // namespace kal
