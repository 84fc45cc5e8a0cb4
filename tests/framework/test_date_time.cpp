// The date and time dialogue and the program's own clock offset: the box,
// the refusals, the offset kept in the program directory and applied to
// the dates the programs write.
#include <gtest/gtest.h>

#include <string>

#include "framework/date_time.h"
#include "framework/framework_rig.h"
#include "framework/result_file.h"
#include "framework/run_support.h"
#include "platform/cp437.h"

namespace kal::test {
namespace {

TEST(DateTimeDialogueTest, BoxShowsTheProgramClock) {
  FrameworkRig rig("type {Enter}{Enter}{Enter}{Enter}{Enter}{Enter}\n", "1995-11-08 09:05:07");
  Scripted([&] { EXPECT_TRUE(SetDateTime(rig.state())); });
  const std::vector<LoggedScreen> logged = ParseScreenLog(rig.Screens());
  ASSERT_FALSE(logged.empty());
  const LoggedScreen& s = logged.front();
  EXPECT_EQ(s.Row(2), "   ║    Datum und Uhrzeit ändern" + std::string(36, ' ') + "  ║");
  const std::string pad(12, ' ');
  std::string bar;
  for (int i = 0; i < 52; ++i) bar += "═";
  EXPECT_EQ(s.Row(9), pad + " ╔" + bar + "╗");
  EXPECT_EQ(s.Row(16), pad + " ╚" + bar + "╝");
  EXPECT_EQ(s.Row(10), pad + " ║            Datum und Zeit verändern :              ║");
  // The day field shows its value where ReadInt writes it (column 15).
  EXPECT_EQ(s.Row(13), pad + " ║      Tag : 8      Monat : 11     Jahr : 1995       ║");
  EXPECT_EQ(s.Row(15), pad + " ║   Stunde :  9    Minute : 05      Sek : 07         ║");
}

struct DateCase {
  const char* keys;      // day, month and year entries (then Return for the time)
  const char* expected;  // the program's date afterwards, D.M.YYYY
  bool refused_once;
};

TEST(DateTimeDialogueTest, DaysTheMonthDoesNotHaveAreRefused) {
  const std::vector<DateCase> cases = {
      {"29{Enter}2{Enter}1996{Enter}", "29.2.1996", false},
      {"29{Enter}2{Enter}1997{Enter}29{Enter}2{Enter}1996{Enter}", "29.2.1996", true},
      {"31{Enter}4{Enter}1996{Enter}30{Enter}4{Enter}1996{Enter}", "30.4.1996", true},
      {"31{Enter}12{Enter}2099{Enter}", "31.12.2099", false},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.keys);
    FrameworkRig rig(std::string("type ") + c.keys + "\ntype {Enter}{Enter}{Enter}\n");
    Scripted([&] { EXPECT_TRUE(SetDateTime(rig.state())); });
    const DateTime now = rig.machine().LocalTime();
    EXPECT_EQ(std::to_string(now.day) + "." + std::to_string(now.month) + "." + std::to_string(now.year),
              c.expected);
    EXPECT_EQ(now.hour * 60 + now.minute, 9 * 60 + 5);  // the time kept
    const std::string screens = rig.Screens();
    EXPECT_EQ(screens.find("Falsche Eingabe !!! Bitte wiederholen !!!") != std::string::npos, c.refused_once);
    // The offset is kept in the program directory, not in the system clock.
    EXPECT_EQ(ReadClockOffset(rig.dir().path()), rig.machine().clock_offset());
    EXPECT_NE(rig.machine().clock_offset(), 0);
  }
}

TEST(DateTimeDialogueTest, ReturnEverywhereKeepsTheClockAndOutOfRangeIsAskedAgain) {
  FrameworkRig rig("type {Enter}{Enter}{Enter}\ntype 24{Enter}{Enter}{Enter}{Enter}\n");
  Scripted([&] { SetDateTime(rig.state()); });
  EXPECT_EQ(rig.machine().clock_offset(), 0);
  EXPECT_NE(rig.Screens().find("Falsche Eingabe !!! Bitte wiederholen !!!"), std::string::npos);  // hour 24
}

TEST(DateTimeDialogueTest, MinuteBelowTenGetsItsLeadingZero) {
  FrameworkRig rig("type {Enter}{Enter}{Enter}{Enter}5{Enter}\ntype {Enter}\n");
  Scripted([&] { SetDateTime(rig.state()); });
  // Before the seconds are read the minute shows as 05.
  const std::vector<LoggedScreen> logged = ParseScreenLog(rig.Screens());
  ASSERT_GE(logged.size(), 7u);
  EXPECT_NE(logged[6].Row(15).find("Minute : 05"), std::string::npos) << logged[6].Text();
  EXPECT_EQ(rig.machine().LocalTime().minute, 5);
}

TEST(ClockOffsetTest, StoredOffsetMovesTheNextRunsHeaderDate) {
  ScratchDir keep;
  {
    FrameworkRig rig("type 24{Enter}12{Enter}1996{Enter}10{Enter}30{Enter}{Enter}\n");
    Scripted([&] { SetDateTime(rig.state()); });
    fs::copy_file(rig.dir().path() / kClockOffsetFile, keep.path() / kClockOffsetFile);
  }
  // The next program start reads the offset from its program directory.
  FrameworkRig next("type Huber{Enter}{Enter}Frau Kah{Enter}Max{Enter}{Enter}\n");
  fs::copy_file(keep.path() / kClockOffsetFile, next.dir().path() / kClockOffsetFile);
  LoadClockOffset(next.machine(), next.dir().path());
  Scripted([&] {
    next.screen().ShowHeader("  --- Test ---", "", "F8");
    ShowTestForm(next.state(), true);
    EnterTestHeader(next.state(), 'n', 10);
  });
  WriteTestHeader(next.state(), "Buchstaben lesen");
  next.state().result_file.writer.Close();
  const std::string header = ReadFile(next.data() / "HUBER.N01");
  EXPECT_NE(header.find("Datum: 24.12.1996     Zeit: 10:30"), std::string::npos) << header;
}

TEST(ClockOffsetTest, FileFormsAndTheirDefaults) {
  ScratchDir dir;
  EXPECT_EQ(ReadClockOffset(dir.path()), 0);  // no file
  ASSERT_TRUE(WriteClockOffset(dir.path(), -86400));
  EXPECT_EQ(ReadClockOffset(dir.path()), -86400);
  EXPECT_EQ(Lines(ReadFile(dir.path() / kClockOffsetFile)).size(), 2u);
  dir.Write("UHRZEIT.DAT", "# comment\r\n  3600  \r\n");
  EXPECT_EQ(ReadClockOffset(dir.path()), 3600);
  dir.Write("UHRZEIT.DAT", "zwei Stunden\n");
  EXPECT_EQ(ReadClockOffset(dir.path()), 0);
  // Only a whole number the date form could have set: a larger one ran the
  // clock past what a date holds (the sum overflowed).
  for (const char* garbage : {"9223372036854775807", "-9223372036854775808", "99999999999999999999",
                              "40000000000", "0x10", "1e5", "3600.5"}) {
    dir.Write("UHRZEIT.DAT", std::string(garbage) + "\r\n");
    EXPECT_EQ(ReadClockOffset(dir.path()), 0) << garbage;
  }
  dir.Write("UHRZEIT.DAT", "\t-31000000000 \r\n");  // about 980 years back: the form can do that
  EXPECT_EQ(ReadClockOffset(dir.path()), -31000000000LL);
  EXPECT_EQ(DialogueDaysInMonth(2, 1900), 29);  // every year divisible by 4
  EXPECT_EQ(DialogueDaysInMonth(2, 1997), 28);
  EXPECT_EQ(DialogueDaysInMonth(11, 1997), 30);
}

}  // namespace
}  // namespace kal::test
