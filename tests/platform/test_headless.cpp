// The headless machine with scripts: keys, responses on the virtual clock,
// the screen log, frame files, the hand-over to child programs and the
// machine options.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>

#include "platform/headless_machine.h"
#include "platform/machine_common.h"
#include "platform/process.h"
#include "platform/render.h"
#include "support/test_support.h"
#include "units/timer.h"

namespace kal {
namespace {

using test::ReadFile;
using test::ScratchDir;

// The machine's clock counts nanoseconds while scripts and limits count milliseconds, so a
// script's "wait 250" is 250 * kMs = 250,000,000 on that clock.
constexpr int64_t kMs = 1000000;

// A headless machine driven by the given script text.
struct Rig {
  // Members are destroyed in reverse order, so the machine, declared last, is gone before the
  // directory that holds its script.
  ScratchDir dir;
  MachineOptions opt;
  std::unique_ptr<Machine> m;

  // An empty script leaves opt.script unset, so the machine has no script at all rather than an
  // empty one. The tweak runs after the defaults and before CreateMachine, so a test can override
  // any option, but only here: the machine is built from opt as it stands then.
  explicit Rig(const std::string& script, const std::function<void(MachineOptions&)>& tweak = {}) {
    opt.headless = true;
    opt.program_name = "test";
    // Two seconds before the end of a leap day, so that a short idle crosses both the day and the
    // month.
    opt.now = "2024-02-29 23:59:58";
    if (!script.empty()) opt.script = dir.Write("run.kal", script).string();
    if (tweak) tweak(opt);
    m = CreateMachine(opt);
  }
  // The cast holds only because the constructor asks for a headless machine; a tweak must not
  // clear that option.
  HeadlessMachine& headless() { return static_cast<HeadlessMachine&>(*m); }
};

// Only ScriptError is turned into text here. Any other exception passes through and fails the
// calling test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScriptError& e) {
    return e.message;
  }
  return "(no script error)";
}

TEST(HeadlessKeys, TypedScriptGivesDosCodesOneAtATime) {
  Rig r("# keys\ntype a{F1}ä{Enter}\ntype {{}ß{Del}{Esc}\n");
  std::vector<int> got;
  // Eight keys take ten reads: F1 and Del each arrive as a 0 followed by a second code, 59 and 83.
  // Umlauts come as single code page 437 bytes, and "{{}" stands for a plain brace.
  for (int i = 0; i < 10; ++i) got.push_back(r.m->ReadKey());
  EXPECT_EQ(got, (std::vector<int>{'a', 0, 59, 0x84, 13, '{', 0xE1, 0, 83, 27}));
}

TEST(HeadlessKeys, FlushKeysDoesNotEatScriptKeys) {
  Rig r("type xy");
  EXPECT_TRUE(r.m->KeyPressed());
  // Programs flush the keyboard before they ask for a key. If that emptied the script too, its
  // answers would be lost before the question came.
  r.m->FlushKeys();
  EXPECT_TRUE(r.m->KeyPressed());
  EXPECT_EQ(r.m->ReadKey(), 'x');
  r.m->FlushKeys();
  EXPECT_EQ(r.m->ReadKey(), 'y');
  // At the end of the script a poll just says that no key is there; only a blocking read turns the
  // missing key into a script error.
  EXPECT_FALSE(r.m->KeyPressed());
}

TEST(HeadlessKeys, WaitHoldsKeysBackAndAdvancesTheClock) {
  Rig r("wait 250\ntype k");
  // Reading the clock moves it on slightly, and the wait starts at the first poll, not at t0. The
  // checks at 249 and 251 ms therefore leave a millisecond on either side of the 250.
  int64_t t0 = r.m->NowNs();
  EXPECT_FALSE(r.m->KeyPressed());  // the wait has begun but not ended
  r.m->IdleUntil(t0 + 249 * kMs);
  EXPECT_FALSE(r.m->KeyPressed());
  r.m->IdleUntil(t0 + 251 * kMs);
  EXPECT_TRUE(r.m->KeyPressed());
  EXPECT_EQ(r.m->ReadKey(), 'k');

  // A blocking read does not need IdleUntil: it moves the virtual clock over the wait itself. The
  // upper bound shows that it skips no more than the scripted second.
  Rig q("wait 1000\ntype k");
  int64_t t1 = q.m->NowNs();
  EXPECT_EQ(q.m->ReadKey(), 'k');
  int64_t t2 = q.m->NowNs();
  EXPECT_GE(t2 - t1, 1000 * kMs);
  EXPECT_LT(t2 - t1, 1001 * kMs);
}

