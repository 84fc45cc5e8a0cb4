// Results sheets and printing: the shading of the table cells, a small sheet
// as PostScript (golden file) rendered by the real Ghostscript, the print
// dialogues through the real CUPS queue, PDF files, and the text printout.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "framework/sheets.h"
#include "platform/cp437.h"
#include "platform/process.h"
#include "support/test_support.h"
#include "tests/framework/cups_fixture.h"
#include "tests/framework/framework_rig.h"

namespace kal {
namespace {

using test::ScratchDir;

// --- shading ----------------------------------------------------------------------

struct PercentCase {
  int scheme;
  uint16_t count, total;
  int shade;
};

TEST(SheetShadingTest, PercentageThresholds) {
  const PercentCase cases[] = {
      // total 0 and scheme 0 are always white
      {1, 0, 0, 15}, {2, 0, 0, 15}, {3, 0, 0, 15}, {0, 1, 100, 15}, {0, 100, 100, 15},
      // scheme 1, high is good: >=90 15, >66.6 12, >=50 9, >33.3 6, >=10 3, else 1
      {1, 9, 10, 15}, {1, 899, 1000, 12}, {1, 667, 1000, 12}, {1, 666, 1000, 9},
      {1, 1, 2, 9}, {1, 499, 1000, 6}, {1, 334, 1000, 6}, {1, 333, 1000, 3},
      {1, 1, 10, 3}, {1, 99, 1000, 1}, {1, 0, 5, 1}, {1, 2, 3, 12}, {1, 1, 3, 6},
      // scheme 2, low is good: <=10 15, <33.3 12, <=50 9, <66.6 6, <=90 3, else 1
      {2, 1, 10, 15}, {2, 0, 7, 15}, {2, 101, 1000, 12}, {2, 332, 1000, 12},
      {2, 333, 1000, 9}, {2, 1, 2, 9}, {2, 501, 1000, 6}, {2, 665, 1000, 6},
      {2, 666, 1000, 3}, {2, 9, 10, 3}, {2, 901, 1000, 1}, {2, 1, 3, 9}, {2, 2, 3, 3},
      // scheme 3, low is good, finer: <=5 15, <16.6 12, <=25 9, <33.3 6, <=45 3, else 1
      {3, 1, 20, 15}, {3, 51, 1000, 12}, {3, 165, 1000, 12}, {3, 166, 1000, 9},
      {3, 1, 4, 9}, {3, 251, 1000, 6}, {3, 332, 1000, 6}, {3, 333, 1000, 3},
      {3, 9, 20, 3}, {3, 451, 1000, 1}, {3, 1, 6, 9},
  };
  for (const PercentCase& c : cases) {
    const double p = SheetPercent(c.count, c.total);
    EXPECT_EQ(PercentShade(c.scheme, p, c.total), c.shade)
        << "scheme " << c.scheme << ", " << c.count << " of " << c.total << " (" << p << " %)";
  }
}

TEST(SheetShadingTest, ReactionTimeThresholds) {
  struct Case {
    int scheme;
    double seconds;
    int shade;
  };
  const Case cases[] = {
      {1, 0.55, 15}, {1, 0.599, 15}, {1, 0.6, 13}, {1, 0.899, 13}, {1, 0.9, 10},
      {1, 1.2, 7},   {1, 1.5, 4},    {1, 1.799, 4}, {1, 1.8, 1},   {1, 1.9, 1},
      {2, 0.89, 15}, {2, 0.9, 13},   {2, 1.35, 10}, {2, 1.8, 7},   {2, 2.25, 4},
      {2, 2.69, 4},  {2, 2.7, 1},
      {3, 1.19, 15}, {3, 1.2, 13},   {3, 1.8, 10},  {3, 1.9, 10},  {3, 2.4, 7},
      {3, 3.0, 4},   {3, 3.59, 4},   {3, 3.6, 1},   {3, 9.0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TimeShade(c.scheme, c.seconds), c.shade) << "scheme " << c.scheme << ", " << c.seconds << " s";
  }
}

TEST(SheetShadingTest, NumbersOfTheCells) {
  EXPECT_EQ(PercentText(SheetPercent(2, 3)), "66.7");
  EXPECT_EQ(PercentText(SheetPercent(1, 20)), "5.0");
  EXPECT_EQ(PercentText(SheetPercent(7, 0)), "0.0");
  EXPECT_EQ(PercentText(SheetPercent(10, 10)), "100.0");
  EXPECT_EQ(TimeText(0.87), "0.87");
  EXPECT_EQ(TimeText(1.9), "1.90");
}

TEST(SheetRoundingTest, HalvesGoAwayFromZeroWithAndWithoutDecimals) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {SheetPercent(1, 8), 0, "13"},     // 12.5
      {SheetPercent(5, 8), 0, "63"},     // 62.5 (halves to even gave 62)
      {SheetPercent(6, 16), 0, "38"},    // 37.5
      {SheetPercent(1, 200), 0, "1"},    // 0.5
      {SheetPercent(1, 3), 0, "33"},
      {SheetPercent(1, 8), 1, "12.5"},   // the cells keep their decimal
      {SheetPercent(1, 200), 1, "0.5"},
      {SheetPercent(1, 400), 1, "0.3"},  // 0.25
      {SheetPercent(2, 3), 1, "66.7"},
      {0.125, 2, "0.13"},                // a mean of 0.120 and 0.130 s
      {(0.280 + 0.290) / 2, 2, "0.29"},  // 0.285, stored a hair below
      {0.124, 2, "0.12"},
      {0.0, 0, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FixedText(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
  // The cells print exactly these.
  EXPECT_EQ(PercentText(SheetPercent(1, 8)), "12.5");
  EXPECT_EQ(PercentText(SheetPercent(1, 200)), "0.5");
  EXPECT_EQ(PercentText(SheetPercent(1, 400)), "0.3");
  EXPECT_EQ(TimeText(0.125), "0.13");
}

TEST(SheetNamesTest, DevicesAndPdfNames) {
  EXPECT_EQ(GhostscriptDevice("esp9high"), "eps9high");
  EXPECT_EQ(GhostscriptDevice("eps9high"), "eps9high");
  EXPECT_EQ(GhostscriptDevice("djet500"), "djet500");
  EXPECT_EQ(PdfFileName("MUELLER.N01"), "MUELLER_N01.PDF");
  EXPECT_EQ(PdfFileName("Mueller.n01"), "MUELLER_N01.PDF");
  EXPECT_EQ(PdfFileName("Mueller.n01", "_TEXT"), "MUELLER_N01_TEXT.PDF");
  EXPECT_EQ(PdfFileName(""), "GSTEMP.PDF");
  EXPECT_EQ(PdfFileName("../x.n01"), "GSTEMP.PDF");
}

// --- the text printout -----------------------------------------------------------

// A result file of six head lines and `body` lines after them.
std::vector<std::string> ResultLines(int body) {
  std::vector<std::string> lines = {
      "Buchstaben lesen               1.0  Testergebnisse vom 8.11.1995 um 9:05 Uhr und so weiter",
      "Kopf 2", "Kopf 3", "Kopf 4", "Kopf 5", "Mueller.n01"};
  for (int i = 1; i <= body; ++i) lines.push_back("Zeile " + std::to_string(i));
  return lines;
}

std::vector<std::string> Split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size()) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

size_t Count(const std::string& text, char c) { return static_cast<size_t>(std::count(text.begin(), text.end(), c)); }

TEST(TextPrintoutTest, PagesOfFiftyFourLines) {
  struct Case {
    int body;
    size_t pages;
    size_t last_page_lines;
  };
  const Case cases[] = {{0, 1, 0}, {1, 1, 1}, {54, 1, 54}, {55, 2, 1}, {61, 2, 7}, {108, 2, 54}, {109, 3, 1}};
  for (const Case& c : cases) {
    const std::string out = TextPrintout(ResultLines(c.body));
    SCOPED_TRACE("body lines " + std::to_string(c.body));
    // A form feed before every later page and one at the end.
    EXPECT_EQ(Count(out, '\f'), c.pages);
    ASSERT_EQ(out.substr(out.size() - 3), "\f\r\n");
    std::vector<std::string> pages = Split(out.substr(0, out.size() - 3), "\f\r\n");
    ASSERT_EQ(pages.size(), c.pages);
    for (size_t p = 0; p < pages.size(); ++p) {
      std::vector<std::string> lines = Split(pages[p], "\r\n");
      ASSERT_EQ(lines.back(), "");  // every line ends with CR LF
      lines.pop_back();
      const size_t body_lines = lines.size() - 7;
      EXPECT_EQ(body_lines, p + 1 == pages.size() ? c.last_page_lines : 54u);
      EXPECT_EQ(lines[0], ResultLines(0)[0].substr(0, 61) + "  Seite " + std::to_string(p + 1));
      EXPECT_EQ(lines[1], "Kopf 2");
      EXPECT_EQ(lines[5], "Mueller.n01");
      EXPECT_EQ(lines[6], "");
      if (body_lines > 0) {
        EXPECT_EQ(lines[7], "Zeile " + std::to_string(p * 54 + 1));
      }
    }
  }
}

TEST(TextPrintoutTest, PostScriptFormRendersItsPagesWithoutAWarning) {
  std::vector<std::string> lines = ResultLines(61);
  lines[10] = "(Klammer) \\ Gr\x94\xE1" "e - \x84\x81";
  ScratchDir dir;
  dir.Write("text.ps", TextPrintoutPostScript(lines, "M\x81LLER.N01"));
  RunOptions opt;
  opt.capture = true;
  opt.working_dir = dir.path().string();
  ProgramResult r = RunProgram("gs", {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=txtwrite",
                                      "-sOutputFile=-", "-sstdout=%stderr", "--", "text.ps"},
                               opt);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "") << "Ghostscript said something";
  // The text as Ghostscript extracts it (UTF-8): both page titles, the last
  // line, and the escaped and re-encoded line as it was.
  EXPECT_NE(r.out.find("  Seite 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Seite 2"), std::string::npos);
  EXPECT_EQ(r.out.find("  Seite 3"), std::string::npos);
  EXPECT_NE(r.out.find("Zeile 61"), std::string::npos);
  EXPECT_NE(r.out.find("(Klammer) \\ Gr\u00f6\u00dfe - \u00e4\u00fc"), std::string::npos) << r.out;
}

// --- a headless machine with a program directory ----------------------------------

// The framework's scripted machine; rows and screens as the tests here
// compare them.
class SheetRig : public test::FrameworkRig {
 public:
  explicit SheetRig(const std::string& script) : FrameworkRig(script) {}
  // Row of the text screen as CP437 without the blanks around it.
  std::string Row(int row) const {
    const std::string s = FrameworkRig::Row(row);
    const size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b);
  }
  std::vector<test::LoggedScreen> Screens() { return test::ParseScreenLog(FrameworkRig::Screens()); }
};

