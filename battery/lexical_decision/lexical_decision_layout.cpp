// Where a lexical decision result file keeps its settings and trials.
#include "battery/lexical_decision/lexical_decision.h"

namespace kal {

// Parameter lines: word files 1 and 2 (or the group names of a fixed
// assignment; the names from column 17), the order, presentation time,
// limit (first digit in column 45), masking. Trial line: outcome, the word's group (3: 1 or 2), the time
// in 5..12, the word from column 14.
const ResultLayout kLexicalDecisionLayout = [] {
  ResultLayout l;
  l.letter = kLexicalDecisionLetter;
  using L = ParameterLine;
  l.parameters = {"Darbietungsdauer", "Reaktionszeit", 45, "Maskierung", "W\x94rterdatei", {},
                  {L::kFile, L::kSecondFile, L::kOrder, L::kPresentation, L::kLimit, L::kMasking},
                  17};
  l.trial.time_column = 5;
  l.trial.time_width = 8;
  l.trial.kind = {3, "Gruppe", '1', '2'};
  l.trial.stimulus = {14, std::string::npos, true};
  return l;
}();

}  // namespace kal
