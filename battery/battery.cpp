#include "battery/battery.h"

#include "battery/letter_comparison/letter_comparison.h"
#include "battery/letter_reading/letter_reading.h"
#include "battery/word_picture/word_picture.h"
#include "battery/word_reading/word_reading.h"

namespace kal {

bool DispatchBatteryKey(ProgramState& state, char key) {
  switch (key) {
    case '1':
      LetterReadingRun(state);
      return true;
    case '2':
      LetterReadingEvaluation(state, "");
      return true;
    // Letter comparison test.
    case '3':
      LetterComparisonRun(state);
      return true;
    case '4':
      LetterComparisonEvaluation(state, "");
      return true;
    // Word reading test.
    case '5':
      WordReadingRun(state);
      return true;
    case '6':
      WordReadingEvaluation(state, "");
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
