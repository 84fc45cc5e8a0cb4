// The word matching test from the main menu, headless with a script: a run
// with repeated and not repeated displays and an omission against a golden
// result file, its sheet as a PDF; the evaluation (key "J") of a result
// file written by hand whose counts, means and position table were worked
// out by hand, checked in the sheet's PostScript and its rendering; a
// recorded and replayed quick start; word files with too few words.
#include <gtest/gtest.h>

#include "support/menu_rig.h"

namespace kal::test {
namespace {

std::vector<std::string> TrialLinesOf(const std::string& file) { return test::TrialLinesOf(file, "=============="); }

class WordMatchingRun : public PdfMenuRig {};

TEST_F(WordMatchingRun, FromTheMenuThroughTheTrialsToTheSheet) {
  // Limit 4000 ms over the stock word file; six recorded trials, one of
  // them without an answer.
  const std::string script = HeaderForm('I', "Wort", 6) +
                             "type 4000{Enter}\n"
                             "type {Enter}\n"  // the stock file WORDS1
                             "type {Space}\n" +
                             Repeat("respond right 400", 5) +
                             "respond right 523\nrespond left 611\nrespond none\n"
                             "respond right 700\nrespond left 800\nrespond right 900\n" +
                             kEndAndOneCopy;
  const RunOutcome r = Run(script);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::string file = Result("WORT.R01");
  EXPECT_EQ(CompareWithGolden(file, "word_matching/WORT.R01"), "");
  // Displays with and without a repeated word, right and wrong answers and
  // the omission, in their columns.
  const std::vector<std::string> trials = TrialLinesOf(file);
  ASSERT_EQ(trials.size(), 6u);
  // Right means "a word twice": the outcome follows from column 3.
  const char responses[] = {'r', 'l', '-', 'r', 'l', 'r'};
  bool repeated = false, single = false;
  for (size_t i = 0; i < trials.size(); ++i) {
    const std::string& t = trials[i];
    const bool twice = t[2] == '1';
    (twice ? repeated : single) = true;
    EXPECT_EQ(t.size(), twice ? 18u : 15u) << t;
    const char expected = responses[i] == '-' ? '2' : ((responses[i] == 'r') == twice ? '1' : '0');
    EXPECT_EQ(t[0], expected) << t;
    if (twice) {
      EXPECT_LE(t[15], t[17]) << "the smaller position code first: " << t;
    }
  }
  EXPECT_TRUE(repeated);
  EXPECT_TRUE(single);
  EXPECT_EQ(trials[2].substr(5), std::string(10, ' ')) << "no time without an answer";

  // The form as the examiner filled it in.
  const LoggedScreen* form = LastScreenWith("( in ms , 0 bedeutet unendlich )");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->Row(2), "   \u2551     --- Word matching ---               KALVORIN-DIAGNOSTIK 1.2  \u2551");
  // The list of word files covers the value's last column.
  EXPECT_EQ(form->Row(12).rfind("\u2502       Reaktionszeit    ( in ms , 0 bedeutet unendlich ) : 400", 0), 0u)
      << form->Row(12);
  EXPECT_EQ(form->Row(14).rfind("\u2502       W\u00f6rterdatei : WORDS1 ", 0), 0u) << form->Row(14);
  EXPECT_EQ(form->Row(16).rfind("\u2514\u2500", 0), 0u) << form->Row(16);

