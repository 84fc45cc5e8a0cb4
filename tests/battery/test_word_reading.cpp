// The pieces of the word reading test: word files, fitting a word to the
// screen, trial lines, counting a run, and the overall result over runs
// (reading a run, the chart's scale).
#include <gtest/gtest.h>

#include <cmath>

#include "battery/word_display.h"
#include "battery/word_reading/word_reading.h"
#include "platform/graphics.h"
#include "units/timer.h"

namespace kal {
namespace {

TEST(WordFileTest, WordsWithoutOuterBlanksUpToTheFirstEmptyLine) {
  StimulusFile f;
  const std::string long_line = std::string(58, 'a') + "bcdef";
  f.Open({"Haus", "  T\x81r  ", "Schl\x81ssel", long_line, "", "Baum"});
  const std::vector<std::string> words = ReadWords(f);
  ASSERT_EQ(words.size(), 4u);
  EXPECT_EQ(words[1], "T\x81r");
  EXPECT_EQ(words[3], std::string(58, 'a') + "bc");  // columns 1..60
  StimulusFile blanks;
  blanks.Open({"Haus", "    ", "Baum"});
  EXPECT_EQ(ReadWords(blanks).size(), 1u);
  StimulusFile many;
  many.Open(std::vector<std::string>(1200, "Wort"));
  EXPECT_EQ(ReadWords(many).size(), 999u);
}

TEST(WordTrialLineTest, OutcomeTimeAndWord) {
  EXPECT_EQ(WordTrialLine(kRespRight, "Haus", 523), "1   0.523 Haus");
  EXPECT_EQ(WordTrialLine(kRespLeft, "T\x81r", 1234), "0   1.234 T\x81r");
  // No judgement in time: eight blanks instead of the time.
  EXPECT_EQ(WordTrialLine(kRespNoAnswer, "Baum", 1501), "2         Baum");
}

TEST(WordFitTest, SizeSevenWhenItFitsElseSmallerAndCentred) {
  Graphics g;
  const WordFit small = FitWord(g, 1, "Haus");
  EXPECT_EQ(small.size, 7);
  EXPECT_EQ(small.left, (640 - small.width) / 2);

  // Thirty letters are too wide at size 7: the size goes down until the
  // word is narrower than 600 pixels.
  const std::string thirty = "Donaudampfschifffahrtskapit\x84n";
  ASSERT_EQ(thirty.size(), 29u);
  const std::string word = thirty + "e";
  g.SetTextStyle(1, 7);
  ASSERT_GE(g.TextWidth(word), 600);
  const WordFit fit = FitWord(g, 1, word);
  EXPECT_LT(fit.size, 7);
  EXPECT_LT(fit.width, 600);
  g.SetTextStyle(1, fit.size + 1);
  EXPECT_GE(g.TextWidth(word), 600);  // the largest size that fits
  EXPECT_EQ(fit.left, (640 - fit.width) / 2);
  EXPECT_GT(fit.left, 20);

  // Still too wide at size 1: drawn at size 1 from the left edge.
  const WordFit wide = FitWord(g, 1, std::string(60, 'W'));
  EXPECT_EQ(wide.size, 1);
  EXPECT_GE(wide.width, 600);
  EXPECT_GE(wide.left, 0);
}

TEST(WordCountTest, RightWrongOmittedAndMeans) {
  std::vector<double> samples;
  const OutcomeCounts c = CountWordReading(
      {"1   0.400 Haus", "1   0.600 Baum", "0   1.100 T\x81r", "2         Ei", "==============", "x   1.000 Hut"},
      &samples);
  EXPECT_EQ(c.right, 2);
  EXPECT_EQ(c.wrong, 1);
  EXPECT_EQ(c.omitted, 1);
  EXPECT_EQ(c.total, 4);
  EXPECT_DOUBLE_EQ(c.right_time, 0.5);
  EXPECT_DOUBLE_EQ(c.wrong_time, 1.1);
  EXPECT_DOUBLE_EQ(c.overall_time, 0.7);
  EXPECT_EQ(samples, (std::vector<double>{0.4, 0.6, 1.1}));
  const OutcomeCounts none = CountWordReading({}, nullptr);
  EXPECT_EQ(none.total, 0);
  EXPECT_EQ(none.overall_time, 0);
}

// The lines of a word reading result file with these trial lines.
std::vector<std::string> RunFile(const std::string& date, const std::vector<std::string>& trials) {
  std::vector<std::string> lines = {"           W\x94rter lesen 1.2 ---", "", "", "", "-----",
                                    "Filename: Max.o01   Datum: " + date + "     Zeit: 9:05",
                                    "", "Trials      : 4", "", "Untersucher : U", "Patient     : P",
                                    "Kommentar   : K", "", "W\x94rterdatei : KURZ.WAT",
                                    "Darbietungsdauer ( in ms, 0 = unendlich ) : 0",
                                    "Reaktionszeit    ( in ms, 0 = unendlich ) : 0", "Maskierung  : N",
                                    "fixe Reihenfolge", "Reihenfolge : 3", "", "Testergebnisse", "=============="};
  lines.insert(lines.end(), trials.begin(), trials.end());
  lines.push_back("");
  lines.push_back("Kommentar nach Testende : ");
  lines.push_back("");
  return lines;
}

TEST(RunPointTest, MeansPercentageAndDate) {
  RunPoint p;
  ASSERT_TRUE(ReadRunPoint(RunFile("12.3.1995", {"1   0.400 a", "1   0.600 b", "0   1.100 c", "2         d"}), p));
  EXPECT_EQ(p.date, "12.3");
  EXPECT_DOUBLE_EQ(p.mean_correct, 0.5);
  EXPECT_DOUBLE_EQ(p.mean_all, 0.7);
  EXPECT_EQ(p.percent_correct, 50);
  ASSERT_TRUE(ReadRunPoint(RunFile("3.11.1995", {"1   0.400 a", "0   0.600 b", "0   0.800 c"}), p));
  EXPECT_EQ(p.date, "3.11");
  EXPECT_EQ(p.percent_correct, 33);
  ASSERT_TRUE(ReadRunPoint(RunFile("23.11.1995", {"1   0.400 a", "1   0.600 b", "0   0.800 c"}), p));
  EXPECT_EQ(p.date, "23.11");
  EXPECT_EQ(p.percent_correct, 67);  // the nearest whole number
  // Nothing judged: both means 0.
  ASSERT_TRUE(ReadRunPoint(RunFile("1.1.1996", {"2         a"}), p));
  EXPECT_EQ(p.mean_all, 0);
  EXPECT_EQ(p.percent_correct, 0);
}

TEST(RunPointTest, AFileWithoutTrialLinesIsNoRun) {
  RunPoint p;
  EXPECT_FALSE(ReadRunPoint(RunFile("1.1.1996", {}), p));
  // Cut before the separator, or hardly begun: no run.
  std::vector<std::string> cut = RunFile("1.1.1996", {"1   0.400 a"});
  cut.resize(18);
  EXPECT_FALSE(ReadRunPoint(cut, p));
  EXPECT_FALSE(ReadRunPoint({"garbage"}, p));
  EXPECT_FALSE(ReadRunPoint({}, p));
}

RunPoint Point(double all, double correct, int percent) {
  RunPoint p;
  p.mean_all = all;
  p.mean_correct = correct;
  p.percent_correct = percent;
  return p;
}

TEST(ChartScaleTest, ThreeRunsSpanTheirMeans) {
  const ChartScale s = ScaleRuns({Point(0.9, 0.85, 80), Point(0.8, 0.75, 85), Point(0.7, 0.65, 90)});
  EXPECT_NEAR(s.lowest, 0.65, 1e-12);
  EXPECT_NEAR(s.highest, 0.9, 1e-12);
  EXPECT_NEAR(s.scale, 0.025, 1e-12);
  EXPECT_DOUBLE_EQ(s.step, 145);
}

TEST(ChartScaleTest, ASingleRunLiesInTheMiddle) {
  const ChartScale s = ScaleRuns({Point(1.2, 1.0, 50)});
  EXPECT_NEAR(s.scale, 0.2, 1e-12);
  EXPECT_NEAR(s.lowest, 0.2, 1e-12);
  EXPECT_NEAR(s.highest, 2.2, 1e-12);
}

// Means equal to the millisecond are equal, whatever their binary values:
// 3 x 0.700 / 3 is 0.6999999999999998, 2 x 0.700 / 2 is 0.7. The chart then
// stands in the middle as for a single run, not stretched over a spread of
// 1e-16 from the bottom grid line to the top one.
TEST(ChartScaleTest, MeansEqualToTheMillisecondGiveNoSpread) {
  const std::vector<std::vector<std::string>> runs[] = {
      {{"1   0.700 a", "1   0.700 b", "1   0.700 c"}, {"1   0.700 a", "1   0.700 b"}, {"1   0.700 a"}},
      {{"1   0.700 a", "1   0.700 b", "1   0.700 c"}, {"1   0.700 a", "1   0.700 b", "1   0.701 c"}},  // 0.7003
  };
  for (const auto& series : runs) {
    std::vector<RunPoint> points;
    for (const auto& trials : series) {
      RunPoint p;
      ASSERT_TRUE(ReadRunPoint(RunFile("1.2.1996", trials), p));
      points.push_back(p);
    }
    ASSERT_NE(points[0].mean_all, points[1].mean_all);  // not equal in binary
    const ChartScale s = ScaleRuns(points);
    EXPECT_NEAR(s.scale, 0.7 / 6, 1e-3);
    EXPECT_NEAR(s.lowest + 5 * s.scale, 0.7, 1e-3);
    for (const RunPoint& p : points) {
      // y = 405 - (mean - lowest) / scale * 20: the middle grid line.
      EXPECT_EQ(405 - std::lround((p.mean_all - s.lowest) / s.scale * 20), 305);
    }
  }
  // One millisecond apart is a spread.
  const ChartScale apart = ScaleRuns({Point(0.700, 0.700, 100), Point(0.701, 0.701, 100)});
  EXPECT_NEAR(apart.scale, 0.0001, 1e-9);
}

TEST(ChartScaleTest, AScaleOfZeroIsNeverDividedBy) {
  // All means alike: centred on them as a single run would be.
  const ChartScale same = ScaleRuns({Point(0.6, 0.6, 100), Point(0.6, 0.6, 100)});
  EXPECT_NEAR(same.scale, 0.1, 1e-12);
  EXPECT_NEAR(same.lowest, 0.1, 1e-12);
  // Nothing judged in a single run: 0 to 1 s.
  const ChartScale zero = ScaleRuns({Point(0, 0, 0)});
  EXPECT_GT(zero.scale, 0);
  EXPECT_EQ(zero.lowest, 0);
  const ChartScale zeros = ScaleRuns({Point(0, 0, 0), Point(0, 0, 0), Point(0, 0, 0)});
  EXPECT_GT(zeros.scale, 0);
}

}  // namespace
}  // namespace kal
