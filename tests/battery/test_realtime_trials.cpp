// The real-time mode of a run's trials, read back from /proc: entered for
// the trials and left after them, also after an abort and a termination
// signal; with only an RLIMIT_RTPRIO, at its limit; without permission (and
// as a normal user) the run goes on unpinned and the timing log says so; a
// core another process's real-time thread uses is never taken, and two runs
// at the same time take different cores. And the timing check: trials held
// up by a scripted stall or with a clock start held up after the stimulus
// are flagged in the timing log and the timing record and counted in the
// status line at the end of the run.
//
// Each run takes place in a child process of its own: the permissions are
// dropped there, and a termination signal stays there.
#include <gtest/gtest.h>
#include <grp.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "battery/trial.h"
#include "framework/framework_rig.h"
#include "framework/result_file.h"
#include "framework/timing_record.h"
#include "platform/realtime_mode.h"

namespace kal {
namespace {

using test::FrameworkRig;

// AddressSanitizer takes mlockall over and locks nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLocksMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLocksMemory = false;
#else
constexpr bool kLocksMemory = true;
#endif
#else
constexpr bool kLocksMemory = true;
#endif

constexpr int kCapSysNice = 23;
constexpr int kCapIpcLock = 14;

// Drops capabilities from the effective and permitted sets of this process.
bool DropCapabilities(std::initializer_list<int> caps) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  for (int cap : caps) {
    data[cap / 32].effective &= ~(1u << (cap % 32));
    data[cap / 32].permitted &= ~(1u << (cap % 32));
  }
  return syscall(SYS_capset, &header, data) == 0;
}

bool HaveCapability(int cap) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[cap / 32].effective >> (cap % 32)) & 1u;
}

std::string PolicyOfThisThread() {
  int policy = -1, priority = -1;
  if (!ReadThreadPolicy(CurrentThreadId(), &policy, &priority)) return "unreadable";
  if (policy == SCHED_FIFO) return "fifo/" + std::to_string(priority);
  if (policy == SCHED_OTHER) return "other";
  return "policy " + std::to_string(policy);
}

