// The letter reading evaluation from the main menu (key "2") on a result
// file written by hand, whose counts, means and statistics were worked out
// by hand: the sheet's PostScript (texts at their places, golden file) and
// its rendering by the real Ghostscript (shades, crossed-out cells).
#include <gtest/gtest.h>

#include <algorithm>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

std::vector<std::string> Header(const std::string& file_name) { return HandMadeHeader("Buchstaben lesen", file_name); }

// Lower case: a 3 right (0.4 0.5 0.6) 1 wrong (0.8); b 5 right (0.7 0.9 0.5
// 0.6 0.84) 2 wrong (1.0 1.22); c omitted. Upper case: M right 0.45, wrong
// 0.98, omitted; Z right 1.15.
//   lower: right 8 mean 5.04/8 = 0.63, wrong 3 mean 3.02/3 = 1.0067,
//          overall 8.06/11 = 0.7327, total 12
//   upper: right 2 mean 0.80, wrong 1 mean 0.98, overall 2.58/3 = 0.86, total 4
//   all:   right 10 mean 0.664, wrong 4 mean 1.00, overall 10.64/14 = 0.76, total 16
// The 14 times sorted: .40 .45 .50 .50 .60 .60 .70 .80 .84 .90 .98 1.00
// 1.15 1.22: mean 0.76, median (0.70 + 0.80) / 2 = 0.75, squared deviations
// 0.913 / 13 -> standard deviation 0.265, coefficient 34.87 %.
// Errors: a 1 of 4 (25 %, not listed), b 2 of 7 (28.6 %), M 1 of 3.
std::vector<std::string> HandMadeRun(const std::string& end_comment) {
  std::vector<std::string> lines = Header("Hand.n01");
  const std::vector<std::string> rest = {
      "Darbietungsdauer ( in ms, 0 = unendlich ) : 300",
      "Reaktionszeit    ( in ms, 0 = unendlich ) : 1500",
      "Maskierung : J",
      "Buchstabendatei :BUCHST1.ZAT",
      "fixe Reihenfolge",
      "",
      "Testergebnisse :",
      "================",
      "1 a    0.400", "0 a    0.800", "1 a    0.500", "1 a    0.600",
      "0 b    1.000", "0 b    1.220", "1 b    0.700", "1 b    0.900", "1 b    0.500", "1 b    0.600",
      "1 b    0.840",
      "2 c ",
      "1 M    0.450", "0 M    0.980", "2 M ",
      "1 Z    1.150",
      "",
      "Kommentar nach Testende : " + end_comment,
      "zweite Zeile",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

class LetterReadingEvaluation : public MenuRig {
 protected:
  LetterReadingEvaluation() : MenuRig(!kWithStockData) {}

  RunOutcome Evaluate(const std::string& typed_name) { return MenuRig::Evaluate('2', typed_name); }
};

TEST_F(LetterReadingEvaluation, HandMadeFileGivesTheCountsTimesAndStatisticsWorkedOutByHand) {
  dir_.Write("erg_inf/HAND.N01", DosText(HandMadeRun("ok")));
  const RunOutcome r = Evaluate("hand");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const fs::path ps = dir_.path() / "gstemp.ps";
  ASSERT_TRUE(fs::exists(ps));
  const std::string doc = ReadFile(ps);
  EXPECT_EQ(CompareWithGolden(doc, "letter_reading/hand_sheet.ps"), "");
  const std::vector<SheetPsText> texts = ParseSheetTexts(doc);

  // Head.
  EXPECT_EQ(SheetTextAt(texts, 20, 34), "Filename: Hand.n01   Datum: 7.11.1995     Zeit: 14:30");
  EXPECT_EQ(SheetTextAt(texts, 20, 47), Cp("Patient     : Jürgen"));
  EXPECT_EQ(SheetTextAt(texts, 20, 61), Cp("Untersucher : Dr. Weiß"));
  EXPECT_EQ(SheetTextAt(texts, 20, 75), "Trialanzahl :    16");
  EXPECT_EQ(SheetTextAt(texts, 285, 47), "Darbietungsdauer ( in ms, 0 = unendlich ) : 300");
  EXPECT_EQ(SheetTextAt(texts, 285, 61), "Reaktionszeit    ( in ms, 0 = unendlich ) : 1500");
  EXPECT_EQ(SheetTextAt(texts, 285, 75), "Maskierung : J");
  EXPECT_EQ(SheetTextAt(texts, 20, 89), "Buchstabendatei :BUCHST1.ZAT");
  EXPECT_EQ(SheetTextAt(texts, 285, 89), "fixe Reihenfolge");
  EXPECT_EQ(SheetTextAt(texts, 20, 103), "Mittelw.: 0.760   Median: 0.750   Standardabw.: 0.265   Variationskoeff.: 34.87 %");
  EXPECT_EQ(SheetTextAt(texts, 20, 117), "Fehlerquote > 25 % bei b,M");
  EXPECT_EQ(SheetTextAt(texts, 20, 131), "Kommentar   : Handarbeit");
  EXPECT_EQ(SheetTextAt(texts, 20, 145), "Kommentar nach Testende : ok zweite Zeile");

  // Cells: block k has its counts at y = 115 + 90k, percentages at
  // 145 + 90k and times at 175 + 90k.
  const SheetCell cells[] = {
      {215, 205, "8"},    {215, 235, "66.7"}, {215, 265, "0.63"},
      {325, 205, "3"},    {325, 235, "25.0"}, {325, 265, "1.01"},
      {435, 205, "1"},    {435, 235, "8.3"},
      {545, 205, "12"},   {545, 235, "75.0"}, {545, 265, "0.73"},
      {215, 295, "2"},    {215, 325, "50.0"}, {215, 355, "0.80"},
      {325, 295, "1"},    {325, 325, "25.0"}, {325, 355, "0.98"},
      {435, 295, "1"},    {435, 325, "25.0"},
      {545, 295, "4"},    {545, 325, "25.0"}, {545, 355, "0.86"},
      {215, 385, "10"},   {215, 415, "62.5"}, {215, 445, "0.66"},
      {325, 385, "4"},    {325, 415, "25.0"}, {325, 445, "1.00"},
      {435, 385, "2"},    {435, 415, "12.5"},
      {545, 385, "16"},   {545, 415, "100.0"}, {545, 445, "0.76"},
  };
  ExpectSheetCells(texts, cells);
  // Omissions have no time.
  for (int y : {265, 355, 445}) EXPECT_EQ(SheetCellAt(texts, 435, y), "<none>") << y;
  // Labels and heads.
  EXPECT_EQ(SheetCellAt(texts, 100, 205), "Kleinbuchstaben");
  EXPECT_EQ(SheetCellAt(texts, 100, 295), Cp("Großbuchstaben"));
  EXPECT_EQ(SheetCellAt(texts, 100, 385), "Gesamt");
  for (int y : {235, 325, 415}) EXPECT_EQ(SheetCellAt(texts, 100, y), "%");
  for (int y : {265, 355, 445}) EXPECT_EQ(SheetCellAt(texts, 100, y), "Reaktionszeit");
  EXPECT_EQ(SheetCellAt(texts, 215, 175), "Richtig");
  EXPECT_EQ(SheetCellAt(texts, 325, 175), "Falsch");
  EXPECT_EQ(SheetCellAt(texts, 435, 175), "Auslasser");
  EXPECT_EQ(SheetCellAt(texts, 545, 175), "Gesamt");

  // Rendered: the shaded margin of a cell (left of its white number box)
  // has the grey of its shade.
  std::string messages;
  const GreyPage page = RenderSheet(ps, messages);
  ASSERT_GT(page.width, 0) << messages;
  EXPECT_EQ(messages, "");
  struct Shade {
    int x, y, shade;
  };
  const Shade shades[] = {
      {215, 235, 12}, {215, 265, 13}, {325, 235, 9}, {325, 265, 10}, {435, 235, 12}, {545, 265, 13},
      {215, 325, 9},  {215, 355, 13}, {325, 325, 9}, {325, 355, 10}, {435, 325, 9},  {545, 355, 13},
      {215, 415, 9},  {215, 445, 13}, {325, 415, 9}, {325, 445, 10}, {435, 415, 12}, {545, 445, 13},
      {545, 235, 15}, {545, 415, 15},  // the share of the whole: never shaded
  };
  for (const Shade& s : shades) {
    EXPECT_NEAR(page.AtFrame(s.x - 54 + 3, s.y), SheetGrey(s.shade), 6) << s.x << "," << s.y << " shade " << s.shade;
  }
  // The time cells of the omission column are crossed out: the diagonals
  // meet at the cell's centre, and its corners are white.
  for (int y : {264, 354, 445}) {
    EXPECT_LT(page.DarkestNear(435, y), 128) << y;
    EXPECT_EQ(page.AtFrame(400, y), 255) << y;
  }
  // Lines of the frame: the thick rule under the heads, the thin ones.
  EXPECT_LT(page.DarkestNear(300, 190), 128);
  EXPECT_LT(page.DarkestNear(300, 220), 128);
  EXPECT_LT(page.DarkestNear(159, 300), 128);
  EXPECT_EQ(page.AtFrame(300, 200), 255);
}

TEST_F(LetterReadingEvaluation, WithoutLimitTheOmissionColumnIsCrossedOut) {
  std::vector<std::string> lines = HandMadeRun(std::string(80, 'k'));
  lines[14] = "Reaktionszeit    ( in ms, 0 = unendlich ) : 0";
  dir_.Write("erg_inf/HAND.N01", DosText(lines));
  dir_.Write("erg_inf/HAND.N02", DosText(lines));
  // Two runs: the number is asked, 2 proposed; "1" chooses the first.
  const RunOutcome r = Run("type 2\ntype hand{Enter}\ntype 1{Enter}\n"
                           "type {Enter}\ntype {Enter}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<SheetPsText> texts = SheetTexts();
  EXPECT_EQ(SheetTextAt(texts, 20, 34), "Filename: Hand.n01   Datum: 7.11.1995     Zeit: 14:30");
  for (int y : {175, 205, 235, 295, 325, 385, 415}) EXPECT_EQ(SheetCellAt(texts, 435, y), "<none>") << y;
  // Without the omission column the wrong share is shaded by scheme 2.
  std::string messages;
  const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages);
  ASSERT_GT(page.width, 0) << messages;
  EXPECT_NEAR(page.AtFrame(325 - 51, 235), SheetGrey(12), 6);  // 25 % of 12: scheme 2 gives 12
  // Both diagonals of the whole column pass y = 295 at x = 429.5 and
  // 440.5, between them the column is white.
  EXPECT_LT(page.DarkestNear(430, 295), 128);
  EXPECT_LT(page.DarkestNear(440, 295), 128);
  EXPECT_EQ(page.AtFrame(435, 295), 255);
  // An end comment of 80 characters and more is written at size 8.
  bool small = false;
  for (const SheetPsText& t : texts) {
    if (t.text.rfind("Kommentar nach Testende : kkk", 0) == 0) small = t.size == 8;
  }
  EXPECT_TRUE(small);
}

TEST_F(LetterReadingEvaluation, UnknownNameIsAskedAgainAndEscapeEndsWithoutASheet) {
  dir_.Write("erg_inf/HAND.N01", DosText(HandMadeRun("ok")));
  const RunOutcome r = Run("type 2\ntype niemand{Enter}\ntype {Esc}\ntype e\n");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_FALSE(fs::exists(dir_.path() / "gstemp.ps"));
  EXPECT_NE(log_.find("Name existiert nicht !!! Bitte neu eingeben !!!"), std::string::npos);
}

}  // namespace
}  // namespace kal::test
