// Where a letter reading result file keeps its settings and trials.
#include "battery/letter_reading/letter_reading.h"

namespace kal {

// Parameter lines: presentation time, limit (first digit in column 45),
// masking, "Buchstabendatei :" and the file (empty for the built-in
// alphabet), the order. Trial line: outcome, blank, the letter, blank, the
// time in 5..12 (none for an omission).
const ResultLayout kLetterReadingLayout = [] {
  ResultLayout l;
  l.letter = kLetterReadingLetter;
  using L = ParameterLine;
  l.parameters = {"Darbietungsdauer", "Reaktionszeit", 45, "Maskierung", "Buchstabendatei", {},
                  {L::kPresentation, L::kLimit, L::kMasking, L::kFile, L::kOrder},
                  0};
  l.trial.time_column = 5;
  l.trial.time_width = 8;
  l.trial.stimulus = {3, 1, true};
  return l;
}();

}  // namespace kal