TEST(HeadlessKeys, ScriptProblemsAreScriptErrorsNamingTheLine) {
  {
    // The script runs out after its last event, on line 2.
    Rig r("# one key\ntype a\n\n");
    r.m->ReadKey();
    std::string msg = ErrorOf([&] { r.m->ReadKey(); });
    EXPECT_NE(msg.find("run.kal:2:"), std::string::npos) << msg;
    EXPECT_NE(msg.find("ended"), std::string::npos) << msg;
  }
  {
    Rig r("type a\n\nrespond left 100\n");
    r.m->ReadKey();
    std::string msg = ErrorOf([&] { r.m->ReadKey(); });
    EXPECT_NE(msg.find("run.kal:3:"), std::string::npos) << msg;
  }
  {
    Rig r("");
    EXPECT_NE(ErrorOf([&] { r.m->ReadKey(); }).find("no script"), std::string::npos);
  }
  {
    Rig r("type a\n");
    // The reverse case: a key comes next in the script where a response is wanted. The error is
    // raised when the response begins, before any device is polled.
    std::string msg = ErrorOf([&] { r.m->BeginResponse(r.m->NowNs(), 2000); });
    EXPECT_NE(msg.find("run.kal:1:"), std::string::npos) << msg;
  }
}

// Runs one response loop the way the tests do and returns code and time.
std::pair<int, int32_t> Trial(Machine& m, Timer& t, int limit_ms) {
  // A scripted response stays down until it is released. The previous trial's answer must be up
  // before this clock starts, or it would count as the answer to this trial.
  t.WaitRelease();
  t.StartClock();
  // The machine counts the scripted delay from the same instant as the timer. With two separate
  // clock reads the result could drift from the script's number.
  m.BeginResponse(t.clock_start_ns(), limit_ms);
  for (;;) {
    int r = t.PollResponse();
    // The clock is stopped after each poll to take a reading for that poll; the time still runs
    // from StartClock, so the readings grow from pass to pass.
    t.StopClock();
    if (r != kRespNothing) return {r, t.ClockMs()};
    // A limit of 0 means none. The comparison is strict, so with a limit of 2000 a reading of 2000
    // still goes on and 2001 ends the trial.
    if (limit_ms > 0 && t.ClockMs() > limit_ms) return {kRespNoAnswer, t.ClockMs()};
  }
}

TEST(HeadlessResponses, ScriptedResponsesComeExactlyOnTheVirtualClock) {
  // Each Trial uses up one respond line, so the calls below must keep the order of the script.
  Rig r("respond right 523\nrespond left 0\nrespond both 1234\nrespond ctrl 77\nrespond none\n"
        "respond left 3000\n");
  Timer t(*r.m);
  t.FineTimerOn();
  EXPECT_EQ(Trial(*r.m, t, 0), std::make_pair(kRespRight, 523));
  EXPECT_EQ(Trial(*r.m, t, 0), std::make_pair(kRespLeft, 0));
  EXPECT_EQ(Trial(*r.m, t, 5000), std::make_pair(kRespAbort, 1234));  // both buttons
  EXPECT_EQ(Trial(*r.m, t, 0), std::make_pair(kRespAbort, 77));       // control
  // "respond none" needs a limit: without one BeginResponse refuses it, as no reading could end
  // the loop.
  auto none = Trial(*r.m, t, 2000);
  EXPECT_EQ(none.first, kRespNoAnswer);
  EXPECT_EQ(none.second, 2001);  // the first reading past the limit
  // A response after the limit is never seen.
  EXPECT_EQ(Trial(*r.m, t, 2000).first, kRespNoAnswer);
}

