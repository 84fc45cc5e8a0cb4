/*
 * Checks how Timer turns the machine's nanosecond clock into 32-bit pulse counts, and how it
 * waits, beeps and reports held keys, all on headless machines. The conversion and the key codes
 * are tested from plain tables; TimerTest gives each test its own HeadlessRig and Timer, and
 * HoldingMachine takes over where keys must stay down or tones must be recorded. Tests that depend
 * on the reading overhead call FineTimerOn first, since the overhead is 0 until then. Reading the
 * virtual clock moves it on, so waits are checked against windows of a millisecond or two instead
 * of exact times.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "platform/headless_machine.h"

#include "units/headless_fixture.h"
#include "units/timer.h"

namespace kal::test {
namespace {

// The rate behind these rows is 1193181.667 pulses a second, with fractions cut off: 837 ns is
// 0.9987 pulses and gives 0, 839 ns is 1.001 and gives 1. In the last row 4772726668 less 2^32
// leaves 477759372.
TEST(TicksOfNs, CountsPulsesAtTheTimerRateModulo32Bits) {
  struct Case {
    int64_t ns;
    uint32_t ticks;
  };
  const Case cases[] = {
      {0, 0},
      {837, 0},                  // one pulse is about 838 ns
      {839, 1},
      {1000000000, 1193181},     // one second: 1193181.667 pulses, floor
      {1000000000000, 1193181667u},  // 1000 s exactly
      // 4000 s: 4772726668 pulses, one wrap of 2^32
      {4000000000000, static_cast<uint32_t>(4772726668ull - 4294967296ull)},
  };
  for (const Case& c : cases) EXPECT_EQ(Timer::TicksOfNs(c.ns), c.ticks) << c.ns;
}

TEST(TicksOfNs, StaysMonotonicModuloWrapForHugeTimes) {
  // Times far beyond what a 64-bit product would hold in nanoseconds x rate.
  int64_t base = int64_t{8} * 1000 * 1000 * 1000 * 1000 * 1000 * 1000;  // 8e18 ns
  // 8e18 ns is 8e9 s, which falls on a whole pulse (9545453336000000), so the millisecond added
  // below yields 1193.18 pulses cut to exactly 1193. A base that is not on a whole pulse could
  // give 1194. The base also stays under the int64_t limit of about 9.22e18.
  uint32_t a = Timer::TicksOfNs(base);
  uint32_t b = Timer::TicksOfNs(base + 1000000);  // 1 ms later
  EXPECT_EQ(static_cast<uint32_t>(b - a), 1193u);
}

// The table fixes the order: right shift beats left shift, either shift beats control, and control
// beats the mouse. Among the buttons alone, left and right together give 3, and a held middle
// button turns the answer to 0 whatever the other two do.
TEST(ResponseOfHeld, PrecedenceOfKeysAndButtons) {
  struct Case {
    const char* what;
    HeldState held;
    int code;
  };
  auto h = [](bool ls, bool rs, bool ctrl, bool ml, bool mr, bool mm) {
    HeldState s;
    s.left_shift = ls;
    s.right_shift = rs;
    s.ctrl = ctrl;
    s.mouse_left = ml;
    s.mouse_right = mr;
    s.mouse_middle = mm;
    return s;
  };
  const Case cases[] = {
      {"nothing", h(0, 0, 0, 0, 0, 0), 0},
      {"left shift", h(1, 0, 0, 0, 0, 0), 1},
      {"right shift", h(0, 1, 0, 0, 0, 0), 2},
      {"both shifts", h(1, 1, 0, 0, 0, 0), 2},
      {"left shift and control", h(1, 0, 1, 0, 0, 0), 1},
      {"right shift and control", h(0, 1, 1, 0, 0, 0), 2},
      {"control alone", h(0, 0, 1, 0, 0, 0), 3},
      {"left button", h(0, 0, 0, 1, 0, 0), 1},
      {"right button", h(0, 0, 0, 0, 1, 0), 2},
      {"both buttons", h(0, 0, 0, 1, 1, 0), 3},
      {"middle button", h(0, 0, 0, 0, 0, 1), 0},
      {"middle and left", h(0, 0, 0, 1, 0, 1), 0},
      {"all buttons", h(0, 0, 0, 1, 1, 1), 0},
      {"left shift over right button", h(1, 0, 0, 0, 1, 0), 1},
      {"control over left button", h(0, 0, 1, 1, 0, 0), 3},
      {"right shift over both buttons", h(0, 1, 0, 1, 1, 0), 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ResponseOfHeld(c.held), c.code) << c.what;
}

class TimerTest : public ::testing::Test {
 protected:
  // The rig must be declared before the reference below, because members are initialised in
  // declaration order and the Timer is taken from the rig. GoogleTest builds a new fixture for
  // each test, so a calibration in one does not carry over to the next.
  HeadlessRig rig{"# no input\n"};
  Timer& timer = rig.timer();
};

TEST_F(TimerTest, ElapsedMsBeforeCalibrationUsesNoOverhead) {
  // The expected values below are bare pulse differences, so they hold only while nothing is
  // subtracted; the assertion stops the test if that no longer applies.
  ASSERT_EQ(timer.timer_overhead(), 0);
  struct Case {
    TickReading t0, t1;
    double ms;
  };
  const Case cases[] = {
      {1000, 1000, 0.0},
      {0, 1193182, 1193182 * 1000.0 / kTimerHz},
      // across the wrap: t1 numerically smaller than t0, 512 pulses apart
      {0xFFFFFF00u, 0x00000100u, 512 * 1000.0 / kTimerHz},
      // t1 before t0: the difference is taken as unsigned, close to an hour
      {1, 0, 4294967295.0 * 1000.0 / kTimerHz},
  };
  for (const Case& c : cases) EXPECT_NEAR(timer.ElapsedMs(c.t0, c.t1), c.ms, 1e-6) << c.t0 << " " << c.t1;
}

TEST_F(TimerTest, CalibrationFindsTheCostOfOneReading) {
  timer.FineTimerOn();
  EXPECT_TRUE(timer.fine_mode());
  // The overhead has to be a lower bound on the gap between two successive readings. If it were
  // larger than a real gap, subtracting it in ElapsedMs would take an empty interval below zero.
  int32_t overhead = timer.timer_overhead();
  EXPECT_GE(overhead, 0);
  EXPECT_LT(overhead, 100);  // far from the initial 32767
  // No two consecutive readings are closer than the overhead.
  for (int i = 0; i < 100; ++i) {
    TickReading a = timer.ReadTicks();
    TickReading b = timer.ReadTicks();
    // The subtraction is done on the unsigned readings first and cast afterwards, so a counter
    // wrap between a and b still gives the small true distance.
    EXPECT_GE(static_cast<int32_t>(b - a), overhead);
  }
  timer.FineTimerOff();
  EXPECT_FALSE(timer.fine_mode());
}

TEST_F(TimerTest, ElapsedMsSubtractsTheOverhead) {
  timer.FineTimerOn();
  // Kept unsigned so that adding it to a reading wraps as the counter does. In the last check 0x10
  // + o lies 32 + o pulses after 0xFFFFFFF0, and taking off o leaves 32.
  const uint32_t o = static_cast<uint32_t>(timer.timer_overhead());
  // Two readings with nothing between them: close to zero.
  TickReading a = timer.ReadTicks();
  TickReading b = timer.ReadTicks();
  double ms = timer.ElapsedMs(a, b);
  EXPECT_GE(ms, 0.0);
  EXPECT_LT(ms, 0.1);
  // An interval of exactly the overhead counts as zero; one pulse more as one pulse.
  EXPECT_DOUBLE_EQ(timer.ElapsedMs(5000, 5000 + o), 0.0);
  EXPECT_NEAR(timer.ElapsedMs(5000, 5000 + o + 1), 1000.0 / kTimerHz, 1e-9);
  // Across the wrap as well.
  EXPECT_NEAR(timer.ElapsedMs(0xFFFFFFF0u, 0x10u + o), 32 * 1000.0 / kTimerHz, 1e-9);
}

TEST_F(TimerTest, WaitMsReturnsOnceTheWholeMillisecondsHavePassed) {
  timer.FineTimerOn();
  // The tick readings enclose the nanosecond readings, so t0 to t1 spans slightly more than n0 to
  // n1. The upper limit is therefore set on the narrower pair.
  TickReading t0 = timer.ReadTicks();
  int64_t n0 = rig.machine().NowNs();
  timer.WaitMs(50);
  int64_t n1 = rig.machine().NowNs();
  TickReading t1 = timer.ReadTicks();
  EXPECT_GE(timer.ElapsedMs(t0, t1), 50.0);
  EXPECT_GE(n1 - n0, 50000000);
  EXPECT_LT(n1 - n0, 51000000);  // as soon as 50 have passed, not a millisecond later
}

TEST_F(TimerTest, WaitMsWithZeroOrLessTakesOneReading) {
  Machine& m = rig.machine();
  // The virtual clock advances by a fixed step at every read: measure it.
  int64_t a = m.NowNs();
  int64_t b = m.NowNs();
  // With this step known, clock reads can be counted: one inside WaitMs and one for `after` make
  // two steps. A WaitMs that returned without reading would show one step, a loop that went round
  // again three or more.
  const int64_t step = b - a;
  for (int ms : {0, -1, -100000}) {
    int64_t before = m.NowNs();
    timer.WaitMs(ms);
    int64_t after = m.NowNs();
    EXPECT_EQ(after - before, 2 * step) << ms;  // WaitMs's one reading, then ours
  }
}

TEST_F(TimerTest, BeepWithoutToneStillTakesFiftyMsPlusPause) {
  struct Case {
    int pause, hz;
  };
  // The length is the same whether or not the frequency is high enough to sound. For {450, 880}
  // the wanted time is 500 ms, and anything from 500 to just under 502 passes.
  for (Case c : {Case{0, 0}, Case{100, 18}, Case{0, 880}, Case{450, 880}}) {
    int64_t n0 = rig.machine().NowNs();
    timer.Beep(c.pause, c.hz);
    int64_t n1 = rig.machine().NowNs();
    int64_t want = (50 + c.pause) * int64_t{1000000};
    EXPECT_GE(n1 - n0, want) << c.hz;
    EXPECT_LT(n1 - n0, want + 2000000) << c.hz;
  }
}

TEST_F(TimerTest, ClockStartsAfterThePresentAndStopsOnRequest) {
  timer.FineTimerOn();
  timer.StartClock();
  EXPECT_GE(timer.clock_start_ns(), timer.clock_present_ns());
  // Start and stop are each kept both in nanoseconds and in ticks; the two forms must describe the
  // same instant, so the tick value has to equal the conversion of the other.
  EXPECT_EQ(timer.clock_start(), Timer::TicksOfNs(timer.clock_start_ns()));
  timer.WaitMs(123);
  timer.StopClock();
  EXPECT_EQ(timer.clock_stop(), Timer::TicksOfNs(timer.clock_stop_ns()));
  // An exact match is possible because ClockMs counts in whole milliseconds, so the small time
  // spent on clock reads around the wait does not show.
  EXPECT_EQ(timer.ClockMs(), 123);
}

TEST_F(TimerTest, NothingHeldWithoutAResponse) {
  EXPECT_EQ(timer.PollResponse(), kRespNothing);
  int64_t n0 = rig.machine().NowNs();
  timer.WaitRelease();  // nothing is held: returns at once
  EXPECT_LT(rig.machine().NowNs() - n0, 1000000);
  timer.ResetMouse();
  EXPECT_EQ(timer.PollResponse(), kRespNothing);
}

// A headless machine whose devices stay held for a set time and whose
// speaker keeps a record of what it was told: (time, Hz), 0 for off.
class HoldingMachine : public HeadlessMachine {
 public:
  HoldingMachine() : HeadlessMachine(Options()) {}
  void Hold(const HeldState& held, int64_t for_ns) {
    held_ = held;
    // The end is fixed from the clock at the time of the call, so a test should call this right
    // before the action it measures.
    until_ns_ = NowNs() + for_ns;
  }
  // Each poll reads the clock, so the release depends on the time passed and not on the number of
  // polls. From until_ns_ onwards an empty HeldState is returned.
  HeldState PollHeld() override { return NowNs() < until_ns_ ? held_ : HeldState{}; }
  void ToneOn(int hz) override { tones.emplace_back(NowNs(), hz); }
  void ToneOff() override { tones.emplace_back(NowNs(), 0); }
  std::vector<std::pair<int64_t, int>> tones;

 private:
  // Static because the constructor calls it to build the argument for the base class, at a point
  // where no part of the object exists yet.
  static MachineOptions Options() {
    MachineOptions o;
    o.headless = true;
    o.program_name = "test_units";
    return o;
  }
  HeldState held_;
  // Zero means nothing is held until Hold is called.
  int64_t until_ns_ = 0;
};

constexpr int64_t kNsPerMs = 1000000;

TEST(WaitRelease, HighToneFromTheThreeHundredthMillisecondUntilLetGo) {
  struct Case {
    const char* what;
    HeldState held;
    int hold_ms;
    bool tone;
  };
  auto held = [](bool ls, bool rs, bool ctrl, bool ml, bool mr, bool mm) {
    HeldState h;
    h.left_shift = ls, h.right_shift = rs, h.ctrl = ctrl;
    h.mouse_left = ml, h.mouse_right = mr, h.mouse_middle = mm;
    return h;
  };
  const Case cases[] = {
      {"left shift, long", held(1, 0, 0, 0, 0, 0), 1000, true},
      {"right shift, short", held(0, 1, 0, 0, 0, 0), 250, false},
      {"control, long", held(0, 0, 1, 0, 0, 0), 600, true},
      {"left button, long", held(0, 0, 0, 1, 0, 0), 700, true},
      {"both buttons, short", held(0, 0, 0, 1, 1, 0), 200, false},
      {"middle button, long", held(0, 0, 0, 0, 0, 1), 400, true},
      {"shift and button, long", held(1, 0, 0, 0, 1, 0), 800, true},
  };
  for (const Case& c : cases) {
    HoldingMachine m;
    Timer timer(m);
    m.Hold(c.held, c.hold_ms * kNsPerMs);
    // Read after Hold has fixed the release time, so the hold seen from here can be slightly
    // shorter than hold_ms. That is why the lower limits below allow one millisecond less.
    const int64_t start = m.NowNs();
    timer.WaitRelease();
    const int64_t end = m.NowNs();
    EXPECT_GE(end - start, (c.hold_ms - 1) * kNsPerMs) << c.what;  // not before the release
    EXPECT_LT(end - start, (c.hold_ms + 2) * kNsPerMs) << c.what;
    // back() on an empty vector is undefined, so this has to be an ASSERT, which leaves the test
    // at once.
    ASSERT_FALSE(m.tones.empty()) << c.what;
    EXPECT_EQ(m.tones.back().second, 0) << c.what << ": the tone is off at the end";
    if (!c.tone) {
      // The one entry is the tone-off that WaitRelease sends even when it never switched a tone
      // on.
      EXPECT_EQ(m.tones.size(), 1u) << c.what << ": a short hold is silent";
      continue;
    }
    ASSERT_EQ(m.tones.size(), 2u) << c.what;
    EXPECT_EQ(m.tones[0].second, kHeldTooLongHz) << c.what;
    const int64_t on_after = m.tones[0].first - start;
    EXPECT_GT(on_after, 300 * kNsPerMs) << c.what;
    EXPECT_LT(on_after, 302 * kNsPerMs) << c.what;
    EXPECT_GE(m.tones[1].first - start, (c.hold_ms - 1) * kNsPerMs) << c.what;
  }
}

// The limit lies between 18 and 19 Hz: 19 sounds and 18 does not. A silent beep leaves the record
// empty, without even a tone-off, which differs from WaitRelease.
TEST(Beep, FiftyMillisecondsOfToneThenThePauseAndNoToneUpToEighteenHz) {
  struct Case {
    int pause_ms, hz;
    bool sounds;
  };
  for (const Case& c : {Case{450, 880, true}, Case{0, 220, true}, Case{0, 19, true},
                        Case{100, 18, false}, Case{0, 0, false}}) {
    HoldingMachine m;
    Timer timer(m);
    const int64_t start = m.NowNs();
    timer.Beep(c.pause_ms, c.hz);
    const int64_t end = m.NowNs();
    EXPECT_GE(end - start, (50 + c.pause_ms) * kNsPerMs) << c.hz;
    EXPECT_LT(end - start, (52 + c.pause_ms) * kNsPerMs) << c.hz;
    if (!c.sounds) {
      EXPECT_TRUE(m.tones.empty()) << c.hz;
      continue;
    }
    ASSERT_EQ(m.tones.size(), 2u) << c.hz;
    EXPECT_EQ(m.tones[0].second, c.hz);
    EXPECT_EQ(m.tones[1].second, 0);
    // Taken between the two record entries, so the pause is left out: for {450, 880} this is 50 ms
    // out of a total of 500.
    const int64_t tone_ns = m.tones[1].first - m.tones[0].first;
    EXPECT_GE(tone_ns, 50 * kNsPerMs) << c.hz;
    EXPECT_LT(tone_ns, 51 * kNsPerMs) << c.hz;
  }
}

}  // namespace
}  // namespace kal::test
