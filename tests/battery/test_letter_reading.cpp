// The pieces of the letter reading test and of the shared run and
// evaluation skeleton: trial lines, letter files, counting, the error-letter
// line, the fields of quick-start and result files.
#include <gtest/gtest.h>

#include "battery/evaluation.h"
#include "battery/letter_reading/letter_reading.h"
#include "battery/test_run.h"
#include "battery/trial.h"
#include "framework/result_file.h"
#include "units/timer.h"

namespace kal {
namespace {

// The outcome digit stands in column 1, the letter in column 3, and the seconds are right-aligned
// in the 8 columns from column 5, so 523 ms becomes "   0.523". These are the positions
// ColumnSeconds(line, 5, 8) reads back further down; a shifted column would break the evaluation
// of the written lines.
TEST(LetterTrialLineTest, OutcomeLetterAndTimeInTheirColumns) {
  struct Case {
    int response;
    char letter;
    int32_t ms;
    const char* line;
  };
  const Case cases[] = {
      {kRespRight, 'a', 523, "1 a    0.523"},
      {kRespLeft, 'B', 1234, "0 B    1.234"},
      {kRespRight, 'z', 0, "1 z    0.000"},
      {kRespLeft, 'Q', 30000, "0 Q   30.000"},
      {kRespNoAnswer, 'c', 1501, "2 c "},  // no time: the line ends after the letter
  };
  for (const Case& c : cases) EXPECT_EQ(LetterTrialLine(c.response, c.letter, c.ms), c.line) << c.line;
}

// A leading blank counts as a letter of its own and is not skipped, "Bx" yields just 'B', and the
// "z" after the empty line is never reached.
TEST(LetterFileTest, FirstCharacterOfEachLineUpToTheFirstEmptyLine) {
  StimulusFile f;
  f.Open({"m", "Bx", "  leading blank", "q", "", "z"});
  EXPECT_EQ(ReadLetters(f), (std::vector<char>{'m', 'B', ' ', 'q'}));
}

TEST(LetterFileTest, AtMost999Letters) {
  StimulusFile f;
  f.Open(std::vector<std::string>(1200, "k"));
  EXPECT_EQ(ReadLetters(f).size(), 999u);
}

// Indexes 25 and 26 pin the change of case. The letter slots of LetterReadingCounts run the other
// way round, lower case first, so an index into this alphabet is not an index into those slots.
TEST(LetterFileTest, BuiltInAlphabetIsUpperThenLowerCase) {
  const std::vector<char> a = BuiltInAlphabet();
  ASSERT_EQ(a.size(), 52u);
  EXPECT_EQ(a[0], 'A');
  EXPECT_EQ(a[25], 'Z');
  EXPECT_EQ(a[26], 'a');
  EXPECT_EQ(a[51], 'z');
}

// The label is 44 characters long, so the value starts in column 45, counted from 1. This line and
// the next differ only from that column on.
const char kLimitLine[] = "Reaktionszeit    ( in ms, 0 = unendlich ) : 1500";
const char kNoLimitLine[] = "Reaktionszeit    ( in ms, 0 = unendlich ) : 0";

// Category 0 is lower case, 1 upper case and 2 both together. Lower case has right times 0.4 and
// 0.6 and one wrong time 0.8, which gives means of 0.5 and 0.8 and an overall mean of 1.8 / 3 =
// 0.6.
TEST(LetterCountTest, CategoriesMeansAndTotals) {
  std::vector<double> samples;
  const LetterReadingCounts c = CountLetterReading(
      kLimitLine, {"1 a    0.400", "0 a    0.800", "1 b    0.600", "2 c ", "1 K    1.000", "0 K    2.000"}, &samples);
  EXPECT_TRUE(c.omission_column);
  const OutcomeCounts& lower = c.category[0];
  EXPECT_EQ(lower.right, 2);
  EXPECT_EQ(lower.wrong, 1);
  EXPECT_EQ(lower.omitted, 1);
  EXPECT_EQ(lower.total, 4);  // omissions included
  EXPECT_DOUBLE_EQ(lower.right_time, 0.5);
  EXPECT_DOUBLE_EQ(lower.wrong_time, 0.8);
  EXPECT_DOUBLE_EQ(lower.overall_time, 0.6);  // right and wrong, without the omission
  const OutcomeCounts& upper = c.category[1];
  EXPECT_EQ(upper.total, 2);
  EXPECT_DOUBLE_EQ(upper.overall_time, 1.5);
  const OutcomeCounts& all = c.category[2];
  EXPECT_EQ(all.right, 3);
  EXPECT_EQ(all.wrong, 2);
  EXPECT_EQ(all.omitted, 1);
  EXPECT_EQ(all.total, 6);
  // The total is weighted by trials: (0.4 + 0.6 + 1.0) / 3. Averaging the two category means, 0.5
  // and 1.0, would give 0.75 instead.
  EXPECT_DOUBLE_EQ(all.right_time, 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(all.wrong_time, 1.4);
  EXPECT_DOUBLE_EQ(all.overall_time, 4.8 / 5.0);
  // Right and wrong times are samples, the omission is not.
  EXPECT_EQ(samples, (std::vector<double>{0.4, 0.8, 0.6, 1.0, 2.0}));
  // Slots 0 to 25 are a to z and slots 26 to 51 are A to Z, so K, ten letters after A, is slot 36.
  EXPECT_EQ(c.letter_trials[0], 2);   // a
  EXPECT_EQ(c.letter_wrong[0], 1);
  EXPECT_EQ(c.letter_trials[2], 1);   // c: omitted, not wrong
  EXPECT_EQ(c.letter_wrong[2], 0);
  EXPECT_EQ(c.letter_trials[26 + 10], 2);  // K
}

// A mean without trials must be exactly 0; a plain 0 / 0 would be NaN and fail these comparisons.
// The null pointer shows that a caller may do without the samples.
TEST(LetterCountTest, NoTrialsGiveZerosAndNoLimitNoOmissionColumn) {
  const LetterReadingCounts c = CountLetterReading(kNoLimitLine, {}, nullptr);
  EXPECT_FALSE(c.omission_column);
  for (const OutcomeCounts& k : c.category) {
    EXPECT_EQ(k.total, 0);
    EXPECT_EQ(k.right_time, 0);
    EXPECT_EQ(k.overall_time, 0);
  }
}

TEST(LetterCountTest, CharactersOutsideTheAlphabetCountOnlyInTheirCategory) {
  // "]" and above is lower case, below it upper case; neither has a letter slot.
  const LetterReadingCounts c = CountLetterReading(kNoLimitLine, {"1 ]    0.500", "0 5    0.700"}, nullptr);
  EXPECT_EQ(c.category[0].right, 1);
  EXPECT_EQ(c.category[1].wrong, 1);
  int slots = 0;
  // Summing over the slots catches a stray character wherever it might have been counted, not just
  // in one expected slot.
  for (int n : c.letter_trials) slots += n;
  EXPECT_EQ(slots, 0);
}

TEST(LetterCountTest, OmissionColumnFollowsColumn45OfTheLimitLine) {
  EXPECT_TRUE(CountLetterReading("Reaktionszeit    ( in ms, 0 = unendlich ) : 200", {}, nullptr).omission_column);
  EXPECT_FALSE(CountLetterReading("Reaktionszeit    ( in ms, 0 = unendlich ) : 0", {}, nullptr).omission_column);
  // A line too short to have a column 45 is treated like a limit of 0.
  EXPECT_FALSE(CountLetterReading("", {}, nullptr).omission_column);
}

// Trial lines with `wrong` of `trials` readings of `letter` wrong.
std::vector<std::string> Readings(char letter, int trials, int wrong) {
  std::vector<std::string> lines;
  // The wrong readings come first, then the right ones: Readings('a', 4, 1) gives one "0 a" line
  // and three "1 a" lines.
  for (int i = 0; i < trials; ++i) lines.push_back(std::string(i < wrong ? "0 " : "1 ") + letter + "    0.500");
  return lines;
}

// The limit is strict and must not be tested on a whole-number percentage: 51 of 200 is 25.5 %,
// which truncated to 25 would drop the letter.
TEST(ErrorLetterLineTest, MoreThanAQuarterWrong) {
  struct Case {
    std::vector<std::vector<std::string>> groups;
    const char* line;
  };
  const Case cases[] = {
      {{}, "Fehlerquote > 25 % bei "},
      {{Readings('a', 4, 1)}, "Fehlerquote > 25 % bei "},   // 25 %: not listed
      {{Readings('a', 7, 2)}, "Fehlerquote > 25 % bei a"},  // 28.6 %
      {{Readings('a', 100, 26)}, "Fehlerquote > 25 % bei a"},
      {{Readings('a', 200, 51)}, "Fehlerquote > 25 % bei a"},  // 25.5 %
      {{{"2 a "}}, "Fehlerquote > 25 % bei "},                  // omitted is not wrong
      // Lower case a..z first, then A..Z, each once, separated by commas.
      {{Readings('Q', 1, 1), Readings('b', 2, 1), Readings('A', 3, 3), Readings('b', 1, 1)},
       "Fehlerquote > 25 % bei b,A,Q"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    // The groups are joined into one run, so a letter may occur in two of them: b is wrong in 1 of
    // 2 and then 1 of 1 readings, together 2 of 3, and is still listed once.
    for (const auto& g : c.groups) lines.insert(lines.end(), g.begin(), g.end());
    EXPECT_EQ(LetterErrorLine(CountLetterReading(kNoLimitLine, lines, nullptr)), c.line) << c.line;
  }
}

// The heading takes 23 characters, leaving 27 for 14 letters and 13 commas. All 26 letters would
// need 74, so the list stops at n.
TEST(ErrorLetterLineTest, CutAtFiftyCharacters) {
  std::vector<std::string> lines;
  for (char ch = 'a'; ch <= 'z'; ++ch) lines.push_back(std::string("0 ") + ch + "    0.500");
  const std::string line = LetterErrorLine(CountLetterReading(kNoLimitLine, lines, nullptr));
  EXPECT_EQ(line.size(), 50u);
  EXPECT_EQ(line, "Fehlerquote > 25 % bei a,b,c,d,e,f,g,h,i,j,k,l,m,n");
}

// The omission raises the total but not the divisor of the overall mean, and its 9.0 is ignored.
// The '7' changes nothing, so the total is 2: one right and one omitted.
TEST(OutcomeCountsTest, MeansOnlyWhereThereIsACount) {
  OutcomeCounts k;
  k.Add('2', 9.0);  // an omission brings no time
  k.Add('1', 0.3);
  k.Add('7', 1.0);  // not an outcome
  k.Finish();
  EXPECT_EQ(k.right, 1);
  EXPECT_EQ(k.wrong, 0);
  EXPECT_EQ(k.total, 2);
  EXPECT_DOUBLE_EQ(k.right_time, 0.3);
  EXPECT_EQ(k.wrong_time, 0);
  EXPECT_DOUBLE_EQ(k.overall_time, 0.3);
}

TEST(SkeletonFieldsTest, ColumnsOfResultAndQuickStartLines) {
  EXPECT_EQ(TrialCountLine(16), "Trialanzahl :    16");
  EXPECT_EQ(TrialCountLine(0), "Trialanzahl :     0");
  EXPECT_EQ(TrialSeconds(523), "   0.523");
  EXPECT_EQ(TrialSeconds(1234), "   1.234");
  // The arguments are the first column, counted from 1, and the width. A line ending before the
  // field or a field that is no number gives 0, not an error.
  EXPECT_DOUBLE_EQ(ColumnSeconds("1 a    0.523", 5, 8), 0.523);
  EXPECT_EQ(ColumnSeconds("2 a ", 5, 8), 0);
  EXPECT_EQ(ColumnSeconds("1 a    x.523", 5, 8), 0);
  EXPECT_EQ(ColumnChar("2 a ", 3), 'a');
  EXPECT_EQ(ColumnChar("2 a ", 9), '\0');

  // The label fills 18 characters, so the name starts in column 19.
  EXPECT_EQ(QuickField("Buchstabendatei : BUCHST1.ZAT", 19, 12), "BUCHST1.ZAT");
  EXPECT_EQ(QuickField("Buchstabendatei : ", 19, 12), "");
  EXPECT_EQ(QuickNumber("Darbietungsdauer ( in ms, 0 = unendlich ) : 200", 45, 5), 200);
  EXPECT_EQ(QuickNumber("Darbietungsdauer ( in ms, 0 = unendlich ) : 30000", 45, 5), 30000);
  // The whole field must be a number; the leading 12 is not taken on its own.
  EXPECT_EQ(QuickNumber("Darbietungsdauer ( in ms, 0 = unendlich ) : 12x", 45, 5), 0);
  EXPECT_EQ(QuickNumber("kurz", 45, 5), 0);

  // These digits are the ones that open a trial line, with the left key meaning wrong and the
  // right key meaning right.
  EXPECT_EQ(JudgedOutcome(kRespLeft), '0');
  EXPECT_EQ(JudgedOutcome(kRespRight), '1');
  EXPECT_EQ(JudgedOutcome(kRespNoAnswer), '2');
}

TEST(SkeletonFieldsTest, TrialOutcomeTimeAndLimitOfTheCounts) {
  EXPECT_EQ(TrialOutcome("1 a    0.523"), '1');
  EXPECT_EQ(TrialOutcome("2 a "), '2');
  EXPECT_EQ(TrialOutcome("3 a    0.523"), '\0');
  EXPECT_EQ(TrialOutcome(""), '\0');

  std::vector<double> samples;
  EXPECT_DOUBLE_EQ(TrialTime("0 a    0.523", '0', 5, 8, &samples), 0.523);
  // An omission's time is not used and is no sample.
  EXPECT_EQ(TrialTime("2 a    0.700", '2', 5, 8, &samples), 0);
  // With a null pointer the time is still returned but not collected, which is why 1.25 is absent
  // from the samples compared next.
  EXPECT_DOUBLE_EQ(TrialTime("1 a    1.250", '1', 5, 8, nullptr), 1.25);
  EXPECT_EQ(samples, std::vector<double>{0.523});

  const std::string limit = "Reaktionszeit    ( in ms, 0 = unendlich ) : ";
  EXPECT_TRUE(HadTimeLimit(limit + "1500", 45));
  EXPECT_FALSE(HadTimeLimit(limit + "0", 45));
  EXPECT_FALSE(HadTimeLimit(limit, 45));  // no digit: the line ends before it
}

// Only the first two elements are filled; FinishWithTotal computes the third. The right mean is
// (0.5 + 0.25) / 2 = 0.375, and the overall mean divides 1.75 by the 3 timed trials, not by the
// total of 4.
TEST(SkeletonFieldsTest, TheLastCategoryIsTheSumOfTheOthers) {
  std::array<OutcomeCounts, 3> c{};
  c[0].Add('1', 0.5);
  c[0].Add('2', 0);
  c[1].Add('0', 1.0);
  c[1].Add('1', 0.25);
  FinishWithTotal(c);
  EXPECT_EQ(c[0].total, 2);
  EXPECT_DOUBLE_EQ(c[1].right_time, 0.25);
  EXPECT_EQ(c[2].right, 2);
  EXPECT_EQ(c[2].wrong, 1);
  EXPECT_EQ(c[2].omitted, 1);
  EXPECT_EQ(c[2].total, 4);
  EXPECT_DOUBLE_EQ(c[2].right_time, 0.375);
  EXPECT_DOUBLE_EQ(c[2].overall_time, 1.75 / 3);
}

TEST(SkeletonFieldsTest, HeaderTitleHasTheSystemNameAtItsEnd) {
  const std::string t = TestHeaderTitle(kLetterReadingHeader);
  // This has to stop the test on failure, because substr(39) throws on a string shorter than 39
  // characters.
  ASSERT_EQ(t.size(), 62u);
  EXPECT_EQ(t.substr(0, 30), "  --- Lesen von Buchstaben ---");
  EXPECT_EQ(t.substr(39), "KALVORIN-DIAGNOSTIK 1.2");
  // A title too long for the name keeps its own text.
  EXPECT_EQ(TestHeaderTitle(std::string(50, 'x')), std::string(50, 'x') + std::string(12, ' '));
}

}  // namespace
}  // namespace kal

namespace kal {
namespace {

// Hexadecimal, exponent, infinity and NaN spellings, which strtod would accept, must fall back to
// a fixed value here: 0 for times and quick-start numbers, 1.0 for versions.
TEST(OutsideNumbers, TimesVersionsAndQuickStartValuesArePlainDecimalsWithinTheirField) {
  struct Time { const char* line; double seconds; };
  const Time times[] = {
      {"1 a    0.523", 0.523}, {"1 a 9999.999", 9999.999}, {"1 a     0x10", 0}, {"1 a    0x1p3", 0},
      {"1 a      inf", 0},     {"1 a     -nan", 0},        {"1 a    1e300", 0}, {"1 a   -0.500", 0},
      {"1 a 99999999", 0},     {"1 a         ", 0},        {"1 a", 0},
  };
  for (const Time& t : times) EXPECT_DOUBLE_EQ(ColumnSeconds(t.line, 5, 8), t.seconds) << t.line;
  // The 6 columns of a picture test's trial line hold up to 99.999.
  EXPECT_DOUBLE_EQ(ColumnSeconds("1 1 99.999", 5, 6), 99.999);
  // The text fits its 6 columns and is a plain decimal, yet it is above the 99.999 that a field of
  // this width can hold with three decimals, so it reads as 0.
  EXPECT_DOUBLE_EQ(ColumnSeconds("1 1 1234.5", 5, 6), 0);

  const std::string head = "              Buchstaben lesen ";
  struct Version { const char* field; double version; };
  const Version versions[] = {{"1.2", 1.2}, {"2  ", 2.0}, {"1e2", 1.0}, {"inf", 1.0}, {"nan", 1.0},
                              {"0x1", 1.0}, {"-.5", 1.0}, {"---", 1.0}};
  // Blanks after the digits are allowed, as in "2  ", but a sign or a missing leading digit, as in
  // "-.5", gives the fallback.
  for (const Version& v : versions) EXPECT_DOUBLE_EQ(ParseFileVersion(head + v.field + " ---"), v.version) << v.field;

  // A value above max becomes 0 and is not clamped: 30000 passes with max 30000, while 30001 gives
  // 0.
  struct Quick { const char* field; int max; int value; };
  const Quick quick[] = {{"  200", 30000, 200}, {"30000", 30000, 30000}, {"30001", 30000, 0},
                         {"99999", 65535, 0},   {"0x10 ", 30000, 0},     {" 1e3 ", 30000, 0},
                         {"  -5 ", 30000, 0},   {"  inf", 30000, 0}};
  for (const Quick& q : quick) {
    // The 44 blanks stand in for a label and put the field at column 45.
    EXPECT_EQ(QuickNumber(std::string(44, ' ') + q.field, 45, 5, q.max), q.value) << q.field;
  }
}

}  // namespace
}  // namespace kal