TEST(HeadlessResponses, HeldUntilReleaseAndTheDevicesMatch) {
  Rig r("respond both 10\n");
  int64_t start = r.m->NowNs();
  r.m->BeginResponse(start, 0);
  // At the start nothing is held, since the scripted press is still 10 ms away.
  EXPECT_FALSE(r.m->PollHeld().mouse_left);
  r.m->IdleUntil(start + 11 * kMs);
  HeldState h = r.m->PollHeld();
  // "both" is played as the two mouse buttons. The shift keys must stay up, or one scripted answer
  // would show on two devices.
  EXPECT_TRUE(h.mouse_left && h.mouse_right);
  EXPECT_FALSE(h.left_shift || h.right_shift || h.ctrl);
  // Five seconds later the buttons are still down: time alone does not lift them, only
  // ReleaseResponse does.
  r.m->IdleUntil(start + 5000 * kMs);
  EXPECT_TRUE(r.m->PollHeld().mouse_right);
  r.m->ReleaseResponse();
  EXPECT_FALSE(r.m->PollHeld().mouse_right);
}

TEST(HeadlessResponses, RespondNoneWithoutALimitCanNeverEnd) {
  Rig r("type a\nrespond none\n");
  r.m->ReadKey();
  // The combination is refused at the start of the response. On a virtual clock a loop waiting for
  // it would spin without end instead of failing with a line number.
  std::string msg = ErrorOf([&] { r.m->BeginResponse(r.m->NowNs(), 0); });
  EXPECT_NE(msg.find("run.kal:2:"), std::string::npos) << msg;
  EXPECT_NE(msg.find("never"), std::string::npos) << msg;
}

TEST(HeadlessClock, AdvancesAtEveryReadAndJumpsOnIdle) {
  // A starting clock value is what a child program gets from its parent, so the clock must
  // continue from it and not from zero.
  Rig r("", [](MachineOptions& o) { o.clock_ns = 5000000000; });
  int64_t a = r.m->NowNs();
  int64_t b = r.m->NowNs();
  // The small step at each read lets a loop that only polls the clock come to its end. It has to
  // stay tiny, at most 10 microseconds here, so that scripted times remain exact to the
  // millisecond.
  EXPECT_GT(b, a);
  EXPECT_LE(b - a, 10000);
  EXPECT_GE(a, 5000000000);
  r.m->IdleUntil(a + 3000 * kMs);
  EXPECT_GE(r.m->NowNs(), a + 3000 * kMs);
  r.m->IdleUntil(a);  // never backwards
  EXPECT_GT(r.m->NowNs(), a + 3000 * kMs);
}

TEST(HeadlessClock, LocalTimeIsNowPlusVirtualTime) {
  Rig r("");
  DateTime d = r.m->LocalTime();
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 29);
  EXPECT_EQ(d.hour, 23);
  EXPECT_EQ(d.minute, 59);
  EXPECT_EQ(d.second, 58);
  EXPECT_EQ(d.weekday, 4);  // a Thursday
  // 23:59:58 plus 2.5 seconds is 00:00:00.50 on the next day. As 2024 is a leap year, 29 February
  // is followed by 1 March, and the weekday goes from 4 to 5. The tiny steps of the clock reads do
  // not reach the hundredths.
  r.m->IdleUntil(r.m->NowNs() + 2500 * kMs);
  d = r.m->LocalTime();
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(d.hour, 0);
  EXPECT_EQ(d.second, 0);
  EXPECT_EQ(d.hundredths, 50);
  EXPECT_EQ(d.weekday, 5);
}