using test::Scripted;

// The cells of the small sheet: x 200, half width 30, base 100, step 20,
// half height 8.
constexpr int kCellX = 200, kHalfWidth = 30, kBase = 100, kStep = 20, kHalfHeight = 8;

// Draws a small sheet into gstemp.ps and closes it (one key for the screen).
void DrawSmallSheet(ResultsSheet& sheet) {
  sheet.ps().SetDocumentInfo("KALVORIN", "1995-11-08 09:05:00");
  sheet.OpenResultsSheet("gstemp.ps");
  sheet.SheetTitle(40, 14, 8, "  Buchstaben lesen - Ergebnisse  ");
  sheet.SheetLabel(100, 120, 8, "  richtig ");
  sheet.CountCell(kCellX - 80, kBase, kStep, 8, 1, 17);
  sheet.PercentCell(kCellX, kHalfWidth, kBase, kStep, kHalfHeight, 8, 1, 1, 1, 4);   // 25 %: shade 3
  sheet.PercentCell(kCellX, kHalfWidth, kBase, kStep, kHalfHeight, 8, 2, 2, 0, 0);   // total 0: white
  sheet.TimeCell(kCellX, kHalfWidth, kBase, kStep, kHalfHeight, 8, 1, 3, 1.9);       // shade 1
  sheet.TimeCell(kCellX, kHalfWidth, kBase, kStep, kHalfHeight, 8, 3, 4, 1.9);       // shade 10
  sheet.SheetCredit();
  sheet.ps().PsClose(0, 0, 640, 480, 1, true);
}

