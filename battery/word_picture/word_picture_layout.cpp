// Where a word-picture result file keeps its settings and trials.
#include "battery/word_picture/word_picture.h"

namespace kal {

// Parameter lines: the mode, the stimulus file, the order, then the times
// (values from column 40): pause, first stimulus (the presentation time),
// gap and second stimulus or empty lines, limit. Trial line (written by the
// presenter): outcome, the pair type (3: 1 word and picture belong
// together, 2 they do not), the time in 5..10, the picture name in 13..20
// and the word from 23.
const ResultLayout kWordPictureLayout = [] {
  ResultLayout l;
  l.letter = WordPictureKind().letter;
  l.parameters = PictureParameterLayout(WordPictureKind());
  l.trial.time_column = 5;
  l.trial.time_width = 6;
  l.trial.kind = {3, "Paartyp", '1', '2'};
  l.trial.stimulus = {13, std::string::npos, true};
  l.trial.picture = {13, 8, true};
  return l;
}();

}  // namespace kal
