/*
 * Turns one menu key into one call of a test's run or evaluation and passes the program state on
 * to it. The call finishes before the function returns, so the menu waits for the whole test or
 * evaluation.
 */
#include "battery/battery.h"

#include "battery/letter_comparison/letter_comparison.h"
#include "battery/letter_reading/letter_reading.h"
#include "battery/sentence_picture/sentence_picture.h"
#include "battery/word_matching/word_matching.h"
#include "battery/lexical_decision/lexical_decision.h"
#include "battery/verbal_comparison/verbal_comparison.h"
#include "battery/word_list/word_list.h"
#include "battery/word_picture/word_picture.h"
#include "battery/word_reading/word_reading.h"

namespace kal {

// True means that the key was known, not that a test was completed: nothing the called functions
// do changes the return value. Keys are compared exactly, so a lower-case 'd' does not match 'D'.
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
    // Word matching test.
    case 'I':
      // From here on letters stand in for digits, again a run followed by its evaluation. The
      // pairs are not all neighbours in the alphabet: 'D' goes with 'F', and 'E' reaches the
      // default.
      WordMatchingRun(state);
      return true;
    case 'J':
      WordMatchingEvaluation(state, "");
      return true;
    // Sentence-picture test.
    case 'K':
      RunSentencePictureTest(state);
      return true;
    case 'L':
      EvaluateSentencePicture(state, "");
      return true;
    // Lexical decision.
    case 'D':
      LexicalDecisionRun(state);
      return true;
    case 'F':
      LexicalDecisionEvaluation(state, "");
      return true;
    // Verbal comparison judgement.
    case 'G':
      VerbalComparisonRun(state);
      return true;
    case 'H':
      VerbalComparisonEvaluation(state, "");
      return true;
    // An unknown key leaves the state untouched.
    default:
      return false;
  }
}

}  // namespace kal
