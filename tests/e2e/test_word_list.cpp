// The word list reading test from the main menu, headless with a script:
// a run over the stock word list (two simple lists and one with three
// sub-lists, with break-offs) against a golden result file; the list
// selection's second page; a word list file of broken structure; a quick
// start recorded and replayed. The evaluation (key "8") of hand-made result
// files, one of version 1.0, whose numbers were worked out by hand, checked
// in the sheet's PostScript page by page and in Ghostscript's rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

// The menu key and the header form of a run (this test asks no trial count).
std::string Start(const std::string& name, const std::string& comment = "Listen") {
  return "type 7\n"
         "type " + name + "{Enter}\n"
         "type Frau Kah{Enter}\n"
         "type Max{Enter}\n"
         "type " + comment + "{Enter}\n";
}

// No end comment, no floppy copy.
const char kEndOfRun[] = "type {Enter}\ntype {Enter}\n";

// The evaluation's sheet of `pages` pages looked at, no copies; the listing
// left with ESC, no copies of it.
std::string SheetSeen(int pages) {
  std::string s;
  for (int p = 1; p < pages; ++p) s += "type {Enter}\n";  // next page
  return s + "type {Enter}\n"    // the last page
             "type {Enter}\n"    // no copies
             "type {Esc}\n"      // the listing
             "type {Enter}\n";   // no copies of it
}

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += Cp(l) + "\r\n";
  return out;
}

class WordListTest : public MenuRig {
 protected:
  std::string Result(const std::string& name) const { return ReadFile(dir_.data() / name); }
  std::string Sheet() const { return ReadFile(dir_.path() / "gstemp.ps"); }
};

// The text written at the left baseline point (x, y), or "<none>".
std::string SheetTextAt(const std::vector<SheetPsText>& texts, double x, double y) {
  for (const SheetPsText& t : texts) {
    if (std::abs(t.x - x) < 0.01 && std::abs(t.FrameY() - y) < 0.01) return t.text;
  }
  return "<none>";
}

// A text expected at its left baseline point; "<none>" for none.
struct Placed {
  double x, y;
  std::string text;
};
void ExpectTexts(const std::vector<SheetPsText>& texts, const std::vector<Placed>& expected) {
  for (const Placed& e : expected) EXPECT_EQ(SheetTextAt(texts, e.x, e.y), e.text) << "at " << e.x << "," << e.y;
}

bool HasText(const std::vector<SheetPsText>& texts, const std::string& text) {
  for (const SheetPsText& t : texts) {
    if (t.text == text) return true;
  }
  return false;
}

// --- the run ------------------------------------------------------------------------

