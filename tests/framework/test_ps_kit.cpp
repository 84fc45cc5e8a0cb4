// The PostScript graphics kit: text widths, string escaping, the page as
// PostScript (golden file, rendered by the real Ghostscript) and the same
// drawing on the graphics screen of the headless machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/courier_metrics.h"
#include "framework/printer_port.h"
#include "framework/ps_kit.h"
#include "platform/fatal.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/process.h"
#include "support/test_support.h"

namespace kal {
namespace {

using test::ReadFile;
using test::ScratchDir;

// A headless machine, a program directory and a kit with fixed head lines.
class KitRig {
 public:
  // The script has to be on disk before the machine is created, because the options carry only its
  // path. An empty script leaves the option unset, and then a wait for a key cannot be answered.
  explicit KitRig(const std::string& script = "") {
    MachineOptions o;
    o.headless = true;
    o.program_name = "test_framework";
    if (!script.empty()) o.script = dir.Write("script.txt", script).string();
    machine = CreateMachine(o);
    kit = std::make_unique<PsKit>(*machine);
    // A fixed program name and time stamp keep the document the same from run to run. The
    // comparison with the golden file depends on that.
    kit->SetDocumentInfo("KALVORIN", "1996-02-29 10:00:00");
  }
  std::string Path(const std::string& name) const { return (dir.path() / name).string(); }
  Graphics& g() { return machine->graphics(); }

