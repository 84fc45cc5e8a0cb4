// Run support: instruction footer and countdown, trial order, the program's
// generator and the drawing of items, trial lines and the guard that keeps
// them, the graphics screen of the trials.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "framework/framework_rig.h"
#include "framework/result_file.h"
#include "framework/run_support.h"
#include "platform/cp437.h"
#include "platform/fatal.h"

namespace kal::test {
namespace {

// Checks the helpers around a test run by calling them directly and looking at what they leave
// behind. Most tests build a FrameworkRig, which supplies the ProgramState, a script of keys, a
// clock and a data directory; calls that read keys run mostly inside Scripted. Results are then
// read from the state, the screen rows, the elapsed time or the files on disk. The draw tests
// share DrawRun, and the trial line tests share StartRun and TrialLinesOnDisk, which must agree on
// the number of head lines. Clock readings are in nanoseconds, so kMs turns milliseconds into
// them.
constexpr int64_t kMs = 1000000;

// --- the generator ----------------------------------------------------------------

TEST(RandomTest, SequenceOfAKnownSeed) {
  RandomGenerator r;
  r.Seed(0x12345678u);
  std::vector<int> got;
  for (int i = 0; i < 8; ++i) got.push_back(r.Random(100));
  // Exact values, not just plausible ones: a change to the generator's arithmetic would alter
  // which items a given seed shows.
  EXPECT_EQ(got, (std::vector<int>{79, 47, 85, 94, 89, 88, 61, 79}));

  r.Seed(0);
  got.clear();
  for (int i = 0; i < 5; ++i) got.push_back(r.Random(1000));
  EXPECT_EQ(got, (std::vector<int>{0, 31, 861, 202, 272}));
  // The draws reveal only the scaled results; comparing the seed after five of them checks all 32
  // bits of the state.
  EXPECT_EQ(r.seed(), 0x45DE2B0Du);
}

TEST(RandomTest, SeedFromTheTimeOfDay) {
  RandomGenerator r;
  DateTime t;
  t.hour = 9;
  t.minute = 5;
  t.second = 30;
  t.hundredths = 47;
  r.SeedFromTime(t);
  // The high word is 30*256+47 = 0x1E2F, the low word 9*256+5 = 0x0905.
  EXPECT_EQ(r.seed(), 0x1E2F0905u);  // (30*256+47) << 16 | (9*256+5)

  FrameworkRig rig("", "1995-11-08 09:05:30");
  SeedRandom(rig.state());
  EXPECT_EQ(rig.state().run.random.seed() & 0xFFFFu, 0x0905u);
  // Only the seconds byte is compared. The hundredths byte below it is shifted out, because the
  // start time given to the rig names no hundredths.
  EXPECT_EQ(rig.state().run.random.seed() >> 16 >> 8, 30u);
}

TEST(RandomTest, DrawsStayInRange) {
  RandomGenerator r;
  r.Seed(42);
  for (int i = 0; i < 1000; ++i) {
    const int v = r.Random(7);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 7);
  }
  // A range of 0 has no valid result below it, so the generator answers 0; callers with an empty
  // list get a defined value.
  EXPECT_EQ(r.Random(0), 0);
}

// --- drawing the items of a run ---------------------------------------------------------

// Runs the draws of a whole run (trials + 5 practice trials) and returns
// the items shown.
std::vector<int> DrawRun(ProgramState& st, int items, int trials, int order, uint32_t seed) {
  // The table holds its own 1-based positions, so the returned values tell directly which original
  // item was shown even after removals have shifted the rest.
  std::vector<int> table;
  for (int i = 1; i <= items; ++i) table.push_back(i);
  st.run.item_count = items;
  st.run.trial_order = order;
  st.run.random.Seed(seed);
  // Practice trials draw from the same list as the counted ones: 55 trials need 60 draws.
  const int total = trials + 5;
  std::vector<int> shown;
  for (int i = 1; i <= total; ++i) {
    const int slot = DrawTrialItem(st, i);
    EXPECT_GE(slot, 1);
    EXPECT_LE(slot, st.run.item_count);
    // Slots count from 1, the vector from 0. The item must be noted before RemoveDrawnItem, which
    // may take it out of the table.
    shown.push_back(table[static_cast<size_t>(slot - 1)]);
    RemoveDrawnItem(st, table, slot, i, total);
  }
  return shown;
}

TEST(DrawTest, OrderTwoNeverRepeatsAnItem) {
  FrameworkRig rig("");
  for (uint32_t seed : {1u, 77u, 0xDEADBEEFu}) {
    // Exactly as many draws as items, 55 + 5 = 60, so a single repeat would leave a gap in the
    // set. Several seeds are tried because one could pass by luck.
    std::vector<int> shown = DrawRun(rig.state(), 60, 55, 2, seed);
    ASSERT_EQ(shown.size(), 60u);
    EXPECT_EQ(std::set<int>(shown.begin(), shown.end()).size(), 60u) << seed;
    // The last trial does not remove its item.
    EXPECT_EQ(rig.state().run.item_count, 1);
  }
}

TEST(DrawTest, OrderOneRepeats) {
  FrameworkRig rig("");
  std::vector<int> shown = DrawRun(rig.state(), 60, 100, 1, 1);
  // 105 draws from 60 items must repeat something, whatever the seed, so this cannot fail by
  // chance.
  EXPECT_LT(std::set<int>(shown.begin(), shown.end()).size(), shown.size());
  // Order 1 takes nothing out of the list, so the count stays as it was.
  EXPECT_EQ(rig.state().run.item_count, 60);
}

TEST(DrawTest, OrderThreeFollowsTheFile) {
  FrameworkRig rig("");
  std::vector<int> shown = DrawRun(rig.state(), 20, 15, 3, 1);
  std::vector<int> expected;
  for (int i = 1; i <= 20; ++i) expected.push_back(i);
  EXPECT_EQ(shown, expected);  // practice trials items 1..5, the first counted one item 6
}

TEST(DrawTest, ShortListsNeverDrawOutOfRange) {
  FrameworkRig rig("");
  // Fewer items than the run needs (the count was not cut): order 2 keeps
  // its last item, order 3 starts the list again.
  std::vector<int> two = DrawRun(rig.state(), 3, 10, 2, 5);
  EXPECT_EQ(two.size(), 15u);
  std::vector<int> three = DrawRun(rig.state(), 3, 2, 3, 5);
  // 2 + 5 = 7 draws over three items: the list runs through twice and then begins a third time.
  EXPECT_EQ(three, (std::vector<int>{1, 2, 3, 1, 2, 3, 1}));
  rig.state().run.item_count = 0;
  // Slot 0 means that there is no item. Real slots start at 1, so a caller must not index the
  // table with slot - 1 here.
  EXPECT_EQ(DrawTrialItem(rig.state(), 1), 0);
}

// --- ChooseOrder --------------------------------------------------------------------

struct OrderCase {
  // Keys in the rig's script notation; the test puts "type " before them and a line end after
  // them.
  std::string typed;
  int items;
  int trials_before;
  int order;
  // Expected count after the question. Orders 2 and 3 cut it to items - 5 when it is larger: 60
  // items and 100 trials give 55, while 200 items would allow 195 and leave 100 alone.
  int trials_after;
};

class ChooseOrderAsked : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ChooseOrderAsked, CutsTheTrialCountForOrdersTwoAndThree) {
  const OrderCase& c = GetParam();
  FrameworkRig rig("type " + c.typed + "\n");
  ProgramState& st = rig.state();
  st.header.trials = c.trials_before;
  st.run.item_count = c.items;
  rig.screen().ShowHeader("", "", "F8");
  // The form has to be on the screen first, since a cut rewrites the count inside it. Drawing it
  // before t0 also keeps its time out of the measurement.
  ShowTestForm(st, true);
  const int64_t t0 = rig.machine().NowNs();
  Scripted([&] { ChooseOrder(st, 1, 13, 5); });
  EXPECT_EQ(st.run.trial_order, c.order);
  EXPECT_EQ(st.header.trials, c.trials_after);
  const bool cut = c.trials_after != c.trials_before;
  // A cut shows the new count in the form and pauses for the message.
  EXPECT_EQ(rig.machine().NowNs() - t0 >= 2000 * kMs, cut);
  if (cut) {
    const std::string shown = std::to_string(c.trials_after);
    // The blank after the number proves that the old, longer one was wiped: 55 written over 100
    // without it would read 550.
    EXPECT_EQ(rig.Row(7).substr(31, shown.size() + 1), shown + " ");
  }
  EXPECT_NE(rig.Row(17).find(Cp("Reihenfolge     : ")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseOrderAsked,
                         ::testing::Values(OrderCase{"2{Enter}", 60, 100, 2, 55},
                                           OrderCase{"{Enter}", 60, 100, 1, 100},
                                           OrderCase{"3{Enter}", 20, 104, 3, 15},
                                           OrderCase{"2{Enter}", 200, 100, 2, 100},
                                           OrderCase{"9{Enter}3{Enter}", 20, 10, 3, 10},
                                           // Fewer items than the reserve: no cut.
                                           OrderCase{"2{Enter}", 3, 100, 2, 100}));

// Mode 0 of ChooseOrder writes the order as text. Order 0 gets the same wording as order 1, and an
// unknown order writes no line at all.
TEST(ChooseOrderTest, WrittenIntoTheResultFile) {
  struct Case {
    int order;
    std::string line;
  } cases[] = {{0, Cp("zufällige Reihenfolge mit Wiederholung")},
               {1, Cp("zufällige Reihenfolge mit Wiederholung")},
               {2, Cp("zufällige Reihenfolge ohne Wiederholung")},
               {3, "fixe Reihenfolge"},
               {4, ""}};
  for (const Case& c : cases) {
    FrameworkRig rig("");
    ProgramState& st = rig.state();
    st.header.file_name = "Huber.n01";
    WriteTestHeader(st, "Buchstaben lesen");
    st.run.trial_order = c.order;
    ChooseOrder(st, 0, 13, 5);
    st.result_file.writer.Close();
    std::vector<std::string> lines = *ReadTextLines(rig.data() / "HUBER.N01");
    // The head alone is 13 lines; a known order adds one more at the end.
    ASSERT_EQ(lines.size(), c.line.empty() ? 13u : 14u);
    if (!c.line.empty()) {
      EXPECT_EQ(lines.back(), c.line);
    }
  }
}

// Mode 3 writes the order into the quick start file and mode 2 reads it back. A line that is too
// short or has no digit gives order 0 and shows nothing on the form.
TEST(ChooseOrderTest, QuickStartFileWrittenAndRead) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  st.run.trial_order = 2;
  st.quick.writer.Create(rig.dir().path() / "T.SAT");
  ChooseOrder(st, 3, 13, 5);
  st.quick.writer.Close();
  EXPECT_EQ(ReadFile(rig.dir().path() / "T.SAT"), "Reihenfolge    : 2\r\n");

  struct Case {
    std::string line;
    int order;
    std::string shown;
  } cases[] = {{"Reihenfolge    : 2", 2, Cp("zufällig ohne Wiederholung")},
               {"Reihenfolge    : 3", 3, "fixe Reihenfolge"},
               {"Reihenfolge    : x", 0, ""},
               {"kurz", 0, ""}};
  for (const Case& c : cases) {
    FrameworkRig r("");
    r.screen().ShowHeader("", "", "F8");
    r.state().quick.reader.Open({c.line, "next"});
    ChooseOrder(r.state(), 2, 13, 5);
    EXPECT_EQ(r.state().run.trial_order, c.order) << c.line;
    // Exactly one line is consumed even when it is unusable; otherwise the readers of the
    // following settings would be out of step.
    EXPECT_EQ(r.state().quick.reader.ReadLine(), "next");
    if (c.shown.empty()) {
      EXPECT_EQ(r.Row(17), "");
    } else {
      EXPECT_EQ(r.Row(17), "\xB3       Reihenfolge     : " + c.shown);
    }
  }
}

// --- instructions and start ---------------------------------------------------------------

TEST(InstructionTest, FooterLinesAndCountdown) {
  FrameworkRig rig("type x\n");
  ProgramState& st = rig.state();
  rig.screen().ShowHeader("", "", "F8");
  const int64_t t0 = rig.machine().NowNs();
  Scripted([&] { ShowInstructionFooter(st, 5, 1, true); });
  const int64_t elapsed = rig.machine().NowNs() - t0;
  EXPECT_EQ(st.header.run_status, kRunNormal);
  // Five seconds of countdown, one second apart.
  EXPECT_GE(elapsed, 5000 * kMs);
  // The upper bound leaves half a second for everything else, so a sixth tick would be noticed.
  EXPECT_LT(elapsed, 5500 * kMs);
  const std::string screens = rig.Screens();
  EXPECT_NE(screens.find("│     Die ersten  5 Durchgänge sind Probedurchgänge.                      │"),
            std::string::npos);
  EXPECT_NE(screens.find("weiter-Leertaste/Ende-ESC"), std::string::npos);
  EXPECT_NE(screens.find("└" + std::string() + "─────"), std::string::npos);
  // The countdown row is blank again and the whole screen is the window.
  EXPECT_EQ(rig.machine().console().RowCp437(23).substr(45, 26), std::string(26, ' '));
  EXPECT_EQ(rig.screen().window().right, 80);
}

// ESC must end the wait before the first second of the countdown is over. The refusal is reported
// through run_status, which the caller has to look at.
TEST(InstructionTest, EscRefusesTheRun) {
  FrameworkRig rig("type {Esc}\n");
  ProgramState& st = rig.state();
  rig.screen().ShowHeader("", "", "F8");
  const int64_t t0 = rig.machine().NowNs();
  Scripted([&] { ShowInstructionFooter(st, 5, 1, true); });
  EXPECT_EQ(st.header.run_status, kRunRefused);
  EXPECT_LT(rig.machine().NowNs() - t0, 1000 * kMs);
}

TEST(InstructionTest, KindsWithoutKeysOrPractice) {
  FrameworkRig rig("type {Space}{Space}\n");
  ProgramState& st = rig.state();
  rig.screen().ShowHeader("", "", "F8");
  Scripted([&] { ShowInstructionFooter(st, 0, 2, false); });
  std::string screens = rig.Screens();
  EXPECT_EQ(screens.find("Maus- oder Shifttasten"), std::string::npos);
  EXPECT_NE(screens.find("der Leertaste das Programm starten"), std::string::npos);
  rig.screen().ShowHeader("", "", "F8");
  Scripted([&] { ShowInstructionFooter(st, 0, 0, false); });
  // Kind 0: only the bottom border, on the first row of the working window.
  EXPECT_EQ(rig.Row(5).substr(0, 1), "\xC0");
}

TEST(InstructionTest, WaitSpaceToStartClosesTheQuickStartFile) {
  FrameworkRig rig("type a\n");
  ProgramState& st = rig.state();
  // A line is left unread on purpose: the file must be closed even when it was not read to its
  // end.
  st.quick.reader.Open({"x"});
  Scripted([&] { WaitSpaceToStart(st); });
  EXPECT_FALSE(st.quick.reader.is_open());
  EXPECT_EQ(rig.Row(23).substr(24), " Mit <Leertaste> starten !");
}

// --- trial lines and the guard ---------------------------------------------------------------

void StartRun(ProgramState& st) {
  // Writes the 13 head lines and the "Testergebnisse :" line, 14 in all, and then empties the
  // buffer. TrialLinesOnDisk skips just these 14, so a line added here must be counted there too.
  st.header.file_name = "Huber.n01";
  st.header.trials = 999;
  WriteTestHeader(st, "Buchstaben lesen");
  WriteResultLine(st, "Testergebnisse :");
  ClearTrialLines(st);
}

// Reads the file afresh from the disk, so lines that are still buffered do not appear. Close the
// writer first, unless the code under test has done so.
std::vector<std::string> TrialLinesOnDisk(const FrameworkRig& rig) {
  std::vector<std::string> lines = *ReadTextLines(rig.data() / "HUBER.N01");
  return std::vector<std::string>(lines.begin() + 14, lines.end());
}

TEST(TrialLinesTest, AllLinesReachTheFileInOrder) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  StartRun(st);
  for (int i = 1; i <= 999; ++i) {
    // Without a text argument BufferTrialLine takes the line from the state; the overload below is
    // given its text.
    st.run.trial_lines.line = "1 a " + std::to_string(i);
    BufferTrialLine(st);
  }
  BufferTrialLine(st, std::string(100, 'z'));  // longer than a line may be
  EXPECT_EQ(st.run.trial_lines.lines.size(), 1000u);
  FlushTrialLines(st);
  EXPECT_TRUE(st.run.trial_lines.lines.empty());
  st.result_file.writer.Close();
  std::vector<std::string> lines = TrialLinesOnDisk(rig);
  ASSERT_EQ(lines.size(), 1000u);
  for (int i = 1; i <= 999; ++i) ASSERT_EQ(lines[static_cast<size_t>(i - 1)], "1 a " + std::to_string(i));
  // The overlong line is cut to 80 characters, not dropped or wrapped onto a second line.
  EXPECT_EQ(lines.back(), std::string(80, 'z'));
}

