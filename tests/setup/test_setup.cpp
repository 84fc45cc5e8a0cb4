// The setup program, run headless end to end: its two screens, the printer
// loop with the test page through Ghostscript and the real CUPS queue, and
// "Drucker.dat" byte for byte.
#include <gtest/gtest.h>

#include "setup/setup.h"
#include "support/test_support.h"
#include "tests/framework/cups_fixture.h"

namespace kal {
namespace {

using test::ScratchDir;

const std::string kOldSettings = "alte Einstellungen\r\n";

// Runs build/bin/setup in dir with the script; the screen log comes back in
// screens.
test::RunOutcome RunSetup(const ScratchDir& dir, const std::string& script,
                          std::vector<test::LoggedScreen>* screens = nullptr) {
  const fs::path s = dir.Write("setup-script.txt", script);
  const fs::path log = dir.path() / "setup-screens.txt";
  test::RunOutcome r = test::RunBin("setup", dir.path(), test::HeadlessArgs(s, log));
  if (screens) *screens = test::ParseScreenLog(test::ReadFile(log));
  return r;
}

std::string Settings(const ScratchDir& dir) { return dir.Read("Drucker.dat"); }

TEST(SetupFileTest, TenLinesAsTheMainProgramReadsThem) {
  PrinterSettings p;
  p.kind = 'F';
  p.device = "ljet2p";
  p.backup_confirm = 'N';
  p.backup_drive = 'B';
  p.floppy_format = '4';
  const std::vector<std::string> lines = PrinterSettingsLines(p);
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3], "Farbdrucker");
  EXPECT_EQ(lines[4].substr(17, 10), "ljet2p");  // columns 18..27
  EXPECT_EQ(lines[6][18], 'N');                  // column 19
  EXPECT_EQ(lines[7][18], 'B');
  EXPECT_EQ(lines[8][18], '4');
}

TEST(SetupFileTest, PrinterChoicesAndTheirDevices) {
  const auto& c = PrinterChoices();
  ASSERT_EQ(c.size(), 16u);
  EXPECT_STREQ(c[0].device, "djet500");
  EXPECT_STREQ(c[13].label, "Epson 9-Nadeldrucker");
  EXPECT_STREQ(c[13].device, "eps9high");
  EXPECT_STREQ(c[14].device, "prn");
  EXPECT_STREQ(c[15].label, "PDF-Datei");
  EXPECT_STREQ(c[15].device, "pdfwrite");
  for (const PrinterChoice& choice : c) EXPECT_LE(std::string(choice.device).size(), 10u);
}

TEST(SetupProgramTest, WritesDruckerDatByteForByte) {
  ScratchDir dir;
  std::vector<test::LoggedScreen> screens;
  auto r = RunSetup(dir, "type j\ntype b\ntype 3\ntype f\ntype 16{Enter}\ntype n\ntype j\n", &screens);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string expected =
      "Setupwerte f\x81r Druckertreiber und Backupkonstanten\r\n"
      "==================================================\r\n"
      "\r\n"
      "Farbdrucker\r\n"
      "Druckertreiber : pdfwrite\r\n"
      "\r\n"
      "Abfrage         : J\r\n"
      "Laufwerk        : B\r\n"
      "Diskettenformat : 3\r\n"
      "\r\n";
  EXPECT_EQ(Settings(dir), expected);
  EXPECT_EQ(Settings(dir), test::PrinterSettingsFile("pdfwrite", true, 'J', 'B', '3'));

  // The backup screen first, with the start message in the status line.
  ASSERT_GE(screens.size(), 6u);
  const test::LoggedScreen& backup = screens[0];
  EXPECT_EQ(backup.Row(2), "   ║  Setup für Druckertreiber und Backupkonstanten                   ║");
  EXPECT_EQ(backup.Row(5), "│                                                                         │");
  EXPECT_EQ(backup.Row(6), "│       Standardwerte beim Backup bestätigen lassen (J/N) ? J             │");
  EXPECT_EQ(backup.Row(7), "│       Standarddiskettenlaufwerk für Backup (A/B) : A                    │");
  EXPECT_EQ(backup.Row(9), "│       Standarddiskettenformat für Backup  : 1                           │");
  EXPECT_EQ(backup.Row(11), "│       1 - 3.5\" HD   2 - 3,5\" DD   3 - 5.25\" HD   4 - 5.25\" DD           │");
  EXPECT_EQ(backup.Row(13).substr(0, 3), "└");
  EXPECT_EQ(backup.Row(25), "                   <F7> Handbuch - <ESC> Setup abbrechen !!!");
  // After the first answer the help-key hint for F7.
  EXPECT_EQ(screens[1].Row(25), "                 Handbuch wird mit der Taste <F7> aufgerufen !");

  // The printer screen.
  const test::LoggedScreen& printer = screens[3];
  EXPECT_EQ(printer.Row(6), "│      Farbdrucker oder Schwarz-Weißdrucker (F/S) : S                     │");
  EXPECT_EQ(printer.Row(8), "│      1 - Deskjet 5x0                 2 - Sonstige Deskjet               │");
  EXPECT_EQ(printer.Row(14), "│      13 - Canon BJ10e                14 - Epson 9-Nadeldrucker          │");
  EXPECT_EQ(printer.Row(15), "│      15 - Postscript                 16 - PDF-Datei                     │");
  EXPECT_EQ(printer.Row(17), "│      Welchen Druckertreiber wählen Sie : 1                              │");
  EXPECT_EQ(printer.Row(19), "│      Soll ich einen Probedruck erstellen (J/N) ? J                      │");
  EXPECT_EQ(printer.Row(20), "│      War der Probedruck so in Ordnung  (J/N)   ? J                      │");
  EXPECT_EQ(printer.Row(22).substr(0, 3), "└");
  EXPECT_EQ(printer.Row(25), "                 Handbuch wird mit der Taste <F7> aufgerufen !");

  // The save question in its red box, then the cleared screen.
  bool asked = false;
  for (const auto& s : screens) asked = asked || s.Text().find("Soll ich die Werte speichern (J/N) ? J") != std::string::npos;
  EXPECT_TRUE(asked);
  for (size_t row = 1; row <= 25; ++row) EXPECT_EQ(screens.back().Row(row), "") << row;
}