  // Members are destroyed in reverse order: first the kit, which was built on the machine, then
  // the machine, then the directory they used. Keep this order.
  ScratchDir dir;
  std::unique_ptr<Machine> machine;
  std::unique_ptr<PsKit> kit;
};

// A printer port that keeps every job it is given.
class KeepingPort : public PrinterPort {
 public:
  // The job is copied, since the view need not outlive the call. It is kept even when accept is
  // false and the port reports a refusal.
  bool Send(std::string_view bytes) override {
    jobs.emplace_back(bytes);
    return accept;
  }
  std::vector<std::string> jobs;
  bool accept = true;
};

ProgramResult Gs(const std::vector<std::string>& args) {
  RunOptions ro;
  // Without capture the callers would have no r.out and r.err to compare.
  ro.capture = true;
  return RunProgram("gs", args, ro);
}

// Renders a PostScript file to PNG; the run must succeed without a word on
// stderr (Ghostscript reports its warnings there).
void ExpectCleanRender(const std::string& ps, const std::string& png) {
  // -dBATCH and -dNOPAUSE make Ghostscript leave after the last page instead of waiting for input,
  // which would hang the test. The low resolution of 50 dpi keeps the picture small.
  ProgramResult r = Gs({"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r50",
                        "-sOutputFile=" + png, ps});
  // A failed ASSERT returns from this helper only; the calling test goes on with its next line.
  ASSERT_TRUE(r.started) << "gs not found";
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
}

// The text Ghostscript finds on the page (UTF-8).
std::string ExtractText(const std::string& ps) {
  // The output file "-" sends the extracted text to standard output, so it ends up in r.out.
  ProgramResult r = Gs({"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=txtwrite",
                        "-sOutputFile=-", ps});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  return r.out;
}

// The sheet set-up the evaluations use, then a little of everything.
void DrawSmallPage(PsKit& k, const std::string& output) {
  k.PsOpen(output);
  k.PsGrayPalette();
  // The shift comes before the turn, so the turn is about the shifted origin. Drawing x then runs
  // up the portrait sheet: x 0 to 640 becomes page y 50 to 690. With the two calls swapped, the
  // shift would go along the turned axes and the drawing would leave its place.
  k.PsTranslate(540, 50);
  k.PsRotate(90);
  k.PsSetLineStyle(0, 0, 1);
  k.PsSetFont(4, 0, 6);
  k.PsSetFillStyle(1, 15);
  k.PsBar(1, 1, 640, 480, false);

  const std::string title = "KALVORIN - Lesen von W\x94rtern";  // Wörter
  k.PsSetFont(4, 0, 15);
  // The width depends on the current font size, so PsSetFont has to come first. The title has 28
  // characters of 9 points each at size 15, which is 252, so w is 126. The text starts at 194 and
  // the line below runs from 192 to 448, two points beyond it on either side.
  const int w = k.PsTextWidth(title) / 2;
  k.PsText(320 - w, 17, title);
  k.PsLine(318 - w, 20, 322 + w, 20);

  k.PsSetFont(4, 0, 10);
  // The literals are split after \xE1 because the following e is itself a hexadecimal digit and
  // would be taken into the escape.
  k.PsText(20, 34, "Gr\x94\xE1" "e (cm) \\ Stra\xE1" "e 1-2, \x8E\x99\x9A \x84\x94\x81 caf\x82");

  // A shaded percentage cell with its white box and centred number.
  k.PsSetFillStyle(1, 6);
  k.PsBar(161, 191, 269, 219, false);
  k.PsSetFillStyle(1, 15);
  k.PsSetFont(4, 0, 12);
  // The box is 78 by 12 around 215,205, the centre of the shaded cell from 161,191 to 269,219.
  k.PsBar(215 - 39, 205 - 6, 215 + 39, 205 + 6, false);
  k.PsSetTextAlign(1, 1);
  k.PsText(215, 205, "66.7");
  // The alignment stays in force until it is changed. The credit line below is placed by its left
  // edge, so centring has to be switched off again.
  k.PsSetTextAlign(0, 0);

  k.PsSetColor(5);
  k.PsSetLineStyle(1, 0, 2);
  k.PsLine(25, 418, 35, 418);
  // Colour, line style and width stay set as well. They return to black, solid and thin before the
  // frames and bars are drawn.
  k.PsSetColor(0);
  k.PsSetLineStyle(0, 0, 1);
  k.PsRectangle(40, 160, 600, 460);
  k.PsSetFillStyle(1, 9);
  k.PsBar(300, 240, 360, 300, true);
  k.PsBar3D(420, 250, 470, 350, 20, true);
  k.PsCircle(520, 300, 40);

  k.PsSetFont(4, 0, 9);
  const std::string credit = "KALVORIN Ergebnisblatt";
  // 22 characters at size 9 are 118.8 points, rounded to 119. The integer division of 521 by 2
  // then puts the text at x 260.
  k.PsText((640 - k.PsTextWidth(credit)) / 2, 472, credit);
  // The 0 in fifth place means that closing does not wait, so drawing this page needs no script.
  k.PsClose(0, 0, 640, 480, 0, true);
}

// --- text width and escaping -----------------------------------------------

TEST(PsTextWidth, SixTenthsOfTheSizePerCharacterInWholePoints) {
  struct Case {
    std::string text;
    int size;
    int width;
  } cases[] = {
      {"", 12, 0},
      {"A", 10, 6},
      {"Richtig", 12, 50},                          // 50.4
      {"Gro\xE1" "buchstaben", 12, 101},            // 100.8: "ß" is one byte
      {"KALVORIN - Lesen von Buchstaben", 15, 279},
      {"ab", 9, 11},                                // 10.8
      {"abcde", 9, 27},
      {"x", 5, 3},                                  // 3.0
      {"xxxxx", 1, 3},                              // 2.5 rounds up
  };
  // PsOpen is not called here: the width and height of a text depend on the chosen font size alone
  // and must be available before a page is open.
  KitRig rig;
  for (const Case& c : cases) {
    rig.kit->PsSetFont(4, 0, static_cast<uint16_t>(c.size));
    EXPECT_EQ(rig.kit->PsTextWidth(c.text), c.width) << c.text << " at " << c.size;
    // The height is the font size itself, whatever the text is, even for the empty string.
    EXPECT_EQ(rig.kit->PsTextHeight(c.text), c.size);
  }
}

// A byte outside printable ASCII becomes a backslash and three octal digits: 0x94 is 148, that is
// 2*64 + 2*8 + 4, hence \224. Leading zeros are kept, as in \001, because PostScript reads up to
// three digits and a shorter escape could swallow a digit that follows it.
TEST(PsEscape, ParenthesesBackslashAndNonAsciiBytes) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text 1-2", "plain text 1-2"},
      {"(a)", "\\(a\\)"},
      {"a\\b", "a\\\\b"},
      {"Gr\x94\xE1" "e", "Gr\\224\\341e"},
      {"\x84\x94\x81\x8E\x99\x9A", "\\204\\224\\201\\216\\231\\232"},
      {std::string("\x01\x7F\xFF", 3), "\\001\\177\\377"},
      {"%!", "%!"},
  };
  for (const Case& c : cases) EXPECT_EQ(PsEscape(c.in), c.out) << c.in;
}

