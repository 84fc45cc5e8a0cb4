// The real-time mode of a run's trials: while a RealTimeMode lives, the
// process's memory is locked (no page of it is swapped out or faulted in
// from disk in the middle of a trial), the polling thread (the one that
// creates the mode) runs at real-time priority (SCHED_FIFO) where the
// system allows it, and with at least three cores the polling thread has
// one core to itself, the present thread another, and every other thread
// of the process the rest. Its end (also when an abort, a closed window or
// a termination signal unwinds the run) puts all of it back as it was.
//
// The cores: a core that a real-time thread of another process is bound to
// or runs on (read from /proc) is never taken, and two instances choosing
// at the same time take turns through a lock file, so that the second sees
// the first one's threads on their cores. Nothing is pinned when the
// polling thread did not get real-time priority (pinned at normal priority
// it could not move away from whatever else runs on its core), nor when no
// free core is left: the run goes on unpinned and Describe() says why.
//
// The kernel takes a core away from real-time threads for about 50 ms once
// they have used sched_rt_runtime_us of a sched_rt_period_us. The polling
// thread therefore gives its core back for kPollRestNs after every
// kPollRunNs of polling (Machine::RestPoller, called by the response loop),
// well under the budget whatever the trial length. While it rests, a
// keeper thread at SCHED_IDLE spins on its core: a core left idle lets a
// virtual machine halt it, and waking it again can take far longer than
// the rest (measured: a 50 us rest then often became a gap above 200 us);
// the keeper runs only while nothing else wants the core and is pushed off
// at once when the polling thread wakes. The present thread never spins: it
// sleeps until a frame comes.
//
// Where the system does not allow a part (no root, no CAP_SYS_NICE and no
// RLIMIT_RTPRIO; no CAP_IPC_LOCK and too small an RLIMIT_MEMLOCK), the run
// goes on without that part; Describe() tells what was reached, for the
// timing log.
#pragma once
#include <sched.h>
#include <sys/types.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>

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
  std::string unpinned;     // why the polling thread is not pinned ("" when it is)
  // One cell of the timing log: "fifo/50,locked,cpu14",
  // "fifo/50,locked,unpinned(no free core)",
  // "normal(real-time not allowed),unlocked,unpinned" or "virtual-clock".
  std::string Describe() const;
};

// The real-time priority asked for; a lower RLIMIT_RTPRIO gives its limit.
constexpr int kPollPriority = 50;

// The rhythm of the polling thread at real-time priority: after kPollRunNs
// of polling it sleeps kPollRestNs (about 9 % of the time off its core,
// while the kernel's default budget throttles only above 95 %).
constexpr int64_t kPollRunNs = 500000;
constexpr int64_t kPollRestNs = 50000;

// The lock file through which instances of the programs choose their cores
// one after the other (shared by all users, in the temporary directory).
std::string CoreChoiceLockPath();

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
  Machine& machine_;
  struct SavedPolicy {
    pid_t tid = 0;
    int policy = SCHED_OTHER;
    sched_param param{};
    bool changed = false;
  };

  void StartKeeper();
  void StopKeeper();

  RealTimeStatus status_;
  SavedPolicy poll_, present_;
  pthread_t keeper_{};
  bool keeper_running_ = false;
  std::atomic<bool> keeper_stop_{false};
  std::vector<SavedThread> pinned_;
  bool active_ = false;
};

// The scheduling policy and real-time priority of thread tid of this
// process as the kernel reports it in /proc (fields 41 and 40 of its stat
// line); false when it cannot be read.
bool ReadThreadPolicy(pid_t tid, int* policy, int* priority);
// The calling thread's id.
pid_t CurrentThreadId();

// A core list as the kernel writes it ("0-3,8,10-11"); empty when malformed.
std::vector<int> ParseCpuList(const std::string& text);

// The cores that real-time threads (SCHED_FIFO, SCHED_RR, SCHED_DEADLINE)
// of processes other than `self` use: the cores a thread is bound to when
// its affinity is narrower than `all_cpus`, else the core it last ran on.
// Kernel threads are left out (the per-core ones run on every core and only
// for moments). `proc` is the proc file system's root.
std::vector<int> CoresOfOtherRealTimeThreads(pid_t self, int all_cpus, const std::string& proc = "/proc");

}  // namespace kal
