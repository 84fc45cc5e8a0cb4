// Where a letter comparison result file keeps its settings and trials.
#include "battery/letter_comparison/letter_comparison.h"

namespace kal {

// Parameter lines: the mode ("Darbietung zusammen" or "nacheinander"),
// presentation time and limit (numbers from column 50), masking, the pause
// or an empty line, the letter file or an empty line, the order. Trial line:
// outcome, the pair's category (3: 0 unequal, 1 equal, 2 similar, 3
// dissimilar), the two letters (5 and 7), the time in 9..16.
const ResultLayout kLetterComparisonLayout = [] {
  ResultLayout l;
  l.letter = kLetterComparisonLetter;
  using L = ParameterLine;
  l.parameters = {"Darbietungsdauer", "Reaktionszeit", 50, "Maskierung", "Buchstabendatei",
                  {"Darbietung zusammen", "Darbietung nacheinander"},
                  {L::kMode, L::kPresentation, L::kLimit, L::kMasking, L::kPause, L::kFile, L::kOrder},
                  0};
  l.trial.time_column = 9;
  l.trial.time_width = 8;
  l.trial.kind = {3, "Paarart", '0', '3'};
  l.trial.stimulus = {5, 3, false};
  return l;
}();

}  // namespace kal
