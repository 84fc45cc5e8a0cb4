#include "platform/realtime_mode.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine.h"

namespace kal {

namespace {

constexpr int kCapIpcLock = 14;

// True when the effective capability set holds capability bit `cap`.
bool HasCapability(int cap) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("CapEff:", 0) != 0) continue;
    const unsigned long long bits = std::strtoull(line.c_str() + 7, nullptr, 16);
    return (bits >> cap) & 1u;
  }
  return false;
}

// Locks what is mapped now; what is mapped later too where that cannot make
// a later allocation fail (no lock limit, or the capability to exceed it).
bool LockMemory() {
  rlimit lim{};
  const bool unlimited = getrlimit(RLIMIT_MEMLOCK, &lim) == 0 && lim.rlim_cur == RLIM_INFINITY;
  const int flags = unlimited || HasCapability(kCapIpcLock) ? MCL_CURRENT | MCL_FUTURE : MCL_CURRENT;
  return mlockall(flags) == 0;
}

// Sets thread tid to SCHED_FIFO at `priority`, or at the RLIMIT_RTPRIO
// limit where that is lower and the system allows no more. The priority
// reached, or 0 when real-time priority is not allowed.
int SetFifo(pid_t tid, int priority) {
  sched_param p{};
  p.sched_priority = priority;
  if (sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &p) == 0) return priority;
  if (errno != EPERM) return 0;
  rlimit lim{};
  if (getrlimit(RLIMIT_RTPRIO, &lim) != 0 || lim.rlim_cur == 0) return 0;
  const rlim_t cur = lim.rlim_cur;
  if (cur == RLIM_INFINITY || cur >= static_cast<rlim_t>(priority)) return 0;
  p.sched_priority = static_cast<int>(cur);
  if (sched_setscheduler(tid, SCHED_FIFO | SCHED_RESET_ON_FORK, &p) == 0) return p.sched_priority;
  return 0;
}

std::vector<long> NumberedEntries(const std::string& dir);

std::vector<pid_t> ThreadsOfProcess() {
  std::vector<pid_t> tids;
  for (long v : NumberedEntries("/proc/self/task")) tids.push_back(static_cast<pid_t>(v));
  return tids;
}

// Whole numbers of the directory's entries (process or thread ids).
std::vector<long> NumberedEntries(const std::string& dir) {
  std::vector<long> ids;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    char* end = nullptr;
    const long v = std::strtol(name.c_str(), &end, 10);
    if (end != name.c_str() && *end == '\0' && v > 0) ids.push_back(v);
  }
  return ids;
}

// Fields of a stat line from field 3 on (behind the command name).
std::vector<std::string> StatFields(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> f;
  if (!std::getline(in, line)) return f;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return f;
  std::istringstream fields(line.substr(close + 1));
  for (std::string x; fields >> x;) f.push_back(x);
  return f;
}

constexpr unsigned long kPfKthread = 0x00200000;  // flags bit of a kernel thread

// The choice of cores, one instance after the other: holds the lock file
// while it lives. An instance that cannot take it within a moment (another
// one holds it too long) chooses without it.
class CoreChoiceLock {
 public:
  CoreChoiceLock() {
    const std::string path = CoreChoiceLockPath();
    // An existing file is opened as it is (it may belong to another user;
    // a lock needs no write access), else created readable for all.
    fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
      fd_ = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd_ >= 0) fchmod(fd_, 0644);
      else if (errno == EEXIST) fd_ = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd_ < 0) return;
    for (int i = 0; i < 200; ++i) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~CoreChoiceLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  CoreChoiceLock(const CoreChoiceLock&) = delete;
  CoreChoiceLock& operator=(const CoreChoiceLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

// Always in /tmp, not in $TMPDIR: instances of all users must meet there.
std::string CoreChoiceLockPath() { return "/tmp/kalvorin-cores.lock"; }

std::vector<int> ParseCpuList(const std::string& text) {
  std::vector<int> cpus;
  const size_t first = text.find_first_not_of(" \t");
  std::string s = first == std::string::npos ? std::string() : text.substr(first);
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  size_t start = 0;
  while (start < s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    const std::string part = s.substr(start, comma - start);
    char* end = nullptr;
    const long a = std::strtol(part.c_str(), &end, 10);
    long b = a;
    if (end == part.c_str() || a < 0) return {};
    if (*end == '-') {
      const char* from = end + 1;
      b = std::strtol(from, &end, 10);
      if (end == from || b < a) return {};
    }
    if (*end != '\0' || b >= CPU_SETSIZE) return {};
    for (long c = a; c <= b; ++c) cpus.push_back(static_cast<int>(c));
    start = comma + 1;
  }
  return cpus;
}

std::vector<int> CoresOfOtherRealTimeThreads(pid_t self, int all_cpus, const std::string& proc) {
  std::set<int> used;
  for (long pid : NumberedEntries(proc)) {
    if (pid == self) continue;
    const std::string task_dir = proc + "/" + std::to_string(pid) + "/task";
    for (long tid : NumberedEntries(task_dir)) {
      const std::string dir = task_dir + "/" + std::to_string(tid);
      const std::vector<std::string> f = StatFields(dir + "/stat");
      // f[0] is field 3; flags are field 9, the last core 39, the policy 41.
      if (f.size() < 39) continue;
      const int policy = std::atoi(f[38].c_str());
      if (policy != SCHED_FIFO && policy != SCHED_RR && policy != 6 /* SCHED_DEADLINE */) continue;
      if (std::strtoul(f[6].c_str(), nullptr, 10) & kPfKthread) continue;
      std::vector<int> bound;
      std::ifstream status(dir + "/status");
      for (std::string line; std::getline(status, line);)
        if (line.rfind("Cpus_allowed_list:", 0) == 0) bound = ParseCpuList(line.substr(18));
      if (!bound.empty() && static_cast<int>(bound.size()) < all_cpus) {
        used.insert(bound.begin(), bound.end());
      } else {
        used.insert(std::atoi(f[36].c_str()));
      }
    }
  }
  return {used.begin(), used.end()};
}

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

bool ReadThreadPolicy(pid_t tid, int* policy, int* priority) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The command name in parentheses may hold blanks: fields count from
  // behind its closing parenthesis, which ends field 2.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream fields(line.substr(close + 1));
  std::string f;
  for (int n = 3; fields >> f; ++n) {
    if (n == 40) *priority = std::atoi(f.c_str());
    if (n == 41) {
      *policy = std::atoi(f.c_str());
      return true;
    }
  }
  return false;
}

