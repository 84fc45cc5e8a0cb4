// The counting of a word matching result with 999 trial lines: categories,
// reaction-time samples and both position tables with their sums.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "battery/word_matching/word_matching.h"

namespace {

std::vector<std::string> TrialLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 999; ++i) {
    char line[32];
    // Odd numbers are the lines with a second showing, which carry two positions at the end.
    const bool twice = i % 2 == 1;
    // The test for 19 comes first, so 95, divisible by both 19 and 5, gets '2' and not '0'.
    const char outcome = i % 19 == 0 ? '2' : (i % 5 == 0 ? '0' : '1');
    if (outcome == '2') {
      // Ten blanks stand where the other branch prints its time with a blank on each side, so the
      // positions start at the same column in both kinds of line.
      std::snprintf(line, sizeof line, "2 %d %d          ", twice ? 1 : 0, 4 + i % 2);
    } else {
      std::snprintf(line, sizeof line, "%c %d %d %8.3f ", outcome, twice ? 1 : 0, 4 + i % 2, 0.4 + (i % 90) * 0.01);
    }
    std::string l = line;
    if (twice) l += std::to_string(1 + i % 5) + " " + std::to_string(1 + (i / 5) % 5);
    lines.push_back(l);
  }
  return lines;
}

void BM_CountWordMatching(benchmark::State& state) {
  const std::vector<std::string> lines = TrialLines();
  std::vector<double> samples;
  samples.reserve(lines.size());
  for (auto _ : state) {
    // Emptying keeps the reserved capacity from one pass to the next.
    samples.clear();
    kal::WordMatchingCounts c =
        kal::CountWordMatching("Reaktionszeit    ( in ms, 0 = unendlich ) : 4000", lines, &samples);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CountWordMatching);

}  // namespace

BENCHMARK_MAIN();