// Letters are addressed by their code page 437 byte. Bytes such as 0x00 and the box-drawing
// character 0xB3 come out as "space".
TEST(CourierGlyphs, CodePage437LettersGetTheirPostScriptNames) {
  struct Case {
    uint8_t byte;
    const char* name;
  } cases[] = {
      {0x84, "adieresis"}, {0x94, "odieresis"}, {0x81, "udieresis"}, {0x8E, "Adieresis"},
      {0x99, "Odieresis"}, {0x9A, "Udieresis"}, {0xE1, "germandbls"}, {0x82, "eacute"},
      {0x2D, "hyphen"},    {0x27, "quotesingle"}, {0x60, "grave"},    {'A', "A"},
      {0xF8, "degree"},    {0xB3, "space"},       {0x00, "space"},
  };
  // The cast makes a failure print the byte as a number; a uint8_t would be streamed as a raw
  // character.
  for (const Case& c : cases) EXPECT_EQ(courier::GlyphName(c.byte), c.name) << int(c.byte);
  // Every byte has a name, so the encoding vector has 256 entries.
  std::string vec = PsEncodingVector();
  EXPECT_EQ(std::count(vec.begin(), vec.end(), '/'), 257);  // one more for "/KalEncoding"
}

// --- the page as PostScript ------------------------------------------------

TEST(PsKitPage, SmallPageMatchesTheGoldenFile) {
  KitRig rig;
  const std::string ps = rig.Path("gstemp.ps");
  DrawSmallPage(*rig.kit, ps);
  const std::string doc = ReadFile(ps);
  // The file on disk and the document kept in memory must be identical. Other tests rely on this
  // when they look at only one of the two.
  EXPECT_EQ(doc, rig.kit->document());
  // CompareWithGolden gives an empty string for a match, so on failure the test prints what it
  // returned.
  EXPECT_EQ(test::CompareWithGolden(doc, "ps_kit_page.ps"), "");
}

TEST(PsKitPage, GhostscriptRendersItWithoutWarning) {
  KitRig rig;
  const std::string ps = rig.Path("gstemp.ps");
  DrawSmallPage(*rig.kit, ps);
  ExpectCleanRender(ps, rig.Path("page.png"));
  // The size is only a rough guard against an empty picture; what is on the page is checked in
  // other tests.
  EXPECT_GT(fs::file_size(rig.Path("page.png")), 1000u);
}

TEST(PsKitPage, UmlautsAndHyphenComeThroughAsThoseLetters) {
  KitRig rig;
  const std::string ps = rig.Path("gstemp.ps");
  DrawSmallPage(*rig.kit, ps);
  // The kit is given code page 437 bytes and Ghostscript answers in UTF-8. The letters match only
  // if both the octal escapes and the encoding vector are right.
  const std::string text = ExtractText(ps);
  EXPECT_NE(text.find("Größe (cm) \\ Straße 1-2, ÄÖÜ äöü café"), std::string::npos) << text;
  EXPECT_NE(text.find("Lesen von Wörtern"), std::string::npos) << text;
  // These three bytes are U+2212 in UTF-8. They would turn up if byte 0x2D were given the glyph
  // "minus", which looks much the same on paper but cannot be searched for as a hyphen.
  EXPECT_EQ(text.find("\xE2\x88\x92"), std::string::npos) << "a minus sign instead of the hyphen";
}