TEST(ResultsSheetTest, SmallSheetMatchesGoldenAndRenders) {
  SheetRig rig("type {Enter}\n");
  ResultsSheet sheet(rig.state());
  Scripted([&] { DrawSmallSheet(sheet); });
  const fs::path ps = rig.dir().path() / "gstemp.ps";
  ASSERT_TRUE(fs::exists(ps));
  EXPECT_EQ(test::CompareWithGolden(test::ReadFile(ps), "sheets/small_sheet.ps"), "");

  std::string err;
  const test::GreyPage page = test::RenderSheet(ps, err);
  EXPECT_EQ(err, "") << "Ghostscript said something";
  ASSERT_GT(page.width, 0) << "Ghostscript failed";
  // The shaded margin of each cell beside its white number box, and the
  // white page outside the cells. Grey levels out of 63: shade 3 is 15,
  // shade 1 is 5, shade 10 is 43, white 63.
  auto margin = [&](int r) { return page.AtFrame(kCellX - kHalfWidth + 3, kBase + r * kStep); };
  EXPECT_NEAR(margin(1), 255 * 15 / 63, 12);
  EXPECT_EQ(margin(2), 255);
  EXPECT_NEAR(margin(3), 255 * 5 / 63, 12);
  EXPECT_NEAR(margin(4), 255 * 43 / 63, 12);
  EXPECT_EQ(page.AtFrame(kCellX, kBase + kStep + 5 + kHalfHeight), 255);
  EXPECT_EQ(page.AtFrame(kCellX + 3 * (kHalfWidth / 4) - 2, kBase + kStep), 255);  // white number box
  EXPECT_EQ(page.AtFrame(400, 300), 255);
}

