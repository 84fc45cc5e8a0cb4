// The pieces of the letter comparison test: the built-in pair generator and
// its balancing rule, pair files, trial lines and outcomes, and counting a
// run by kind of pair with its error-letter line.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "battery/letter_comparison/letter_comparison.h"
#include "units/timer.h"

namespace kal {
namespace {

constexpr int kPractice = 5;

// What the generator gave for trials 1..n from a seed.
std::vector<LetterPair> Generate(uint32_t seed, int n, std::array<int, 4>* counts = nullptr) {
  RandomGenerator random;
  random.Seed(seed);
  PairGenerator g;
  std::vector<LetterPair> pairs;
  for (int i = 1; i <= n; ++i) pairs.push_back(g.Next(random, i, kPractice));
  if (counts != nullptr) *counts = g.counts();
  return pairs;
}

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

TEST(PairGeneratorTest, CountsOverAKnownSeed) {
  // 105 trials: 100 recorded. The counts of this seed, from the balancing
  // rule below and the program's generator.
  std::array<int, 4> counts{};
  Generate(19951108, 105, &counts);
  EXPECT_EQ(counts[0] + counts[1] + counts[2] + counts[3], 100);
  EXPECT_EQ(counts, (std::array<int, 4>{50, 17, 17, 16}));
}

TEST(PairGeneratorTest, EveryThirdTrialFromTwelveOnGoesToTheKindThatLagsMost) {
  // Recount the recorded kinds as the trials go and check each balancing
  // trial against the rule: m = round(different / 3); of kinds 1, 2, 3 in
  // turn, one below m takes the trial and m becomes its count; none: 0.
  for (uint32_t seed : {1u, 42u, 19951108u, 4000000000u}) {
    SCOPED_TRACE(seed);
    const std::vector<LetterPair> pairs = Generate(seed, 305);
    std::array<int, 4> counts{};
    int balanced = 0;
    for (int i = 1; i <= static_cast<int>(pairs.size()); ++i) {
      const LetterPair& p = pairs[static_cast<size_t>(i - 1)];
      if (i % 3 == 0 && i > 10) {
        int m = static_cast<int>(std::lround(counts[0] / 3.0));
        int expected = 0;
        for (int k = 1; k <= 3; ++k) {
          if (counts[static_cast<size_t>(k)] < m) {
            expected = k;
            m = counts[static_cast<size_t>(k)];
          }
        }
        EXPECT_EQ(p.category, expected) << "trial " << i;
        ++balanced;
      }
      if (i > kPractice) ++counts[static_cast<size_t>(p.category)];
    }
    EXPECT_EQ(balanced, 98);  // trials 12, 15, ..., 303
    // About half the pairs are of different letters; the three same-letter
    // kinds stay close to a third of them each.
    EXPECT_NEAR(counts[0], 150, 30);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(counts[static_cast<size_t>(k)], counts[0] / 3.0, 4) << k;
  }
}

TEST(PairGeneratorTest, LettersFitTheirKind) {
  const std::vector<LetterPair> pairs = Generate(7, 600);
  int swapped = 0;
  for (const LetterPair& p : pairs) {
    ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(p.first)));
    ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(p.second)));
    switch (p.category) {
      case kPairDifferent:
        // Never the same letter, in either case.
        EXPECT_NE(Lower(p.first), Lower(p.second)) << p.first << p.second;
        break;
      case kPairSame:
        EXPECT_EQ(p.first, p.second);
        break;
      case kPairSimilar:
      case kPairDissimilar: {
        const char* group = p.category == kPairSimilar ? "ckopsuvwxz" : "abdefghijlmnqrty";
        EXPECT_NE(p.first, p.second);
        EXPECT_EQ(Lower(p.first), Lower(p.second));
        EXPECT_NE(std::strchr(group, Lower(p.first)), nullptr) << p.first;
        if (std::isupper(static_cast<unsigned char>(p.first))) ++swapped;
        break;
      }
      default:
        ADD_FAILURE() << "category " << p.category;
    }
  }
  // The upper-case letter comes first about half the time.
  EXPECT_GT(swapped, 60);
}