TEST(PsKitPage, HeadIsOnePageWithTheBoundingBoxGhostscriptMeasures) {
  KitRig rig;
  const std::string ps = rig.Path("gstemp.ps");
  DrawSmallPage(*rig.kit, ps);
  const std::string doc = rig.kit->document();
  // rfind with start position 0 can match only at the very beginning, so this is a test for a
  // prefix.
  EXPECT_EQ(doc.rfind("%!PS-Adobe-3.0\n", 0), 0u);
  EXPECT_NE(doc.find("\n%%Pages: 1\n"), std::string::npos);
  EXPECT_NE(doc.find("\n%%Page: 1 1\n"), std::string::npos);
  EXPECT_EQ(doc.find("%%Page: 2"), std::string::npos);
  EXPECT_NE(doc.find("\nshowpage\n%%Trailer\n"), std::string::npos);
  EXPECT_EQ(doc.substr(doc.size() - 6), "%%EOF\n");

  // Reads the four numbers after the comment, whose text is 15 characters long. If the comment is
  // missing, the stream is empty, the reads fail and the values stay -999, which cannot match a
  // real box.
  auto box_of = [](const std::string& s) {
    size_t at = s.find("%%BoundingBox: ");
    std::istringstream in(at == std::string::npos ? "" : s.substr(at + 15));
    std::vector<int> v(4, -999);
    in >> v[0] >> v[1] >> v[2] >> v[3];
    return v;
  };
  ProgramResult r = Gs({"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", ps});
  ASSERT_EQ(r.exit_code, 0);
  // The bbox device reports on stderr, so both streams are searched. Our own box follows from the
  // corners 0,0 and 640,480: page y 50 to 690, widened by half a line to 49.5 and 690.5, then
  // rounded outwards to 49 and 691. In the same way x 61 to 541 becomes 60 and 542.
  const std::vector<int> ours = box_of(doc), measured = box_of(r.err + r.out);
  // The frame turned onto the page: x 61..541, y 50..690, and half a line.
  EXPECT_EQ(ours, (std::vector<int>{60, 49, 542, 691}));
  // A difference of one point is allowed, since Ghostscript measures the rendered marks and rounds
  // in its own way.
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(ours[i], measured[i], 1) << "corner value " << i;
}

TEST(PsKitPage, NextPageAfterARawShowpageIsASecondPage) {
  KitRig rig;
  const std::string ps = rig.Path("gstemp.ps");
  PsKit& k = *rig.kit;
  k.PsOpen(ps);
  k.PsTranslate(540, 50);
  k.PsRotate(90);
  k.PsText(20, 40, "Seite 1");
  // The raw showpage goes past the kit, so PsClearPage must then begin the second page without
  // adding another showpage. A showpage also resets the PostScript coordinate system, which is why
  // shift and turn are repeated below.
  k.PsRaw("showpage");
  k.PsClearPage();
  k.PsTranslate(540, 50);
  k.PsRotate(90);
  k.PsText(20, 40, "Seite 2");
  k.PsClose(0, 0, 640, 480, 0, true);

  EXPECT_EQ(k.pages(), 2);
  const std::string doc = k.document();
  EXPECT_NE(doc.find("%%Pages: 2\n"), std::string::npos);
  EXPECT_NE(doc.find("showpage\n%%Page: 2 2\n"), std::string::npos);
  // Ghostscript replaces %d with the page number and writes one file for each page shown. A p3.png
  // would reveal a surplus showpage, a missing p2.png a lost one.
  ProgramResult r = Gs({"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r20",
                        "-sOutputFile=" + rig.Path("p%d.png"), ps});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(rig.Path("p1.png")));
  EXPECT_TRUE(fs::exists(rig.Path("p2.png")));
  EXPECT_FALSE(fs::exists(rig.Path("p3.png")));
}