// The cores this thread may run on, as /proc shows them ("3", "0-14").
std::string CoresOfThisThread() {
  std::ifstream in("/proc/self/task/" + std::to_string(CurrentThreadId()) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Cpus_allowed_list:", 0) == 0) return line.substr(line.find_first_not_of(" \t", 18));
  return "unreadable";
}

// Kilobytes of locked memory of this process.
long LockedKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmLck:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// Three trials (one practice) that note the scheduling of the polling
// thread when they begin; trial `signal_at` raises a termination signal.
class ProbeTrials : public TrialSource {
 public:
  ProbeTrials(Machine& m, int signal_at) : machine_(m), display_(m.graphics()), signal_at_(signal_at) {}
  void BeginTrial(int trial) override {
    policies.push_back(PolicyOfThisThread());
    cores.push_back(CoresOfThisThread());
    busy_waits.push_back(machine_.busy_waits());
    locked_kb = LockedKb();
    if (trial == signal_at_) raise(SIGTERM);
    // Real time passes, so that runs in two processes overlap.
    if (hold_ms > 0) usleep(static_cast<useconds_t>(hold_ms) * 1000);
  }
  TrialDisplay& Display() override { return display_; }
  TrialTiming Timing() const override {
    TrialTiming t;
    t.presentation_ms = 50;
    t.limit_ms = 1000;
    return t;
  }
  std::string TrialLine(const TrialResult& r) override { return std::to_string(r.rt_ms); }

  std::vector<std::string> policies;
  std::vector<std::string> cores;
  std::vector<bool> busy_waits;
  long locked_kb = -1;
  int hold_ms = 0;

 private:
  class Square : public TrialDisplay {
   public:
    explicit Square(Graphics& g) : g_(g) {}
    void DrawStimulus() override { g_.Bar(10, 10, 20, 20); }
    void Erase() override { g_.ClearViewPort(); }

   private:
    Graphics& g_;
  };
  Machine& machine_;
  Square display_;
  int signal_at_;
};

// kNormalUser: the child becomes user `nobody` without any real-time limit.
enum class Rights { kAsGiven, kRtprioLimit, kNone, kNormalUser };
constexpr uid_t kNobody = 65534;

struct Findings {
  std::map<std::string, std::string> f;
  std::string operator[](const std::string& k) const {
    auto it = f.find(k);
    return it == f.end() ? std::string("(missing)") : it->second;
  }
};

// Runs the probe's trials in a child process with the given rights and
// script; returns what the child saw, as key/value lines.
struct Child {
  pid_t pid = -1;
  int fd = -1;
};

Findings Collect(Child c);

Child StartTrialsInChild(Rights rights, const std::string& script, int signal_at = 0, int hold_ms = 0) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::ostringstream out;
    if (rights == Rights::kNormalUser) {
      rlimit rt{0, 0};
      const bool ok = setrlimit(RLIMIT_RTPRIO, &rt) == 0 && setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 &&
                      setuid(kNobody) == 0;
      out << "normal_user " << (ok ? "yes" : "no") << "\n";
    } else if (rights != Rights::kAsGiven) {
      const bool dropped = rights == Rights::kRtprioLimit ? DropCapabilities({kCapSysNice})
                                                          : DropCapabilities({kCapSysNice, kCapIpcLock});
      rlimit rt{rights == Rights::kRtprioLimit ? 20u : 0u, rights == Rights::kRtprioLimit ? 20u : 0u};
      out << "rtprio_set " << (setrlimit(RLIMIT_RTPRIO, &rt) == 0 ? "yes" : "no") << "\n";
      if (rights == Rights::kNone) {
        rlimit mem{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_MEMLOCK, &mem);
      }
      out << "dropped " << (dropped ? "yes" : "no") << "\n";
    }
    {
      FrameworkRig rig(script, "1995-11-08 09:05:00", /*realtime_trials=*/true);
      ProgramState& st = rig.state();
      st.header.trials = 2;
      st.header.result_file_name = "PROBE.O01";
      st.result_file.writer.Create(rig.data() / "PROBE.O01");
      ProbeTrials probe(st.machine, signal_at);
      probe.hold_ms = hold_ms;
      TrialRunSettings settings;
      settings.practice = 1;
      std::string end = "normal";
      try {
        RunTrials(st, probe, settings);
      } catch (const QuitRequest&) {
        end = "quit";
      } catch (const ScriptError& e) {
        end = "script error " + e.message;
      }
      out << "end " << end << "\n";
      for (size_t i = 0; i < probe.policies.size(); ++i)
        out << "during" << i + 1 << " " << probe.policies[i] << "\n"
            << "cores" << i + 1 << " " << probe.cores[i] << "\n"
            << "busy_waits" << i + 1 << " " << (probe.busy_waits[i] ? "yes" : "no") << "\n";
      out << "locked_during " << (probe.locked_kb > 0 ? "yes" : "no") << "\n";
      out << "after " << PolicyOfThisThread() << "\n";
      out << "busy_waits_after " << (st.machine.busy_waits() ? "yes" : "no") << "\n";
      out << "cores_after " << CoresOfThisThread() << "\n";
      out << "locked_after " << (LockedKb() > 0 ? "yes" : "no") << "\n";
      out << "flagged " << st.machine.TakeFlaggedTrials() << "\n";
      if (st.result_file.writer.is_open()) st.result_file.writer.Close();
      // The timing record beside the result file: a flag per recorded trial.
      const std::optional<TimingRecord> record =
          ParseTimingRecord(test::ReadFile(TimingRecordPath(rig.data() / "PROBE.O01")));
      out << "record " << (record ? record->result_name : std::string("none")) << "\n";
      if (record)
        for (const TimingRecordRow& row : record->rows)
          out << "record_flag" << row.trial << " " << row.flag << "\n"
              << "record_rt" << row.trial << " " << (row.rt_ms ? std::to_string(*row.rt_ms) : "") << "\n";
      // The timing log's rows: flag and mode of each.
      std::ifstream log(rig.dir().path() / "timing.tsv");
      std::string line;
      std::getline(log, line);
      for (int row = 1; std::getline(log, line); ++row) {
        std::vector<std::string> cells;
        std::stringstream cs(line);
        std::string c;
        while (std::getline(cs, c, '\t')) cells.push_back(c);
        if (line.back() == '\t') cells.push_back("");
        out << "flag" << row << " " << (cells.size() > 8 ? cells[8] : "?") << "\n";
        out << "mode" << row << " " << (cells.size() > 9 ? cells[9] : "?") << "\n";
        out << "log_file" << row << " " << (cells.size() > 11 ? cells[11] : "?") << "\n";
      }
    }
    const std::string text = out.str();
    if (write(fds[1], text.data(), text.size()) < 0) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  return Child{pid, fds[0]};
}

