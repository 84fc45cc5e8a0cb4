#include "battery/battery.h"

#include "battery/letter_reading/letter_reading.h"

namespace kal {

bool DispatchBatteryKey(ProgramState& state, char key) {
  switch (key) {
    case '1':
      LetterReadingRun(state);
      return true;
    case '2':
      LetterReadingEvaluation(state, "");
      return true;
    default:
      return false;
  }
}

}  // namespace kal