TEST_F(WordListTest, ScriptedRunOverTheStockListsGivesTheGoldenResultFile) {
  std::string script = Start("Liste") +
                       "type 300{Enter}\n"   // presentation time
                       "type 2000{Enter}\n"  // limit
                       "type j\n"            // masking
                       "type {Enter}\n"      // the default word list WORTLIS1
                       "type {Esc}\n"        // every list presented
                       "type {Space}\n";     // instructions
  // List 1, 20 words: 17 judged right, 2 wrong, word 7 not judged in time.
  script += "respond right 0\n";
  for (int i = 1; i <= 20; ++i) {
    if (i == 7) {
      script += "respond none\n";
    } else {
      script += std::string("respond ") + (i == 3 || i == 12 ? "left " : "right ") + std::to_string(400 + 10 * i) + "\n";
    }
  }
  // List 2: broken off with both buttons during word 3.
  script += "respond left 0\nrespond right 650\nrespond left 1234\nrespond both 200\n";
  // List 3: its first sub-list broken off with Ctrl during word 5.
  script += "respond both 0\n";  // any response starts a list
  script += "respond right 700\nrespond right 701\nrespond left 702\nrespond right 703\nrespond ctrl 50\n";
  script += std::string("type gut mitgearbeitet{Enter}\ntype zweite Zeile{Enter}\ntype {Enter}\n") + SheetSeen(2) +
            "type e\n";
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("LISTE.G01");
  EXPECT_EQ(CompareWithGolden(file, "word_list/LISTE.G01"), "");

  const std::vector<std::string> lines = Lines(file);
  ASSERT_EQ(lines.size(), 76u);
  EXPECT_EQ(lines[13], "Wortliste   : WORTLIS1.LAT");
  EXPECT_EQ(lines[16], "Maskierung  : J");
  EXPECT_EQ(lines[18], "Testergebnisse");
  EXPECT_EQ(lines[19], "==============");
  EXPECT_EQ(lines[20].rfind("Uhrzeit bei Testende : 9:", 0), 0u) << lines[20];
  EXPECT_EQ(lines[21], "");
  EXPECT_EQ(lines[22], Cp("E   1 Einsilbige Wörter"));
  EXPECT_EQ(lines[23], "1 Haus                                                              0.410");
  EXPECT_EQ(lines[29], "2 Kind" + std::string(67, ' '));
  EXPECT_EQ(lines[43], "");
  EXPECT_EQ(lines[44], Cp("E   2 Zweisilbige Wörter"));
  EXPECT_EQ(lines[45].substr(0, 2) + lines[45].substr(66), "1   0.650");
  EXPECT_EQ(lines[46].substr(0, 2) + lines[46].substr(66), "0   1.234");
  EXPECT_EQ(lines[47], "Abbruch 18");
  EXPECT_EQ(lines[48], "");
  EXPECT_EQ(lines[49], Cp("H Mehrsilbige Wörter"));
  EXPECT_EQ(lines[50], "");
  EXPECT_EQ(lines[51], "U   3 Dreisilb");
  EXPECT_EQ(lines[56], "Abbruch 11");
  EXPECT_EQ(lines[57], "");
  // The two further sub-lists: header and abort line with their words.
  EXPECT_EQ(lines[58], "U   4 Viersilb");
  EXPECT_EQ(lines[59], "Abbruch 15");
  EXPECT_EQ(lines[60], "");
  EXPECT_EQ(lines[61], "U   5 Komposit");
  EXPECT_EQ(lines[62], "Abbruch 15");
  // Three empty lines after the last list, then the labels of all five blocks.
  EXPECT_EQ(lines[63], "");
  EXPECT_EQ(lines[64], "");
  EXPECT_EQ(lines[65], "");
  EXPECT_EQ(lines[66], "Nr    Kurz   Legende                             L");
  EXPECT_EQ(lines[67].substr(0, 8), "  1   E1");
  EXPECT_EQ(lines[71].substr(0, 8), "  5   M5");
  EXPECT_EQ(lines[72], "");
  EXPECT_EQ(lines[73], "");
  EXPECT_EQ(lines[74], "Kommentar nach Testende : gut mitgearbeitet");

  // The form and the selection as the examiner saw them.
  const LoggedScreen* form = FirstScreenWith("Darbietungsdauer ( in ms , 0 bedeutet unendlich )");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Row(2), "   ║     --- Lesen von Liste ---             KALVORIN-DIAGNOSTIK 1.2  ║");
  EXPECT_EQ(form->Row(12), "│       Darbietungsdauer ( in ms , 0 bedeutet unendlich ) : 0             │");
  EXPECT_EQ(form->Row(13), "│       Reaktionszeit    ( in ms , 0 bedeutet unendlich ) : 0             │");
  EXPECT_EQ(form->Row(14), "│       Maskierung ( J/N )                                : N             │");
  EXPECT_EQ(form->Row(15).rfind("│       Wörterdatei           : WORTLIS1 ", 0), 0u) << form->Row(15);
  const LoggedScreen* selection = FirstScreenWith("Mit 0 von Testung ausschliessen, mit <ESC> Auswahl beenden !");
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->Row(6), "  " + std::string(33, ' ') + "Einsilbige Wörter  1");
  EXPECT_EQ(selection->Row(8), "  " + std::string(32, ' ') + "Mehrsilbige Wörter  1");
  const LoggedScreen* instructions = FirstScreenWith("weiter-Leertaste/Ende-ESC");
  ASSERT_NE(instructions, nullptr);
  EXPECT_EQ(instructions->Row(6), "│     Hier wird Ihnen jeweils ein Wort gezeigt, das Sie einfach lesen     │");
  EXPECT_EQ(instructions->Row(10), "│     zeitig oder mit der <STRG>-Taste vorzeitig ab.                      │");

  // The evaluation followed: the table, then the chart on a page of its own.
  const std::vector<std::string> pages = PsPages(Sheet());
  ASSERT_EQ(pages.size(), 2u);
  const std::vector<SheetPsText> table = ParseSheetTexts(pages[0]);
  ExpectTexts(table, {
      {33, 134, " 17 / 20     85 %"},
      {33, 179, "  1 /  2     50 %"},
      {87, 179, "/ 20"},
      {33, 224, "Dreisilb   3 /  4     75 %"},
      {139, 224, "/ 15"},
      {33, 293, "Gesamt     3 /  4     75 %"},
      {139, 293, "/ 45"},
  });
}

// A word list of 20 lists: 17 on the first page of the selection, 3 on the
// second; list 19 has two sub-lists (blocks 19 and 20).
std::string TwentyLists() {
  std::vector<std::string> lines(9, "Kopf");
  for (int n = 1; n <= 18; ++n) {
    char header[32];
    std::snprintf(header, sizeof header, "E %3d Liste %d", n, n);
    lines.insert(lines.end(), {header, "-", "Wort" + std::to_string(n), ""});
  }
  lines.insert(lines.end(), {"H Liste 19", "-", "U  19 Teil A", "Apfel", "", "U  20 Teil B", "Birne", ""});
  lines.insert(lines.end(), {"E  21 Liste 20", "-", "Ende", "", "", "Nr Kurz"});
  for (int b = 1; b <= 21; ++b) {
    char label[32];
    std::snprintf(label, sizeof label, "%3d   B%d", b, b);
    lines.emplace_back(label);
  }
  lines.emplace_back("");
  return Crlf(lines);
}

