// What the runs of the decision tests (lexical decision, verbal comparison
// judgement) share: the patient decides with the left or right key, the
// expected key comes from the stimulus file; the words stand on the trial
// screen (battery/word_display.h); presentation time, limit and masking are
// asked in rows 8 to 10 of the form, their values in column 61.
#pragma once
#include <string>
#include <vector>

#include "battery/test_run.h"
#include "battery/word_display.h"

namespace kal {

inline constexpr char kPresentationLine[] = "Darbietungsdauer ( in ms, 0 = unendlich ) : ";
inline constexpr char kLimitLine[] = "Reaktionszeit    ( in ms, 0 = unendlich ) : ";
// Both tests write two blanks before the colon of the masking line.
inline constexpr char kMaskingLine[] = "Maskierung  : ";
inline constexpr int kDecisionPractice = 5;

class DecisionTestRun : public TestRun {
 protected:
  // letter and header title of the test, the lines of its instructions.
  DecisionTestRun(ProgramState& state, char letter, const char* header_title,
                  std::vector<std::string> instructions);

  const TestDescription& Description() const override { return description_; }
  TrialDisplay& Display() override { return display_; }
  TrialTiming Timing() const override;

  // Rows 8 to 11 of the form: presentation time, limit, masking, an empty row.
  void ShowPresentationRows();
  // Asks them: the limit and masking only when a presentation time is set.
  void EnterPresentation();
  // Presentation time and limit from column 45 of the next two lines of the
  // replayed quick-start file, the masking character from column
  // `masking_column` of the line after them; all shown in the form.
  void ReadQuickPresentation(size_t masking_column);
  // The presentation-time, limit and masking lines of the result file.
  void WritePresentationLines();
  // The same lines of the quick-start file; the masking line begins with
  // masking_label.
  void WriteQuickPresentation(const std::string& masking_label);

  PresentationParameters p_;
  WordDisplay display_;

 private:
  TestDescription description_;
};

}  // namespace kal
