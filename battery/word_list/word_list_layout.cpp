// Where a word list reading result file keeps its settings and trials.
#include "battery/word_list/word_list.h"

namespace kal {

// Parameter lines: the word list file, presentation time, limit (not in
// files of version 1.0), masking. Trial lines under their lists' headers:
// outcome, the word in 3..66, the time in 67..73 as the run writes it
// (version 1.0: the word in 3..35, the time in 36..43).
const ResultLayout kWordListLayout = [] {
  ResultLayout l;
  l.letter = kWordListLetter;
  l.parameters = {"Darbietungsdauer", "Reaktionszeit", 45, "Maskierung", "Wortliste", {}};
  l.trial.time_column = 67;
  l.trial.time_width = 7;
  l.trial.stimulus = {3, 64, true};
  TrialLineLayout old;
  old.time_column = 36;
  old.time_width = 8;
  old.stimulus = {3, 33, true};
  l.trial_version_10 = old;
  l.word_lists = true;
  return l;
}();

}  // namespace kal