TEST_F(WordListTest, ListsExcludedOnBothPagesOfTheSelectionAreSkippedWithTheirSubLists) {
  dir_.Write("VIELE.LAT", TwentyLists());
  std::string script = Start("Auswahl") +
                       "type {Enter}\n"                 // presentation time 0
                       "type viele{Enter}\n"
                       "type {Enter}\ntype 0\ntype {Esc}\n"   // page 1: list 2 excluded
                       "type {Enter}\ntype 0\ntype {PgDn}\n"  // page 2: list 19 excluded
                       "type {Space}\n";
  for (int list = 1; list <= 18; ++list) script += "respond right 0\nrespond right 500\n";
  script += std::string(kEndOfRun) + SheetSeen(2) + "type e\n";
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);

  // The second page of the selection shows lists 18 to 20, right-aligned.
  const LoggedScreen* page2 = nullptr;
  for (const LoggedScreen& s : screens_) {
    if (s.Text().find("Liste 20  1") != std::string::npos) page2 = &s;
  }
  ASSERT_NE(page2, nullptr);
  EXPECT_EQ(page2->Row(6), "  " + std::string(42, ' ') + "Liste 18  1");
  EXPECT_EQ(page2->Row(7), "  " + std::string(42, ' ') + "Liste 19  0");
  EXPECT_EQ(page2->Row(8), "  " + std::string(42, ' ') + "Liste 20  1");
  EXPECT_EQ(page2->Row(9), "");

  const std::vector<std::string> lines = Lines(Result("AUSWAHL.G01"));
  std::vector<std::string> headers, labels;
  bool in_labels = false;
  for (size_t i = 22; i < lines.size(); ++i) {  // after the head and the end time
    const std::string& l = lines[i];
    if (l == "Nr Kurz") in_labels = true;
    if (!in_labels && !l.empty() && (l[0] == 'E' || l[0] == 'H' || l[0] == 'U')) headers.push_back(l);
    if (in_labels && l.size() > 6 && l.substr(3, 3) == "   ") labels.push_back(l.substr(0, 3));
  }
  std::vector<std::string> expected_headers, expected_labels;
  for (int n = 1; n <= 18; ++n) {
    if (n == 2) continue;
    char h[32], b[8];
    std::snprintf(h, sizeof h, "E %3d Liste %d", n, n);
    std::snprintf(b, sizeof b, "%3d", n);
    expected_headers.emplace_back(h);
    expected_labels.emplace_back(b);
  }
  // The block count went on over the excluded list and its sub-lists.
  expected_headers.emplace_back("E  21 Liste 20");
  expected_labels.emplace_back(" 21");
  EXPECT_EQ(headers, expected_headers);
  EXPECT_EQ(labels, expected_labels);
}

TEST_F(WordListTest, BrokenWordListFileIsToldAndRunsWithDefinedBlocks) {
  // A block without words, then a label line where the next header should
  // be (the empty line before the labels is missing).
  dir_.Write("KAPUTT.LAT", Crlf({"1", "2", "3", "4", "5", "6", "7", "8", "9",
                                 "E   1 Leer", "-", "",
                                 "E   2 Voll", "-", "Haus", "Baum", "",
                                 "  1   L1", "  2   L2", ""}));
  const std::string script = Start("Kaputt") + "type {Enter}\ntype kaputt{Enter}\ntype {Esc}\ntype {Space}\n"
                             "respond right 0\nrespond right 500\nrespond left 600\n" +
                             kEndOfRun + SheetSeen(2) + "type e\n";
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_NE(FirstScreenWith("Wörterdatei Zeile 10: Block ohne Wörter"), nullptr);
  EXPECT_NE(FirstScreenWith("Wörterdatei Zeile 18: keine Kopfzeile (E, H, U) - die Listen enden hier"), nullptr);
  const std::vector<std::string> lines = Lines(Result("KAPUTT.G01"));
  ASSERT_GE(lines.size(), 33u);
  EXPECT_EQ(lines[22], "E   1 Leer");
  EXPECT_EQ(lines[23], "");
  EXPECT_EQ(lines[24], "E   2 Voll");
  EXPECT_EQ(lines[25].substr(0, 6), "1 Haus");
  EXPECT_EQ(lines[26].substr(0, 6), "0 Baum");
  EXPECT_EQ(lines[27], "");
  EXPECT_EQ(lines[28], "");
  EXPECT_EQ(lines[29], "");
  // The label line that ended the lists is the label heading.
  EXPECT_EQ(lines[30], "  1   L1");
  EXPECT_EQ(lines[31], "  2   L2");
  EXPECT_EQ(lines[32], "");
  // The empty list's bar: 0 / 0.
  EXPECT_TRUE(HasText(ParseSheetTexts(PsPages(Sheet())[0]), "  0 /  0      0 %"));
}

TEST_F(WordListTest, WithoutTheDefaultFileTheNameIsAskedAgain) {
  fs::rename(dir_.path() / "WORTLIS1.LAT", dir_.path() / "ANDERE.LAT");
  const std::string script = Start("Ohne") + "type {Enter}\ntype {Enter}\ntype andere{Enter}\ntype {Esc}\n"
                             "type {Esc}\ntype e\n";  // ESC at the instructions
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_NE(FirstScreenWith("Datei existiert nicht !!! Bitte neu eingeben !!!"), nullptr);
  EXPECT_NE(FirstScreenWith("Einsilbige Wörter  1"), nullptr);
  EXPECT_TRUE(fs::is_empty(dir_.data()));
}