TEST(ResultsSheetTest, NextSheetPageWaitsForReturnAndStartsAPage) {
  // Keys: the first page is looked at until Return (a blank is not enough),
  // then the second page until any key.
  SheetRig rig("type {Space}\ntype {Enter}\ntype x\n");
  ResultsSheet sheet(rig.state());
  Scripted([&] {
    sheet.OpenResultsSheet("gstemp.ps");
    sheet.SheetTitle(40, 14, 8, "Seite eins");
    sheet.NextSheetPage();
    sheet.SheetTitle(40, 14, 8, "Seite zwei");
    sheet.SheetCredit();
    sheet.ps().PsClose(0, 0, 640, 480, 1, true);
  });
  EXPECT_EQ(sheet.ps().pages(), 2);
  const fs::path ps = rig.dir().path() / "gstemp.ps";
  RunOptions opt;
  opt.capture = true;
  opt.working_dir = rig.dir().path().string();
  ProgramResult r = RunProgram("gs", {"-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=bbox", "--", "gstemp.ps"}, opt);
  EXPECT_EQ(r.exit_code, 0);
  // bbox reports one bounding box per page.
  size_t boxes = 0;
  for (size_t at = 0; (at = r.err.find("%%BoundingBox:", at)) != std::string::npos; ++at) ++boxes;
  EXPECT_EQ(boxes, 2u) << r.err;
  // Each page is set up alike: the frame turned onto the page again.
  const std::string doc = test::ReadFile(ps);
  size_t turns = 0;
  for (size_t at = 0; (at = doc.find("90 rotate", at)) != std::string::npos; ++at) ++turns;
  EXPECT_EQ(turns, 2u);
}

TEST(ResultsSheetTest, TrimmedWidthStripsTheTextInPlace) {
  SheetRig rig("");
  ResultsSheet sheet(rig.state());
  sheet.ps().PsOpen("");
  sheet.ps().PsSetFont(4, 0, 10);
  std::string text = "   abc   ";
  EXPECT_EQ(sheet.TrimmedWidth(3, text), 3);
  EXPECT_EQ(text, "abc");
  text = "  abcd ";
  EXPECT_EQ(sheet.TrimmedWidth(1, text), 24);  // 4 x 0.6 x 10
  EXPECT_EQ(text, "abcd");
  text = "    ";
  EXPECT_EQ(sheet.TrimmedWidth(1, text), 0);
  EXPECT_EQ(text, "");
}