  // The sheet on paper.
  const std::string pdf = PdfText("WORT_R01.PDF");
  for (const char* text : {"KALVORIN - Word matching", "Trials      : 6", "Position 2. Stimulus", "zweimal",
                           "Auslasser", "Kommentar nach Testende : gut"}) {
    EXPECT_NE(pdf.find(Squeezed(text)), std::string::npos) << text << "\n" << pdf;
  }
}

// A hand-made run. Once: right 0.50 0.70, wrong 0.92, one omission; twice:
// right 0.60 0.80 (regions 1/4), 0.40 (3/3), 0.36 (no region), wrong 1.00
// (1/4), one omission (2/3).
//   einmal:  right 2 (50.0 %, 0.60), wrong 1 (25.0 %, 0.92), omitted 1 (25.0 %),
//            total 4 (40.0 % of 10), overall 2.12 / 3 = 0.71
//   zweimal: right 4 (66.7 %, 2.16 / 4 = 0.54), wrong 1 (16.7 %, 1.00),
//            omitted 1 (16.7 %), total 6 (60.0 %), overall 3.16 / 5 = 0.63
//   Gesamt:  right 6 (60.0 %, 3.36 / 6 = 0.56), wrong 2 (20.0 %, 0.96),
//            omitted 2 (20.0 %), total 10 (100.0 %), overall 5.28 / 8 = 0.66
// The eight times sorted: .36 .40 .50 .60 .70 .80 .92 1.00: mean 0.660,
// median 0.650, squared deviations 0.3912 / 7 -> 0.236, 35.82 %.
// Position table (first region down, second across): 1/4 seen 3, found 2;
// 2/3 seen 1, found 0; 3/3 seen 1, found 1; sums: row 1 2/3, column 3 1/2,
// column 4 2/3, corner 3/5.
std::vector<std::string> HandMadeRun() {
  return {
      "              Word matching 1.2 ------------------------------------",
      "",
      "        KALVORIN - Reaktionszeittests zur Diagnostik von Lesestörungen",
      "                                     KALVORIN-DIAGNOSTIK 1.2 für Linux",
      std::string(71, '-'),
      "Filename: Hand.r01   Datum: 7.11.1995     Zeit: 14:30",
      "",
      "Trials      : 10",
      "",
      "Untersucher : Dr. Weiß",
      "Patient     : Jürgen",
      "Kommentar   : Handarbeit",
      "",
      "Wörterdatei : WORDS1.MAT",
      "Reaktionszeit    ( in ms, 0 = unendlich ) : 4000",
      "",
      "Testergebnisse",
      "==============",
      "1 0 4    0.500 ",
      "1 0 5    0.700 ",
      "0 0 4    0.920 ",
      "2 0 5          ",
      "1 1 4    0.600 1 4",
      "1 1 5    0.800 1 4",
      "0 1 5    1.000 1 4",
      "2 1 4          2 3",
      "1 1 4    0.400 3 3",
      "1 1 4    0.360 9 1",
      "",
      "Kommentar nach Testende : ok",
      "zweite Zeile",
  };
}

class WordMatchingEvaluation : public MenuRig {
 protected:
  WordMatchingEvaluation() : MenuRig(!kWithStockData) {}
  RunOutcome Evaluate(const std::string& typed_name) { return MenuRig::Evaluate('j', typed_name); }
};

TEST_F(WordMatchingEvaluation, HandMadeFileGivesTheCountsTimesAndPositionsWorkedOutByHand) {
  dir_.Write("erg_inf/HAND.R01", DosText(HandMadeRun()));
  const RunOutcome r = Evaluate("hand");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const fs::path ps = dir_.path() / "gstemp.ps";
  ASSERT_TRUE(fs::exists(ps));
  const std::vector<SheetPsText> texts = ParseSheetTexts(ReadFile(ps));

  // Head.
  EXPECT_EQ(SheetTextAt(texts, 20, 30), "Filename: Hand.r01   Datum: 7.11.1995     Zeit: 14:30");
  EXPECT_EQ(SheetTextAt(texts, 20, 47), Cp("Patient     : Jürgen"));
  EXPECT_EQ(SheetTextAt(texts, 20, 64), "Trials      : 10");
  EXPECT_EQ(SheetTextAt(texts, 20, 81), "Reaktionszeit    ( in ms, 0 = unendlich ) : 4000");
  EXPECT_EQ(SheetTextAt(texts, 20, 98),
            "Mittelw.: 0.660   Median: 0.650   Standardabw.: 0.236   Variationskoeff.: 35.82 %");
  EXPECT_EQ(SheetTextAt(texts, 20, 115), "Kommentar   : Handarbeit");
  EXPECT_EQ(SheetTextAt(texts, 390, 47), Cp("Untersucher : Dr. Weiß"));
  EXPECT_EQ(SheetTextAt(texts, 390, 64), Cp("Wörterdatei : WORDS1.MAT"));
  EXPECT_EQ(SheetTextAt(texts, 20, 132), "Kommentar nach Testende : ok zweite Zeile");

  // The left table: block r has its counts at y = 112 + 90r, percentages
  // at 142 + 90r, times at 172 + 90r.
  const SheetCell cells[] = {
      {104, 202, "2"},  {104, 232, "50.0"}, {104, 262, "0.60"}, {160, 202, "1"},  {160, 232, "25.0"},
      {160, 262, "0.92"}, {216, 202, "1"},  {216, 232, "25.0"}, {272, 202, "4"},  {272, 232, "40.0"},
      {272, 262, "0.71"}, {104, 292, "4"},  {104, 322, "66.7"}, {104, 352, "0.54"}, {160, 292, "1"},
      {160, 322, "16.7"}, {160, 352, "1.00"}, {216, 292, "1"},  {216, 322, "16.7"}, {272, 292, "6"},
      {272, 322, "60.0"}, {272, 352, "0.63"}, {104, 382, "6"},  {104, 412, "60.0"}, {104, 442, "0.56"},
      {160, 382, "2"},  {160, 412, "20.0"}, {160, 442, "0.96"}, {216, 382, "2"},  {216, 412, "20.0"},
      {272, 382, "10"}, {272, 412, "100.0"}, {272, 442, "0.66"},
      // Labels.
      {46, 202, "einmal"}, {46, 292, "zweimal"}, {46, 382, "Gesamt"}, {46, 232, "in %"}, {46, 442, "Reaktzeit"},
      {104, 172, "richtig"}, {160, 172, "falsch"}, {216, 172, "Auslasser"}, {272, 172, "gesamt"},
  };
  ExpectSheetCells(texts, cells);
  for (int y : {262, 352, 442}) EXPECT_EQ(SheetCellAt(texts, 216, y), "<none>") << y;

  // The position table: cell (b, a) has its left edge at 321 + 43a (322 +
  // 43a in column 6); "hits/seen" at y = 43b + 175 and the percentage at
  // 43b + 188, centred on x + 21 by their printed width (18 points for
  // three characters at size 10, 24 for four).
  struct Position {
    int x, y;
    const char* text;
  };
  const Position positions[] = {
      {505, 218, "2/3"}, {505, 231, "67%"},   // row 1, column 4
      {462, 304, "1/1"}, {459, 317, "100%"},  // row 3, column 3
      {462, 261, "0/1"}, {465, 274, "0%"},    // row 2, column 3
      {592, 218, "2/3"},                      // row 1, sum
      {462, 433, "1/2"}, {462, 446, "50%"},   // column 3, sum
      {505, 433, "2/3"},                      // column 4, sum
      {592, 433, "3/5"}, {592, 446, "60%"},   // the corner
  };
  for (const Position& p : positions) EXPECT_EQ(SheetTextAt(texts, p.x, p.y), p.text) << p.x << "," << p.y;
  EXPECT_EQ(SheetTextAt(texts, 400, 152), "Position 2. Stimulus");
  // Turned by 90 degrees, reading upwards from (306, 380).
  EXPECT_NE(ReadFile(ps).find("gsave 306 99 translate 90 rotate (Position 1. Stimulus) 0 0 T grestore"),
            std::string::npos);
  EXPECT_EQ(SheetTextAt(texts, 452, 181), "zentral");
  EXPECT_EQ(SheetTextAt(texts, 323, 437), "gesamt");

  // Rendered: the margin of a cell has its shade; an empty cell is crossed.
  std::string messages;
  const GreyPage page = RenderSheet(ps, messages);
  ASSERT_GT(page.width, 0) << messages;
  EXPECT_EQ(messages, "");
  EXPECT_NEAR(page.AtFrame(493 + 2, 221), SheetGrey(12), 6);  // 2/3: above 66.6 %
  EXPECT_NEAR(page.AtFrame(450 + 2, 264), SheetGrey(1), 6);   // 0/1
  EXPECT_EQ(page.AtFrame(450 + 2, 307), 255);                 // 1/1: white
  EXPECT_NEAR(page.AtFrame(450 + 2, 436), SheetGrey(9), 6);   // 1/2
  // Row 2, column 2 saw nothing: its diagonals cross in the middle.
  EXPECT_LT(page.DarkestNear(427, 264), 128);
  EXPECT_EQ(page.AtFrame(412, 264), 255);
  // The shares of right answers: 50 % gives shade 9.
  EXPECT_NEAR(page.AtFrame(104 - 27 + 2, 232), SheetGrey(9), 6);
}

// Position cells of 1/8 and 5/8: the percentages without decimals round
// their halves away from zero (12.5 -> 13 %, 62.5 -> 63 %), as 6/16 = 37.5
// does in the sums; the left table keeps its decimal (37.5).
TEST_F(WordMatchingEvaluation, PositionPercentagesRoundHalvesAwayFromZero) {
  std::vector<std::string> lines = HandMadeRun();
  lines.resize(18);  // the head up to the separator
  lines.push_back("1 1 4    0.600 1 4");
  for (int i = 0; i < 7; ++i) lines.push_back("0 1 4    0.700 1 4");
  for (int i = 0; i < 5; ++i) lines.push_back("1 1 4    0.500 2 5");
  for (int i = 0; i < 3; ++i) lines.push_back("0 1 4    0.800 2 5");
  lines.push_back("");
  lines.push_back("Kommentar nach Testende : ok");
  lines.push_back("");
  dir_.Write("erg_inf/HALB.R01", DosText(lines));
  const RunOutcome r = Evaluate("halb");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<SheetPsText> texts = ParseSheetTexts(ReadFile(dir_.path() / "gstemp.ps"));
  struct Position {
    int x, y;
    const char* text;
  };
  const Position positions[] = {
      {505, 218, "1/8"}, {505, 231, "13%"},  // row 1, column 4
      {548, 261, "5/8"}, {548, 274, "63%"},  // row 2, column 5
      {592, 446, "38%"},                     // the corner: 6/16
  };
  for (const Position& p : positions) EXPECT_EQ(SheetTextAt(texts, p.x, p.y), p.text) << p.x << "," << p.y;
  EXPECT_EQ(SheetCellAt(texts, 104, 322), "37.5");  // zweimal, right
}

TEST_F(WordMatchingEvaluation, WithoutLimitTheOmissionColumnIsCrossedOutAndCutLinesCountNothing) {
  std::vector<std::string> lines = HandMadeRun();
  lines[14] = "Reaktionszeit    ( in ms, 0 = unendlich ) : 0";
  lines[18] = "1 0";        // cut
  lines[19] = "\x01garbage";  // garbage
  lines.resize(24);         // the file ends inside the trial lines
  dir_.Write("erg_inf/HAND.R01", DosText(lines));
  const RunOutcome r = Evaluate("hand");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<SheetPsText> texts = SheetTexts();
  // What is left: once the cut line (answered right, no time), 0.92 wrong
  // and an omission; twice 0.60 and 0.80 right. The garbage line counts
  // nothing.
  EXPECT_EQ(SheetTextAt(texts, 20, 64), "Trials      : 5");
  EXPECT_EQ(SheetCellAt(texts, 216, 172), "<none>");
  for (int y : {202, 232, 292, 322}) EXPECT_EQ(SheetCellAt(texts, 216, y), "<none>") << y;
  EXPECT_EQ(SheetCellAt(texts, 104, 202), "1");
  EXPECT_EQ(SheetCellAt(texts, 160, 202), "1");
  EXPECT_EQ(SheetCellAt(texts, 272, 202), "3");
  EXPECT_EQ(SheetCellAt(texts, 104, 292), "2");
  EXPECT_EQ(SheetCellAt(texts, 160, 292), "0");
  EXPECT_EQ(SheetTextAt(texts, 505, 218), "2/2");
  std::string messages;
  const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages);
  ASSERT_GT(page.width, 0) << messages;
  // Both diagonals of the whole column (188..244, 157..457) pass y = 292
  // at x = 213.2 and 218.8; beside them the column is white.
  EXPECT_LT(page.DarkestNear(213, 292), 128);
  EXPECT_LT(page.DarkestNear(219, 292), 128);
  EXPECT_EQ(page.AtFrame(200, 292), 255);
  EXPECT_EQ(page.AtFrame(232, 292), 255);
}