TEST_F(WordListTest, QuickStartRecordsTheParametersAndReplaysThem) {
  std::string once = "type 250{Enter}\ntype 900{Enter}\ntype n\ntype {Enter}\n";
  // Only list 2 is presented.
  const std::string selection = "type 0\ntype {Enter}\ntype {Enter}\ntype 0\ntype {Esc}\n";
  std::string trials = "type {Space}\nrespond right 0\n";
  for (int i = 0; i < 20; ++i) trials += "respond right 300\n";
  const std::string script = "type c\ntype {Space}\n" + Start("Schnell") + once + selection +
                             "type schnell{Enter}\n" + trials + kEndOfRun + SheetSeen(2) +
                             "type a\ntype schnell{Enter}\ntype {Space}\n" + selection + trials + kEndOfRun +
                             SheetSeen(2) + "type e\n";
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> sat = Lines(ReadFile(dir_.path() / "SCHNELL.SAT"));
  ASSERT_EQ(sat.size(), 15u);
  EXPECT_EQ(sat[9], "7 Wortliste lesen");
  EXPECT_EQ(sat[10], "");
  EXPECT_EQ(sat[11], "Wortliste   : WORTLIS1.LAT");
  EXPECT_EQ(sat[12], "Darbietungsdauer ( in ms, 0 = unendlich ) : 250");
  EXPECT_EQ(sat[13], "Reaktionszeit    ( in ms, 0 = unendlich ) : 900");
  EXPECT_EQ(sat[14], "Maskierung  : N");
  const std::vector<std::string> first = Lines(Result("SCHNELL.G01"));
  const std::vector<std::string> second = Lines(Result("SCHNELL.G02"));
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 13; i <= 16; ++i) EXPECT_EQ(second[i], first[i]) << "line " << i + 1;
  // Only list 2 was presented both times: the selection is asked again.
  EXPECT_EQ(second[22], Cp("E   2 Zweisilbige Wörter"));
}

// The ink of a frame in the word's band (y 200 to 300): its leftmost and
// rightmost column, or -1 when the band is white.
std::pair<int, int> BandInk(const Frame& f) {
  int x1 = -1, x2 = -1;
  for (int x = 0; x < 640; ++x) {
    if (!f.Inked(x, 200, x, 300)) continue;
    if (x1 < 0) x1 = x;
    x2 = x;
  }
  return {x1, x2};
}

TEST_F(WordListTest, LongWordIsDrawnSmallerAndCentredAndItsMaskAsSmall) {
  dir_.Write("LANG.LAT", Crlf({"1", "2", "3", "4", "5", "6", "7", "8", "9", "E   1 Lang", "-", "Haus",
                               "Grundstuecksverkehrsgenehmigung", "", "", "Nr", "  1   L1"}));
  const fs::path frames = dir_.path() / "frames";
  fs::create_directories(frames);
  const std::string script = Start("Lang") + "type 300{Enter}\ntype 2000{Enter}\ntype j\ntype lang{Enter}\n"
                             "type {Esc}\ntype {Space}\nrespond right 0\nrespond right 500\nrespond left 600\n" +
                             kEndOfRun + SheetSeen(2) + "type e\n";
  const RunOutcome r = Run(script, {"--frames", frames.string()});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<Frame> all = ReadFrames(frames);
  std::vector<std::pair<int, int>> masks;
  const Frame* long_word = nullptr;
  const Frame* short_word = nullptr;
  int widest = 0;
  // The trials are the first graphics frames; the sheet comes later.
  bool trials_seen = false;
  for (const Frame& f : all) {
    if (!f.graphics()) {
      if (trials_seen) break;
      continue;
    }
    trials_seen = true;
    const auto [x1, x2] = BandInk(f);
    if (x1 < 0) continue;
    if (x1 >= 93 && x1 <= 100) {
      masks.emplace_back(x1, x2);  // the twelve X start at x 93
      continue;
    }
    if (x2 - x1 > widest) {
      widest = x2 - x1;
      long_word = &f;
    }
    if (std::abs((x1 + x2) / 2 - 320) <= 4 && x2 - x1 > 100 && x2 - x1 < 300) short_word = &f;
  }
  ASSERT_NE(long_word, nullptr);
  ASSERT_NE(short_word, nullptr);
  // The 31 letters fit within 600 pixels, centred.
  const auto [x1, x2] = BandInk(*long_word);
  EXPECT_LT(x2 - x1, 600);
  EXPECT_GT(x2 - x1, 400);
  EXPECT_LE(std::abs((x1 + x2) / 2 - 320), 3) << x1 << ".." << x2;
  // The fixation mark has gone entirely (below the smaller word).
  EXPECT_FALSE(long_word->Inked(300, 240, 360, 277));
  // The mask of the short word at size 7 stands whole on the screen,
  // centred; that of the long word at x 93 in the same reduced size.
  ASSERT_EQ(masks.size(), 2u);
  EXPECT_LE(masks[0].second, 640 - 93);
  EXPECT_LE(std::abs((masks[0].first + masks[0].second) / 2 - 320), 3) << masks[0].first << ".." << masks[0].second;
  EXPECT_NEAR(masks[1].first, masks[0].first, 2);  // both from x 93
  EXPECT_LT(masks[1].second - masks[1].first, 300);
  // The progress: nothing before the first judgement, "100 %" after it.
  EXPECT_FALSE(short_word->Inked(30, 25, 90, 40));
  EXPECT_TRUE(long_word->Inked(30, 25, 90, 40));
  EXPECT_TRUE(long_word->Inked(10, 10, 40, 22));  // the list title
}

