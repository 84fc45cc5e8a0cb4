#include "battery/battery.h"

#include "battery/letter_reading/letter_reading.h"
#include "battery/word_list/word_list.h"
#include "battery/word_picture/word_picture.h"

namespace kal {

bool DispatchBatteryKey(ProgramState& state, char key) {
  switch (key) {
    case '1':
      LetterReadingRun(state);
      return true;
    case '2':
      LetterReadingEvaluation(state, "");
      return true;
    // Word list reading test.
    case '7':
      WordListRun(state);
      return true;
    case '8':
      WordListEvaluation(state, "");
      return true;
    // Word-picture test.
    case '9':
      RunWordPictureTest(state);
      return true;
    case '0':
      EvaluateWordPicture(state, "");
      return true;
    default:
      return false;
  }
}

}  // namespace kal
