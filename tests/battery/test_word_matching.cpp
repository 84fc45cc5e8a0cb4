// The word matching test's own pieces: the words of a word file, the
// positions and words of a display drawn from the program's generator, the
// trial line, and the counting of trial lines with the position tables.
#include <gtest/gtest.h>

#include <set>

#include "battery/trial.h"
#include "battery/word_matching/word_matching.h"
#include "framework/framework_rig.h"
#include "units/timer.h"

namespace kal {
namespace {

TEST(WordMatchingWords, FirstFifteenCharactersTrimmedUpToTheFirstEmptyLine) {
  StimulusFile f;
  f.Open({"  Haus  ", "Donaudampfschifffahrt", "Baum", "", "Nachher"});
  EXPECT_EQ(ReadMatchingWords(f), (std::vector<std::string>{"Haus", "Donaudampfschif", "Baum"}));
  std::vector<std::string> many(1200, "Wort");
  f.Open(many);
  EXPECT_EQ(ReadMatchingWords(f).size(), 999u);
}

TEST(WordMatchingPositions, AnchorsOfTheRegions) {
  struct Case {
    int code, x, y;
  };
  for (const Case& c : {Case{11, 80, 300}, Case{14, 240, 420}, Case{21, 80, 60}, Case{23, 80, 180},
                        Case{31, 320, 240}, Case{42, 560, 60}, Case{44, 560, 180}, Case{51, 400, 300},
                        Case{53, 400, 420}}) {
    EXPECT_EQ(PositionAnchor(c.code).x, c.x) << c.code;
    EXPECT_EQ(PositionAnchor(c.code).y, c.y) << c.code;
  }
  // The centre has a single position; codes outside the table have none.
  for (int code : {32, 15, 61, 0}) EXPECT_EQ(PositionAnchor(code).x, 0) << code;
}

TEST(WordMatchingTrialLines, FixedColumns) {
  MatchingDisplay twice;
  twice.twice = true;
  twice.count = 5;
  twice.position = {11, 22, 31, 44, 12};  // the copies stand in regions 4 and 1
  MatchingDisplay once;
  once.count = 4;
  once.position = {11, 22, 31, 44, 0};
  struct Case {
    int response;
    const MatchingDisplay* display;
    int32_t ms;
    const char* line;
  };
  for (const Case& c : {
           Case{kRespRight, &twice, 523, "1 1 5    0.523 1 4"},
           Case{kRespLeft, &twice, 1200, "0 1 5    1.200 1 4"},
           Case{kRespNoAnswer, &twice, 0, "2 1 5          1 4"},
           Case{kRespLeft, &once, 611, "1 0 4    0.611 "},
           Case{kRespRight, &once, 12345, "0 0 4   12.345 "},
           Case{kRespNoAnswer, &once, 0, "2 0 4          "},
       }) {
    EXPECT_EQ(WordMatchingTrialLine(c.response, *c.display, c.ms), c.line);
  }
}

class WordMatchingDisplays : public ::testing::Test {
 protected:
  WordMatchingDisplays() : rig_("") { rig_.state().run.random.Seed(4711); }
  test::FrameworkRig rig_;
};

TEST_F(WordMatchingDisplays, DifferentPositionsAndWordsHalfOfThemWithACopy) {
  RegionCounters counters{};
  int with_copy = 0;
  const int trials = 2000;
  for (int trial = 1; trial <= trials; ++trial) {
    const MatchingDisplay d = DrawMatchingDisplay(rig_.state(), trial, 5, 6, counters);
    ASSERT_TRUE(d.count == 4 || d.count == 5);
    std::set<int> codes, words;
    for (int k = 0; k < d.count; ++k) {
      EXPECT_NE(PositionAnchor(d.position[static_cast<size_t>(k)]).x, 0) << d.position[static_cast<size_t>(k)];
      codes.insert(d.position[static_cast<size_t>(k)]);
      words.insert(d.word[static_cast<size_t>(k)]);
      EXPECT_GE(d.word[static_cast<size_t>(k)], 1);
      EXPECT_LE(d.word[static_cast<size_t>(k)], 6);
    }
    EXPECT_EQ(codes.size(), static_cast<size_t>(d.count)) << trial;
    // Only the copy repeats a word: it is the last one, a copy of the one before.
    EXPECT_EQ(words.size(), static_cast<size_t>(d.twice ? d.count - 1 : d.count)) << trial;
    if (d.twice) {
      EXPECT_EQ(d.word[static_cast<size_t>(d.count - 1)], d.word[static_cast<size_t>(d.count - 2)]);
      ++with_copy;
    }
  }
  EXPECT_GT(with_copy, trials * 45 / 100);
  EXPECT_LT(with_copy, trials * 55 / 100);
}

TEST_F(WordMatchingDisplays, RecordedTrialsCountTheirRegionsAndEveryThirdBalances) {
  RegionCounters counters{};
  // Practice trials count nothing.
  for (int trial = 1; trial <= 5; ++trial) DrawMatchingDisplay(rig_.state(), trial, 5, 80, counters);
  EXPECT_EQ(counters, (RegionCounters{0, 0, 0, 0, 0}));
  // Trial 6, all counters 0: the first two words go to regions 1 and 2.
  const MatchingDisplay d = DrawMatchingDisplay(rig_.state(), 6, 5, 80, counters);
  EXPECT_EQ(RegionOf(d.position[0]), 1);
  EXPECT_EQ(RegionOf(d.position[1]), 2);
  int placed = 0;
  for (int v : counters) placed += v;
  int expected = 0;
  for (int k = 0; k < d.count; ++k) expected += RegionOf(d.position[static_cast<size_t>(k)]) == 3 ? 4 : 1;
  EXPECT_EQ(placed, expected);

  // The centre least used by far: the first word takes it, the second the
  // next least-used region, as the centre has no second position.
  counters = RegionCounters{50, 40, 0, 30, 60};
  const MatchingDisplay c = DrawMatchingDisplay(rig_.state(), 9, 5, 80, counters);
  EXPECT_EQ(c.position[0], 31);
  EXPECT_EQ(RegionOf(c.position[1]), 4);
  EXPECT_GE(counters[2], 4);
}

TEST(WordMatchingCounts, CategoriesTablesAndSums) {
  std::vector<double> samples;
  const WordMatchingCounts c = CountWordMatching("Reaktionszeit    ( in ms, 0 = unendlich ) : 4000",
                                                 {
                                                     "1 0 4    0.500 ",
                                                     "1 0 5    0.700 ",
                                                     "0 0 4    0.920 ",
                                                     "2 0 5          ",
                                                     "1 1 4    0.600 1 4",
                                                     "1 1 5    0.800 1 4",
                                                     "0 1 5    1.000 1 4",
                                                     "2 1 4          2 3",
                                                     "1 1 4    0.400 3 3",
                                                     "x 1 4    0.400 3 3",  // no trial line
                                                     "1 7 4    0.400 3 3",  // no trial line
                                                     "1 1 4    0.360 9 1",  // a region that is none
                                                 },
                                                 &samples);
  EXPECT_TRUE(c.omission_column);
  const OutcomeCounts& once = c.category[0];
  EXPECT_EQ(once.right, 2);
  EXPECT_EQ(once.wrong, 1);
  EXPECT_EQ(once.omitted, 1);
  EXPECT_EQ(once.total, 4);
  EXPECT_NEAR(once.right_time, 0.6, 1e-9);
  EXPECT_NEAR(once.overall_time, 2.12 / 3, 1e-9);
  const OutcomeCounts& twice = c.category[1];
  EXPECT_EQ(twice.right, 4);
  EXPECT_EQ(twice.wrong, 1);
  EXPECT_EQ(twice.omitted, 1);
  EXPECT_EQ(twice.total, 6);
  EXPECT_NEAR(twice.right_time, 0.54, 1e-9);
  const OutcomeCounts& all = c.category[2];
  EXPECT_EQ(all.right, 6);
  EXPECT_EQ(all.wrong, 2);
  EXPECT_EQ(all.omitted, 2);
  EXPECT_EQ(all.total, 10);
  EXPECT_NEAR(all.overall_time, 0.66, 1e-9);
  EXPECT_EQ(samples.size(), 8u);

  EXPECT_EQ(c.seen[1][4], 3);
  EXPECT_EQ(c.hits[1][4], 2);
  EXPECT_EQ(c.seen[2][3], 1);
  EXPECT_EQ(c.hits[2][3], 0);  // not answered in time: seen, not found
  EXPECT_EQ(c.seen[3][3], 1);
  EXPECT_EQ(c.hits[3][3], 1);
  // Row sums, column sums, the corner.
  EXPECT_EQ(c.seen[1][6], 3);
  EXPECT_EQ(c.seen[2][6], 1);
  EXPECT_EQ(c.seen[6][3], 2);
  EXPECT_EQ(c.seen[6][4], 3);
  EXPECT_EQ(c.seen[6][6], 5);
  EXPECT_EQ(c.hits[6][3], 1);
  EXPECT_EQ(c.hits[6][6], 3);
  EXPECT_EQ(c.seen[5][6], 0);
}

TEST(WordMatchingCounts, WithoutALimitOrLinesNoOmissionColumnAndZeros) {
  for (const char* line : {"Reaktionszeit    ( in ms, 0 = unendlich ) : 0", "", "kaputt"}) {
    const WordMatchingCounts c = CountWordMatching(line, {}, nullptr);
    EXPECT_FALSE(c.omission_column) << line;
    EXPECT_EQ(c.category[2].total, 0);
    EXPECT_EQ(c.category[2].overall_time, 0.0);
    EXPECT_EQ(c.seen[6][6], 0);
  }
}

}  // namespace
}  // namespace kal