TEST(PsKitPage, TextLongerThanItsPlaceIsDrawnAndStaysValid) {
  KitRig rig;
  const std::string ps = rig.Path("gstemp.ps");
  PsKit& k = *rig.kit;
  k.PsOpen(ps);
  k.PsSetFillStyle(1, 15);
  k.PsBar(1, 1, 640, 480, false);
  k.PsSetFont(4, 0, 12);
  // 300 characters at 7.2 points are 2160 points, so the text would end near x 2760 on a drawing
  // 640 wide.
  k.PsText(600, 300, std::string(300, 'W'));          // far past the right edge
  k.PsSetFont(4, 0, 4);
  k.PsText(20, 100, std::string(120, '\x84'));        // 480 bytes once escaped
  k.PsSetTextAlign(1, 1);
  // The size is still 4, so 38 characters are about 91 points wide. Centred on x 5, the text
  // begins near x -41, to the left of the drawing.
  k.PsText(5, 200, "zentriert ueber den linken Rand hinaus");
  k.PsClose(0, 0, 640, 480, 0, false);

  // The screen is clipped at its edge, drawn up to it.
  bool edge = false;
  // The rows cover the height of the capitals above the baseline at 300. Two columns are tried
  // because the very last one may fall between two strokes.
  for (int y = 280; y <= 302; ++y) edge |= rig.g().GetPixel(639, y) == 0 || rig.g().GetPixel(638, y) == 0;
  EXPECT_TRUE(edge);
  // PostScript lines stay short; the long text is still one string.
  std::istringstream in(k.document());
  // The structuring conventions for PostScript allow at most 255 characters in a line. The escaped
  // umlauts alone are 480 bytes, so their string has to be broken.
  for (std::string line; std::getline(in, line);) EXPECT_LT(line.size(), 256u) << line.substr(0, 40);
  ExpectCleanRender(ps, rig.Path("long.png"));
  std::string umlauts;
  for (int i = 0; i < 120; ++i) umlauts += "ä";
  // All 120 letters must come out as one run, so the breaks inside the string may add no character
  // of their own.
  EXPECT_NE(ExtractText(ps).find(umlauts), std::string::npos);
}

TEST(PsKitPage, FlatBarDrawsNothing) {
  KitRig rig;
  PsKit& k = *rig.kit;
  k.PsOpen("");
  k.PsSetFillStyle(1, 4);
  // A copy is needed here. A reference could follow the screen and would then be equal to it
  // whatever was drawn.
  const std::vector<uint8_t> before = rig.g().pixels();
  // Top and bottom are both 50, so the bar has a width but no height. Neither the screen nor the
  // document may show a trace of it.
  k.PsBar(10, 50, 200, 50, true);
  EXPECT_EQ(rig.g().pixels(), before);
  k.PsClose(0, 0, 640, 480, 0, false);
  EXPECT_EQ(k.document().find(" RF\n"), std::string::npos);
  EXPECT_EQ(k.document().find(" RS\n"), std::string::npos);
}

TEST(PsKitPage, TitleOfTheDocumentInAsciiWithTheGermanLettersSpeltOut) {
  KitRig rig;
  PsKit& k = *rig.kit;
  k.PsOpen("");
  // The title is set after PsOpen and still reaches the head of the document. German letters are
  // spelt out, with ß as ss and Ä as Ae; 0xB0 has no such spelling and becomes a question mark.
  k.set_title("KALVORIN - W\x94rter lesen - WEI\xE1.O01 \x84\x81\x8E\x99\x9A \xB0");
  k.PsClose(0, 0, 640, 480, 0, false);
  EXPECT_NE(k.document().find("\n%%Title: KALVORIN - Woerter lesen - WEIss.O01 aeueAeOeUe ?\n"), std::string::npos)
      << k.document().substr(0, 200);
}

// --- outputs ---------------------------------------------------------------

TEST(PsKitOutput, PrinterPortGetsThePageOnceAtClose) {
  KitRig rig;
  KeepingPort port;
  rig.kit->set_printer_port(&port);
  PsKit& k = *rig.kit;
  // The printer name counts in any mixture of upper and lower case: prn here, PRN and Prn in the
  // tests below.
  k.PsOpen("prn");
  EXPECT_EQ(k.output(), PsOutput::kPrinter);
  k.PsText(20, 40, "Testseite");
  EXPECT_TRUE(port.jobs.empty()) << "nothing goes out before the page is complete";
  k.PsClose(0, 0, 640, 480, 0, true);
  ASSERT_EQ(port.jobs.size(), 1u);
  EXPECT_EQ(port.jobs[0], k.document());
  EXPECT_NE(port.jobs[0].find("(Testseite)"), std::string::npos);
  // The DOS device name must not become an ordinary file in the program directory, in either case.
  EXPECT_FALSE(fs::exists(rig.Path("prn")));
  EXPECT_FALSE(fs::exists(rig.Path("PRN")));
}

