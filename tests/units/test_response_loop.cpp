#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <type_traits>

#include "platform/fatal.h"
#include "platform/headless_machine.h"
#include "platform/sdl_machine.h"
#include "units/headless_fixture.h"
#include "units/response_loop.h"

// Allocations of this test program are counted while a thread asks for it:
// the response loop must not allocate once it polls.
namespace {
thread_local bool count_allocations = false;
thread_local long allocations = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (count_allocations) ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// GCC takes free() after a replaced operator new for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace kal::test {
namespace {

// Records when the hooks ran, on the machine's clock and on the trial clock.
class RecordingDisplay : public TrialDisplay {
 public:
  explicit RecordingDisplay(Timer& t) : t_(t) {}
  void Prepare() override {
    prepare_ns = t_.machine().NowNs();
    ++prepares;
  }
  void DrawStimulus() override {
    draw_ns = t_.machine().NowNs();
    Graphics& g = t_.machine().graphics();
    g.SetFillStyle(FillStyle::kSolid, 15);
    g.Bar(300, 200, 340, 240);
    ++draws;
  }
  void Erase() override {
    erase_ns = t_.machine().NowNs();
    t_.machine().graphics().ClearViewPort();
    ++erases;
  }
  Timer& t_;
  int64_t prepare_ns = 0, draw_ns = 0;
  int prepares = 0, draws = 0, erases = 0;
  int64_t erase_ns = 0;
};

class ResponseLoopTest : public ::testing::Test {
 protected:
  void Start(const std::string& script) {
    rig = std::make_unique<HeadlessRig>(script);
    rig->machine().SetMode(DisplayMode::kGraphics);
    rig->timer().FineTimerOn();
    display = std::make_unique<RecordingDisplay>(rig->timer());
  }
  TrialResult Run(const TrialTiming& timing) { return RunResponseLoop(rig->timer(), *display, timing); }

