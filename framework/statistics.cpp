#include "framework/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace kal {

namespace {

// A number right-aligned in a field of at least 6 places.
std::string Field(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%6.*f", decimals, value);
  return buf;
}

}  // namespace

std::string SummariseValues(std::vector<double>& a) {
  const size_t n = a.size();
  if (n == 0) return {};
  if (n == 1) return "Mittelwert : " + Field(a[0], 3);

  // Ascending, in the order the sums below rely on. A word list run holds
  // up to 100 000 times, so the sort is n log n; a value that is no number
  // goes to the end, so the order stays a strict one.
  std::sort(a.begin(), a.end(), [](double x, double y) { return std::isnan(y) ? !std::isnan(x) : x < y; });

  double sum = 0.0;
  for (double x : a) sum += x;
  const double mean = sum / static_cast<double>(n);

  double squares = 0.0;
  for (double x : a) squares += (x - mean) * (x - mean);
  const double sd = std::sqrt(squares / static_cast<double>(n - 1));

  const size_t half = n / 2;
  const double median = (n % 2 == 1) ? a[half] : (a[half - 1] + a[half]) / 2.0;
  const double variation = mean > 0.0 ? sd * 100.0 / mean : 0.0;

  return "Mittelw.:" + Field(mean, 3) + "   Median:" + Field(median, 3) +
         "   Standardabw.:" + Field(sd, 3) + "   Variationskoeff.:" + Field(variation, 2) + " %";
}

void SampleList::Reset() {
  values_.clear();
}

void SampleList::AddSample(double value) {
  if (count() >= kMaxSamples) return;
  values_.push_back(value);
}

void SampleList::SummariseSamples() {
  summary_line_ = SummariseValues(values_);
}

}  // namespace kal