TEST_F(WordMatchingRun, QuickStartRecordedAndReplayed) {
  const std::string record = "type c\ntype {Space}\n" + HeaderForm('I', "Schnell", 2) +
                             "type 2500{Enter}\n"
                             "type {Enter}\n"
                             "type wm{Enter}\n"  // the quick-start file's name
                             "type {Space}\n" +
                             Repeat("respond left 300", 7) + kEndAndOneCopy;
  RunOutcome r = Run(record);
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const std::vector<std::string> sat = Lines(ReadFile(dir_.path() / "WM.SAT"));
  ASSERT_EQ(sat.size(), 13u);
  EXPECT_EQ(std::vector<std::string>(sat.begin() + 9, sat.end()),
            (std::vector<std::string>{"I Word matching", "", Cp("Wörterdatei : WORDS1.MAT"),
                                      "Reaktionszeit    ( in ms, 0 = unendlich ) : 2500"}));

  // The replay shows the stored values and waits for the space bar.
  r = Run("type {Space}\ntype {Space}\n" + Repeat("respond left 300", 7) + kEndAndOneCopy, {"wm"});
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  const LoggedScreen* shown = LastScreenWith("Mit <Leertaste> starten !");
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown->Row(12).find(": 2500"), std::string::npos) << shown->Text();
  EXPECT_NE(shown->Row(14).find("WORDS1.MAT"), std::string::npos) << shown->Text();
  const std::vector<std::string> first = Lines(Result("SCHNELL.R01"));
  const std::vector<std::string> second = Lines(Result("SCHNELL.R02"));
  ASSERT_GT(second.size(), 18u);
  EXPECT_EQ(std::vector<std::string>(second.begin() + 13, second.begin() + 18),
            std::vector<std::string>(first.begin() + 13, first.begin() + 18));
  EXPECT_EQ(TrialLinesOf(Result("SCHNELL.R02")).size(), 2u);
}