  std::unique_ptr<HeadlessRig> rig;
  std::unique_ptr<RecordingDisplay> display;
};

TEST_F(ResponseLoopTest, ScriptedResponsesGiveTheirCodeAndTime) {
  struct Case {
    const char* respond;
    int code;
    int32_t rt;
  };
  const Case cases[] = {
      {"respond right 523", kRespRight, 523},
      {"respond left 1", kRespLeft, 1},
      {"respond both 700", kRespAbort, 0},
      {"respond ctrl 40", kRespAbort, 0},
  };
  for (const Case& c : cases) {
    Start(std::string(c.respond) + "\n");
    TrialResult r = Run(TrialTiming{});
    EXPECT_EQ(r.response, c.code) << c.respond;
    EXPECT_EQ(r.rt_ms, c.rt) << c.respond;
    EXPECT_GT(r.response_ns, r.onset_ns) << c.respond;
    EXPECT_EQ(r.offset_ns, 0) << c.respond;  // nothing erased without a presentation time
    EXPECT_GT(r.polls, 1) << c.respond;
    EXPECT_EQ(display->erases, 0);
  }
}

TEST_F(ResponseLoopTest, ScriptedTimesComeOutExactly) {
  // Whatever the phase of the virtual clock, a scripted time is the time measured.
  std::string script;
  for (int ms = 1; ms <= 40; ++ms) script += "respond left " + std::to_string(ms * 13 + 1) + "\n";
  Start(script);
  TrialTiming timing;
  timing.warning_beep = false;
  for (int ms = 1; ms <= 40; ++ms) {
    timing.clock_before_draw = ms % 2 == 0;
    TrialResult r = Run(timing);
    EXPECT_EQ(r.response, kRespLeft);
    EXPECT_EQ(r.rt_ms, ms * 13 + 1);
  }
}

TEST_F(ResponseLoopTest, OrderOfPrepareToneStimulusAndClock) {
  Start("respond left 200\nrespond right 200\n");
  Timer& t = rig->timer();

  TrialResult r = Run(TrialTiming{});  // clock after drawing
  EXPECT_EQ(display->prepares, 1);
  EXPECT_EQ(display->draws, 1);
  // The warning tone lies between preparing and drawing: 50 ms tone, 450 ms pause.
  EXPECT_GE(display->draw_ns - display->prepare_ns, 500000000);
  EXPECT_LT(display->draw_ns - display->prepare_ns, 502000000);
  EXPECT_LT(display->draw_ns, t.clock_start_ns());
  EXPECT_EQ(r.onset_ns, t.clock_present_ns());
  EXPECT_EQ(r.rt_ms, 200);

  TrialTiming before;
  before.clock_before_draw = true;
  before.warning_beep = false;
  r = Run(before);
  EXPECT_LT(display->draw_ns - display->prepare_ns, 1000000);  // no tone
  EXPECT_GT(display->draw_ns, t.clock_start_ns());
  EXPECT_GE(r.onset_ns, display->draw_ns);  // the stimulus is presented after drawing
  EXPECT_EQ(r.response, kRespRight);
  EXPECT_EQ(r.rt_ms, 200);
}

TEST_F(ResponseLoopTest, NoAnswerEndsJustAfterTheLimit) {
  Start("respond none\n");
  TrialTiming timing;
  timing.limit_ms = 2000;
  TrialResult r = Run(timing);
  EXPECT_EQ(r.response, kRespNoAnswer);
  EXPECT_EQ(r.rt_ms, 0);
  EXPECT_EQ(r.response_ns, 0);
  EXPECT_EQ(rig->timer().ClockMs(), 2001);  // the first whole millisecond beyond 2000
}

TEST_F(ResponseLoopTest, AnAnswerAfterTheLimitIsNoAnswer) {
  Start("respond left 2500\n");
  TrialTiming timing;
  timing.limit_ms = 2000;
  TrialResult r = Run(timing);
  EXPECT_EQ(r.response, kRespNoAnswer);
}

TEST_F(ResponseLoopTest, StimulusIsErasedAtThePresentationTime) {
  Start("respond left 800\n");
  TrialTiming timing;
  timing.presentation_ms = 300;
  TrialResult r = Run(timing);
  EXPECT_EQ(r.response, kRespLeft);
  EXPECT_EQ(r.rt_ms, 800);
  // The erasing frame is drawn before the onset, on the display as the
  // stimulus left it, and shown at the presentation time.
  EXPECT_EQ(display->erases, 1);
  EXPECT_GT(display->erase_ns, display->draw_ns);
  EXPECT_LT(display->erase_ns, r.onset_ns);
  ASSERT_GT(r.offset_ns, 0);
  EXPECT_GE(r.offset_ns - r.onset_ns, 300000000);
  EXPECT_LT(r.offset_ns - r.onset_ns, 301000000);
  EXPECT_GT(r.response_ns, r.offset_ns);
  // Once shown, the erased frame is what the display holds.
  EXPECT_EQ(rig->machine().graphics().GetPixel(320, 220), 0);
}

TEST_F(ResponseLoopTest, AnAnswerBeforeThePresentationTimeLeavesTheStimulus) {
  Start("respond right 100\n");
  TrialTiming timing;
  timing.presentation_ms = 300;
  TrialResult r = Run(timing);
  EXPECT_EQ(r.response, kRespRight);
  EXPECT_EQ(r.offset_ns, 0);
  // The erasing frame was prepared but never shown: the display still
  // holds the stimulus.
  EXPECT_EQ(rig->machine().graphics().GetPixel(320, 220), 15);
}

TEST_F(ResponseLoopTest, PollsAreNeverFarApart) {
  Start("respond left 500\n");
  TrialTiming timing;
  timing.presentation_ms = 100;
  TrialResult r = Run(timing);
  EXPECT_GT(r.max_gap_ns, 0);
  EXPECT_LT(r.max_gap_ns, 1000000);
}

TEST_F(ResponseLoopTest, AScriptedStallShowsAsTheLargestGap) {
  Start("respond left 500 stall 5\nrespond right 40 stall 100\n");
  TrialTiming timing;
  timing.presentation_ms = 100;
  TrialResult r = Run(timing);
  EXPECT_EQ(r.rt_ms, 500);  // held up early, the response is still seen at its moment
  EXPECT_GE(r.max_gap_ns, 5000000);
  EXPECT_LT(r.max_gap_ns, 5100000);
  EXPECT_TRUE(GapFlagged(r));
  // A stall past the response's moment makes it seen late, as a held-up
  // poll would.
  r = Run(timing);
  EXPECT_EQ(r.response, kRespRight);
  EXPECT_EQ(r.rt_ms, 100);
}

TEST_F(ResponseLoopTest, AScriptedLateClockStartDisagreesWithTheClock) {
  // The clock starts 30 ms after the stimulus reached the screen: the
  // reaction time counts from the late start, the monotonic clock from the
  // onset.
  Start("respond left 500 late 30\nrespond right 300\n");
  TrialTiming timing;
  timing.presentation_ms = 100;
  TrialResult r = Run(timing);
  EXPECT_EQ(r.rt_ms, 500);
  EXPECT_GE(r.response_ns - r.onset_ns, 530000000);
  EXPECT_EQ(r.timing_flags, kClockFlag);
  EXPECT_EQ(TimingFlagText(r.timing_flags), "rt!=clock");
  // Taken once: the next trial agrees again.
  r = Run(timing);
  EXPECT_EQ(r.rt_ms, 300);
  EXPECT_EQ(r.timing_flags, 0);
}

// A scripted machine that notes whether its sound thread was held at each
// poll and when a tone was started.
class SoundWatchingMachine : public HeadlessMachine {
 public:
  explicit SoundWatchingMachine(const std::string& script_path) : HeadlessMachine(Options(script_path)) {}
  void BeginResponse(int64_t start_ns, int limit_ms) override {
    responding = true;
    HeadlessMachine::BeginResponse(start_ns, limit_ms);
  }
  void HoldSound(bool hold) override {
    held = hold;
    ++(hold ? holds : releases);
    if (!hold) responding = false;
  }
  // Polls before the response (the wait for release) are not timed.
  HeldState PollHeld() override {
    if (responding) ++(held ? held_polls : free_polls);
    return HeadlessMachine::PollHeld();
  }
  void ToneOn(int hz) override {
    if (held) ++tones_while_held;
    HeadlessMachine::ToneOn(hz);
  }
  bool held = false, responding = false;
  int holds = 0, releases = 0, held_polls = 0, free_polls = 0, tones_while_held = 0;