// The start screen of the next list whitens only the word's band: after a
// list that ran to its end the title and progress of its last word stay
// above it; after a break-off the screen was cleared. The start screen of
// the first list has nothing above it.
TEST_F(WordListTest, StartScreenOfTheNextListKeepsTheScreenAboveTheBand) {
  dir_.Write("DREI.LAT", Crlf({"1", "2", "3", "4", "5", "6", "7", "8", "9", "E   1 Eins", "-", "Haus", "",
                               "E   2 Zwei", "-", "Baum", "Ball", "", "E   3 Drei", "-", "Hund", "", "", "Nr",
                               "  1   L1", "  2   L2", "  3   L3"}));
  const fs::path frames = dir_.path() / "frames";
  fs::create_directories(frames);
  const std::string script = Start("Drei") + "type 0{Enter}\ntype drei{Enter}\ntype {Esc}\ntype {Space}\n"
                             "respond right 0\nrespond right 500\n"   // list 1 to its end
                             "respond right 0\nrespond both 500\n"    // list 2 broken off
                             "respond right 0\nrespond left 500\n" +  // list 3
                             kEndOfRun + SheetSeen(2) + "type e\n";
  const RunOutcome r = Run(script, {"--frames", frames.string()});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  // The start screens: the line "Liste ... mit <Taste> starten !" across
  // the band at y 235, each one seen once.
  std::vector<bool> top_inked;
  bool in_start = false;
  for (const Frame& f : ReadFrames(frames)) {
    if (!f.graphics()) continue;
    const bool start = f.Inked(200, 236, 260, 252) && f.Inked(380, 236, 440, 252) && !f.Inked(0, 200, 639, 230);
    if (start && !in_start) top_inked.push_back(f.Inked(0, 0, 639, 45));
    in_start = start;
  }
  EXPECT_EQ(top_inked, (std::vector<bool>{false, true, false}));
}

// --- the evaluation of hand-made files ----------------------------------------------------

std::vector<std::string> Head(const std::string& version, const std::string& file) {
  return {
      "               Wortliste lesen " + version + " ------------------------------------",
      "",
      "        KALVORIN - Reaktionszeittests zur Diagnostik von Lesestörungen",
      "                                     KALVORIN-DIAGNOSTIK 1.2 für Linux",
      std::string(71, '-'),
      "Filename: " + file + "   Datum: 7.11.1995     Zeit: 14:30",
      "",
      "Trials      : 0",
      "",
      "Untersucher : Dr. Weiß",
      "Patient     : Jürgen",
      "Kommentar   : Handarbeit mit einem Kommentar, der zu lang ist",
      "",
  };
}

std::string Trial(char outcome, const std::string& word, double seconds, size_t time_column = 67) {
  std::string line = std::string(1, outcome) + " " + word;
  line.resize(time_column - 1, ' ');
  if (outcome == '2') return line + std::string(7, ' ');
  char time[16];
  std::snprintf(time, sizeof time, time_column == 67 ? "%7.3f" : "%8.3f", seconds);
  return line + time;
}

void Add(std::vector<std::string>& lines, int n, char outcome, double seconds, size_t time_column = 67) {
  for (int i = 0; i < n; ++i) lines.push_back(Trial(outcome, "Wort", seconds, time_column));
}