// Flushing must reopen a closed result file for appending. Creating it anew would lose the head
// that StartRun wrote.
TEST(TrialLinesTest, FlushAfterTheFileWasClosedAppends) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  StartRun(st);
  st.result_file.writer.Close();  // e.g. closed before a presenter ran
  BufferTrialLine(st, "0 b    1.234");
  FlushTrialLines(st);
  st.result_file.writer.Close();
  EXPECT_EQ(TrialLinesOnDisk(rig), (std::vector<std::string>{"0 b    1.234"}));
}

// Finish writes the lines, and the destructor at the end of the inner block must not write them
// again or mark the run as broken off.
TEST(TrialLinesGuardTest, NormalEndWritesOnce) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  StartRun(st);
  {
    TrialLinesGuard guard(st);
    BufferTrialLine(st, "1 a    0.500");
    guard.Finish();
  }
  EXPECT_EQ(st.header.run_status, kRunNormal);
  st.result_file.writer.Close();
  EXPECT_EQ(TrialLinesOnDisk(rig), (std::vector<std::string>{"1 a    0.500"}));
}

// Leaving the block by an exception without Finish makes the guard's destructor write the lines,
// close the file and set the status. This is complete before the catch block is entered.
TEST(TrialLinesGuardTest, QuitRequestInTheMiddleKeepsTheTrials) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  StartRun(st);
  bool unwound = false;
  try {
    TrialLinesGuard guard(st);
    BufferTrialLine(st, "1 a    0.500");
    BufferTrialLine(st, "0 b    0.700");
    throw QuitRequest{};  // what a key read does after the window was closed
  } catch (const QuitRequest&) {
    unwound = true;
  }
  ASSERT_TRUE(unwound);
  EXPECT_EQ(st.header.run_status, kRunBrokenOff);
  EXPECT_FALSE(st.result_file.writer.is_open());  // closed, so on the disk
  EXPECT_EQ(TrialLinesOnDisk(rig), (std::vector<std::string>{"1 a    0.500", "0 b    0.700"}));
}

