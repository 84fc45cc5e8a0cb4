#include "framework/run_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/trial_journal.h"

namespace kal {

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

}  // namespace kal