std::string RealTimeStatus::Describe() const {
  if (!applied) return "virtual-clock";
  std::string s = fifo ? "fifo/" + std::to_string(priority) : std::string("normal(real-time not allowed)");
  s += memory_locked ? ",locked" : ",unlocked";
  if (poll_cpu >= 0) s += ",cpu" + std::to_string(poll_cpu) + (poll_cpu2 >= 0 ? "+" + std::to_string(poll_cpu2) : "");
  else if (!unpinned.empty()) s += ",unpinned" + (fifo ? "(" + unpinned + ")" : std::string());
  return s;
}

RealTimeMode::RealTimeMode(Machine& machine) : machine_(machine) {
  if (!machine.RealTimeTrials()) return;
  active_ = status_.applied = true;
  status_.memory_locked = LockMemory();

  const pid_t poll_tid = CurrentThreadId();
  const pid_t present_tid = machine.PresentThreadId();
  poll_.tid = poll_tid;
  poll_.policy = sched_getscheduler(poll_tid) & ~SCHED_RESET_ON_FORK;
  sched_getparam(poll_tid, &poll_.param);
  status_.priority = SetFifo(poll_tid, kPollPriority);
  status_.fifo = poll_.changed = status_.priority > 0;
  if (status_.fifo && present_tid > 0) {
    // The present thread hands the erasing frame to the screen in time
    // even on a busy machine; it never spins, so it takes its core only
    // while it draws.
    present_.tid = present_tid;
    present_.policy = sched_getscheduler(present_tid) & ~SCHED_RESET_ON_FORK;
    sched_getparam(present_tid, &present_.param);
    status_.present_fifo = present_.changed = SetFifo(present_tid, std::max(1, status_.priority - 1)) > 0;
  }
  if (status_.fifo) {
    Pin(poll_tid, present_tid);
    if (status_.poll_cpu >= 0) StartKeepers();
    Machine::PollRhythm r;
    if (status_.poll_cpu2 >= 0) {
      r.free_run_ns = kPollMoveFreeRunNs;
      r.run_ns = kPollMoveNs;
      r.cpu_a = status_.poll_cpu;
      r.cpu_b = status_.poll_cpu2;
    } else {
      r.free_run_ns = kPollFreeRunNs;
      r.run_ns = kPollRunNs;
      r.rest_ns = kPollRestNs;
    }
    machine.SetPollRhythm(r);
  } else {
    status_.unpinned = "not real-time";
    // Unpinned at normal priority, the polling thread keeps its core
    // through the waits between the trials (see Machine::SetBusyWaits). At
    // real-time priority it may not: a wait that held the core would meet
    // the kernel's real-time budget.
    machine.SetBusyWaits(true);
  }
}

