// Where a word list reading result file keeps its settings and trials.
#include "battery/word_list/word_list.h"

namespace kal {

// Parameter lines: the word list file, presentation time, limit (not in
// files of version 1.0), masking. Trial lines under their lists' headers:
// outcome, the word in 3..66, the time in 67..73 as the run writes it
// (version 1.0: the word in 3..35, the time in 36..43). The line after the
// results head keeps the end time in 24..31; a list header "E nnn name" or
// a sub-list's "U nnn name" its block number in 3..5 and its name from 7, a
// list with sub-lists "H name" its name from 3; an abort line the words not
// shown in 8..17. A block's label line: its number in 1..3, the short label
// in 7..13, a legend mark in 14 (the legend in 7..48), the long label in
// 16..45, "L" in 50 for a separator after the block.
const ResultLayout kWordListLayout = [] {
  ResultLayout l;
  l.letter = kWordListLetter;
  using L = ParameterLine;
  l.parameters = {"Darbietungsdauer", "Reaktionszeit", 45, "Maskierung", "Wortliste", {},
                  {L::kFile, L::kPresentation, L::kLimit, L::kMasking},
                  0};
  l.trial.time_column = 67;
  l.trial.time_width = 7;
  l.trial.stimulus = {3, 64, true};
  TrialLineLayout old;
  old.time_column = 36;
  old.time_width = 8;
  old.stimulus = {3, 33, true};
  l.trial_version_10 = old;
  l.parameter_lines_version_10 = {{L::kFile, L::kPresentation, L::kMasking}};
  l.word_lists = true;
  l.list_lines.end_time_column = 24;
  l.list_lines.end_time_width = 8;
  l.list_lines.number_column = 3;
  l.list_lines.number_width = 3;
  l.list_lines.name_column = 7;
  l.list_lines.main_name_column = 3;
  l.list_lines.abort_count_column = 8;
  l.list_lines.abort_count_width = 10;
  l.list_lines.labels = {1, 3, 7, 7, 16, 30, 14, 7, 42, 50};
  return l;
}();

}  // namespace kal