Findings Collect(Child c) {
  if (c.pid < 0) return {};
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(c.fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(c.fd);
  int status = 0;
  waitpid(c.pid, &status, 0);
  Findings found;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t sp = line.find(' ');
    if (sp != std::string::npos) found.f[line.substr(0, sp)] = line.substr(sp + 1);
  }
  found.f["exit"] = WIFEXITED(status) ? std::to_string(WEXITSTATUS(status)) : "signal";
  return found;
}

Findings RunTrialsInChild(Rights rights, const std::string& script, int signal_at = 0) {
  return Collect(StartTrialsInChild(rights, script, signal_at));
}

std::string AllCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::string list;
  int first = -1, last = -2;
  auto flush = [&] {
    if (first < 0) return;
    if (!list.empty()) list += ",";
    list += std::to_string(first);
    if (last > first) list += "-" + std::to_string(last);
  };
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (!CPU_ISSET(c, &set)) continue;
    if (c != last + 1) {
      flush();
      first = c;
    }
    last = c;
  }
  flush();
  return list;
}

int Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  return CPU_COUNT(&set);
}

const char kThreeAnswers[] = "respond right 100\nrespond left 200\nrespond right 300\n";

TEST(RealTimeTrials, EnteredForTheTrialsAndLeftAfterThem) {
  if (!HaveCapability(kCapSysNice)) GTEST_SKIP() << "no CAP_SYS_NICE here: the allowed path cannot run";
  const Findings f = RunTrialsInChild(Rights::kAsGiven, kThreeAnswers);
  ASSERT_EQ(f["exit"], "0");
  EXPECT_EQ(f["end"], "normal");
  const std::string fifo = "fifo/" + std::to_string(kPollPriority);
  for (const char* k : {"during1", "during2", "during3"}) EXPECT_EQ(f[k], fifo) << k;
  // At real-time priority a wait between the trials must not hold the core.
  for (const char* k : {"busy_waits1", "busy_waits2", "busy_waits3"}) EXPECT_EQ(f[k], "no") << k;
  if (kLocksMemory) {
    EXPECT_EQ(f["locked_during"], "yes");
  }
  EXPECT_EQ(f["after"], "other");
  EXPECT_EQ(f["locked_after"], "no");
  EXPECT_EQ(f["cores_after"], AllCores());
  if (Cores() >= 3) {
    // The polling thread alone on the core the timing log names.
    EXPECT_NE(f["mode1"].find(",cpu" + f["cores1"]), std::string::npos) << f["mode1"] << " " << f["cores1"];
    EXPECT_EQ(f["cores1"].find_first_of(",-"), std::string::npos) << f["cores1"];
  }
  EXPECT_EQ(f["mode1"].rfind(fifo + ",locked", 0), 0u) << f["mode1"];
  EXPECT_EQ(f["flag1"], "");
  EXPECT_EQ(f["flagged"], "0");
}