// Blocks and what they give (worked out by hand):
//   1 "Gut":     18 right (0.5 s), 2 wrong (1.0 s): 18 / 20, 90 % (shade 13),
//                mean 11.0 / 20 = 0.55 s
//   2 "Abbruch": 6 right (0.8), 4 wrong (1.2), 2 omitted, broken off with 8
//                words left: 6 / 12, 50 % (shade 7), planned 20, mean 9.6 / 12 = 0.8 s
//   3..22:       one word each, right in 0.4 s: 1 / 1, 100 % (shade 15)
//   list "Teile" with sub-lists
//     23 "Teil A": 3 right (0.6), 1 wrong (1.0): 3 / 4, 75 % (shade 12), mean 0.7 s
//     24 "Teil B": 1 right (0.9), 1 omitted, broken off with 8 left: 1 / 2,
//                  50 %, planned 10, mean 0.9 / 2 = 0.45 s
//     25 "Teil C": skipped, 10 words: 0 / 0, 0 % on shade 15, planned 10;
//                  in the chart 50 % (that of block 24) and 0 s
//     total: 4 / 6, 67 % (rounded 66.7, shade 10), planned 4 + 10 + 10 = 24
// The 55 times: 20 x 0.4, 18 x 0.5, 3 x 0.6, 6 x 0.8, 1 x 0.9, 3 x 1.0,
// 4 x 1.2; sum 32.3, mean 0.5873; median (28th) 0.5; squares 22.19, so the
// deviations 22.19 - 32.3^2 / 55 = 3.2211, / 54 -> standard deviation
// 0.2442, coefficient 41.59 %.
std::vector<std::string> HandMadeRun() {
  std::vector<std::string> l = Head("1.2", "Hand.g01");
  const std::vector<std::string> params = {
      "Wortliste   : HAND.LAT",
      "Darbietungsdauer ( in ms, 0 = unendlich ) : 300",
      "Reaktionszeit    ( in ms, 0 = unendlich ) : 2000",
      "Maskierung  : J",
      "",
      "Testergebnisse",
      "==============",
      "Uhrzeit bei Testende : 14:52",
      "",
  };
  l.insert(l.end(), params.begin(), params.end());
  l.emplace_back("E   1 Gut");
  Add(l, 18, '1', 0.5);
  Add(l, 2, '0', 1.0);
  l.emplace_back("");
  l.emplace_back("E   2 Abbruch");
  Add(l, 6, '1', 0.8);
  Add(l, 4, '0', 1.2);
  Add(l, 2, '2', 0);
  l.emplace_back("Abbruch  8");
  l.emplace_back("");
  for (int b = 3; b <= 22; ++b) {
    char header[32];
    std::snprintf(header, sizeof header, "E %3d Fuell%d", b, b);
    l.emplace_back(header);
    Add(l, 1, '1', 0.4);
    l.emplace_back("");
  }
  l.insert(l.end(), {"H Teile", "", "U  23 Teil A"});
  Add(l, 3, '1', 0.6);
  Add(l, 1, '0', 1.0);
  l.insert(l.end(), {"", "U  24 Teil B"});
  Add(l, 1, '1', 0.9);
  Add(l, 1, '2', 0);
  l.insert(l.end(), {"Abbruch  8", "", "U  25 Teil C", "Abbruch 10", "", "", "", "Nr    Kurz"});
  for (int b = 1; b <= 25; ++b) {
    char label[64];
    std::snprintf(label, sizeof label, "%3d   B%d", b, b);
    l.emplace_back(label);
  }
  // Block 2 carries a legend line (column 14) and a separator after it
  // (column 50).
  std::string& two = l[l.size() - 24];
  two += std::string(49 - two.size(), ' ') + "L";
  two.replace(13, 14, "= Legende zwei");
  l.insert(l.end(), {"", "", "Kommentar nach Testende : gut gelesen", "zweite Zeile"});
  return l;
}

class WordListEvaluationTest : public WordListTest {
 protected:
  RunOutcome Evaluate(const std::string& name, int pages) {
    return Run("type 8\ntype " + name + "{Enter}\n" + SheetSeen(pages) + "type e\n");
  }
};

