// Where a sentence-picture result file keeps its settings and trials.
#include "battery/sentence_picture/sentence_picture.h"

namespace kal {

// Parameter lines as in the word-picture test. Trial line (written by the
// presenter): outcome, the answer code (3: 1 the sentence fits the picture,
// 2 it does not, 3 it makes no sense), the time in 5..10 (nothing for an
// omission); the file holds neither picture nor sentence.
const ResultLayout kSentencePictureLayout = [] {
  ResultLayout l;
  l.letter = SentencePictureKind().letter;
  l.parameters = PictureParameterLayout(SentencePictureKind());
  l.trial.time_column = 5;
  l.trial.time_width = 6;
  l.trial.kind = {3, "Antwortart", '1', '3'};
  return l;
}();

}  // namespace kal
