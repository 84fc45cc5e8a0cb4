#include "platform/realtime_mode.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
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

std::vector<pid_t> ThreadsOfProcess() {
  std::vector<pid_t> tids;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    const std::string name = e.path().filename().string();
    char* end = nullptr;
    const long v = std::strtol(name.c_str(), &end, 10);
    if (end != name.c_str() && *end == '\0' && v > 0) tids.push_back(static_cast<pid_t>(v));
  }
  return tids;
}

}  // namespace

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
  if (poll_cpu >= 0) s += ",cpu" + std::to_string(poll_cpu);
  return s;
}

RealTimeMode::RealTimeMode(Machine& machine) {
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
  Pin(poll_tid, present_tid);
}

void RealTimeMode::Pin(pid_t poll_tid, pid_t present_tid) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(poll_tid, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 3) return;
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) cpus.push_back(c);
  // The last cores: the first ones take most of the machine's interrupts.
  const int poll_cpu = cpus.back();
  const int present_cpu = present_tid > 0 ? cpus[cpus.size() - 2] : -1;
  cpu_set_t rest = allowed;
  CPU_CLR(poll_cpu, &rest);
  if (present_cpu >= 0) CPU_CLR(present_cpu, &rest);

  for (pid_t tid : ThreadsOfProcess()) {
    SavedThread saved;
    saved.tid = tid;
    if (sched_getaffinity(tid, sizeof saved.mask, &saved.mask) != 0) continue;
    cpu_set_t want;
    CPU_ZERO(&want);
    if (tid == poll_tid) {
      CPU_SET(poll_cpu, &want);
    } else if (tid == present_tid) {
      CPU_SET(present_cpu, &want);
    } else {
      want = rest;
    }
    if (sched_setaffinity(tid, sizeof want, &want) != 0) continue;
    pinned_.push_back(saved);
    if (tid == poll_tid) status_.poll_cpu = poll_cpu;
    if (tid == present_tid) status_.present_cpu = present_cpu;
  }
}

void RealTimeMode::Leave() {
  if (!active_) return;
  active_ = false;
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
