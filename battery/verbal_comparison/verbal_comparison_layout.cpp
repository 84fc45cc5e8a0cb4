// Where a verbal comparison result file keeps its settings and trials.
#include "battery/verbal_comparison/verbal_comparison.h"

namespace kal {

// Parameter lines: word file, the order, presentation time, limit (first
// digit in column 45), masking. Trial line: outcome, the expected key (3: 1
// left, no relation; 2 right, related), the time in 5..12; the file holds
// no words.
const ResultLayout kVerbalComparisonLayout = [] {
  ResultLayout l;
  l.letter = kVerbalComparisonLetter;
  using L = ParameterLine;
  l.parameters = {"Darbietungsdauer", "Reaktionszeit", 45, "Maskierung", "W\x94rterdatei", {},
                  {L::kFile, L::kOrder, L::kPresentation, L::kLimit, L::kMasking},
                  0};
  l.trial.time_column = 5;
  l.trial.time_width = 8;
  l.trial.kind = {3, "erwartete Taste", '1', '2'};
  return l;
}();

}  // namespace kal