TEST(HeadlessScreens, LogHasTheTextRowsAndTheDrawnTexts) {
  ScratchDir out;
  std::string log = (out.path() / "screens.txt").string();
  Rig r("type ab\n", [&](MachineOptions& o) {
    o.screens = log;
    // Numbering continues from this count, so the first screen logged is number 5.
    o.screen_count = 4;
  });
  Console& c = r.m->console();
  // Columns and rows count from one: the text starts after two blanks on the second row.
  c.GotoXY(3, 2);
  // The literal is split before the "e" because a hex escape takes in every hex digit that follows
  // it.
  c.Write("Gr\x94\xE1" "e   ");  // "Größe" with trailing blanks
  c.GotoXY(79, 25);
  c.Write("X");
  // The screen is logged when a key is asked for, which is when a person would be looking at it.
  r.m->ReadKey();
  r.m->SetMode(DisplayMode::kGraphics);
  r.m->graphics().SetTextStyle(kTriplexFont, 2);
  r.m->graphics().OutTextXY(10, 20, "W\x94rter");
  r.m->ReadKey();
  // No key is read in picture mode. Shutdown logs this last screen, and a picture has only its
  // heading as it holds no text.
  r.m->SetMode(DisplayMode::kPicture);
  r.m->Shutdown();

  std::string expected = "== screen 5 ==\n\n  Größe\n";
  // Rows 3 to 24 are empty but still written, so a row's line in the log gives its place on the
  // screen. Trailing blanks are cut, leading ones kept: the X in column 79 follows 78 blanks.
  for (int i = 3; i < 25; ++i) expected += "\n";
  expected += std::string(78, ' ') + "X\n";
  expected += "== graphics 6 ==\n10,20: Wörter\n";
  expected += "== picture 7 ==\n";
  EXPECT_EQ(ReadFile(log), expected);
  // The total includes the starting count: 4 + 3 screens = 7.
  EXPECT_EQ(r.headless().screens_logged(), 7);
}

TEST(HeadlessFrames, EveryPresentWritesAPngAtTheModesSize) {
  ScratchDir out;
  std::string dir = (out.path() / "frames").string();
  Rig r("type q", [&](MachineOptions& o) {
    o.frames = dir;
    // As with screens, the count given is that of the frames already written, so the first file
    // here is number 10.
    o.frame_count = 9;
  });
  Graphics& g = r.m->graphics();
  r.m->SetMode(DisplayMode::kGraphics);
  g.SetFillStyle(FillStyle::kSolid, 4);
  g.Bar(100, 100, 199, 149);
  r.m->Present();
  // Nothing was drawn since the last Present, yet this writes a frame of its own, number 11.
  // Frames follow the calls, not the changes.
  r.m->PresentNoWait();
  EXPECT_NE(r.m->LastPresentNs(), 0);
  r.m->SetMode(DisplayMode::kPicture);
  r.m->picture().Resize(800, 600);
  r.m->picture().Fill(7);
  // Palette parts have six bits, 0 to 63, and are stretched to 0 to 255: 63 becomes 255 and 21
  // becomes 85, the values checked in frame 12.
  r.m->picture().SetColour(7, Rgb6{63, 0, 21});
  r.m->picture().Touch();
  r.m->Present();
  r.m->SetMode(DisplayMode::kText);
  r.m->console().TextColor(14);
  r.m->console().Write("\xDB");  // a full block in yellow at the top left
  r.m->ReadKey();                // a changed screen is shown before the key read

  RgbaImage img;
  // The frames are read while the machine is still alive, so each file must be complete once the
  // call that wrote it returns.
  ASSERT_TRUE(ReadPng(FramePath(dir, 10), img));
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 480);
  Rgb red = StandardPalette()[4];
  EXPECT_EQ(img.At(150, 120), PackRgba(red.r, red.g, red.b));
  EXPECT_EQ(img.At(50, 50), PackRgba(0, 0, 0));
  ASSERT_TRUE(ReadPng(FramePath(dir, 11), img));
  ASSERT_TRUE(ReadPng(FramePath(dir, 12), img));
  EXPECT_EQ(img.width, 800);
  EXPECT_EQ(img.height, 600);
  EXPECT_EQ(img.At(400, 300), PackRgba(255, 0, 85));
  ASSERT_TRUE(ReadPng(FramePath(dir, 13), img));
  // Text mode is 80 by 25 cells of 8 by 16 pixels, which makes 640 by 400.
  EXPECT_EQ(img.width, 640);
  EXPECT_EQ(img.height, 400);
  Rgb yellow = StandardPalette()[14];
  EXPECT_EQ(img.At(3, 5), PackRgba(yellow.r, yellow.g, yellow.b));
  // Changing the mode writes no frame by itself. Two graphics frames, one picture and one text
  // screen make four: 9 + 4 = 13.
  EXPECT_FALSE(std::filesystem::exists(FramePath(dir, 14)));
  EXPECT_EQ(r.headless().frames_written(), 13);
}