// --- printing through the real queue ----------------------------------------------

class SheetPrintTest : public test::CupsFixture {
 protected:
  // A rig whose script first closes the sheet's screen, then `keys`.
  std::unique_ptr<SheetRig> Rig(const std::string& device, const std::string& keys,
                                const std::string& printer_conf = "queue=KALTEST\n") {
    auto rig = std::make_unique<SheetRig>("type {Enter}\n" + keys);
    rig->state().printer.device = device;
    rig->state().header.result_file_name = "MUELLER.N01";
    if (!printer_conf.empty()) rig->dir().Write("printer.conf", printer_conf);
    return rig;
  }
  // Draws the small sheet and runs the print dialogue.
  void DrawAndPrint(SheetRig& rig) {
    ResultsSheet sheet(rig.state());
    Scripted([&] {
      DrawSmallSheet(sheet);
      sheet.PrintSheet("gstemp.ps");
    });
  }
};

TEST_F(SheetPrintTest, OneCopyReachesTheQueueAsPrinterData) {
  auto rig = Rig("ljet4", "type 1{Enter}\ntype {Enter}\n");
  DrawAndPrint(*rig);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  // PCL: the job begins with the printer reset ESC E and holds a raster.
  EXPECT_EQ(jobs[0].substr(0, 2), "\x1b" "E");
  EXPECT_GT(jobs[0].size(), 1000u);
  EXPECT_NE(jobs[0].find("\x1b*r"), std::string::npos);
  // Exactly what Ghostscript makes of the sheet for that device.
  GhostscriptOutcome direct = RunGhostscript(rig->dir().path(), "ljet4", "gstemp.ps");
  ASSERT_TRUE(direct.ok) << direct.message;
  EXPECT_EQ(jobs[0], direct.data);
  EXPECT_NE(rig->Row(13).find("Ausdruck beginnt ..."), std::string::npos) << rig->Row(13);
}

TEST_F(SheetPrintTest, CopiesAreSeparateRuns) {
  auto rig = Rig("djet500", "type 3{Enter}\ntype {Enter}\n");
  DrawAndPrint(*rig);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0], jobs[1]);
  EXPECT_EQ(jobs[1], jobs[2]);
  EXPECT_FALSE(jobs[0].empty());
}

TEST_F(SheetPrintTest, NoCopiesPrintsNothing) {
  auto rig = Rig("djet500", "type {Enter}\n");  // Return takes the proposed 0
  DrawAndPrint(*rig);
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(rig->Row(25), "Handbuch wird mit der Taste <F8> aufgerufen !");
}

TEST_F(SheetPrintTest, OldNameOfTheNinePinEpsonStillPrints) {
  auto rig = Rig("esp9high", "type 1{Enter}\ntype {Enter}\n");
  DrawAndPrint(*rig);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  GhostscriptOutcome direct = RunGhostscript(rig->dir().path(), "eps9high", "gstemp.ps");
  ASSERT_TRUE(direct.ok) << direct.message;
  EXPECT_EQ(jobs[0], direct.data);
}

TEST_F(SheetPrintTest, PostScriptPrinterGetsTheSheetWithoutQuestions) {
  auto rig = Rig("prn", "");
  DrawAndPrint(*rig);
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], test::ReadFile(rig->dir().path() / "gstemp.ps"));
  EXPECT_EQ(jobs[0].substr(0, 11), "%!PS-Adobe-");
}

TEST_F(SheetPrintTest, PdfChoiceWritesAFileInTheDataDirectory) {
  auto rig = Rig("pdfwrite", "type 2{Enter}\n");
  DrawAndPrint(*rig);
  EXPECT_TRUE(Jobs().empty());
  const fs::path pdf = rig->dir().data() / "MUELLER_N01.PDF";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(test::ReadFile(pdf).substr(0, 5), "%PDF-");
  EXPECT_EQ(rig->Row(25), "PDF-Datei MUELLER_N01.PDF geschrieben (erg_inf)");
  // The sheet's text is in the PDF.
  RunOptions opt;
  opt.capture = true;
  ProgramResult text = RunProgram("pdftotext", {pdf.string(), "-"}, opt);
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("Buchstaben lesen - Ergebnisse"), std::string::npos) << text.out;
}