TEST(PsKitOutput, PrinterThatRefusesIsARunTimeError) {
  KitRig rig;
  KeepingPort port;
  port.accept = false;
  rig.kit->set_printer_port(&port);
  rig.kit->PsOpen("PRN");
  // A refusal shows only at closing, since that is when the job is sent. A missing port, in
  // contrast, is noticed as early as PsOpen.
  EXPECT_THROW(rig.kit->PsClose(0, 0, 640, 480, 0, true), RunTimeError);
}

TEST(PsKitOutput, PrnWithoutAPrinterPortIsARunTimeError) {
  KitRig rig;
  EXPECT_THROW(rig.kit->PsOpen("Prn"), RunTimeError);
}

TEST(PsKitOutput, ScreenOnlyWritesNoFile) {
  KitRig rig;
  rig.kit->PsOpen("");
  EXPECT_EQ(rig.kit->output(), PsOutput::kScreen);
  rig.kit->PsText(20, 40, "nur Bildschirm");
  rig.kit->PsClose(0, 0, 640, 480, 0, true);
  // The PostScript text is built even when no output is named, so it can be examined without a
  // file.
  EXPECT_NE(rig.kit->document().find("(nur Bildschirm)"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(rig.dir.path() / "erg_inf"));
  // The one entry in the program directory is erg_inf, and the check before it found that empty.
  EXPECT_EQ(std::distance(fs::directory_iterator(rig.dir.path()), fs::directory_iterator()), 1);
}

TEST(PsKitOutput, FileInAMissingDirectoryIsARunTimeError) {
  KitRig rig;
  try {
    // The file is created at opening, so a wrong path stops the program before anything is drawn.
    // The error carries the DOS code, the action with its path, and the system's own text.
    rig.kit->PsOpen(rig.Path("fehlt/gstemp.ps"));
    FAIL() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.code, kDosPathNotFound);
    EXPECT_EQ(e.what, "Anlegen von " + std::string(rig.Path("fehlt/gstemp.ps")));
    EXPECT_EQ(e.detail, SystemErrorText(ENOENT));
  }
}

TEST(PsKitOpen, DetectGivesVgaAndAnUnavailableModeStopsTheProgram) {
  KitRig rig;
  int16_t driver = 0, mode = 0;
  // Driver 0 asks for detection, and the call writes its findings back into both variables: 9 and
  // 2, in the BGI numbering VGA at 640 by 480.
  rig.kit->PsOpen(driver, mode, "", "");
  EXPECT_EQ(driver, 9);
  EXPECT_EQ(mode, 2);
  rig.kit->PsClose(0, 0, 640, 480, 0, false);
  driver = 3;  // a card this machine does not have
  try {
    rig.kit->PsOpen(driver, mode, "", "");
    FAIL() << "no error";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.what.rfind("error [initgraph] ", 0), 0u) << e.what;
  }
}

// --- closing and waiting ---------------------------------------------------

TEST(PsKitClose, WaitsTheMillisecondsThenTheTextScreenIsBack) {
  KitRig rig;
  rig.kit->PsOpen("");
  EXPECT_EQ(rig.machine->mode(), DisplayMode::kGraphics);
  const int64_t before = rig.machine->NowNs();
  rig.kit->PsClose(0, 0, 640, 480, 250, false);
  // The wait is measured on the machine's own clock. The upper limit leaves 10 ms of slack and
  // would catch a wait carried out twice.
  EXPECT_GE(rig.machine->NowNs() - before, 250'000'000);
  EXPECT_LT(rig.machine->NowNs() - before, 260'000'000);
  EXPECT_EQ(rig.machine->mode(), DisplayMode::kText);
  EXPECT_FALSE(rig.kit->is_open());
}

TEST(PsKitClose, WaitOneTakesOneKeyWithItsScanCode) {
  KitRig rig("type {F1}x\n");
  rig.kit->PsOpen("");
  // A wait of 1 means one key, not one millisecond. F1 arrives as a zero followed by its scan
  // code; if only the zero were taken, the next ReadKey would return the scan code instead of x.
  rig.kit->PsClose(0, 0, 640, 480, 1, true);
  EXPECT_EQ(rig.machine->mode(), DisplayMode::kText);
  EXPECT_EQ(rig.machine->ReadKey(), 'x') << "F1 and its scan code were both taken";
}

