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
// or runs on (read from /proc) is never taken, nor one another instance
// holds (a lock file per core, held while the mode lasts); instances
// choosing at the same time take turns through one more lock file. Nothing is pinned when the
// polling thread did not get real-time priority (pinned at normal priority
// it could not move away from whatever else runs on its core), nor when no
// free core is left: the run goes on unpinned and Describe() says why.
// Unpinned at normal priority, the polling thread keeps its core through
// the waits between the trials instead (Machine::SetBusyWaits): a core it
// leaves idle for moments is where the kernel puts other tasks' wake-ups,
// and at the same priority they share the core with its next polls.
//
// The kernel takes a core away from real-time threads for about 50 ms once
// they have used sched_rt_runtime_us (0.95 s) of a sched_rt_period_us (1 s)
// on it. The polling thread therefore has two cores of its own where there
// are enough: once it has polled kPollMoveFreeRunNs without a pause it moves
// to the other one, and on after every kPollMoveNs (Machine::RestPoller,
// called by the response loop). Both are 0.75 s: a core holds the polling
// thread for 0.75 s and is then left to the rest for as long, so no core
// holds more than 0.75 s of it in any second, whatever the trial length; it
// never sleeps in a trial, and a move (a gap of some 150-250 µs on a
// virtual machine) comes once in 0.75 s, three times in a 2.9 s trial.
// With only one core of its own it gives that core back for kPollRestNs
// after every kPollRunNs once the free run is over (0.55 + 0.45 * 5/6 =
// 0.925 s). Trials shorter than the free run are polled untouched; a pause
// of the polls of more than 0.3 s (the warning tone's) begins a free run
// anew. On each of its cores a keeper thread at SCHED_IDLE spins: a core
// left idle lets a virtual machine halt it, and waking it again (for the
// end of a rest, or to take the moving thread) can take far longer than
// the rest; the keeper runs only while nothing else wants the core and is
// pushed off at once when the polling thread comes. The present thread never spins: it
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
  int poll_cpu2 = -1;       // the core it moves to and from (-1: none)
  int present_cpu = -1;     // the core of the present thread (-1: not pinned)
  std::string unpinned;     // why the polling thread is not pinned ("" when it is)
  // One cell of the timing log: "fifo/50,locked,cpu14+13" (the polling
  // thread's two cores), "fifo/50,locked,cpu14",
  // "fifo/50,locked,unpinned(no free core)",
  // "normal(real-time not allowed),unlocked,unpinned" or "virtual-clock".
  std::string Describe() const;
};

// The real-time priority asked for; a lower RLIMIT_RTPRIO gives its limit.
constexpr int kPollPriority = 50;

// The rhythm of the polling thread at real-time priority: a free run of
// kPollFreeRunNs, then after each kPollRunNs of polling a rest of
// kPollRestNs (a sixth of the time off its core, while the kernel's default
// budget throttles only above 95 %).
constexpr int64_t kPollFreeRunNs = 550000000;
constexpr int64_t kPollRunNs = 500000;
constexpr int64_t kPollRestNs = 100000;
// With two cores: a free run of kPollMoveFreeRunNs, then a move to the
// other core after every kPollMoveNs.
constexpr int64_t kPollMoveFreeRunNs = 750000000;
constexpr int64_t kPollMoveNs = kPollMoveFreeRunNs;  // as long on a core as off it

// The lock file through which instances of the programs choose their cores
// one after the other (shared by all users: /tmp/kalvorin-cores.lock).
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

  void StartKeepers();
  void StopKeepers();
  // The lock file of a core: true when this instance now holds it.
  bool LockCore(int cpu);

  RealTimeStatus status_;
  SavedPolicy poll_, present_;
  struct Keeper {
    pthread_t thread{};
    int cpu = -1;
    std::atomic<bool>* stop = nullptr;
  };
  Keeper keepers_[2];
  int keeper_count_ = 0;
  std::atomic<bool> keeper_stop_{false};
  std::vector<int> core_locks_;  // descriptors of the cores' lock files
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