// A frame that cannot be written is reported on standard error: UTF-8, the
// system's text in German.
TEST(HeadlessFrames, AFrameThatCannotBeWrittenSaysWhyInUtf8) {
  ScratchDir scratch;
  // The link points to itself, so resolving any path through it fails. Unlike a write-protected
  // directory, this also stops a test run as root.
  std::filesystem::create_directory_symlink("schleife", scratch.path() / "schleife");
  RgbaImage img;
  img.Resize(2, 2);
  const std::string path = (scratch.path() / "schleife" / "f.png").string();
  std::string error;
  EXPECT_FALSE(WritePng(path, img, &error));
  EXPECT_EQ(error, path + ": Zu viele symbolische Verkn\xC3\xBCpfungen");
}

TEST(FrameRender, TextCellsBlinkAndCursor) {
  Console c;
  c.TextBackground(1);
  c.TextColor(15);
  c.GotoXY(1, 1);
  c.Write("A");
  // Adding 16 to a foreground colour from 0 to 15 makes the text blink and keeps the colour.
  c.TextColor(14 + 16);  // yellow, blinking
  c.Write("B");
  // Column 5, row 2 puts the cursor's cell at pixel x = 4 * 8 = 32, y = 1 * 16 = 16. Nothing was
  // written there, so the cell keeps the default grey.
  c.GotoXY(5, 2);
  Graphics g;
  PictureScreen p;
  FrameSnapshot s;
  s.Take(DisplayMode::kText, c, g, p);
  FrameRenderer r;
  RgbaImage img;
  const auto& pal = StandardPalette();
  uint32_t blue = PackRgba(pal[1].r, pal[1].g, pal[1].b), white = PackRgba(pal[15].r, pal[15].g, pal[15].b);
  uint32_t yellow = PackRgba(pal[14].r, pal[14].g, pal[14].b), grey = PackRgba(pal[7].r, pal[7].g, pal[7].b);
  // Counts the pixels of exactly this colour in the 8 by 16 cell whose top left corner is given.
  auto count = [&](int x0, int y0, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y0 + 16; ++y)
      for (int x = x0; x < x0 + 8; ++x) n += img.At(x, y) == colour;
    return n;
  };
  r.Render(s, img);
  ASSERT_EQ(img.width, 640);
  ASSERT_EQ(img.height, 400);
  // "A" is drawn from the font: some white pixels on blue, as its glyph says.
  int glyph_bits = 0;
  for (uint8_t row : r.Glyph('A')) glyph_bits += __builtin_popcount(row);
  EXPECT_GT(glyph_bits, 10);
  EXPECT_EQ(count(0, 0, white), glyph_bits);
  // A cell has 8 * 16 = 128 pixels, and each is either glyph or background; a blended edge would
  // break this sum.
  EXPECT_EQ(count(0, 0, blue), 128 - glyph_bits);
  EXPECT_GT(count(8, 0, yellow), 10);
  // The cursor: two rows at the bottom of its cell in the cell's colour.
  EXPECT_EQ(count(32, 16, grey), 16);
  // The cursor fills pixel rows 13 and 14 of its cell over the full width, 2 * 8 = 16 pixels.
  EXPECT_EQ(img.At(32, 16 + 13), grey);
  EXPECT_EQ(img.At(39, 16 + 14), grey);
  // Off phase: blinking text and the cursor are gone, the rest stays.
  s.blink_on = s.cursor_on = false;
  // The same image is drawn into again, so the renderer has to paint over the letters and cursor
  // of the earlier phase.
  r.Render(s, img);
  EXPECT_EQ(count(8, 0, yellow), 0);
  EXPECT_EQ(count(32, 16, grey), 0);
  EXPECT_EQ(count(0, 0, white), glyph_bits);
}

