// Where a word reading result file keeps its settings and trials.
#include "battery/word_reading/word_reading.h"

namespace kal {

// Parameter lines: word file, presentation time, limit (first digit in
// column 45), masking, the order text and "Reihenfolge : " with its number.
// Trial line: outcome, the time in 2..9, the word from column 11.
const ResultLayout kWordReadingLayout = [] {
  ResultLayout l;
  l.letter = kWordReadingLetter;
  using L = ParameterLine;
  l.parameters = {"Darbietungsdauer", "Reaktionszeit", 45, "Maskierung", "W\x94rterdatei", {},
                  {L::kFile, L::kPresentation, L::kLimit, L::kMasking, L::kOrder, L::kOrderNumber},
                  0};
  l.trial.time_column = 2;
  l.trial.time_width = 8;
  l.trial.stimulus = {11, std::string::npos, true};
  return l;
}();

}  // namespace kal
