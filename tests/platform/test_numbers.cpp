// Numbers from outside files: plain decimals within their field's range.
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace kal {
namespace {

TEST(PlainDecimal, Table) {
  // An empty value means that the text must be refused. Blanks around a number are allowed but a
  // tab is not, and a sign or a point without digits is no number. The same "-0.5" appears with
  // two ranges to show that the range decides, not the sign.
  struct Case { const char* text; double min, max; std::optional<double> value; };
  const Case cases[] = {
      {"   0.523", 0, 9999.999, 0.523},
      {"12.5  ", 0, 9999.999, 12.5},
      {"7", 0, 10, 7.0},
      {"7.", 0, 10, 7.0},
      {".5", 0, 10, 0.5},
      {"+0.5", 0, 10, 0.5},
      {"1.2", 0, 999, 1.2},
      {"0x10", 0, 9999.999, std::nullopt},
      {"0x1p3", 0, 9999.999, std::nullopt},
      {"1e3", 0, 9999.999, std::nullopt},
      {"1E3", 0, 9999.999, std::nullopt},
      {"inf", 0, 9999.999, std::nullopt},
      {"-inf", -1e9, 1e9, std::nullopt},
      {"nan", 0, 9999.999, std::nullopt},
      {"NAN", 0, 9999.999, std::nullopt},
      {"-0.5", 0, 9999.999, std::nullopt},
      {"-0.5", -1, 1, -0.5},
      {"10000", 0, 9999.999, std::nullopt},
      {"1.2.3", 0, 100, std::nullopt},
      {"1 2", 0, 100, std::nullopt},
      {"", 0, 100, std::nullopt},
      {"   ", 0, 100, std::nullopt},
      {".", 0, 100, std::nullopt},
      {"+", 0, 100, std::nullopt},
      {"12x", 0, 100, std::nullopt},
      {"\t1", 0, 100, std::nullopt},
      {"1,5", 0, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<double> v = PlainDecimal(c.text, c.min, c.max);
    // This has to stop the test on a mismatch, since the next step reads both values.
    ASSERT_EQ(v.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (v) {
      EXPECT_DOUBLE_EQ(*v, *c.value) << '"' << c.text << '"';
    }
  }
}

// The arguments are the field's width and its decimals. The point takes one place: 8 - 3 - 1
// leaves four digits before it, so 9999.999. Without decimals there is no point, and all three
// places hold digits. With 4 and 3 no digit is left, and the maximum is 0.
TEST(PlainDecimal, FieldMaximumIsTheWidestValueItsWriterPuts) {
  EXPECT_DOUBLE_EQ(FieldMaximum(8, 3), 9999.999);
  EXPECT_DOUBLE_EQ(FieldMaximum(6, 3), 99.999);
  EXPECT_DOUBLE_EQ(FieldMaximum(3, 0), 999.0);
  EXPECT_DOUBLE_EQ(FieldMaximum(4, 3), 0.0);
}

TEST(PlainWhole, Table) {
  // With the type's own maximum as the upper limit, a range check alone cannot catch the number
  // one above it. The reading itself must notice the overflow and refuse, not wrap or clip.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case { const char* text; int64_t min, max; std::optional<int64_t> value; };
  const Case cases[] = {
      {"  3600 ", -100000, 100000, 3600},
      {"-86400", -100000, 100000, -86400},
      {"+12", -100, 100, 12},
      {"9223372036854775807", 0, kMax, kMax},
      {"9223372036854775808", 0, kMax, std::nullopt},  // beyond int64_t
      {"100001", -100000, 100000, std::nullopt},
      {"-100001", -100000, 100000, std::nullopt},
      {"1.5", 0, 100, std::nullopt},
      {"1e3", 0, 10000, std::nullopt},
      {"0x10", 0, 100, std::nullopt},
      {"-", -10, 10, std::nullopt},
      {"+-1", -10, 10, std::nullopt},
      {"", 0, 10, std::nullopt},
      {"1 2", 0, 100, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainWhole(c.text, c.min, c.max), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
}  // namespace kal