TEST_F(WordListEvaluationTest, HandMadeFileOnThreePagesWithTheNumbersWorkedOutByHand) {
  dir_.Write("erg_inf/HAND.G01", Crlf(HandMadeRun()));
  const RunOutcome r = Evaluate("hand", 3);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string doc = Sheet();
  EXPECT_EQ(CompareWithGolden(doc, "word_list/hand_sheet.ps"), "");
  const std::vector<std::string> pages = PsPages(doc);
  ASSERT_EQ(pages.size(), 3u);

  // Page 1: the head, and 21 bars in three columns of seven.
  const std::vector<SheetPsText> p1 = ParseSheetTexts(pages[0]);
  ExpectTexts(p1, {
      {560, 15, "Seite  1"},
      {13, 28, "Filename: Hand.g01   Datum: 7.11.1995     Zeit: 14:30 - 14:52"},
      {13, 40, Cp("Patient     : Jürgen")},
      {13, 52, "Kommentar   : Handarbeit mit einem "},  // 35 characters
      {13, 64, "Darbietungsdauer ( in ms, 0 = unendlich ) : 300"},
      {398, 40, Cp("Untersucher : Dr. Weiß")},
      {398, 52, "Wortliste   : HAND.LAT"},
      {398, 64, "Maskierung  : J"},
      {13, 76, "Reaktionszeit    ( in ms, 0 = unendlich ) : 2000"},
      {18, 112, "Gut"},
      {33, 134, " 18 / 20     90 %"},
      {87, 134, "<none>"},  // no break-off, no annotation
      {18, 157, "Abbruch"},
      {33, 179, "  6 / 12     50 %"},
      {87, 179, "/ 20"},
      {228, 112, "Fuell8"},     // second column
      {438, 382, "Fuell21"},    // third column, last bar of the page
      {453, 404, "  1 /  1    100 %"},
  });
  EXPECT_FALSE(HasText(p1, "Fuell22"));
  EXPECT_FALSE(HasText(p1, "Seite  2"));

  // Page 2: the bars go on at (15, 120); the head again with the end time.
  const std::vector<SheetPsText> p2 = ParseSheetTexts(pages[1]);
  ExpectTexts(p2, {
      {560, 15, "Seite  2"},
      {13, 28, "Filename: Hand.g01   Datum: 7.11.1995     Zeit: 14:30 - 14:52"},
      {18, 112, "Fuell22"},
      {18, 157, "Teile"},
      {33, 179, "Teil A     3 /  4     75 %"},
      {139, 179, "<none>"},
      {33, 202, "Teil B     1 /  2     50 %"},
      {139, 202, "/ 10"},
      {33, 225, "Teil C     0 /  0      0 %"},
      {139, 225, "/ 10"},
      {33, 248, "Gesamt     4 /  6     67 %"},
      {139, 248, "/ 24"},
      {13, 88, "Mittelw.: 0.587   Median: 0.500   Standardabw.: 0.244   Variationskoeff.: 41.59 %"},
  });

  // Page 3: the chart. 25 blocks: step 500 / 24 = 20, x0 = (520 - 480) / 2 + 60 = 80;
  // the largest mean 0.8 s gives the top 1 s.
  const std::vector<SheetPsText> p3 = ParseSheetTexts(pages[2]);
  ExpectTexts(p3, {
      {560, 15, "Seite  3"},
      {33, 402, "  0"},
      {33, 202, "100"},
      {590, 402, "0.00"},
      {590, 302, "0.50"},
      {590, 202, "1.00"},
  });
  // Short labels: the first at y 427, then alternating 432 (even) and 422.
  ExpectTexts(p3, {
      {80 - 5.5, 427, "B1"},  // size 9: "B1" is 10.8, printed 11 wide
      {100 - 5.5, 432, "B2"},
      {120 - 5.5, 422, "B3"},
      {560 - 8, 422, "B25"},  // 16.2, printed 16 wide
  });
  // Only block 2 has a legend line; the one before it is missing, so it
  // stands at y 105.
  ExpectTexts(p3, {
      {70, 105, "B2     = Legende zwei" + std::string(21, ' ')},  // columns 7 to 48
      {40, 446, "Kommentar nach Testende : gut gelesen"},
      {40, 455, "zweite Zeile"},
  });

  // Rendered: the shades of the bars, page by page.
  struct Shade {
    int page, x, y, shade;
  };
  const Shade shades[] = {
      {1, 15 + 5, 120 + 12, 13},  // 90 %
      {1, 15 + 5, 165 + 12, 7},   // 50 %
      {1, 225 + 5, 120 + 12, 15}, // 100 %
      {2, 15 + 5, 165 + 12, 12},  // Teil A 75 %
      {2, 15 + 5, 188 + 12, 7},   // Teil B 50 %
      {2, 15 + 5, 211 + 12, 15},  // Teil C: nothing judged
      {2, 15 + 5, 234 + 12, 10},  // total 67 %
  };
  for (const Shade& s : shades) {
    std::string messages;
    const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages, s.page);
    ASSERT_GT(page.width, 0) << messages;
    EXPECT_NEAR(page.AtFrame(s.x, s.y), SheetGrey(s.shade), 6) << "page " << s.page << " " << s.x << "," << s.y;
  }
  // The chart: the percentage line starts at 90 % (y 400 - 180 = 220) at
  // x0 = 80, the time line at 0.55 s (y 400 - 110 = 290); the separator
  // after block 2 stands at x 80 + 1.5 x 20 = 110.
  std::string messages;
  const GreyPage chart = RenderSheet(dir_.path() / "gstemp.ps", messages, 3);
  ASSERT_GT(chart.width, 0) << messages;
  EXPECT_LT(chart.DarkestNear(80, 220), 100);
  EXPECT_LT(chart.DarkestNear(80, 290), 200);
  EXPECT_LT(chart.DarkestNear(110, 300), 200);
  EXPECT_EQ(chart.AtFrame(80, 310), 255);
}

// Version 1.0: no reaction-time line, times in columns 36 to 43, no end time.
//   block 1 "Alt": 2 right (0.5, 0.7), 1 wrong (0.9): 2 / 3, 67 %, mean 0.7 s
//   list "Neu": block 2 "Teil A" 2 right (0.4, 0.6): 2 / 2, 100 %, mean 0.5 s;
//               block 3 "Teil B" 1 wrong (1.2): 0 / 1, 0 %, mean 1.2 s; total 2 / 3
// Times 0.4 0.5 0.6 0.7 0.9 1.2: mean 4.3 / 6 = 0.717, median 0.65, squares
// 3.51 - 4.3^2 / 6 = 0.4283, / 5 -> 0.293, coefficient 40.84 %. The largest
// mean 1.2 s gives the top 2 s.
TEST_F(WordListEvaluationTest, VersionOneFileHasNoLimitLineAndItsTimesInColumns36To43) {
  std::vector<std::string> l = Head("1.0", "Alt.g01");
  l.insert(l.end(), {"Wortliste   : ALT.LAT", "Darbietungsdauer ( in ms, 0 = unendlich ) : 0", "Maskierung  : N", "",
                     "Testergebnisse", "==============", "", "E   1 Alt"});
  l.push_back(Trial('1', "Haus", 0.5, 36));
  l.push_back(Trial('1', "Baum", 0.7, 36));
  l.push_back(Trial('0', "Hund", 0.9, 36));
  l.insert(l.end(), {"", "H Neu", "", "U   2 Teil A"});
  l.push_back(Trial('1', "Banane", 0.4, 36));
  l.push_back(Trial('1', "Tomate", 0.6, 36));
  l.insert(l.end(), {"", "U   3 Teil B"});
  l.push_back(Trial('0', "Schokolade", 1.2, 36));
  l.insert(l.end(), {"", "", "", "Nr", "  1   A1", "  2   N2", "  3   N3", "", "",
                     "Kommentar nach Testende : alt", ""});
  dir_.Write("erg_inf/ALT.G01", Crlf(l));
  const RunOutcome r = Evaluate("alt", 2);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> pages = PsPages(Sheet());
  ASSERT_EQ(pages.size(), 2u);
  const std::vector<SheetPsText> p1 = ParseSheetTexts(pages[0]);
  ExpectTexts(p1, {
      {13, 28, "Filename: Alt.g01   Datum: 7.11.1995     Zeit: 14:30 - "},
      {13, 76, "<none>"},
      {398, 64, "Maskierung  : N"},
      {33, 134, "  2 /  3     67 %"},
      {18, 157, "Neu"},
      {33, 179, "Teil A     2 /  2    100 %"},
      {33, 202, "Teil B     0 /  1      0 %"},
      {33, 225, "Gesamt     2 /  3     67 %"},
      {13, 88, "Mittelw.: 0.717   Median: 0.650   Standardabw.: 0.293   Variationskoeff.: 40.84 %"},
  });
  const std::vector<SheetPsText> p2 = ParseSheetTexts(pages[1]);
  ExpectTexts(p2, {
      {590, 202, "2.00"},
      {590, 302, "1.00"},
      {40, 446, "Kommentar nach Testende : alt"},
  });
}