TEST(PsKitClose, TextScreenIsBackWhenTheKeyWaitFails) {
  KitRig rig;  // no script: the key wait cannot be answered
  rig.kit->PsOpen("");
  // The exception must leave PsClose only after the text mode has been restored, or the message
  // about it would meet a graphics screen.
  EXPECT_THROW(rig.kit->PsClose(0, 0, 640, 480, 1, true), ScriptError);
  EXPECT_EQ(rig.machine->mode(), DisplayMode::kText);
}

// --- the screen ------------------------------------------------------------

class PsKitScreen : public ::testing::Test {
 protected:
  // Each test starts with a white screen, colour 15, and draws in black, colour 0. Find can
  // therefore take pixels of colour 0 as the drawing.
  void SetUp() override {
    rig.kit->PsOpen("");
    rig.kit->PsGrayPalette();
    rig.kit->PsSetFillStyle(1, 15);
    rig.kit->PsBar(0, 0, 639, 479, false);
    rig.kit->PsSetColor(0);
  }
  // Bounding box of the pixels of colour c inside a window.
  struct Box {
    // The limits start inside out, so the first hit sets all four. If x1 is still -1 afterwards,
    // nothing was found.
    int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
  };
  Box Find(int c, int wx0, int wy0, int wx1, int wy1) {
    Box b;
    for (int y = wy0; y <= wy1; ++y)
      for (int x = wx0; x <= wx1; ++x)
        if (rig.g().GetPixel(x, y) == c) {
          b.x0 = std::min(b.x0, x);
          b.y0 = std::min(b.y0, y);
          b.x1 = std::max(b.x1, x);
          b.y1 = std::max(b.y1, y);
        }
    return b;
  }
  KitRig rig;
};