TEST(RealTimeTrials, LeftAfterAnAbortAndAfterATerminationSignal) {
  if (!HaveCapability(kCapSysNice)) GTEST_SKIP() << "no CAP_SYS_NICE here: the allowed path cannot run";
  // Ctrl in the first recorded trial, "J" to the abort question.
  const Findings aborted = RunTrialsInChild(Rights::kAsGiven, "respond right 100\nrespond ctrl 50\ntype j\n");
  ASSERT_EQ(aborted["exit"], "0");
  EXPECT_EQ(aborted["end"], "normal");
  EXPECT_EQ(aborted["during2"], "fifo/" + std::to_string(kPollPriority));
  EXPECT_EQ(aborted["after"], "other");
  EXPECT_EQ(aborted["locked_after"], "no");
  EXPECT_EQ(aborted["cores_after"], AllCores());

  // SIGTERM as the second trial begins: its loop ends at once and the run
  // unwinds.
  const Findings signalled = RunTrialsInChild(Rights::kAsGiven, kThreeAnswers, /*signal_at=*/2);
  ASSERT_EQ(signalled["exit"], "0");
  EXPECT_EQ(signalled["end"], "quit");
  EXPECT_EQ(signalled["during2"], "fifo/" + std::to_string(kPollPriority));
  EXPECT_EQ(signalled["during3"], "(missing)");
  EXPECT_EQ(signalled["after"], "other");
  EXPECT_EQ(signalled["locked_after"], "no");
  EXPECT_EQ(signalled["cores_after"], AllCores());
}

TEST(RealTimeTrials, AnRtprioLimitGivesItsPriority) {
  if (!HaveCapability(kCapSysNice)) GTEST_SKIP() << "not privileged: the limit cannot be raised here";
  const Findings f = RunTrialsInChild(Rights::kRtprioLimit, kThreeAnswers);
  ASSERT_EQ(f["dropped"], "yes");
  // Raising the hard limit needs CAP_SYS_RESOURCE, which a container may lack.
  if (f["rtprio_set"] != "yes") GTEST_SKIP() << "RLIMIT_RTPRIO cannot be raised here";
  EXPECT_EQ(f["end"], "normal");
  EXPECT_EQ(f["during1"], "fifo/20");
  EXPECT_EQ(f["after"], "other");
  EXPECT_EQ(f["mode1"].rfind("fifo/20,", 0), 0u) << f["mode1"];
}

TEST(RealTimeTrials, WithoutPermissionTheRunGoesOnAndTheLogSaysSo) {
  const Findings f = RunTrialsInChild(Rights::kNone, kThreeAnswers);
  ASSERT_EQ(f["exit"], "0");
  EXPECT_EQ(f["end"], "normal");
  for (const char* k : {"during1", "during2", "during3", "after"}) EXPECT_EQ(f[k], "other") << k;
  EXPECT_EQ(f["locked_during"], "no");
  const std::string mode = kLocksMemory ? "normal(real-time not allowed),unlocked" : "normal(real-time not allowed),";
  for (const char* k : {"mode1", "mode2", "mode3"}) EXPECT_EQ(f[k].rfind(mode, 0), 0u) << k << ": " << f[k];
  // Nothing pinned at normal priority, and the log says so; the waits
  // between the trials hold the core, and only during the trials.
  for (const char* k : {"cores1", "cores2", "cores3", "cores_after"}) EXPECT_EQ(f[k], AllCores()) << k;
  for (const char* k : {"busy_waits1", "busy_waits2", "busy_waits3"}) EXPECT_EQ(f[k], "yes") << k;
  EXPECT_EQ(f["busy_waits_after"], "no");
  EXPECT_EQ(f["mode1"].substr(f["mode1"].rfind(',') + 1), "unpinned") << f["mode1"];
}

TEST(RealTimeTrials, ANormalUserRunsAtNormalPriorityUnpinned) {
  if (getuid() != 0) GTEST_SKIP() << "not root: cannot become another user here";
  const Findings f = RunTrialsInChild(Rights::kNormalUser, kThreeAnswers);
  ASSERT_EQ(f["normal_user"], "yes");
  ASSERT_EQ(f["exit"], "0");
  EXPECT_EQ(f["end"], "normal");
  for (const char* k : {"during1", "during2", "during3"}) EXPECT_EQ(f[k], "other") << k;
  for (const char* k : {"cores1", "cores2", "cores3"}) EXPECT_EQ(f[k], AllCores()) << k;
  for (const char* k : {"busy_waits1", "busy_waits2", "busy_waits3"}) EXPECT_EQ(f[k], "yes") << k;
  EXPECT_EQ(f["mode1"].rfind("normal(real-time not allowed),", 0), 0u) << f["mode1"];
  EXPECT_NE(f["mode1"].find(",unpinned"), std::string::npos) << f["mode1"];
}

