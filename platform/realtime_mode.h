// The real-time mode of a run's trials: while a RealTimeMode lives, the
// process's memory is locked (no page of it is swapped out or faulted in
// from disk in the middle of a trial), the polling thread (the one that
// creates the mode) runs at real-time priority (SCHED_FIFO) where the
// system allows it, and with at least three cores the polling thread has
// one core to itself, the present thread another, and every other thread
// of the process the rest. Its end (also when an abort, a closed window or
// a termination signal unwinds the run) puts all of it back as it was.
//
// Where the system does not allow a part (no root, no CAP_SYS_NICE and no
// RLIMIT_RTPRIO; no CAP_IPC_LOCK and too small an RLIMIT_MEMLOCK), the run
// goes on without that part; Describe() tells what was reached, for the
// timing log.
#pragma once
#include <sched.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kal {

class Machine;

// What a RealTimeMode reached.
struct RealTimeStatus {
  bool applied = false;     // false on a machine with a virtual clock
  bool memory_locked = false;
  bool fifo = false;        // the polling thread runs at SCHED_FIFO
  int priority = 0;         // its real-time priority
  bool present_fifo = false;  // the present thread too (one below)
  int poll_cpu = -1;        // the core of the polling thread (-1: not pinned)
  int present_cpu = -1;     // the core of the present thread (-1: not pinned)
  // One cell of the timing log: "fifo/50,locked,cpu14",
  // "normal(real-time not allowed),unlocked" or "virtual-clock".
  std::string Describe() const;
};

// The real-time priority asked for; a lower RLIMIT_RTPRIO gives its limit.
constexpr int kPollPriority = 50;

class RealTimeMode {
 public:
  // Enters the mode for the calling thread (the one that polls) and the
  // machine's present thread.
  explicit RealTimeMode(Machine& machine);
  ~RealTimeMode();
  RealTimeMode(const RealTimeMode&) = delete;
  RealTimeMode& operator=(const RealTimeMode&) = delete;

  // Leaves the mode early (the destructor then does nothing).
  void Leave();
  const RealTimeStatus& status() const { return status_; }

 private:
  struct SavedThread {
    pid_t tid = 0;
    cpu_set_t mask;
  };
  void Pin(pid_t poll_tid, pid_t present_tid);
  struct SavedPolicy {
    pid_t tid = 0;
    int policy = SCHED_OTHER;
    sched_param param{};
    bool changed = false;
  };

  RealTimeStatus status_;
  SavedPolicy poll_, present_;
  std::vector<SavedThread> pinned_;
  bool active_ = false;
};

// The scheduling policy and real-time priority of thread tid of this
// process as the kernel reports it in /proc (fields 41 and 40 of its stat
// line); false when it cannot be read.
bool ReadThreadPolicy(pid_t tid, int* policy, int* priority);
// The calling thread's id.
pid_t CurrentThreadId();

}  // namespace kal