// A result file of n simple lists of one word each (read right in 0.5 s).
std::vector<std::string> SimpleLists(int n) {
  std::vector<std::string> l = Head("1.2", "Viele.g01");
  l.insert(l.end(), {"Wortliste   : VIELE.LAT", "Darbietungsdauer ( in ms, 0 = unendlich ) : 0",
                     "Reaktionszeit    ( in ms, 0 = unendlich ) : 0", "Maskierung  : N", "", "Testergebnisse",
                     "==============", "Uhrzeit bei Testende : 15:00", ""});
  for (int b = 1; b <= n; ++b) {
    char header[32];
    std::snprintf(header, sizeof header, "E %3d L%d", b, b);
    l.emplace_back(header);
    l.push_back(Trial('1', "Wort", 0.5));
    l.emplace_back("");
  }
  l.insert(l.end(), {"", "", "Nr"});
  for (int b = 1; b <= n; ++b) l.push_back((b < 10 ? "  " : " ") + std::to_string(b) + "   L" + std::to_string(b));
  l.insert(l.end(), {"", "", "Kommentar nach Testende : viele", ""});
  return l;
}

// Seven bars a column, three columns a page; the chart takes a page of its
// own unless the last bar's page change left an empty page, and there is
// no chart from 77 bars on.
TEST_F(WordListEvaluationTest, PagesOfTheTableAndWhereTheChartGoes) {
  struct Case {
    int lists;
    int pages;
    bool chart;
  };
  for (const Case c : {Case{20, 2, true}, Case{21, 2, true}, Case{22, 3, true}, Case{76, 5, true},
                       Case{77, 4, false}}) {
    SCOPED_TRACE(std::to_string(c.lists) + " lists");
    dir_.Write("erg_inf/VIELE.G01", Crlf(SimpleLists(c.lists)));
    const RunOutcome r = Evaluate("viele", c.pages);
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    const std::vector<std::string> pages = PsPages(Sheet());
    ASSERT_EQ(static_cast<int>(pages.size()), c.pages);
    const std::vector<SheetPsText> last = ParseSheetTexts(pages.back());
    EXPECT_EQ(HasText(last, "100"), c.chart);  // the chart's top percentage
    char page_text[16];
    std::snprintf(page_text, sizeof page_text, "Seite%3d", c.pages);
    EXPECT_TRUE(HasText(last, page_text));
    // The last bar of the table: on page (lists - 1) / 21 + 1.
    const std::string last_name = "L" + std::to_string(c.lists);
    const int bar_page = (c.lists - 1) / 21 + 1;
    EXPECT_TRUE(HasText(ParseSheetTexts(pages[static_cast<size_t>(bar_page - 1)]), last_name));
    if (c.chart) {
      EXPECT_FALSE(HasText(last, "  1 /  1    100 %"));  // the chart stands alone
    }
  }
}

TEST_F(WordListEvaluationTest, ResultFileCutInTheMiddleOfAListGivesASheet) {
  std::vector<std::string> l = HandMadeRun();
  l.resize(52);  // inside block 2, after 6 right and 1 wrong
  dir_.Write("erg_inf/CUT.G01", Crlf(l));
  const RunOutcome r = Evaluate("cut", 2);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> pages = PsPages(Sheet());
  ASSERT_EQ(pages.size(), 2u);
  const std::vector<SheetPsText> p1 = ParseSheetTexts(pages[0]);
  EXPECT_EQ(SheetTextAt(p1, 33, 134), " 18 / 20     90 %");
  EXPECT_EQ(SheetTextAt(p1, 33, 179), "  6 /  7     86 %");  // what was there of it
}

}  // namespace
}  // namespace kal::test