TEST(HeadlessHandoff, FileRoundTrip) {
  ScratchDir out;
  std::string f = (out.path() / "h").string();
  // The clock value needs more than 32 bits, and the error text has colons and a blank in it; both
  // must come back whole.
  Handoff h{17, 123456789012, 8, 9, "x.kal:3: broken"};
  WriteHandoff(f, h);
  std::optional<Handoff> back = ReadHandoff(f);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->script_pos, 17);
  EXPECT_EQ(back->clock_ns, 123456789012);
  EXPECT_EQ(back->screen_count, 8);
  EXPECT_EQ(back->frame_count, 9);
  EXPECT_EQ(back->script_error, "x.kal:3: broken");
  // A file that does not exist gives an empty result, not an exception.
  EXPECT_FALSE(ReadHandoff((out.path() / "none").string()));
}

TEST(HeadlessHandoff, ShutdownWritesWhereTheProgramStopped) {
  ScratchDir out;
  std::string f = (out.path() / "h").string();
  Rig r("type abc\nrespond left 5\n", [&](MachineOptions& o) {
    o.handoff = f;
    // The position counts single keys, not script lines: in "type abc" the a is 0, b is 1 and c is
    // 2. Starting at 1 skips the a, and after reading b the program stops at 2.
    o.script_pos = 1;
    o.clock_ns = 7000000000;
    o.screen_count = 3;
  });
  EXPECT_EQ(r.m->ReadKey(), 'b');
  r.m->Shutdown();
  std::optional<Handoff> h = ReadHandoff(f);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->script_pos, 2);
  EXPECT_GT(h->clock_ns, 7000000000);
  // No screen log was asked for, so the key read adds nothing to the count.
  EXPECT_EQ(h->screen_count, 3);
  EXPECT_TRUE(h->script_error.empty());
}

// The child side of the RunChild test: this test program started again
// with the machine options in front; it acts as a small program of the
// system before the tests would begin.
int RunAsChild() {
  // This runs before main, where no argc and argv are at hand, so the arguments come from the
  // system. They are separated by zero bytes, and a blank inside an argument does not split it.
  std::string cmdline = ReadFile("/proc/self/cmdline");
  std::vector<std::string> args;
  for (size_t i = 0; i < cmdline.size();) {
    size_t z = cmdline.find('\0', i);
    if (z == std::string::npos) z = cmdline.size();
    args.push_back(cmdline.substr(i, z - i));
    i = z + 1;
  }
  // The pointers lead into the strings of args, so args must not change from here on.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  MachineOptions o;
  ParseMachineOptions(static_cast<int>(argv.size()), argv.data(), o);
  auto m = CreateMachine(o);
  try {
    // After an E the next script event is a key, not a response, so BeginResponse throws. With any
    // other key the child ends normally.
    if (m->ReadKey() == 'E') m->BeginResponse(m->NowNs(), 0);  // a script error
  } catch (const ScriptError& e) {
    return 3;  // the machine tells the parent on its way out
  }
  m->IdleUntil(m->NowNs() + 60000 * kMs);
  m->Shutdown();
  return 0;
}

// Initialising this constant runs before main. With the variable set, the process does the child's
// work and exits before the test framework starts; otherwise it goes on as the normal test
// program.
[[maybe_unused]] const bool kChildDone = [] {
  if (std::getenv("KAL_TEST_HEADLESS_CHILD") == nullptr) return false;
  int rc = RunAsChild();
  std::exit(rc);
}();

TEST(HeadlessHandoff, RunChildContinuesTheScriptClockAndCounts) {
  ScratchDir out;
  std::string log = (out.path() / "screens.txt").string();
  Rig r("type a\ntype c\ntype b\ntype E\ntype z\n", [&](MachineOptions& o) { o.screens = log; });
  std::string self = ExecutableDir() + "/test_platform";
  ASSERT_TRUE(std::filesystem::exists(self));
  // The child inherits the environment and takes the other path at its start. The running parent
  // is already past that check, so setting the variable does not affect it.
  setenv("KAL_TEST_HEADLESS_CHILD", "1", 1);
  EXPECT_EQ(r.m->ReadKey(), 'a');
  int64_t before = r.m->NowNs();
  int rc = r.m->RunChild(self, {});
  EXPECT_EQ(rc, 0);
  // Of the keys a, c and b the parent read the first and the child the second, so the next
  // position is 2.
  EXPECT_EQ(r.headless().script_position(), 2);    // the child took "c"
  EXPECT_GE(r.m->NowNs(), before + 60000 * kMs);  // and its minute passed
  EXPECT_EQ(r.m->ReadKey(), 'b');
  // Screens: ours (1), the child's key read (2) and its end (3), ours (4).
  EXPECT_EQ(r.headless().screens_logged(), 4);
  // Both programs write to the same log: screen 3 comes from the child and screen 4 from the
  // parent, with neither overwriting the other.
  std::string text = ReadFile(log);
  EXPECT_NE(text.find("== screen 3 =="), std::string::npos);
  EXPECT_NE(text.find("== screen 4 =="), std::string::npos);
  // The child stops on a script error: the parent's run ends with it.
  std::string msg = ErrorOf([&] { EXPECT_EQ(r.m->RunChild(self, {}), 3); });
  // The death test below starts this program again. With the variable still set, that process
  // would act as the child.
  unsetenv("KAL_TEST_HEADLESS_CHILD");
  EXPECT_NE(msg.find("run.kal:5:"), std::string::npos) << msg;
}

