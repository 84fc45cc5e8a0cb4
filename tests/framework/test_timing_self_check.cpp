// The timing self-check on a headless machine that injects poll gaps: the
// verdict follows the gaps, the report names the figures that decided it
// and reaches the screen and the report file; a PC without real-time
// rights is told the lines that grant them.
#include <gtest/gtest.h>

#include <string>

#include "framework/timing_self_check.h"
#include "platform/headless_machine.h"
#include "platform/machine_common.h"
#include "support/test_support.h"
#include "units/timer.h"

namespace kal {
namespace {

using test::ScratchDir;

// A headless machine whose response polls are held up by gap_ns in every
// k-th window of polling (a window begins after a pause of the polls), as a
// busy PC holds up a poller.
class GapMachine : public HeadlessMachine {
 public:
  GapMachine(MachineOptions o, int every_kth, int64_t gap_ns)
      : HeadlessMachine(std::move(o)), every_kth_(every_kth), gap_ns_(gap_ns) {}
  HeldState PollHeld() override {
    const int64_t now = NowNs();
    if (now - last_ns_ > 100000000) {
      ++window_;
      polls_in_window_ = 0;
    }
    if (every_kth_ > 0 && window_ % every_kth_ == 0 && ++polls_in_window_ == 1000) IdleUntil(now + gap_ns_);
    last_ns_ = NowNs();
    return HeadlessMachine::PollHeld();
  }

 private:
  int every_kth_;
  int64_t gap_ns_;
  int64_t last_ns_ = 0;
  int window_ = 0, polls_in_window_ = 0;
};

struct Rig {
  explicit Rig(int every_kth, int64_t gap_ns) {
    MachineOptions o;
    o.headless = true;
    o.program_name = "test_framework";
    o.script = dir.Write("script.txt", "type {Enter}\n").string();
    o.screens = (dir.path() / "screens.txt").string();
    machine = std::make_unique<GapMachine>(o, every_kth, gap_ns);
    timer = std::make_unique<Timer>(*machine);
  }
  ScratchDir dir;
  std::unique_ptr<GapMachine> machine;
  std::unique_ptr<Timer> timer;
};

SelfCheckSettings Short() {
  SelfCheckSettings s;
  s.windows = 20;
  s.frames = 5;
  return s;
}

constexpr int64_t kMs = 1000000;

struct VerdictCase {
  const char* what;
  int every_kth;  // window
  int64_t gap_ns;
  Fitness fitness;
  const char* reason;  // a part of one reason
};

TEST(TimingSelfCheck, TheVerdictFollowsTheInjectedGaps) {
  const VerdictCase cases[] = {
      {"no gaps", 0, 0, Fitness::kFit, "in 0 von 20 Fenstern"},
      {"0.15 ms in every other window", 2, 150000, Fitness::kFit, "ohne L\x81" "cke \x81" "ber 200 \xE6s: 100,0 %"},
      {"0.5 ms in every other window", 2, 500000, Fitness::kLimited, "(unter 90 %)"},
      {"3 ms in one of ten windows", 10, 3 * kMs, Fitness::kLimited, "(mehr als 5 %)"},
      {"3 ms in every other window", 2, 3 * kMs, Fitness::kUnfit, "(mehr als 10 %)"},
      {"30 ms in one of twenty windows", 20, 30 * kMs, Fitness::kUnfit, "(\x81" "ber 20 ms)"},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(c.every_kth, c.gap_ns);
    const TimingFigures f = MeasureTiming(*rig.machine, *rig.timer, Short());
    EXPECT_EQ(f.loop.windows, 20);
    EXPECT_EQ(f.bare.above_1ms, 0);  // the bare loop only reads the clock
    const TimingVerdict v = JudgeTiming(f);
    EXPECT_EQ(FitnessText(v.fitness), FitnessText(c.fitness));
    std::string reasons;
    for (const std::string& r : v.reasons) reasons += r + "|";
    EXPECT_NE(reasons.find(c.reason), std::string::npos) << reasons;
  }
}

TEST(TimingSelfCheck, ShowsTheVerdictAndWritesTheReportFile) {
  Rig rig(2, 3 * kMs);
  EXPECT_EQ(RunTimingSelfCheck(*rig.machine, *rig.timer, rig.dir.path(), Short()), kExitTimingUnfit);
  rig.machine->LogScreen();
  const std::string screens = test::ReadFile(rig.dir.path() / "screens.txt");
  EXPECT_NE(screens.find("Urteil: nicht geeignet"), std::string::npos) << screens;
  EXPECT_NE(screens.find("Abfragelücken über 1 ms in 10 von 20 Fenstern (mehr als 10 %)"), std::string::npos)
      << screens;
  const std::string report = test::ReadFile(rig.dir.path() / kTimingReportFile);
  EXPECT_NE(report.find("Urteil: nicht geeignet\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Echtzeitmodus: virtuelle Uhr"), std::string::npos) << report;
}

TEST(TimingSelfCheck, WithoutRealTimeRightsTheReportGivesTheLinesThatGrantThem) {
  TimingFigures f;
  f.clock_resolution_ns = 1;
  f.loop = SumUpGaps(std::vector<int64_t>(20, 50000));
  f.bare = f.loop;
  f.realtime.applied = true;
  f.realtime.unpinned = "not real-time";
  f.grant_limits_file = "/etc/security/limits.d/kalvorin.conf";
  f.grant_limits = "anna - rtprio 50\nanna - memlock unlimited";
  f.grant_setcap = "setcap cap_sys_nice,cap_ipc_lock+ep /opt/kalvorin/kalvorin";
  std::string report;
  for (const std::string& line : TimingReport(f, JudgeTiming(f))) report += line + "\n";
  EXPECT_NE(report.find("Echtzeitmodus: nicht erlaubt (normal(real-time not allowed),unlocked,unpinned)\n"
                        "  Freigabe in /etc/security/limits.d/kalvorin.conf:\n"
                        "    anna - rtprio 50\n"
                        "    anna - memlock unlimited\n"
                        "  oder: setcap cap_sys_nice,cap_ipc_lock+ep /opt/kalvorin/kalvorin\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Urteil: geeignet\n"), std::string::npos) << report;
}

}  // namespace
}  // namespace kal
