/*
 * Uses flock on open descriptors to mark a run's files as in use and to ask whether another open
 * holds them. A RunLock owns a descriptor for the result file and one for the journal, and closing
 * one gives up its hold on the lock. The same descriptors are compared by device and inode with
 * what a path names now, so an exchanged file is noticed.
 */
#include "framework/run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/trial_journal.h"
#include "platform/files.h"

namespace kal {

namespace {

bool SameFile(int fd, dev_t dev, ino_t ino) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

void SetCloseOnExec(int fd, bool on) {
  if (fd < 0) return;
  const int flags = ::fcntl(fd, F_GETFD);
  if (flags >= 0) (void)::fcntl(fd, F_SETFD, on ? (flags | FD_CLOEXEC) : (flags & ~FD_CLOEXEC));
}

}  // namespace

bool RunFilesBusy(const fs::path& file) {
  // O_NONBLOCK: a planted FIFO must not hang the asking program.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool busy = false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // A shared request is refused only while an exclusive lock is held, so several programs can ask
  // at once without taking each other for a run. Other flock errors count as not busy.
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    busy = errno == EWOULDBLOCK;
  } else {
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return busy;
}

bool ResultFileBusy(const fs::path& result_file) {
  return RunFilesBusy(result_file) || RunFilesBusy(JournalPath(result_file));
}

bool TryLockExclusive(int fd) {
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool RunLock::HoldResult(const fs::path& file) {
  if (result_fd_ >= 0) ::close(result_fd_);
  result_fd_ = OpenPatientFile(file, PatientAccess::kRead);
  if (result_fd_ < 0) return false;
  if (!TryLockExclusive(result_fd_)) {
    const int err = errno;
    ::close(result_fd_);
    result_fd_ = -1;
    // close may change errno, so the reason flock gave is put back for the caller.
    errno = err;
    return false;
  }
  return true;
}

bool RunLock::FollowResult(const fs::path& file) {
  if (result_fd_ >= 0) ::close(result_fd_);
  result_fd_ = OpenPatientFile(file, PatientAccess::kRead);
  if (result_fd_ < 0) return false;
  (void)TryLockExclusive(result_fd_);
  return true;
}

void RunLock::HoldJournal(int fd, bool pending) {
  ReleaseJournal();
  journal_fd_ = fd;
  pending_ = pending;
}

bool RunLock::HoldsResult(dev_t dev, ino_t ino) const { return SameFile(result_fd_, dev, ino); }

bool RunLock::HoldsJournal(dev_t dev, ino_t ino) const { return SameFile(journal_fd_, dev, ino); }

RunFileState RunLock::ResultAt(const fs::path& path) const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    return S_ISREG(st.st_mode) && HoldsResult(st.st_dev, st.st_ino) ? RunFileState::kOwn : RunFileState::kReplaced;
  }
  struct stat dir {};
  // A bare name such as A.DAT has an empty parent path, which stat would refuse, so the current
  // directory is checked.
  const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  return ::stat(parent.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) ? RunFileState::kReplaced
                                                                    : RunFileState::kUnreachable;
}

bool RunLock::JournalAt(const fs::path& path) const {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && HoldsJournal(st.st_dev, st.st_ino);
}

// Changes only the descriptors held at the time of the call. A child that inherits one shares its
// lock, which lasts while a copy stays open.
void RunLock::ShareWithChildren(bool on) {
  SetCloseOnExec(result_fd_, !on);
  SetCloseOnExec(journal_fd_, !on);
}

void RunLock::ReleaseJournal() {
  if (journal_fd_ >= 0) ::close(journal_fd_);
  journal_fd_ = -1;
  pending_ = false;
}

void RunLock::Release() {
  ReleaseJournal();
  if (result_fd_ >= 0) ::close(result_fd_);
  result_fd_ = -1;
}

}  // namespace kal