TEST_F(SheetPrintTest, FailuresAreToldInTheStatusLine) {
  struct Case {
    const char* device;
    const char* printer_conf;
    const char* keys;
    const char* message;
  };
  const Case cases[] = {
      {"nodev", "queue=KALTEST\n", "type 1{Enter}\ntype {Enter}\n",
       "Ghostscript kennt den Druckertreiber \"nodev\" nicht - bitte Setup aufrufen"},
      {"djet500", "queue=NOSUCHQUEUE\n", "type 1{Enter}\ntype {Enter}\n", "Druckauftrag abgelehnt: "},
      {"prn", "queue=NOSUCHQUEUE\n", "", "Druckauftrag abgelehnt: "},
      {"djet500", "device=/nonexistent/lp0\n", "type 2{Enter}\ntype {Enter}\n",
       "Druckerger\x84t fehlt: /nonexistent/lp0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device + std::string(" / ") + c.printer_conf);
    // The failure stays on the screen until a key: the last one here.
    auto rig = Rig(c.device, c.keys + std::string("type x\n"), c.printer_conf);
    DrawAndPrint(*rig);
    EXPECT_EQ(rig->Row(25).rfind(c.message, 0), 0u) << rig->Row(25);
    // The screen that waits says what to do.
    const auto screens = rig->Screens();
    ASSERT_FALSE(screens.empty());
    const std::string text = screens.back().Text();
    EXPECT_NE(text.find("Der Ausdruck ist nicht gelungen"), std::string::npos) << text;
    EXPECT_NE(text.find("Druckertreiber \"PDF-Datei\""), std::string::npos) << text;
    EXPECT_NE(text.find("Druckerwarteschlange"), std::string::npos) << text;
    EXPECT_NE(screens.back().Row(25).find(Cp437ToUtf8(c.message)), std::string::npos) << screens.back().Row(25);
  }
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(SheetPrintTest, AFailedPrintoutWaitsForAKeyNotForATime) {
  // Without a key after the failure the script runs out while the program
  // waits: no time limit ends the wait.
  auto rig = Rig("djet500", "type 1{Enter}\ntype {Enter}\n", "queue=NOSUCHQUEUE\n");
  ResultsSheet sheet(rig->state());
  DrawSmallSheet(sheet);
  EXPECT_THROW(sheet.PrintSheet("gstemp.ps"), ScriptError);
}

TEST_F(SheetPrintTest, EscAtThePrinterPromptPrintsNothing) {
  auto rig = Rig("djet500", "type 1{Enter}\ntype {Esc}\n");
  DrawAndPrint(*rig);
  EXPECT_TRUE(Jobs().empty());
}

// --- the result-file listing and text printout --------------------------------------

class ResultPrintTest : public test::CupsFixture {
 protected:
  std::unique_ptr<SheetRig> Rig(const std::string& device, const std::string& script, int body = 61) {
    auto rig = std::make_unique<SheetRig>(script);
    rig->state().printer.device = device;
    rig->dir().Write("printer.conf", "queue=KALTEST\n");
    std::string file;
    for (const std::string& line : ResultLines(body)) file += line + "\r\n";
    rig->dir().Write("erg_inf/MUELLER.N01", file);
    return rig;
  }
};

TEST_F(ResultPrintTest, ListingThenTwoPagesThroughTheQueue) {
  // 67 lines: two full screens of 23 and one of 21 with the end note.
  auto rig = Rig("djet500",
                 "type {Space}\ntype {Space}\ntype {Enter}\n"
                 "type 1{Enter}\ntype {Enter}\n");
  Scripted([&] { PrintResultFile(rig->state(), "MUELLER.N01", 'n'); });
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0], TextPrintout(ResultLines(61)));
  EXPECT_EQ(Count(jobs[0], '\f'), 2u);
  EXPECT_NE(jobs[0].find("  Seite 2\r\n"), std::string::npos);
  EXPECT_EQ(jobs[0].find("  Seite 3"), std::string::npos);

  auto screens = rig->Screens();
  ASSERT_GE(screens.size(), 4u);
  // First listing screen: lines 1 to 23, an empty line, the prompt.
  EXPECT_EQ(screens[0].Row(1).substr(0, 16), "Buchstaben lesen");
  EXPECT_EQ(screens[0].Row(23), "Zeile 17");
  EXPECT_EQ(screens[0].Row(24), "");
  EXPECT_EQ(screens[0].Row(25), "            Mit <Return> eine Seite weiter / Mit <ESC> Abbruch");
  EXPECT_EQ(screens[1].Row(1), "Zeile 18");
  EXPECT_EQ(screens[2].Row(21), "Zeile 61");
  EXPECT_EQ(screens[2].Row(23), "Ende der Liste !!! <Return>");
  // Then the copies question.
  EXPECT_NE(screens[3].Text().find("Wieviel mal soll ich die Datei ausdrucken (0-9) ?"), std::string::npos);
  EXPECT_NE(screens[3].Text().find("Ausdruck der Ergebnis-Datei"), std::string::npos);
}

