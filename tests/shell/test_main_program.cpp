/*
 * Tests the main program from its text helpers up to whole runs of the menu loop. The first tests
 * call the date stamp, header and settings parser directly. The two fixtures build a machine,
 * timer, screen and program state in Start, feed scripted keys and then check the state and the
 * screen log. ShellFixture runs headless with a fixed time, while WindowShell uses a real SDL
 * window machine so that a window close can be queued as an event. Files a test needs go into the
 * scratch directory before the code that reads them runs, and Start must come before state_ is
 * used.
 */
#include "shell/main_program.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>

#include "platform/cp437.h"
#include "support/test_support.h"

namespace kal {
namespace {

using test::Cp;

// --- DateTimeStamp ---------------------------------------------------------

struct StampCase {
  // weekday counts from 0 for Sunday (So) to 6 for Saturday (Sa).
  int year, month, day, hour, minute, weekday;
  const char* expected;
};

TEST(DateTimeStamp, TableOfDates) {
  // Blanks on the left absorb the varying lengths: 3+2+1+9+3+4 characters for "Mi 8.11.1995
  // 9:05" and 1+2+1+10+3+5 for "Di 31.12.2024   23:59" both make 22. Only the minute gets a
  // leading zero.
  const StampCase cases[] = {
      {1995, 11, 8, 9, 5, 3, "   Mi 8.11.1995   9:05"},
      {2024, 12, 31, 23, 59, 2, " Di 31.12.2024   23:59"},
      {2000, 1, 1, 0, 0, 6, "    Sa 1.1.2000   0:00"},
      {1996, 3, 10, 12, 30, 0, "  So 10.3.1996   12:30"},
      {1996, 3, 11, 7, 7, 1, "   Mo 11.3.1996   7:07"},
      {1996, 3, 14, 10, 0, 4, "  Do 14.3.1996   10:00"},
      {1996, 3, 15, 1, 9, 5, "   Fr 15.3.1996   1:09"},
  };
  for (const StampCase& c : cases) {
    DateTime t;
    t.year = c.year, t.month = c.month, t.day = c.day;
    t.hour = c.hour, t.minute = c.minute, t.weekday = c.weekday;
    const std::string stamp = DateTimeStamp(t);
    EXPECT_EQ(stamp, c.expected) << c.year << "-" << c.month << "-" << c.day;
    EXPECT_EQ(stamp.size(), 22u);
  }
}

TEST(MainHeader, TitleAndCreditAreSixtyTwoCharacters) {
  DateTime t;
  t.year = 1995, t.month = 11, t.day = 8, t.hour = 9, t.minute = 5, t.weekday = 3;
  const std::string title = MainTitle(t);
  // 23 characters of name, 17 blanks and the 22 of the stamp give the 62 of the header line.
  EXPECT_EQ(title, "KALVORIN-DIAGNOSTIK 1.2" + std::string(17, ' ') + "   Mi 8.11.1995   9:05");
  const std::string credit = CreditLine();
  ASSERT_EQ(credit.size(), 62u);
  EXPECT_NE(credit.find(Cp("Lesestörungen")), std::string::npos);
  // Centred: as many blanks on the left as on the right.
  EXPECT_EQ(credit.find_first_not_of(' '), 62 - 1 - credit.find_last_not_of(' '));
}

// --- ParsePrinterSettings --------------------------------------------------

std::vector<std::string> Lines(const std::string& file) {
  // A CRLF at the end of the file adds no empty last line, since start then equals the size.
  // Without one, end is set to the size and start passes it, which ends the loop as well.
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < file.size()) {
    size_t end = file.find("\r\n", start);
    if (end == std::string::npos) end = file.size();
    lines.push_back(file.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(ParsePrinterSettings, FullFileAsSetupWritesIt) {
  // Each value differs from its default (S, djet500, J, A, 1), so a field the parser failed to
  // read would show up.
  const PrinterSettings p =
      ParsePrinterSettings(Lines(test::PrinterSettingsFile("ljet3", true, 'N', 'B', '3')));
  EXPECT_EQ(p.kind, 'F');
  EXPECT_EQ(p.device, "ljet3");
  EXPECT_EQ(p.backup_confirm, 'N');
  EXPECT_EQ(p.backup_drive, 'B');
  EXPECT_EQ(p.floppy_format, '3');
}

TEST(ParsePrinterSettings, DeviceFieldIsCutTrimmedAndKeptAsRead) {
  struct Case {
    std::string line5;
    std::string device;
  };
  // The prefix "Druckertreiber : " is 17 characters long, so the name starts in column 18 and at
  // most ten characters count: "abcdefghijklmnop" is cut to "abcdefghij". Trailing blanks go, and
  // an empty or missing field gives djet500. The name is not checked against the known devices.
  const Case cases[] = {
      {"Druckertreiber : prn", "prn"},
      {"Druckertreiber : esp9high", "esp9high"},
      {"Druckertreiber : cdjcolor   ", "cdjcolor"},
      {"Druckertreiber : abcdefghijklmnop", "abcdefghij"},
      {"Druckertreiber : ", "djet500"},
      {"Druckertreiber", "djet500"},
      {"", "djet500"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = Lines(test::PrinterSettingsFile());
    lines[4] = c.line5;
    EXPECT_EQ(ParsePrinterSettings(lines).device, c.device) << "line 5: '" << c.line5 << "'";
  }
}

TEST(ParsePrinterSettings, ShortFileKeepsDefaultsForWhatIsMissing) {
  std::vector<std::string> lines = Lines(test::PrinterSettingsFile("laserjet", true, 'N', 'B', '2'));
  lines.resize(7);       // lines 8 and 9 are missing
  lines[6] = "Abfrage";  // line 7 ends before column 19
  const PrinterSettings p = ParsePrinterSettings(lines);
  EXPECT_EQ(p.kind, 'F');
  EXPECT_EQ(p.device, "laserjet");
  EXPECT_EQ(p.backup_confirm, 'J');
  EXPECT_EQ(p.backup_drive, 'A');
  EXPECT_EQ(p.floppy_format, '1');

  const PrinterSettings none = ParsePrinterSettings({});
  EXPECT_EQ(none.kind, 'S');
  EXPECT_EQ(none.device, "djet500");
  EXPECT_EQ(none.backup_confirm, 'J');
}

TEST(ParsePrinterSettings, BlackAndWhiteLineGivesItsFirstLetter) {
  const PrinterSettings p = ParsePrinterSettings(Lines(test::PrinterSettingsFile("epson", false)));
  EXPECT_EQ(p.kind, 'S');
  EXPECT_EQ(p.device, "epson");
}

// --- with the real headless machine ------------------------------------------

class ShellFixture : public ::testing::Test {
 protected:
  // Makes the machine with the given script; the screen log goes to a file.
  void Start(const std::string& script) {
    script_ = dir_.Write("script.txt", script);
    MachineOptions options;
    options.headless = true;
    options.script = script_.string();
    options.screens = (dir_.path() / "screens.log").string();
    options.now = "1995-11-08 09:05:00";
    options.program_name = "kalvorin";
    // The order matters: the timer is built on the machine, the screen on both, and the state on
    // all three.
    machine_ = CreateMachine(options);
    timer_ = std::make_unique<Timer>(*machine_);
    ProgramDirs dirs{dir_.path(), dir_.data()};
    screen_ = std::make_unique<Screen>(*machine_, *timer_, dirs);
    state_ = std::make_unique<ProgramState>(*machine_, *timer_, *screen_, dirs);
  }
  std::vector<test::LoggedScreen> Screens() {
    // Logging the current screen first makes the last entry of the parsed log the state at the
    // time of the call.
    machine_->LogScreen();
    return test::ParseScreenLog(dir_.Read("screens.log"));
  }
  std::string Row(int row) { return Cp437ToUtf8(machine_->console().RowCp437(row)); }

  // Members are destroyed in reverse order, so the state, screen and timer go before the machine
  // they were built on, and the scratch directory goes last.
  test::ScratchDir dir_;
  fs::path script_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Timer> timer_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<ProgramState> state_;
};

TEST_F(ShellFixture, ReadPrinterSettingsFindsTheFileWhateverItsCase) {
  dir_.Write("DRUCKER.DAT", test::PrinterSettingsFile("bj10e", false, 'N', 'B', '4'));
  Start("");
  ReadPrinterSettings(*state_);
  EXPECT_EQ(state_->printer.device, "bj10e");
  EXPECT_EQ(state_->printer.backup_confirm, 'N');
  EXPECT_EQ(state_->printer.backup_drive, 'B');
  EXPECT_EQ(state_->printer.floppy_format, '4');
}

TEST_F(ShellFixture, ShortFileOnDiskGivesDefaultsWithoutReminder) {
  dir_.Write("Drucker.dat", "Setupwerte\r\n====\r\n\r\nFarbdrucker\r\nDruckertreiber : ljet2p\r\n\x1a");
  Start("");  // no key may be read: the reminder is not shown
  ReadPrinterSettings(*state_);
  EXPECT_EQ(state_->printer.kind, 'F');
  EXPECT_EQ(state_->printer.device, "ljet2p");
  EXPECT_EQ(state_->printer.backup_drive, 'A');
  EXPECT_EQ(state_->printer.floppy_format, '1');
}

TEST_F(ShellFixture, MissingFileShowsReminderWaitsForReturnAndSetsDefaults) {
  Start("type x\ntype {Enter}\n");
  // Values other than the defaults are set first, to show that a missing file resets the settings
  // rather than leaving them as they were.
  state_->printer.device = "laserjet";
  state_->printer.backup_drive = 'B';
  ReadPrinterSettings(*state_);
  EXPECT_EQ(state_->printer.device, "djet500");
  EXPECT_EQ(state_->printer.backup_drive, 'A');
  EXPECT_EQ(state_->printer.kind, 'S');
  EXPECT_NE(Row(25).find("Bitte bei nächster Gelegenheit Setup durchführen !!! <Return>"),
            std::string::npos)
      << Row(25);
  // It blinks white on the magenta status line, centred from column 10.
  const Console& console = machine_->console();
  // The text has 61 characters, which leaves 19 of the 80 columns: 9 blanks on the left, so column
  // 9 is blank and the B stands in column 10.
  EXPECT_EQ(console.At(9, 25).ch, ' ');
  EXPECT_EQ(console.At(10, 25).ch, 'B');
  // Attribute byte: 0x80 for blinking, 0x50 for the background and 0x0F for the foreground,
  // together 0xDF.
  EXPECT_EQ(console.At(10, 25).attr, 0x80 | (5 << 4) | 15);
  // Both keys were taken: "x" did not end the wait, Return did.
  EXPECT_THROW(machine_->ReadKey(), ScriptError);
}

TEST(EndPassFlags, WhichFlagsSurviveAPass) {
  struct Case {
    bool pending, recording;
    char key;
    bool pending_after, recording_after;
  };
  // Among these keys pending outlives the pass only with A, and recording only with C or X; A and
  // C count in either case. The digit 1 clears whichever flag was set, and E clears both at once.
  const Case cases[] = {
      {true, false, 'A', true, false},  {true, false, 'a', true, false},
      {true, false, '1', false, false}, {false, true, 'C', false, true},
      {false, true, 'c', false, true},  {false, true, 'X', false, true},
      {false, true, '1', false, false}, {true, true, 'E', false, false},
  };
  for (const Case& c : cases) {
    QuickStart q;
    q.pending = c.pending;
    q.recording = c.recording;
    EndPassFlags(q, c.key);
    EXPECT_EQ(q.pending, c.pending_after) << c.key;
    EXPECT_EQ(q.recording, c.recording_after) << c.key;
  }
}

TEST_F(ShellFixture, RecordingRefusesAnEvaluationAndEndsWithEsc) {
  dir_.Write("Drucker.dat", test::PrinterSettingsFile());
  // ESC ends only the recording and not the menu, so the loop still needs the "e" to return.
  Start("type 2\ntype {Esc}\ntype e\n");
  state_->quick.recording = true;
  MainLoop(*state_);
  EXPECT_FALSE(state_->quick.recording);
  const auto screens = Screens();
  // Expected are the menu, the menu again after the refused "2", the menu after ESC, and the
  // farewell.
  ASSERT_GE(screens.size(), 4u);
  const std::string recording_hint = "Bitte Testprogramm für Schnellstart starten - <ESC> Abbruch !";
  // The menu asks for a test; "2" is refused and the menu comes back still recording.
  EXPECT_NE(screens[0].Row(25).find(recording_hint), std::string::npos) << screens[0].Text();
  EXPECT_NE(screens[1].Row(25).find(recording_hint), std::string::npos) << screens[1].Text();
  // After ESC the help-key hint is back.
  EXPECT_NE(screens[2].Row(25).find("Handbuch wird mit der Taste <F8> aufgerufen !"), std::string::npos)
      << screens[2].Text();
  EXPECT_NE(screens.back().Text().find("Und tschüss..."), std::string::npos);
}

TEST_F(ShellFixture, PendingQuickStartDispatchesItsKeyWithoutTheMenu) {
  Start("");  // any key read would exhaust the script
  state_->quick.pending = true;
  state_->quick.key = 'E';
  EXPECT_NO_THROW(MainLoop(*state_));
  EXPECT_FALSE(state_->quick.pending);
  // The upper-case E proves that the key came from quick.key; a typed one would be stored as it
  // was typed.
  EXPECT_EQ(state_->menu_key, 'E');
}

TEST_F(ShellFixture, PendingQuickStartIsReplayedInOnePassOnly) {
  // The replay of Z uses up the pending flag, so the second pass has to read this "e" from the
  // script.
  Start("type e\n");
  state_->quick.pending = true;
  state_->quick.key = 'Z';  // selects nothing; the next pass shows the menu
  MainLoop(*state_);
  EXPECT_FALSE(state_->quick.pending);
  EXPECT_EQ(state_->menu_key, 'e');
}

TEST_F(ShellFixture, RunSetupReadsTheSettingsAgain) {
  dir_.Write("Drucker.dat", test::PrinterSettingsFile("ljet3", true, 'N', 'B', '2'));
  // ESC at setup's first question ends it without writing the file.
  Start("type {Esc}\n");
  // Back to the defaults, so that ljet3, F and B can only come from the file being read after
  // setup ends.
  state_->printer = PrinterSettings{};
  RunSetup(*state_);
  EXPECT_EQ(state_->printer.device, "ljet3");
  EXPECT_EQ(state_->printer.kind, 'F');
  EXPECT_EQ(state_->printer.backup_drive, 'B');
}

TEST_F(ShellFixture, ReplayedQuickStartKeyAShowsTheMenuInstead) {
  // Replaying "A" would keep the quick start pending pass after pass.
  Start("type e\n");
  // EndPassFlags keeps pending set for A, as the table above shows, so MainLoop itself has to drop
  // the flag here before the typed "e" can be read.
  state_->quick.pending = true;
  state_->quick.key = 'A';
  MainLoop(*state_);
  EXPECT_FALSE(state_->quick.pending);
  EXPECT_EQ(state_->menu_key, 'e');
  const auto screens = Screens();
  ASSERT_FALSE(screens.empty());
  EXPECT_NE(screens.front().Text().find("Hauptmenü"), std::string::npos);
}

// --- a closed window, on the window machine (SDL's offscreen driver) ---------

void PushWindowClose() {
  // SDL_PushEvent copies the event into SDL's queue, so a local variable will do. It may also be
  // called from another thread, as the dialogue test below does.
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

class WindowShell : public ::testing::Test {
 protected:
  void SetUp() override {
    // SDL picks its drivers when it initialises, so these must be set before Start makes the
    // machine. The dummy drivers need neither a display nor a sound device.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // With a settings file present, the reminder for a missing one does not come up and wait for a
    // Return that the scripts do not hold.
    dir_.Write("Drucker.dat", test::PrinterSettingsFile("ljet3", true, 'N', 'B', '2'));
  }
  void Start(const std::string& script) {
    // Unlike in ShellFixture, neither headless nor a fixed time is set: these tests need SDL
    // events and the real clock.
    MachineOptions options;
    options.script = dir_.Write("script.txt", script).string();
    options.screens = (dir_.path() / "screens.log").string();
    options.program_name = "kalvorin";
    machine_ = CreateMachine(options);
    ASSERT_FALSE(machine_->headless());
    timer_ = std::make_unique<Timer>(*machine_);
    ProgramDirs dirs{dir_.path(), dir_.data()};
    screen_ = std::make_unique<Screen>(*machine_, *timer_, dirs);
    state_ = std::make_unique<ProgramState>(*machine_, *timer_, *screen_, dirs);
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the machine shuts down while timer,
    // screen and state still exist. The pointer is null if the test never called Start.
    if (machine_) machine_->Shutdown();
  }
  std::vector<test::LoggedScreen> Screens() {
    machine_->LogScreen();
    return test::ParseScreenLog(dir_.Read("screens.log"));
  }

  test::ScratchDir dir_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<Timer> timer_;
  std::unique_ptr<Screen> screen_;
  std::unique_ptr<ProgramState> state_;
};

TEST_F(WindowShell, ClosingTheWindowAtTheMenuEndsLikeE) {
  Start("");  // a key read would end the script: only the close may answer the menu
  // Queued before the program runs, so the close is already waiting when the menu asks for its
  // key.
  PushWindowClose();
  EXPECT_EQ(RunMainProgram(*state_, {}), 0);
  EXPECT_EQ(state_->menu_key, 'E');
  EXPECT_EQ(Cp437ToUtf8(machine_->console().RowCp437(3)).rfind("Und tschüss...", 0), 0u);
}

TEST_F(WindowShell, ClosingTheWindowInADialogueGoesBackToTheMenu) {
  // "1" opens the letter reading dialogue; the window is closed while it
  // waits for its first entry; then the menu must be there for the "e".
  // The script runs in real time: the "e" comes 10 s after the "1", so that
  // the close reaches the dialogue first even on a loaded machine.
  Start("type 1\nwait 10000\ntype e\n");
  state_->printer.device = "ljet3";
  // Shared by both threads: it stops the closer when the program ends without the dialogue ever
  // having appeared.
  std::atomic<bool> done{false};
  std::thread closer([&] {
    // The deadline bounds the polling, so the join below cannot wait forever even if the program
    // hangs on to its first screen.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      // With an error code, exists reports a failure instead of throwing; an exception leaving the
      // thread function would terminate the whole test program.
      std::error_code ec;
      if (fs::exists(dir_.path() / "screens.log", ec) &&
          dir_.Read("screens.log").find("Name des Datenfiles") != std::string::npos) {
        PushWindowClose();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  int code = -1;
  try {
    code = RunMainProgram(*state_, {});
  } catch (...) {
    // A std::thread destroyed while still joinable calls std::terminate, so the closer is stopped
    // and joined before the exception goes on to the test framework.
    done = true;
    closer.join();
    throw;
  }
  done = true;
  closer.join();
  EXPECT_EQ(code, 0);
  // The lower-case e is the typed key. Had the close itself ended the program, as it does at the
  // menu, this would be an upper-case E.
  EXPECT_EQ(state_->menu_key, 'e');
  // The program went on: the settings it had are still in force, no
  // result file was started, and the screens run dialogue, menu, exit.
  EXPECT_EQ(state_->printer.device, "ljet3");
  EXPECT_EQ(state_->printer.backup_drive, 'B');
  EXPECT_TRUE(fs::is_empty(dir_.data()));
  const auto screens = Screens();
  // screens.size() stands for "not found" in both indexes.
  size_t dialogue = screens.size(), menu_after = screens.size();
  for (size_t i = 0; i < screens.size(); ++i) {
    const std::string text = screens[i].Text();
    if (dialogue == screens.size() && text.find("Name des Datenfiles") != std::string::npos) dialogue = i;
    // Only a menu after the dialogue counts. Until the dialogue is found, its index equals the
    // size and this stays false, so with the menu at 0, the dialogue at 1 and the menu at 2,
    // menu_after becomes 2.
    if (dialogue < i && text.find("Hauptmenü") != std::string::npos) {
      menu_after = i;
      break;
    }
  }
  ASSERT_LT(dialogue, screens.size()) << "the dialogue was not shown";
  ASSERT_LT(menu_after, screens.size()) << "no menu after the closed window";
  EXPECT_NE(screens.back().Text().find("Und tschüss..."), std::string::npos) << screens.back().Text();
}

}  // namespace
}  // namespace kal