 private:
  static MachineOptions Options(const std::string& script_path) {
    MachineOptions o;
    o.headless = true;
    o.script = script_path;
    o.program_name = "test_units";
    return o;
  }
};

TEST(ResponseLoopSound, TheSoundThreadIsHeldWhileTheResponseIsPolledAndOnlyThen) {
  ScratchDir dir;
  SoundWatchingMachine m(dir.Write("script.txt", "respond right 300\nrespond left 200\n").string());
  m.SetMode(DisplayMode::kGraphics);
  Timer timer(m);
  timer.FineTimerOn();
  RecordingDisplay display(timer);
  TrialTiming timing;
  timing.warning_beep = true;
  timing.presentation_ms = 100;
  for (int32_t want : {300, 200}) {
    const TrialResult r = RunResponseLoop(timer, display, timing);
    EXPECT_EQ(r.rt_ms, want);
  }
  // Every poll of both responses was held, the warning tones were not,
  // and each hold ended with its trial.
  EXPECT_GT(m.held_polls, 2);
  EXPECT_EQ(m.free_polls, 0);
  EXPECT_EQ(m.tones_while_held, 0);
  EXPECT_EQ(m.holds, 2);
  EXPECT_EQ(m.releases, 2);
  EXPECT_FALSE(m.held);
}

TEST(TimingCheck, FlagsGapsAboveOneMillisecondAndTimesOffTheClock) {
  struct Case {
    int response;
    int32_t rt_ms;
    int64_t clock_ns;  // response_ns - reference
    int64_t gap_ns;
    int flags;
  };
  const Case cases[] = {
      {kRespRight, 523, 523000000, 0, 0},
      {kRespRight, 523, 523999999, 999999, 0},          // truncated, within 1 ms
      {kRespLeft, 523, 524000000, 1000000, 0},          // exactly 1 ms off, exactly 1 ms gap
      {kRespLeft, 523, 524000001, 0, kClockFlag},       // just more than 1 ms late
      {kRespRight, 1397, 1357000000, 0, kClockFlag},    // recorded 40 ms too long
      {kRespRight, 523, 523000000, 1000001, kGapFlag},  // just above 1 ms
      {kRespRight, 100, 920000000, 50000000, kGapFlag | kClockFlag},
      {kRespNoAnswer, 0, 3000000000, 10000000, kGapFlag},  // no time to check
      {kRespAbort, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    TrialResult r;
    r.response = c.response;
    r.rt_ms = c.rt_ms;
    r.onset_ns = 5000000000;
    r.response_ns = c.response == kRespLeft || c.response == kRespRight ? r.onset_ns + c.clock_ns : 0;
    r.max_gap_ns = c.gap_ns;
    EXPECT_EQ(TimingFlagsOf(r, r.onset_ns), c.flags) << c.rt_ms << " " << c.clock_ns << " " << c.gap_ns;
  }
  EXPECT_EQ(TimingFlagText(0), "");
  EXPECT_EQ(TimingFlagText(kGapFlag), "gap>1ms");
  EXPECT_EQ(TimingFlagText(kGapFlag | kClockFlag), "gap>1ms,rt!=clock");
}

TEST_F(ResponseLoopTest, WaitForReleaseLetsTheScriptedResponseGo) {
  Start("respond right 50\n");
  Run(TrialTiming{});
  EXPECT_EQ(rig->timer().PollResponse(), kRespRight);  // still held after the loop
  rig->timer().WaitRelease();
  EXPECT_EQ(rig->timer().PollResponse(), kRespNothing);
}

TEST(TimingLog, AppendsRowsWithAHeaderOnlyForANewFile) {
  ScratchDir dir;
  const std::string path = (dir.path() / "timing.tsv").string();
  TimingLog log;
  TrialResult answered;
  answered.response = kRespRight;
  answered.rt_ms = 523;
  answered.onset_ns = 1000000;
  answered.offset_ns = 1300000500;
  answered.response_ns = 524000999;
  answered.polls = 4711;
  answered.max_gap_ns = 2500;
  TrialResult missed;
  missed.response = kRespNoAnswer;
  missed.onset_ns = 2000000000;
  missed.polls = 12;
  missed.max_gap_ns = 1000001;  // just above 1 ms: flagged
  missed.timing_flags = kGapFlag;
  log.SetMode("fifo/50,locked");
  log.SetResultFile("MUELLER.N01");
  log.Add(1, answered);
  log.SetJournalNs(1400000000);
  log.Add(2, missed);
  EXPECT_FALSE(log.empty());
  log.WriteTo(path, "kalvorin");
  log.WriteTo(path, "kalwb2");
  const std::string header =
      "program\ttrial\tonset_us\toffset_us\tresponse_us\trt_ms\tpolls\tmax_gap_us\tflag\tmode\tjournal_us\tresult_file\n";
  const std::string rows_a =
      "kalvorin\t1\t1000\t1300000\t524000\t523\t4711\t2\t\tfifo/50,locked\t1400000\tMUELLER.N01\n"
      "kalvorin\t2\t2000000\t\t\t\t12\t1000\tgap>1ms\tfifo/50,locked\t\tMUELLER.N01\n";
  const std::string rows_b =
      "kalwb2\t1\t1000\t1300000\t524000\t523\t4711\t2\t\tfifo/50,locked\t1400000\tMUELLER.N01\n"
      "kalwb2\t2\t2000000\t\t\t\t12\t1000\tgap>1ms\tfifo/50,locked\t\tMUELLER.N01\n";
  EXPECT_EQ(ReadFile(path), header + rows_a + rows_b);
  // The rows name patients' files: the log is the owner's alone.
  EXPECT_EQ(fs::status(path).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST(TimingLog, AnUnwritablePathIsARunTimeError) {
  ScratchDir dir;
  TimingLog log;
  log.Add(1, TrialResult{});
  EXPECT_THROW(log.WriteTo((dir.path() / "no" / "such" / "dir.tsv").string(), "kalvorin"), RunTimeError);
}

// A machine that starts counting the allocations of the polling thread when
// a response loop begins.
template <class Backend>
class CountingMachine : public Backend {
 public:
  using Backend::Backend;
  void BeginResponse(int64_t start_ns, int limit_ms) override {
    Backend::BeginResponse(start_ns, limit_ms);
    allocations = 0;
    count_allocations = true;
  }
};

template <class Backend>
void ExpectPollingWithoutAllocation(const char* what) {
  ScratchDir dir;
  MachineOptions o;
  o.headless = std::is_same_v<Backend, HeadlessMachine>;
  o.program_name = "test_units";
  o.script = dir.Write("script.txt", "respond right 120\nrespond none\n").string();
  CountingMachine<Backend> m(o);
  m.SetMode(DisplayMode::kGraphics);
  Timer timer(m);
  timer.FineTimerOn();
  RecordingDisplay display(timer);
  TrialTiming timing;
  timing.warning_beep = false;
  timing.presentation_ms = 40;  // the erasing frame goes out inside the loop

  TrialResult answered = RunResponseLoop(timer, display, timing);
  count_allocations = false;
  EXPECT_EQ(answered.response, kRespRight) << what;
  EXPECT_EQ(display.erases, 1) << what;
  EXPECT_EQ(allocations, 0) << what << ": allocations in a loop ended by an answer";

  timing.limit_ms = 80;
  TrialResult missed = RunResponseLoop(timer, display, timing);
  count_allocations = false;
  EXPECT_EQ(missed.response, kRespNoAnswer) << what;
  EXPECT_EQ(display.erases, 2) << what;
  EXPECT_EQ(allocations, 0) << what << ": allocations in a loop ended by the limit";
  m.Shutdown();
}

TEST(ResponseLoopPolling, AllocatesNothingOnEitherMachine) {
  ExpectPollingWithoutAllocation<HeadlessMachine>("headless");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ExpectPollingWithoutAllocation<SdlMachine>("window");
}

}  // namespace
}  // namespace kal::test
