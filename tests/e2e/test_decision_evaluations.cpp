// The evaluations of the lexical decision test (menu key "F") and of the
// verbal comparison judgement test ("H") on result files written by hand,
// whose counts, means and statistics were worked out by hand: the sheet's
// PostScript (texts at their places, golden files) and its rendering by the
// real Ghostscript (shades, crossed-out cells).
#include <gtest/gtest.h>

#include "support/menu_rig.h"
#include "support/test_support.h"

namespace kal::test {
namespace {

class DecisionEvaluations : public MenuRig {
 protected:
  // Chooses the file by its name from the menu key, looks at the sheet,
  // prints no copy; `after` holds the keys of what follows the sheet.
  std::vector<SheetPsText> Evaluate(char key, const std::string& typed_name, const std::string& after) {
    const RunOutcome r = MenuRig::Evaluate(key, typed_name, after);
    EXPECT_EQ(r.exit_code, 0) << Describe(r);
    doc_ = ReadFile(dir_.path() / "gstemp.ps");
    return ParseSheetTexts(doc_);
  }
  std::string doc_;
};

// Group 1: right 0.4 0.6 0.8, wrong 1.0, one omission; group 2: right 0.5
// 0.7, wrong 0.9 1.1.
//   group 1: right 3 (60.0 %) mean 0.60, wrong 1 (20.0 %) 1.00, omitted 1
//            (20.0 %), total 5 (55.6 % of 9), overall 2.8 / 4 = 0.70
//   group 2: right 2 (50.0 %) 0.60, wrong 2 (50.0 %) 1.00, omitted 0,
//            total 4 (44.4 %), overall 3.2 / 4 = 0.80
//   both:    right 5 (55.6 %) 0.60, wrong 3 (33.3 %) 1.00, omitted 1
//            (11.1 %), total 9, overall 6.0 / 8 = 0.75
// The 8 times .4 .5 .6 .7 .8 .9 1.0 1.1: mean 0.75, median 0.75, squared
// deviations 0.42 / 7 = 0.06, standard deviation 0.245, coefficient 32.66 %.
std::vector<std::string> LexicalHandRun() {
  std::vector<std::string> lines = HandMadeHeader("Lexical decision", "Hand.p01");
  const std::vector<std::string> rest = {
      "Wörterdatei 1 : NONWORDS.TAT",
      "Wörterdatei 2 : WORDS.TAT",
      "zufällige Reihenfolge mit Wiederholung",
      "Darbietungsdauer ( in ms, 0 = unendlich ) : 300",
      "Reaktionszeit    ( in ms, 0 = unendlich ) : 2000",
      "Maskierung  : J",
      "",
      "Testergebnisse",
      "==============",
      "1 1    0.400 Haup", "1 2    0.500 Haus", "0 1    1.000 Bolm", "1 1    0.600 Kunt",
      "0 2    0.900 Baum", "2 1          Tesch", "1 2    0.700 Hund", "1 1    0.800 Grot",
      "0 2    1.100 Brot",
      "",
      "Kommentar nach Testende : ok",
      "zweite Zeile",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

TEST_F(DecisionEvaluations, LexicalDecisionHandMadeFileGivesTheCountsAndMeansWorkedOutByHand) {
  dir_.Write("erg_inf/HAND.P01", DosText(LexicalHandRun()));
  // After the sheet the result file is listed (ESC leaves it), no copies.
  const std::vector<SheetPsText> texts = Evaluate('f', "hand", "type {Esc}\ntype {Enter}\n");
  EXPECT_EQ(CompareWithGolden(doc_, "lexical_decision/hand_sheet.ps"), "");

  EXPECT_EQ(SheetTextAt(texts, 20, 30), "Filename: Hand.p01   Datum: 7.11.1995     Zeit: 14:30");
  EXPECT_EQ(SheetTextAt(texts, 20, 47), Cp("Patient     : Jürgen"));
  EXPECT_EQ(SheetTextAt(texts, 20, 64), "Trials      : 9");
  EXPECT_EQ(SheetTextAt(texts, 20, 81), "Darbietungsdauer ( in ms, 0 = unendlich ) : 300");
  EXPECT_EQ(SheetTextAt(texts, 20, 98), "Reaktionszeit    ( in ms, 0 = unendlich ) : 2000");
  EXPECT_EQ(SheetTextAt(texts, 20, 115), "Mittelw.: 0.750   Median: 0.750   Standardabw.: 0.245   Variationskoeff.: 32.66 %");
  EXPECT_EQ(SheetTextAt(texts, 390, 47), Cp("Untersucher : Dr. Weiß"));
  EXPECT_EQ(SheetTextAt(texts, 390, 81), "Maskierung  : J");
  EXPECT_EQ(SheetTextAt(texts, 390, 98), Cp("zufällige Reihenfolge mit Wiederholung"));
  EXPECT_EQ(SheetSizeAt(texts, 390, 98), 10);  // longer than 20 characters
  EXPECT_EQ(SheetTextAt(texts, 20, 132), "Kommentar   : Handarbeit");
  EXPECT_EQ(SheetSizeAt(texts, 20, 132), 11);
  EXPECT_EQ(SheetTextAt(texts, 20, 149), "Kommentar nach Testende : ok zweite Zeile");
  EXPECT_EQ(SheetSizeAt(texts, 20, 149), 11);

  ExpectSheetCells(texts, std::vector<SheetCell>{
                         {215, 202, "3"}, {215, 232, "60.0"}, {215, 262, "0.60"},
                         {325, 202, "1"}, {325, 232, "20.0"}, {325, 262, "1.00"},
                         {435, 202, "1"}, {435, 232, "20.0"},
                         {545, 202, "5"}, {545, 232, "55.6"}, {545, 262, "0.70"},
                         {215, 292, "2"}, {215, 322, "50.0"}, {215, 352, "0.60"},
                         {325, 292, "2"}, {325, 322, "50.0"}, {325, 352, "1.00"},
                         {435, 292, "0"}, {435, 322, "0.0"},
                         {545, 292, "4"}, {545, 322, "44.4"}, {545, 352, "0.80"},
                         {215, 382, "5"}, {215, 412, "55.6"}, {215, 442, "0.60"},
                         {325, 382, "3"}, {325, 412, "33.3"}, {325, 442, "1.00"},
                         {435, 382, "1"}, {435, 412, "11.1"},
                         {545, 382, "9"}, {545, 412, "100.0"}, {545, 442, "0.75"},
                         // The list names label the rows.
                         {100, 202, "NONWORDS"}, {100, 292, "WORDS"}, {100, 382, "Gesamt"},
                         {100, 232, "in %"}, {100, 262, "Reaktionszeit"},
                         {215, 172, "richtig"}, {325, 172, "falsch"}, {435, 172, "Auslasser"}, {545, 172, "gesamt"},
                     });
  for (int y : {262, 352, 442}) EXPECT_EQ(SheetCellAt(texts, 435, y), "<none>") << y;

  std::string messages;
  const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages);
  ASSERT_GT(page.width, 0) << messages;
  EXPECT_EQ(messages, "");
  // The omissions column's time cells are crossed out: the diagonals meet
  // at the centre, the corners stay white.
  for (int y : {261, 351, 442}) {
    EXPECT_LT(page.DarkestNear(435, y), 128) << y;
    EXPECT_EQ(page.AtFrame(400, y), 255) << y;
  }
  // The share of the whole is never shaded; thick rule under the heads.
  EXPECT_NEAR(page.AtFrame(545 - 54 + 3, 412), SheetGrey(15), 6);
  EXPECT_LT(page.DarkestNear(300, 188), 128);

  // The listing of the evaluated file followed the sheet.
  EXPECT_NE(FirstScreenWith("Filename: Hand.p01"), nullptr);
  EXPECT_NE(FirstScreenWith("1 1    0.400 Haup"), nullptr);
}

// Unrelated pairs (expected key 1): right 1.1 1.1, wrong 2.0; related (2):
// right 0.8, wrong 1.4; no limit.
//   unrelated: right 2 (66.7 %) 1.10, wrong 1 (33.3 %) 2.00, total 3 (60.0 %),
//              overall 4.2 / 3 = 1.40
//   related:   right 1 (50.0 %) 0.80, wrong 1 (50.0 %) 1.40, total 2 (40.0 %),
//              overall 2.2 / 2 = 1.10
//   both:      right 3 (60.0 %) 1.00, wrong 2 (40.0 %) 1.70, total 5,
//              overall 6.4 / 5 = 1.28
// The 5 times .8 1.1 1.1 1.4 2.0: mean 1.28, median 1.10, squared
// deviations 0.828 / 4 = 0.207, standard deviation 0.455, coefficient
// 35.54 %.
std::vector<std::string> VerbalHandRun(const std::string& end_comment) {
  std::vector<std::string> lines = HandMadeHeader("verbales Vergleichsurteil", "Hand.q01");
  const std::vector<std::string> rest = {
      "Wörterdatei : REIME1.RAT",
      "fixe Reihenfolge",
      "Darbietungsdauer ( in ms, 0 = unendlich ) : 0",
      "Reaktionszeit    ( in ms, 0 = unendlich ) : 0",
      "Maskierung  : N",
      "",
      "Testergebnisse",
      "==============",
      "1 1    1.100", "1 2    0.800", "0 1    2.000", "1 1    1.100", "0 2    1.400",
      "",
      "Kommentar nach Testende : " + end_comment,
      "",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

TEST_F(DecisionEvaluations, VerbalComparisonHandMadeFileGivesTheCountsAndMeansWorkedOutByHand) {
  dir_.Write("erg_inf/HAND.Q01", DosText(VerbalHandRun(std::string(75, 'k'))));
  const std::vector<SheetPsText> texts = Evaluate('h', "hand", "");
  EXPECT_EQ(CompareWithGolden(doc_, "verbal_comparison/hand_sheet.ps"), "");

  EXPECT_EQ(SheetTextAt(texts, 20, 30), "Filename: Hand.q01   Datum: 7.11.1995     Zeit: 14:30");
  EXPECT_EQ(SheetTextAt(texts, 20, 64), "Trials      : 5");
  EXPECT_EQ(SheetTextAt(texts, 20, 115), "Mittelw.: 1.280   Median: 1.100   Standardabw.: 0.455   Variationskoeff.: 35.54 %");
  EXPECT_EQ(SheetTextAt(texts, 20, 132), "Kommentar   : Handarbeit");
  EXPECT_EQ(SheetTextAt(texts, 390, 47), Cp("Untersucher : Dr. Weiß"));
  EXPECT_EQ(SheetTextAt(texts, 390, 64), "Maskierung  : N");
  EXPECT_EQ(SheetTextAt(texts, 390, 81), Cp("Wörterdatei : REIME1.RAT"));
  EXPECT_EQ(SheetTextAt(texts, 390, 98), "fixe Reihenfolge");
  EXPECT_EQ(SheetSizeAt(texts, 390, 98), 11);  // 16 characters
  // An end comment longer than 70 characters is written at size 8.
  EXPECT_EQ(SheetTextAt(texts, 20, 149), "Kommentar nach Testende : " + std::string(75, 'k') + " ");
  EXPECT_EQ(SheetSizeAt(texts, 20, 149), 8);

  ExpectSheetCells(texts, std::vector<SheetCell>{
                         {215, 202, "2"}, {215, 232, "66.7"}, {215, 262, "1.10"},
                         {325, 202, "1"}, {325, 232, "33.3"}, {325, 262, "2.00"},
                         {545, 202, "3"}, {545, 232, "60.0"}, {545, 262, "1.40"},
                         {215, 292, "1"}, {215, 322, "50.0"}, {215, 352, "0.80"},
                         {325, 292, "1"}, {325, 322, "50.0"}, {325, 352, "1.40"},
                         {545, 292, "2"}, {545, 322, "40.0"}, {545, 352, "1.10"},
                         {215, 382, "3"}, {215, 412, "60.0"}, {215, 442, "1.00"},
                         {325, 382, "2"}, {325, 412, "40.0"}, {325, 442, "1.70"},
                         {545, 382, "5"}, {545, 412, "100.0"}, {545, 442, "1.28"},
                         {100, 202, "kein Zusammenhang"}, {100, 292, "Zusammenhang"}, {100, 382, "Gesamt"},
                         {215, 172, "richtig"}, {325, 172, "falsch"}, {545, 172, "gesamt"},
                     });
  // Without a limit there is no omissions column.
  for (int y : {172, 202, 232, 292, 322, 382, 412}) EXPECT_EQ(SheetCellAt(texts, 435, y), "<none>") << y;

  std::string messages;
  const GreyPage page = RenderSheet(dir_.path() / "gstemp.ps", messages);
  ASSERT_GT(page.width, 0) << messages;
  EXPECT_EQ(messages, "");
  // Time cells by scheme 3: a mean of 1.1 s is white, 2.0 s shade 10.
  EXPECT_NEAR(page.AtFrame(215 - 54 + 3, 262), SheetGrey(15), 6);
  EXPECT_NEAR(page.AtFrame(325 - 54 + 3, 262), SheetGrey(10), 6);
  // The whole omissions column is crossed out: both diagonals, white between.
  EXPECT_LT(page.DarkestNear(430, 292), 128);
  EXPECT_LT(page.DarkestNear(440, 292), 128);
  EXPECT_EQ(page.AtFrame(435, 292), 255);
}

}  // namespace
}  // namespace kal::test
