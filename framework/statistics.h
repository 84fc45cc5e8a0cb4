// Reaction-time statistics of one set of trials: the values are collected
// one by one and summarised in one text line (mean, median, standard
// deviation and coefficient of variation) for the results sheet and the
// screen.
#pragma once
#include <string>
#include <vector>

namespace kal {

// The sample list: up to kMaxSamples values (reaction times in seconds) and
// the summary line of the last SummariseSamples. One list serves an
// evaluation for one set at a time; the caller resets it before each set.
class SampleList {
 public:
  static constexpr int kMaxSamples = 999;

  // Start of a set: the count goes back to 0 and the values are dropped.
  void Reset();
  // Stores value as element count + 1. A set never holds more than the 999
  // recorded trials of a run; further values are not stored and not counted.
  void AddSample(double value);
  // Builds the summary line from the stored values, which are left sorted
  // ascending. The count stays as it was.
  void SummariseSamples();

  int count() const { return static_cast<int>(values_.size()); }
  const std::vector<double>& values() const { return values_; }
  const std::string& SummaryLine() const { return summary_line_; }

 private:
  std::vector<double> values_;
  std::string summary_line_;
};

// The summary line of the given values, sorting them ascending in place:
// empty for no value, "Mittelwert : " and the value for one, otherwise
// "Mittelw.:", "   Median:", "   Standardabw.:", "   Variationskoeff.:" with
// the numbers in fields of at least 6 places (3 decimals, the coefficient
// 2) and a closing " %". The standard deviation divides by n - 1.
std::string SummariseValues(std::vector<double>& values);

}  // namespace kal