TEST(RealTimeTrials, TwoRunsAtTheSameTimeTakeDifferentCores) {
  if (!HaveCapability(kCapSysNice)) GTEST_SKIP() << "no CAP_SYS_NICE here: the allowed path cannot run";
  if (Cores() < 5) GTEST_SKIP() << "fewer than five cores";
  // Each trial holds 150 ms of real time: the two runs' trials overlap.
  Child a = StartTrialsInChild(Rights::kAsGiven, kThreeAnswers, 0, 150);
  usleep(50000);
  Child b = StartTrialsInChild(Rights::kAsGiven, kThreeAnswers, 0, 150);
  const Findings fa = Collect(a), fb = Collect(b);
  ASSERT_EQ(fa["exit"], "0");
  ASSERT_EQ(fb["exit"], "0");
  const std::string fifo = "fifo/" + std::to_string(kPollPriority);
  EXPECT_EQ(fa["during2"], fifo);
  EXPECT_EQ(fb["during2"], fifo);
  EXPECT_EQ(fa["cores2"].find_first_of(",-"), std::string::npos) << fa["cores2"];
  EXPECT_EQ(fb["cores2"].find_first_of(",-"), std::string::npos) << fb["cores2"];
  EXPECT_NE(fa["cores2"], fb["cores2"]);
}

TEST(RealTimeTrials, ACoreAnotherProcesssRealTimeThreadIsBoundToIsNotTaken) {
  if (!HaveCapability(kCapSysNice)) GTEST_SKIP() << "no CAP_SYS_NICE here: the allowed path cannot run";
  if (Cores() < 4) GTEST_SKIP() << "fewer than four cores";
  // Another process at real-time priority bound to the core a run would
  // take first (the last one), as an audio thread could be.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  sched_getaffinity(0, sizeof allowed, &allowed);
  int last = -1;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &allowed)) last = c;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t other = fork();
  if (other == 0) {
    close(go[1]);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    sched_param p{};
    p.sched_priority = 10;
    if (sched_setaffinity(0, sizeof one, &one) != 0 || sched_setscheduler(0, SCHED_FIFO, &p) != 0) _exit(1);
    char c;
    while (read(go[0], &c, 1) < 0) {
    }
    _exit(0);
  }
  close(go[0]);
  usleep(20000);
  const Findings f = RunTrialsInChild(Rights::kAsGiven, kThreeAnswers);
  close(go[1]);
  int status = 0;
  waitpid(other, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process could not take its core";
  ASSERT_EQ(f["exit"], "0");
  EXPECT_EQ(f["cores_after"], AllCores());
  EXPECT_EQ(f["cores1"].find_first_of(",-"), std::string::npos) << f["cores1"];
  EXPECT_NE(f["cores1"], std::to_string(last));
}

TEST(RealTimeTrials, CoresOfOtherRealTimeThreadsFromAProcTree) {
  // A proc tree of three processes: a real-time thread bound to cores 2-3,
  // an unbound real-time one last seen on core 5, a kernel thread at
  // real-time priority on core 1, and a normal thread bound to core 0.
  test::ScratchDir dir;
  auto thread = [&](int pid, int tid, unsigned long flags, int cpu, int policy, const std::string& cpus) {
    const std::string task = std::to_string(pid) + "/task/" + std::to_string(tid);
    std::ostringstream stat;
    stat << tid << " (a (b) c) S";
    for (int field = 4; field <= 52; ++field) {
      if (field == 9) stat << " " << flags;
      else if (field == 39) stat << " " << cpu;
      else if (field == 41) stat << " " << policy;
      else stat << " 0";
    }
    dir.Write(task + "/stat", stat.str() + "\n");
    dir.Write(task + "/status", "Name:\tx\nCpus_allowed_list:\t" + cpus + "\n");
  };
  thread(100, 100, 0, 2, SCHED_FIFO, "2-3");
  thread(100, 101, 0, 7, SCHED_OTHER, "0");
  thread(200, 200, 0, 5, SCHED_RR, "0-7");
  thread(2, 2, 0x00200000, 1, SCHED_FIFO, "1");
  thread(300, 300, 0, 6, SCHED_FIFO, "6");  // this process: left out
  EXPECT_EQ(CoresOfOtherRealTimeThreads(300, 8, dir.path().string()), (std::vector<int>{2, 3, 5}));
}