TEST(PairGeneratorTest, PracticeTrialsAreNotCounted) {
  std::array<int, 4> counts{};
  Generate(3, kPractice, &counts);
  EXPECT_EQ(counts, (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(PairTrialLineTest, ColumnsOfTheLine) {
  EXPECT_EQ(PairTrialLine('1', {'A', 'a', kPairDissimilar}, 523), "1 3 A a    0.523");
  EXPECT_EQ(PairTrialLine('0', {'o', 'C', kPairDifferent}, 12345), "0 0 o C   12.345");
  // No decision in time: the line ends with the blank in column 8.
  EXPECT_EQ(PairTrialLine('2', {'B', 'B', kPairSame}, 0), "2 1 B B ");
}

TEST(PairOutcomeTest, SameLetterIsRightDifferentIsLeft) {
  struct Case {
    int response;
    int category;
    char outcome;
  };
  const Case cases[] = {
      {kRespRight, kPairSimilar, '1'},    {kRespRight, kPairSame, '1'},      {kRespRight, kPairDissimilar, '1'},
      {kRespRight, kPairDifferent, '0'},  {kRespLeft, kPairDifferent, '1'},  {kRespLeft, kPairSame, '0'},
      {kRespNoAnswer, kPairDifferent, '2'}, {kRespNoAnswer, kPairSimilar, '2'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PairOutcome(c.response, c.category), c.outcome) << c.response << " " << c.category;
  }
}

TEST(PairFileTest, CategoryAndLettersInColumnsOneThreeFive) {
  StimulusFile f;
  f.Open({"0 A O", "3 a A   comment", "2 c C", "x B B", "4 B B", "1 B", "1   B", "1 G G", "", "0 X Y"});
  const std::vector<LetterPair> pairs = ReadLetterPairs(f);
  ASSERT_EQ(pairs.size(), 4u);  // lines without a kind 0..3 or a letter are passed over; the empty line ends
  EXPECT_EQ(pairs[0].first, 'A');
  EXPECT_EQ(pairs[0].second, 'O');
  EXPECT_EQ(pairs[0].category, kPairDifferent);
  EXPECT_EQ(pairs[1].category, kPairDissimilar);
  EXPECT_EQ(pairs[2].category, kPairSimilar);
  EXPECT_EQ(pairs[3].first, 'G');
  EXPECT_EQ(pairs[3].category, kPairSame);

  StimulusFile big;
  big.Open(std::vector<std::string>(1500, "1 k k"));
  EXPECT_EQ(ReadLetterPairs(big).size(), 999u);
  StimulusFile empty;
  empty.Open({});
  EXPECT_TRUE(ReadLetterPairs(empty).empty());
}

const char kLimitLine[] = "Reaktionszeit    ( in ms, 0 = unendlich )      : 1500";

TEST(LetterComparisonCountTest, KindsAreColumnsAndGesamtSumsThem) {
  std::vector<double> samples;
  const LetterComparisonCounts c = CountLetterComparison(kLimitLine,
                                                         {
                                                             "1 0 A O    0.400",
                                                             "0 0 b d    0.800",
                                                             "2 0 E c ",
                                                             "1 1 B B    0.500",
                                                             "1 2 c C    0.600",
                                                             "0 3 a A    1.000",
                                                             "1 3 e E    0.700",
                                                             "x 3 e E    0.700",  // no trial line
                                                             "1 7 e E    0.700",  // no kind of pair
                                                         },
                                                         &samples);
  EXPECT_TRUE(c.omission_column);
  EXPECT_EQ(samples, (std::vector<double>{0.4, 0.8, 0.5, 0.6, 1.0, 0.7}));
  const OutcomeCounts& different = c.category[0];
  EXPECT_EQ(different.right, 1);
  EXPECT_EQ(different.wrong, 1);
  EXPECT_EQ(different.omitted, 1);
  EXPECT_EQ(different.total, 3);
  EXPECT_DOUBLE_EQ(different.overall_time, 0.6);
  EXPECT_EQ(c.category[1].total, 1);
  EXPECT_EQ(c.category[2].total, 1);
  const OutcomeCounts& dissimilar = c.category[3];
  EXPECT_EQ(dissimilar.right, 1);
  EXPECT_EQ(dissimilar.wrong, 1);
  EXPECT_DOUBLE_EQ(dissimilar.wrong_time, 1.0);
  const OutcomeCounts& all = c.category[4];
  EXPECT_EQ(all.right, 4);
  EXPECT_EQ(all.wrong, 2);
  EXPECT_EQ(all.omitted, 1);
  EXPECT_EQ(all.total, 7);
  EXPECT_NEAR(all.right_time, 2.2 / 4, 1e-12);
  EXPECT_NEAR(all.overall_time, 4.0 / 6, 1e-12);
  // Per letter, once per trial whatever the case: A 2 trials 1 error
  // (50 %), B 2 trials 1 error, C 2 trials 1 omitted, E 2 trials 1 error
  // (50 %), O 1 trial right, D 1 of 1.
  EXPECT_EQ(c.letter_trials['A' - 'A'], 2);
  EXPECT_EQ(c.letter_errors['A' - 'A'], 1);
  EXPECT_EQ(c.letter_trials['E' - 'A'], 2);
  EXPECT_EQ(c.letter_trials['B' - 'A'], 2);
  EXPECT_EQ(PairErrorLine(c), "Fehlerquote > 25 % bei A,B,C,D,E");

  const LetterComparisonCounts none =
      CountLetterComparison("Reaktionszeit    ( in ms, 0 = unendlich )      : 0", {}, nullptr);
  EXPECT_FALSE(none.omission_column);
  EXPECT_EQ(none.category[4].total, 0);
  EXPECT_EQ(PairErrorLine(none), "Fehlerquote > 25 % bei ");
  // A cut parameter line: no omission column.
  EXPECT_FALSE(CountLetterComparison("Reaktionszeit", {}, nullptr).omission_column);
}

}  // namespace
}  // namespace kal
