// Where a word matching result file keeps its settings and trials.
#include "battery/word_matching/word_matching.h"

namespace kal {

// Parameter lines: word file, limit (first digit in column 45). Trial line:
// outcome, whether a word was repeated (3: 0 or 1), the words shown (5), the
// time in 7..14, and with a repeated word the regions of its two copies (16
// and 18).
const ResultLayout kWordMatchingLayout = [] {
  ResultLayout l;
  l.letter = kWordMatchingLetter;
  using L = ParameterLine;
  l.parameters = {nullptr, "Reaktionszeit", 45, nullptr, "W\x94rterdatei", {},
                  {L::kFile, L::kLimit},
                  0};
  l.trial.time_column = 7;
  l.trial.time_width = 8;
  l.trial.kind = {3, "Wiederholung", '0', '1'};
  l.trial.words = {5, "Wortzahl", '0', '9'};
  l.trial.first_region_column = 16;
  l.trial.second_region_column = 18;
  return l;
}();

}  // namespace kal