TEST_F(PsKitScreen, GrayPaletteGoesFromBlackToWhite) {
  // The palette levels are 6-bit values scaled to 8 bits with rounding: 15 of 63 is 15*255/63 =
  // 60.7, hence 61, and 39 gives 157.9, hence 158.
  const auto& p = rig.g().palette();
  EXPECT_EQ(p[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(p[1], (Rgb{20, 20, 20}));    // 5 of 63
  EXPECT_EQ(p[3], (Rgb{61, 61, 61}));    // 15 of 63
  EXPECT_EQ(p[9], (Rgb{158, 158, 158})); // 39 of 63
  EXPECT_EQ(p[15], (Rgb{255, 255, 255}));
}

TEST_F(PsKitScreen, LinesBarsAndFramesLandOnTheirPixels) {
  PsKit& k = *rig.kit;
  k.PsLine(10, 100, 200, 100);
  EXPECT_EQ(rig.g().GetPixel(50, 100), 0);
  EXPECT_EQ(rig.g().GetPixel(50, 99), 15);
  EXPECT_EQ(rig.g().GetPixel(50, 101), 15);

  k.PsSetLineStyle(0, 0, 3);
  k.PsLine(10, 150, 200, 150);
  EXPECT_EQ(rig.g().GetPixel(50, 149), 0) << "a wide line is three pixels";
  EXPECT_EQ(rig.g().GetPixel(50, 151), 0);
  k.PsSetLineStyle(0, 0, 1);

  k.PsSetFillStyle(1, 6);
  k.PsBar(300, 300, 350, 340, false);
  EXPECT_EQ(rig.g().GetPixel(325, 320), 6);
  // A bar includes its corner pixels, so 300,300 is filled and x 351 is the first column outside.
  EXPECT_EQ(rig.g().GetPixel(300, 300), 6);
  EXPECT_EQ(rig.g().GetPixel(351, 320), 15);

  k.PsSetColor(3);
  k.PsRectangle(400, 50, 500, 90);
  EXPECT_EQ(rig.g().GetPixel(450, 50), 3);
  EXPECT_EQ(rig.g().GetPixel(500, 70), 3);
  EXPECT_EQ(rig.g().GetPixel(450, 70), 15);

  // Colour 3 is still set from the rectangle. With radius 30 the circle passes through 130,400 and
  // 100,370, and its centre stays white because it is not filled.
  k.PsCircle(100, 400, 30);
  EXPECT_EQ(rig.g().GetPixel(130, 400), 3);
  EXPECT_EQ(rig.g().GetPixel(100, 370), 3);
  EXPECT_EQ(rig.g().GetPixel(100, 400), 15);
}

TEST_F(PsKitScreen, TextSitsOnItsBaselineInCourierCells) {
  PsKit& k = *rig.kit;
  k.PsSetFont(4, 0, 20);  // cells 12 pixels wide, capitals 11.2 high
  k.PsText(100, 200, "IIII");
  const Box b = Find(0, 90, 170, 170, 215);
  EXPECT_NEAR(b.y1, 200, 1) << "baseline";
  EXPECT_NEAR(b.y1 - b.y0, 11, 1.5) << "capital height";
  // Each I stands in the middle of its 12-pixel cell.
  for (int i = 0; i < 4; ++i) {
    const int centre = 100 + 6 + 12 * i;
    // Row 194 lies between the serifs at the baseline and those at the top, so only the upright
    // stroke is hit and its middle can be compared with the middle of the cell.
    const Box col = Find(0, centre - 5, 194, centre + 5, 194);
    EXPECT_NEAR((col.x0 + col.x1) / 2.0, centre, 1.0) << "letter " << i;
  }
  // Four cells of 12 from x 100 end at 148, so the search begins just after them.
  EXPECT_EQ(Find(0, 149, 170, 170, 215).x1, -1) << "nothing beyond the fourth cell";
}

TEST_F(PsKitScreen, CentredTextIsCentredOnItsAnchor) {
  PsKit& k = *rig.kit;
  k.PsSetFont(4, 0, 20);
  k.PsSetTextAlign(1, 1);
  k.PsText(320, 240, "HOH");
  // Three cells of 12 around x 320; the baseline 0.339 x 20 below y 240.
  const Box b = Find(0, 280, 215, 360, 265);
  EXPECT_NEAR((b.x0 + b.x1) / 2.0, 320, 1.0);
  EXPECT_NEAR(b.y1, 247, 1);
  // Three cells are 36 pixels wide, so around x 320 they reach from 302 to 338. The ink has to
  // stay inside.
  EXPECT_GE(b.x0, 302);
  EXPECT_LE(b.x1, 338);
}

TEST_F(PsKitScreen, UmlautDrawnWithItsDots) {
  PsKit& k = *rig.kit;
  k.PsSetFont(4, 0, 20);
  k.PsText(100, 300, "A");
  k.PsText(200, 300, "\x8E");  // Ä
  const Box plain = Find(0, 90, 270, 130, 310);
  const Box umlaut = Find(0, 190, 270, 230, 310);
  EXPECT_LT(umlaut.y0, plain.y0) << "dots above the capital";
  EXPECT_EQ(umlaut.y1, plain.y1);
}

TEST_F(PsKitScreen, ScreenLogSeesEachTextOnce) {
  PsKit& k = *rig.kit;
  const size_t before = rig.g().texts().size();
  // One PsText call must leave one entry in each log, even if the letters are drawn singly. The
  // screen's log is compared with its earlier length, while the kit's log is expected to hold this
  // text alone.
  k.PsSetFont(4, 0, 10);
  k.PsText(20, 34, "Gr\x94\xE1" "e");
  ASSERT_EQ(rig.g().texts().size(), before + 1);
  EXPECT_EQ(rig.g().texts().back().text, "Gr\x94\xE1" "e");
  ASSERT_EQ(k.texts().size(), 1u);
  EXPECT_EQ(k.texts()[0].x, 20);
  EXPECT_EQ(k.texts()[0].size, 10);
}

TEST_F(PsKitScreen, TranslateAndRotateLeaveTheScreenAlone) {
  PsKit& k = *rig.kit;
  k.PsTranslate(540, 50);
  k.PsRotate(90);
  // The same line as in the earlier test must hit the same pixel, since shift and turn apply to
  // the paper only.
  k.PsLine(10, 100, 200, 100);
  EXPECT_EQ(rig.g().GetPixel(50, 100), 0);
}

}  // namespace
}  // namespace kal