// The flag a signal sets lasts for the process: checked in a forked child.
TEST(HeadlessSignalsDeathTest, TerminationEndsKeyReadsButNotPolls) {
  // In this style the test program is started afresh for the statement, so the signal and its
  // lasting flag stay out of the process that runs the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Rig r("respond left 0\n");
        bool before = r.m->Terminating() || r.m->QuitRequested();
        raise(SIGTERM);
        bool ok = !before && r.m->Terminating() && r.m->QuitRequested();
        try {
          // The script has a response here, not a key. QuitRequest can come only if the signal is
          // checked before the script; otherwise this would be a script error.
          r.m->ReadKey();
          ok = false;
        } catch (const QuitRequest&) {
        }
        // The response loop checks QuitRequested itself; the devices still read.
        r.m->BeginResponse(r.m->NowNs(), 0);
        r.m->IdleUntil(r.m->NowNs() + kMs);
        ok = ok && r.m->PollHeld().left_shift;
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The first string of argv is the program's name. rest is what must be left for the program, and
// check looks at the options parsed.
struct OptionCase {
  std::vector<std::string> argv;
  std::vector<std::string> rest;
  std::function<void(const MachineOptions&)> check;
};

TEST(MachineOptions, ParsedBeforeTheProgramsArguments) {
  std::vector<OptionCase> cases = {
      {{"bin/kalvorin"}, {}, [](const MachineOptions& o) {
         // The directory is cut from the program name, and -1 marks a clock that was not given,
         // since 0 would be a valid time.
         EXPECT_FALSE(o.headless);
         EXPECT_EQ(o.program_name, "kalvorin");
         EXPECT_EQ(o.clock_ns, -1);
       }},
      {{"kalvorin", "--headless", "--script", "/a/s.kal", "--screens", "/a/s.txt", "--frames", "/a/f",
        "--now", "2001-12-31 08:15:00", "--timing-log", "/a/t.tsv", "QUICK.SAT"},
       {"QUICK.SAT"},
       [](const MachineOptions& o) {
         EXPECT_TRUE(o.headless);
         EXPECT_EQ(o.script, "/a/s.kal");
         EXPECT_EQ(o.screens, "/a/s.txt");
         EXPECT_EQ(o.frames, "/a/f");
         EXPECT_EQ(o.now, "2001-12-31 08:15:00");
         EXPECT_EQ(o.timing_log, "/a/t.tsv");
       }},
      {{"kalwb2", "--handoff", "/tmp/h", "--script-pos", "12", "--clock-ns", "99000", "--screen-count",
        "3", "--frame-count", "4", "--", "--x", "2"},
       {"--x", "2"},
       [](const MachineOptions& o) {
         // The "--" ends the options and is itself dropped; "--x" goes to the program although it
         // looks like an option.
         EXPECT_EQ(o.handoff, "/tmp/h");
         EXPECT_EQ(o.script_pos, 12);
         EXPECT_EQ(o.clock_ns, 99000);
         EXPECT_EQ(o.screen_count, 3);
         EXPECT_EQ(o.frame_count, 4);
       }},
      // Options end at the program's first argument.
      {{"kalSB2", "a", "--headless"}, {"a", "--headless"},
       [](const MachineOptions& o) { EXPECT_FALSE(o.headless); }},
      // A value after an equals sign; a negative number is a program's own
      // argument, not an option.
      {{"kalwb2", "--now=2001-12-31 08:15:00", "--frame-count=4", "-5", "--headless"}, {"-5", "--headless"},
       [](const MachineOptions& o) {
         EXPECT_EQ(o.now, "2001-12-31 08:15:00");
         EXPECT_EQ(o.frame_count, 4);
         EXPECT_FALSE(o.headless);
       }},
      // Help and version end the options; what follows is not looked at.
      {{"setup", "-h", "--bogus"}, {"--bogus"}, [](const MachineOptions& o) { EXPECT_TRUE(o.help); }},
      {{"kalSB2", "--version"}, {}, [](const MachineOptions& o) { EXPECT_TRUE(o.version); }},
      // Relative paths are made absolute: the programs change directories.
      {{"setup", "--script", "rel/s.kal"}, {}, [](const MachineOptions& o) {
         EXPECT_TRUE(std::filesystem::path(o.script).is_absolute());
         EXPECT_EQ(std::filesystem::path(o.script).filename(), "s.kal");
       }},
  };
  // Not a const reference: the parser takes char pointers like those of main, and data() gives
  // them only for strings that can be changed.
  for (OptionCase& c : cases) {
    std::vector<char*> argv;
    for (std::string& a : c.argv) argv.push_back(a.data());
    MachineOptions o;
    EXPECT_EQ(ParseMachineOptions(static_cast<int>(argv.size()), argv.data(), o), c.rest) << c.argv[0];
    c.check(o);
  }
}

TEST(MachineOptions, MalformedOptionsAreUsageErrors) {
  // The dates fail in different ways: there is no month 13, 2023 has no 29 February, and the last
  // lacks its time. Numbers must be whole, not negative and without trailing letters.
  std::vector<std::vector<std::string>> bad = {
      {"k", "--script"},
      {"k", "--bogus"},
      {"k", "--now", "2024-13-01 00:00:00"},
      {"k", "--now", "2023-02-29 00:00:00"},
      {"k", "--now", "2024-01-01"},
      {"k", "--script-pos", "x"},
      {"k", "--clock-ns", "-4"},
      {"k", "--frame-count", "3k"},
      {"k", "--frame=/f"},       // --frames or --frame-count: ambiguous
      {"k", "--headless=yes"},   // a flag takes no value
      {"k", "-q"},
  };
  for (auto& args : bad) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    MachineOptions o;
    EXPECT_THROW(ParseMachineOptions(static_cast<int>(argv.size()), argv.data(), o), UsageError) << args[1];
  }
}