TEST_F(WordMatchingRun, TooFewWordsAreRefused) {
  std::string few;
  for (int i = 0; i < 9; ++i) few += "Kopf\r\n";
  few += "Haus\r\nBaum\r\nHund\r\nKatze\r\n";
  dir_.Write("WENIG.MAT", few);
  // Asked: the file is refused and another name asked (the stock file is
  // taken, then ESC at the instructions erases the result file).
  RunOutcome r = Run(HeaderForm('I', "Wenig", 3) +
                     "type 0{Enter}\ntype wenig{Enter}\ntype {Enter}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << Describe(r);
  EXPECT_NE(log_.find("Datei enthält weniger als 5 Wörter !!! Bitte neu eingeben !!!"), std::string::npos);
  const LoggedScreen* instructions = LastScreenWith("weiter-Leertaste/Ende-ESC");
  ASSERT_NE(instructions, nullptr);
  EXPECT_NE(instructions->Text().find("Hier werden Ihnen jeweils mehrere Wörter gezeigt. Sie sollen fest-"),
            std::string::npos)
      << instructions->Text();
  EXPECT_TRUE(fs::is_empty(dir_.data()));

  // Replayed: a quick start naming that file, or a file that has gone.
  for (const char* name : {"WENIG.MAT", "WEG.MAT"}) {
    std::string sat;
    for (const char* l : {"Schnellstart", "", "", "Dateiname     : Wenig", "Trialanzahl   : 3",
                          "Untersucher   : Frau Kah", "Patient       : Max", "Kommentar     : x", "",
                          "I Word matching", ""})
      sat += std::string(l) + "\r\n";
    sat += Cp("Wörterdatei : ") + name + "\r\n";
    sat += "Reaktionszeit    ( in ms, 0 = unendlich ) : 0\r\n";
    dir_.Write("WQ.SAT", sat);
    r = Run("type e\n", {"wq"});
    ASSERT_EQ(r.exit_code, 0) << Describe(r);
    EXPECT_TRUE(fs::is_empty(dir_.data())) << name;
    EXPECT_NE(log_.find(std::string(name) == "WEG.MAT" ? "Wörterdatei WEG.MAT existiert leider nicht !"
                                                        : "Datei enthält weniger als 5 Wörter"),
              std::string::npos)
        << log_;
  }
}

}  // namespace
}  // namespace kal::test