TEST(TrialLinesGuardDeathTest, TerminationSignalInTheMiddleKeepsTheTrials) {
  // The fast style forks at the statement, so the child goes on with this rig and its files, and
  // the parent can read what the child wrote. The threadsafe style would run the test again from
  // its start in a new process.
  GTEST_FLAG_SET(death_test_style, "fast");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    FrameworkRig rig("type j\n");
    ProgramState& st = rig.state();
    StartRun(st);
    // In a child process, since the signal stays noted for the whole process.
    EXPECT_EXIT(
        {
          try {
            TrialLinesGuard guard(st);
            BufferTrialLine(st, "1 a    0.500");
            BufferTrialLine(st, "1 c    0.600");
            // The signal by itself does not end the child; it is only noted, and the next key read
            // throws QuitRequest so that the guard is unwound normally.
            std::raise(sig);
            int trial = 7;
            AskAbort(st, 5, trial);  // the key read ends the run
            // Exit codes tell the outcomes apart: 1 if AskAbort came back, 2 if the run unwound
            // with the wrong status, 0 if all went well. _Exit runs no destructors or exit
            // handlers, so nothing but the guard can have saved the lines.
            std::_Exit(1);
          } catch (const QuitRequest&) {
            std::_Exit(st.header.run_status == kRunBrokenOff ? 0 : 2);
          }
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(TrialLinesOnDisk(rig), (std::vector<std::string>{"1 a    0.500", "1 c    0.600"}));
  }
}

TEST(TrialLinesTest, LinesThatCannotBeWrittenAreARunTimeErrorNeverSilence) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // The result file sits on a disk that is full.
  auto full_disk = [](FrameworkRig& rig) {
    ProgramState& st = rig.state();
    StartRun(st);
    st.result_file.writer.Close();
    // Opening /dev/full succeeds but every write to it fails with "no space left". The writer
    // keeps the name of the real result file.
    st.result_file.writer.Adopt(::open("/dev/full", O_WRONLY | O_CLOEXEC), rig.data() / "HUBER.N01");
  };
  {
    FrameworkRig rig("");
    full_disk(rig);
    ProgramState& st = rig.state();
    BufferTrialLine(st, "1 a    0.500");
    // The failure may show at the flush or only at the close, when buffered data goes out, so both
    // stand inside the expectation.
    EXPECT_THROW(
        {
          FlushTrialLines(st);
          st.result_file.writer.Close();
        },
        RunTimeError);
  }
  {
    // While a signal unwinds the run nothing may be thrown: the failure is
    // told on stderr.
    FrameworkRig rig("");
    full_disk(rig);
    ProgramState& st = rig.state();
    ::testing::internal::CaptureStderr();
    // An exception leaving the guard's destructor during this unwinding would end the program
    // through std::terminate.
    try {
      TrialLinesGuard guard(st);
      BufferTrialLine(st, "1 a    0.500");
      throw QuitRequest{};
    } catch (const QuitRequest&) {
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(err.empty());
    // The status is set even though the lines could not be saved.
    EXPECT_EQ(st.header.run_status, kRunBrokenOff);
  }
}

// Depends on no quit being noted in this process, which is why the signal test above raises its
// signals in a child.
TEST(TrialLinesGuardTest, CheckQuitIsQuietWithoutARequest) {
  FrameworkRig rig("");
  EXPECT_NO_THROW(CheckQuit(rig.state()));
}

// --- the graphics screen --------------------------------------------------------------------

TEST(TestDisplayTest, OpensWhiteWithTheStyleAndPauses) {
  FrameworkRig rig("");
  ProgramState& st = rig.state();
  const int64_t t0 = rig.machine().NowNs();
  OpenTestDisplay(st, 8, 15, 1, 7, 15);
  EXPECT_GE(rig.machine().NowNs() - t0, 2000 * kMs);
  EXPECT_EQ(rig.machine().mode(), DisplayMode::kGraphics);
  Graphics& g = rig.machine().graphics();
  const Rgb white = StandardPalette()[15];
  // GetPixel returns a palette index; looking it up checks the colour really shown, not just the
  // number.
  EXPECT_EQ(g.palette()[static_cast<size_t>(g.GetPixel(320, 240))], white);
  EXPECT_EQ(g.palette()[8], StandardPalette()[8]);
  EXPECT_EQ(g.color(), 8);
  EXPECT_EQ(g.bk_color(), 15);
  // A filled bar takes the fill colour.
  g.Bar(10, 10, 20, 20);
  EXPECT_EQ(g.GetPixel(15, 15), 15);
  // After the abort box, the style comes back.
  g.SetColor(15);
  // Both values differ from the test's style, so a forgotten restore would show as colour 15 and
  // as a bar filled with 4.
  g.SetFillStyle(FillStyle::kSolid, 4);
  RestoreTestDisplay(st, 8, 15, 2, 7, 15);
  EXPECT_EQ(g.color(), 8);
  g.Bar(30, 30, 40, 40);
  EXPECT_EQ(g.GetPixel(35, 35), 15);
}

}  // namespace
}  // namespace kal::test