TEST_F(ResultPrintTest, EscEndsTheListingAndTwoCopiesAreTwoJobs) {
  // ESC skips the end note: the next keys answer the copies question.
  auto rig = Rig("djet500", "type {Esc}\ntype 2{Enter}\ntype {Enter}\n");
  Scripted([&] { PrintResultFile(rig->state(), "MUELLER.N01", 'n'); });
  auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[0], jobs[1]);
  // Page numbers start at 1 again in every copy.
  EXPECT_NE(jobs[1].find("  Seite 1\r\n"), std::string::npos);
}

TEST_F(ResultPrintTest, NoCopiesAfterAShortListing) {
  auto rig = Rig("djet500", "type {Enter}\ntype 0{Enter}\n", 3);
  Scripted([&] { PrintResultFile(rig->state(), "MUELLER.N01", 'n'); });
  EXPECT_TRUE(Jobs().empty());
  auto screens = rig->Screens();
  ASSERT_GE(screens.size(), 1u);
  EXPECT_EQ(screens[0].Row(9), "Zeile 3");
  EXPECT_EQ(screens[0].Row(11), "Ende der Liste !!! <Return>");
}

TEST_F(ResultPrintTest, PrinterThatTakesNothingIsAskedForAgain) {
  auto rig = Rig("djet500", "type {Esc}\ntype 1{Enter}\ntype {Enter}\ntype {Esc}\n");
  rig->dir().Write("printer.conf", "queue=NOSUCHQUEUE\n");
  Scripted([&] { PrintResultFile(rig->state(), "MUELLER.N01", 'n'); });
  EXPECT_EQ(rig->Row(25).rfind("Druckauftrag abgelehnt: ", 0), 0u) << rig->Row(25);
  EXPECT_NE(rig->Row(13).find("Bitte Drucker einschalten ! <Return>"), std::string::npos) << rig->Row(13);
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(ResultPrintTest, PdfChoiceWritesTheListingAsPdf) {
  auto rig = Rig("pdfwrite", "type {Esc}\ntype 1{Enter}\n");
  Scripted([&] { PrintResultFile(rig->state(), "MUELLER.N01", 'n'); });
  EXPECT_TRUE(Jobs().empty());
  const fs::path pdf = rig->dir().data() / "MUELLER_N01_TEXT.PDF";
  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(rig->Row(25), "PDF-Datei MUELLER_N01_TEXT.PDF geschrieben (erg_inf)");
  RunOptions opt;
  opt.capture = true;
  ProgramResult text = RunProgram("pdftotext", {"-layout", pdf.string(), "-"}, opt);
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(Count(text.out, '\f'), 2u);  // two pages
  EXPECT_NE(text.out.find("Seite 2"), std::string::npos);
  EXPECT_NE(text.out.find("Zeile 61"), std::string::npos);
}

}  // namespace
}  // namespace kal