TEST(RealTimeTrials, CpuListsAsTheKernelWritesThem) {
  EXPECT_EQ(ParseCpuList("\t0-3,8,10-11\n"), (std::vector<int>{0, 1, 2, 3, 8, 10, 11}));
  EXPECT_EQ(ParseCpuList("5"), (std::vector<int>{5}));
  for (const char* bad : {"", "x", "3-1", "1,,2", "1-", "-1"}) EXPECT_TRUE(ParseCpuList(bad).empty()) << bad;
}

TEST(RealTimeTrials, StalledTrialsAreFlaggedAndTheRecordedOnesCounted) {
  // The practice trial and the second recorded one are held up 3 ms.
  const Findings f = RunTrialsInChild(Rights::kAsGiven,
                                      "respond right 100 stall 3\nrespond left 200\nrespond right 300 stall 3\n");
  ASSERT_EQ(f["exit"], "0");
  EXPECT_EQ(f["flag1"], "gap>1ms");
  EXPECT_EQ(f["flag2"], "");
  EXPECT_EQ(f["flag3"], "gap>1ms");
  EXPECT_EQ(f["flagged"], "1");  // practice trials are not counted
  // The record beside the result file: the recorded trials, from 1.
  EXPECT_EQ(f["record"], "PROBE.O01");
  EXPECT_EQ(f["record_flag1"], "");
  EXPECT_EQ(f["record_flag2"], "gap>1ms");
  EXPECT_EQ(f["record_flag3"], "(missing)");
  for (const char* k : {"log_file1", "log_file2", "log_file3"}) EXPECT_EQ(f[k], "PROBE.O01") << k;
}

TEST(RealTimeTrials, ARecordedTimeOffTheClockIsFlaggedInTheRecord) {
  // The first recorded trial's clock starts 40 ms after its stimulus was
  // shown, the second one is held up as well.
  const Findings f = RunTrialsInChild(
      Rights::kAsGiven, "respond right 100\nrespond left 200 late 40\nrespond right 300 late 2 stall 5\n");
  ASSERT_EQ(f["exit"], "0");
  EXPECT_EQ(f["flag1"], "");
  EXPECT_EQ(f["flag2"], "rt!=clock");
  EXPECT_EQ(f["flag3"], "gap>1ms,rt!=clock");
  EXPECT_EQ(f["record_flag1"], "rt!=clock");
  EXPECT_EQ(f["record_rt1"], "200");  // the result file keeps its time
  EXPECT_EQ(f["record_flag2"], "gap>1ms,rt!=clock");
  EXPECT_EQ(f["flagged"], "2");
}

TEST(TimingCheckMessage, CountsTheTrials) {
  EXPECT_EQ(TimingCheckMessage(1), "Zeitpr\x81" "fung: 1 Durchgang mit Abfragel\x81" "cke oder Zeitabweichung \x81" "ber 1 ms");
  EXPECT_EQ(TimingCheckMessage(27), "Zeitpr\x81" "fung: 27 Durchg\x84nge mit Abfragel\x81" "cke oder Zeitabweichung \x81" "ber 1 ms");
}

TEST(TimingCheckStatus, ShownOnlyWhenTrialsWereFlagged) {
  FrameworkRig rig("");
  rig.screen().ShowHeader("   --- Probe ---", "", "F8");
  ShowTimingCheck(rig.state());
  EXPECT_EQ(rig.Row(25).find("Zeitpr"), std::string::npos) << rig.Row(25);
  rig.machine().AddFlaggedTrials(2);
  ShowTimingCheck(rig.state());
  EXPECT_NE(rig.Row(25).find(TimingCheckMessage(2)), std::string::npos) << rig.Row(25);
  EXPECT_EQ(rig.machine().TakeFlaggedTrials(), 0);  // taken by the message
}

}  // namespace
}  // namespace kal
