// The summary line of a set of reaction times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/statistics.h"

namespace kal {
namespace {

struct SummaryCase {
  const char* name;
  std::vector<double> values;
  std::string line;
};

class SummaryLineTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryLineTest, LineForTheValues) {
  const SummaryCase& c = GetParam();
  SampleList list;
  for (double v : c.values) list.AddSample(v);
  list.SummariseSamples();
  EXPECT_EQ(list.SummaryLine(), c.line);
  EXPECT_EQ(list.count(), static_cast<int>(c.values.size())) << "the count is left as it was";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SummaryLineTest,
    ::testing::Values(
        SummaryCase{"ThreeValues", {0.400, 0.500, 0.600},
                    "Mittelw.: 0.500   Median: 0.500   Standardabw.: 0.100   Variationskoeff.: 20.00 %"},
        // Median of an even count: the mean of the two middle values; n - 1
        // in the deviation gives 0.141, not 0.100.
        SummaryCase{"TwoValues", {0.4, 0.6},
                    "Mittelw.: 0.500   Median: 0.500   Standardabw.: 0.141   Variationskoeff.: 28.28 %"},
        // Odd count, unsorted: the median is the middle of the sorted values.
        SummaryCase{"OddUnsorted", {3, 1, 2, 10, 4},
                    "Mittelw.: 4.000   Median: 3.000   Standardabw.: 3.536   Variationskoeff.: 88.39 %"},
        SummaryCase{"EvenUnsorted", {0.9, 0.3, 0.7, 0.5},
                    "Mittelw.: 0.600   Median: 0.600   Standardabw.: 0.258   Variationskoeff.: 43.03 %"},
        SummaryCase{"OneValue", {0.523}, "Mittelwert :  0.523"},
        SummaryCase{"NoValue", {}, ""},
        // A mean of 0 or below gives a coefficient of 0.
        SummaryCase{"MeanZero", {-1.0, 1.0},
                    "Mittelw.: 0.000   Median: 0.000   Standardabw.: 1.414   Variationskoeff.:  0.00 %"},
        SummaryCase{"MeanNegative", {-0.5, -0.3},
                    "Mittelw.:-0.400   Median:-0.400   Standardabw.: 0.141   Variationskoeff.:  0.00 %"},
        // Numbers wider than six places push the line out instead of being cut.
        SummaryCase{"WideNumbers", {123.456, 123.456},
                    "Mittelw.:123.456   Median:123.456   Standardabw.: 0.000   Variationskoeff.:  0.00 %"}),
    [](const ::testing::TestParamInfo<SummaryCase>& info) { return std::string(info.param.name); });

TEST(SummaryLine, ThreeValuesFillEightyOneColumnsEndingInPercent) {
  std::vector<double> v = {0.4, 0.5, 0.6};
  const std::string line = SummariseValues(v);
  EXPECT_EQ(line.size(), 81u);
  EXPECT_EQ(line.substr(79), " %");
}

TEST(SampleList, DescendingValuesComeOutSortedAscending) {
  SampleList list;
  for (double v : {0.9, 0.8, 0.5, 0.5, 0.2}) list.AddSample(v);
  list.SummariseSamples();
  EXPECT_EQ(list.values(), (std::vector<double>{0.2, 0.5, 0.5, 0.8, 0.9}));
}

TEST(SampleList, ResetStartsTheNextSet) {
  SampleList list;
  list.AddSample(5.0);
  list.AddSample(7.0);
  list.SummariseSamples();
  list.Reset();
  EXPECT_EQ(list.count(), 0);
  list.AddSample(0.523);
  list.SummariseSamples();
  EXPECT_EQ(list.SummaryLine(), "Mittelwert :  0.523");
}

TEST(SampleList, HoldsAtMostNineHundredNinetyNineValues) {
  SampleList list;
  for (int i = 0; i < 1005; ++i) list.AddSample(i < 999 ? 1.0 : 100.0);
  EXPECT_EQ(list.count(), SampleList::kMaxSamples);
  list.SummariseSamples();
  // The values beyond the limit were not taken in: all that is left is 1.0.
  EXPECT_EQ(list.SummaryLine(),
            "Mittelw.: 1.000   Median: 1.000   Standardabw.: 0.000   Variationskoeff.:  0.00 %");
}

}  // namespace
}  // namespace kal