TEST(MachineOptions, ChildArgumentsHandEverythingOn) {
  MachineOptions o;
  o.headless = true;
  o.script = "/s.kal";
  o.frames = "/f";
  Handoff h{5, 42, 6, 7, ""};
  // The date and time are passed separately, as o.now is empty here: the child needs the start
  // time in use even when the user gave none.
  std::vector<std::string> a = ChildArguments(o, "2024-01-02 03:04:05", "/h", h, {"x"});
  // The generated list has no program name, but the parser takes its first entry as one, so a name
  // is put in front.
  std::vector<char*> argv{const_cast<char*>("child")};
  for (std::string& s : a) argv.push_back(s.data());
  MachineOptions back;
  std::vector<std::string> rest = ParseMachineOptions(static_cast<int>(argv.size()), argv.data(), back);
  EXPECT_EQ(rest, std::vector<std::string>{"x"});
  EXPECT_TRUE(back.headless);
  EXPECT_EQ(back.script, "/s.kal");
  EXPECT_EQ(back.frames, "/f");
  // An option that was not set stays unset in the child and is not handed on as some made-up
  // value.
  EXPECT_TRUE(back.screens.empty());
  EXPECT_EQ(back.now, "2024-01-02 03:04:05");
  EXPECT_EQ(back.handoff, "/h");
  EXPECT_EQ(back.script_pos, 5);
  EXPECT_EQ(back.clock_ns, 42);
  EXPECT_EQ(back.screen_count, 6);
  EXPECT_EQ(back.frame_count, 7);
}

}  // namespace
}  // namespace kal