void RealTimeMode::Pin(pid_t poll_tid, pid_t present_tid) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(poll_tid, sizeof allowed, &allowed) != 0) {
    status_.unpinned = "affinity unreadable";
    return;
  }
  // The present thread gets a core of its own only at real-time priority.
  const bool own_present = present_tid > 0 && status_.present_fifo;
  CoreChoiceLock lock;
  std::vector<int> all, free;
  const std::vector<int> taken = CoresOfOtherRealTimeThreads(getpid(), CPU_COUNT(&allowed));
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &allowed)) continue;
    all.push_back(c);
    if (!std::binary_search(taken.begin(), taken.end(), c)) free.push_back(c);
  }
  // Own cores for the polling (and present) thread, a second one for the
  // polling thread where there are enough, and at least one core for the
  // rest of the process. The last free cores first: on many PCs the first
  // ones take most of the machine's interrupts (not on every machine; a
  // core that takes them costs a real-time poller little). A core another
  // instance holds is passed over.
  const size_t own = own_present ? 2 : 1;
  std::vector<int> picked;
  for (auto it = free.rbegin(); it != free.rend() && picked.size() < own + 1; ++it) {
    if (all.size() - picked.size() < 2) break;
    if (LockCore(*it)) picked.push_back(*it);
  }
  if (picked.size() < own) {
    for (int fd : core_locks_) close(fd);
    core_locks_.clear();
    status_.unpinned = "no free core";
    return;
  }
  const int poll_cpu = picked[0];
  const int present_cpu = own_present ? picked[1] : -1;
  const int poll_cpu2 = picked.size() > own ? picked[own] : -1;
  cpu_set_t rest = allowed;
  for (int c : picked) CPU_CLR(c, &rest);

  for (pid_t tid : ThreadsOfProcess()) {
    SavedThread saved;
    saved.tid = tid;
    if (sched_getaffinity(tid, sizeof saved.mask, &saved.mask) != 0) continue;
    cpu_set_t want;
    CPU_ZERO(&want);
    if (tid == poll_tid) {
      CPU_SET(poll_cpu, &want);
    } else if (tid == present_tid && present_cpu >= 0) {
      CPU_SET(present_cpu, &want);
    } else {
      want = rest;
    }
    if (sched_setaffinity(tid, sizeof want, &want) != 0) continue;
    pinned_.push_back(saved);
    if (tid == poll_tid) {
      status_.poll_cpu = poll_cpu;
      status_.poll_cpu2 = poll_cpu2;
    }
    if (tid == present_tid && present_cpu >= 0) status_.present_cpu = present_cpu;
  }
  if (status_.poll_cpu < 0) status_.unpinned = "affinity not set";
}

namespace {

struct KeeperArg {
  int cpu;
  std::atomic<bool>* stop;
};

extern "C" void* KeepCore(void* arg) {
  const KeeperArg a = *static_cast<KeeperArg*>(arg);
  delete static_cast<KeeperArg*>(arg);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(a.cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
  sched_param p{};
  sched_setscheduler(0, SCHED_IDLE, &p);
  while (!a.stop->load(std::memory_order_relaxed)) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
  }
  return nullptr;
}

}  // namespace

void RealTimeMode::StartKeepers() {
  // Started from the polling thread, a keeper's real-time policy is reset
  // (SCHED_RESET_ON_FORK); it moves to its core and drops to SCHED_IDLE
  // itself. A small stack: with the memory locked it is all resident.
  keeper_stop_.store(false);
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return;
  pthread_attr_setstacksize(&attr, 64 * 1024);
  for (int cpu : {status_.poll_cpu, status_.poll_cpu2}) {
    if (cpu < 0) continue;
    auto* arg = new KeeperArg{cpu, &keeper_stop_};
    if (pthread_create(&keepers_[keeper_count_].thread, &attr, KeepCore, arg) != 0) {
      delete arg;
      continue;
    }
    ++keeper_count_;
  }
  pthread_attr_destroy(&attr);
}

void RealTimeMode::StopKeepers() {
  keeper_stop_.store(true);
  for (int i = 0; i < keeper_count_; ++i) pthread_join(keepers_[i].thread, nullptr);
  keeper_count_ = 0;
}

bool RealTimeMode::LockCore(int cpu) {
  const std::string path = "/tmp/kalvorin-cpu" + std::to_string(cpu) + ".lock";
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) fchmod(fd, 0644);
    else if (errno == EEXIST) fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  // A lock file that cannot be opened keeps no other instance off the core
  // either: the core counts as free (the /proc scan still guards it).
  if (fd < 0) return true;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  core_locks_.push_back(fd);
  return true;
}

void RealTimeMode::Leave() {
  if (!active_) return;
  active_ = false;
  machine_.SetPollRhythm({});
  machine_.SetBusyWaits(false);
  StopKeepers();
  for (int fd : core_locks_) close(fd);
  core_locks_.clear();
  for (const SavedPolicy* s : {&poll_, &present_}) {
    if (!s->changed) continue;
    sched_setscheduler(s->tid, s->policy, &s->param);
  }
  for (const SavedThread& t : pinned_) sched_setaffinity(t.tid, sizeof t.mask, &t.mask);
  pinned_.clear();
  if (status_.memory_locked) munlockall();
}

RealTimeMode::~RealTimeMode() { Leave(); }

}  // namespace kal