TEST(SetupProgramTest, AnswersAndDefaults) {
  struct Case {
    const char* keys;
    std::string file;
  };
  const Case cases[] = {
      // Return everywhere: the defaults
      {"type {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype {Enter}\ntype n\ntype {Enter}\n",
       test::PrinterSettingsFile("djet500", false, 'J', 'A', '1')},
      // blank colour and blank drive are stored as they are; 14 and 15
      {"type n\ntype {Space}\ntype 2\ntype {Space}\ntype 14{Enter}\ntype n\ntype j\n",
       test::PrinterSettingsFile("eps9high", false, 'N', ' ', '2')},
      {"type j\ntype a\ntype 4\ntype s\ntype 15{Enter}\ntype n\ntype j\n",
       test::PrinterSettingsFile("prn", false, 'J', 'A', '4')},
      // wrong keys are asked again: x in the format, 0 and 17 as printer numbers
      {"type j\ntype a\ntype x\ntype 9\ntype {Enter}\ntype z\ntype f\ntype 0{Enter}\ntype 17{Enter}\n"
       "type 3{Enter}\ntype n\ntype j\n",
       test::PrinterSettingsFile("laserjet", true, 'J', 'A', '1')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchDir dir;
    auto r = RunSetup(dir, c.keys);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(Settings(dir), c.file);
  }
}

TEST(SetupProgramTest, WrongFormatKeyShowsTheMessage) {
  ScratchDir dir;
  std::vector<test::LoggedScreen> screens;
  auto r = RunSetup(dir, "type j\ntype a\ntype 7\ntype 2\ntype s\ntype 1{Enter}\ntype n\ntype j\n", &screens);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_GE(screens.size(), 4u);
  // The screen read after the wrong key: the message blinks in the status line.
  EXPECT_EQ(screens[3].Row(25), "                   Falsche Eingabe !!! Bitte wiederholen !!!");
  // The next key is taken.
  EXPECT_EQ(Settings(dir), test::PrinterSettingsFile("djet500", false, 'J', 'A', '2'));
}

TEST(SetupProgramTest, NothingIsWrittenWithoutSaving) {
  struct Case {
    const char* what;
    const char* keys;
  };
  const Case cases[] = {
      {"Escape at the first question", "type {Esc}\n"},
      {"N at the save question", "type j\ntype a\ntype 1\ntype s\ntype 2{Enter}\ntype n\ntype n\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool existing : {false, true}) {
      ScratchDir dir;
      if (existing) dir.Write("Drucker.dat", kOldSettings);
      std::vector<test::LoggedScreen> screens;
      auto r = RunSetup(dir, c.keys, &screens);
      ASSERT_EQ(r.exit_code, 0) << r.err;
      EXPECT_EQ(fs::exists(dir.path() / "Drucker.dat"), existing);
      if (existing) {
        EXPECT_EQ(Settings(dir), kOldSettings);
      }
      ASSERT_FALSE(screens.empty());
      EXPECT_EQ(screens.back().Row(6), "");  // the screen is cleared at the end
    }
  }
}

TEST(SetupProgramTest, ExistingFileIsOverwrittenWhateverTheCaseOfItsName) {
  ScratchDir dir;
  dir.Write("DRUCKER.DAT", kOldSettings);
  auto r = RunSetup(dir, "type j\ntype a\ntype 1\ntype s\ntype 6{Enter}\ntype n\ntype j\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.Read("DRUCKER.DAT"), test::PrinterSettingsFile("ljet3"));
  EXPECT_FALSE(fs::exists(dir.path() / "Drucker.dat"));
}

TEST(SetupProgramTest, SettingsFileThatCannotBeWrittenIsARunTimeError) {
  ScratchDir dir;
  fs::create_directory(dir.path() / "Drucker.dat");  // a directory in the way
  auto r = RunSetup(dir, "type j\ntype a\ntype 1\ntype s\ntype 1{Enter}\ntype n\ntype j\n");
  EXPECT_EQ(r.exit_code, 2) << r.err;
  EXPECT_NE(r.err.find("Drucker.dat"), std::string::npos) << r.err;
}

// --- the test page ------------------------------------------------------------------

class SetupTestPage : public test::CupsFixture {};

TEST_F(SetupTestPage, PrintedThroughGhostscriptThenAskedWhetherInOrder) {
  ScratchDir dir;
  dir.Write("printer.conf", "queue=KALTEST\n");
  std::vector<test::LoggedScreen> screens;
  // Test page with printer 1: the page on screen (a key), then "in order?" N,
  // which returns to the colour question; printer 3 without test page.
  auto r = RunSetup(dir,
                    "type j\ntype a\ntype 1\n"
                    "type s\ntype 1{Enter}\ntype j\ntype {Enter}\ntype n\n"
                    "type f\ntype 3{Enter}\ntype n\n"
                    "type j\n",
                    &screens);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Settings(dir), test::PrinterSettingsFile("laserjet", true));

  // One job: Ghostscript's djet500 data for the test page in gstemp.ps.
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const std::string ps = dir.Read("gstemp.ps");
  EXPECT_NE(ps.find("(haben Sie den richtigen Druckertreiber gew\\204hlt !!!)"), std::string::npos);
  RunOptions opt;
  opt.capture = true;
  opt.working_dir = dir.path().string();
  ProgramResult gs = RunProgram("gs", {"-q", "-dSAFER", "-sDEVICE=djet500", "-dNOPAUSE", "-dBATCH",
                                       "-sOutputFile=-", "-sstdout=%stderr", "--", "gstemp.ps"},
                                opt);
  ASSERT_EQ(gs.exit_code, 0) << gs.err;
  EXPECT_EQ(gs.err, "");
  EXPECT_EQ(jobs[0], gs.out);

  // After the test page: the printer screen again with the chosen number,
  // asked whether it was in order; after N the colour question comes back.
  int in_order_screen = -1;
  for (size_t i = 0; i < screens.size(); ++i) {
    if (screens[i].title.rfind("== graphics", 0) == 0) in_order_screen = static_cast<int>(i) + 1;
  }
  ASSERT_GT(in_order_screen, 0) << "the test page was not shown";
  const auto& after = screens[static_cast<size_t>(in_order_screen)];
  EXPECT_EQ(after.Row(17), "│      Welchen Druckertreiber wählen Sie : 1                              │");
  const auto& again = screens[static_cast<size_t>(in_order_screen) + 1];
  EXPECT_EQ(again.Row(6), "│      Farbdrucker oder Schwarz-Weißdrucker (F/S) : S                     │");
}

TEST_F(SetupTestPage, PostScriptPrinterGetsThePageItself) {
  ScratchDir dir;
  dir.Write("printer.conf", "queue=KALTEST\n");
  auto r = RunSetup(dir, "type j\ntype a\ntype 1\ntype s\ntype 15{Enter}\ntype j\ntype {Enter}\ntype j\ntype j\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], dir.Read("gstemp.ps"));
  EXPECT_EQ(Settings(dir), test::PrinterSettingsFile("prn"));
}

TEST_F(SetupTestPage, PdfChoiceWritesTheTestPageAsPdf) {
  ScratchDir dir;
  dir.Write("printer.conf", "queue=KALTEST\n");
  std::vector<test::LoggedScreen> screens;
  auto r = RunSetup(dir, "type j\ntype a\ntype 1\ntype {Space}\ntype 16{Enter}\ntype j\ntype {Enter}\ntype j\ntype j\n",
                    &screens);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(test::ReadFile(dir.data() / "PROBEDRUCK.PDF").substr(0, 5), "%PDF-");
  bool told = false;
  for (const auto& s : screens) told = told || s.Row(25).find("PDF-Datei PROBEDRUCK.PDF geschrieben (erg_inf)") != std::string::npos;
  EXPECT_TRUE(told);
  // A blank colour makes a coloured test page: no grey palette.
  EXPECT_NE(dir.Read("gstemp.ps").find(" setrgbcolor"), std::string::npos);
}

TEST_F(SetupTestPage, FailingPrinterIsToldAndTheLoopGoesOn) {
  ScratchDir dir;
  dir.Write("printer.conf", "queue=NOSUCHQUEUE\n");
  std::vector<test::LoggedScreen> screens;
  // After the failure a key (x) takes the examiner back to the setup.
  auto r = RunSetup(dir, "type j\ntype a\ntype 1\ntype s\ntype 1{Enter}\ntype j\ntype {Enter}\ntype x\ntype j\ntype j\n",
                    &screens);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  bool told = false;
  for (const auto& s : screens) told = told || s.Row(25).find("Druckauftrag abgelehnt") != std::string::npos;
  EXPECT_TRUE(told);
  EXPECT_EQ(Settings(dir), test::PrinterSettingsFile("djet500"));
}

}  // namespace
}  // namespace kal
