/*
 * Carries presentation time, limit and masking, held in p_, between the form, the quick-start
 * file, the result file and the timing of the trials. ShowPresentationRows draws the rows with
 * their starting values; then either EnterPresentation or ReadQuickPresentation supplies the real
 * ones. Timing and the two writing methods read p_, so they belong after that step.
 */
#include "battery/decision_run.h"

#include "framework/result_file.h"
#include "framework/run_support.h"

namespace kal {

namespace {

constexpr int kValueColumn = 61;
constexpr int kRowPresentation = 8;
// kPresentationLine and kLimitLine are both 44 characters long, so a value written behind them
// starts in column 45. Changing either text moves the column.
constexpr size_t kQuickValueColumn = 45, kQuickValueLength = 5;

}  // namespace

DecisionTestRun::DecisionTestRun(ProgramState& state, char letter, const char* header_title,
                                 std::vector<std::string> instructions)
    : TestRun(state), display_(state.machine.graphics()) {
  description_.letter = letter;
  description_.header_title = header_title;
  // The header is written once the parameters are known, so that its
  // trial count is the one the run has after a cut for too few entries.
  description_.header_before_parameters = false;
  description_.instructions = std::move(instructions);
  description_.trials.practice = kDecisionPractice;
  description_.trials.style = DisplayStyle{8, 15, 1, 7, 15};
}

// Built afresh from p_ at each call, so it follows the values entered last.
TrialTiming DecisionTestRun::Timing() const { return PresentationTiming(p_.presentation_ms, p_.limit_ms); }

void DecisionTestRun::ShowPresentationRows() {
  Console& c = state().screen.console();
  c.WriteLn(BoxLine("       Darbietungsdauer ( in ms , 0 bedeutet unendlich ) : 0"));
  c.WriteLn(BoxLine("       Reaktionszeit    ( in ms , 0 bedeutet unendlich ) : 0"));
  // ": N" under the colons of the rows above.
  std::string masking = "       Maskierung ( J/N )";
  // Padding to 57 characters makes the colon the 58th and the N the 60th, the same places as the
  // colon and the 0 above.
  masking.resize(std::string("       Darbietungsdauer ( in ms , 0 bedeutet unendlich ) ").size(), ' ');
  c.WriteLn(BoxLine(masking + ": N"));
  c.WriteLn(BoxLine(""));
}

void DecisionTestRun::EnterPresentation() {
  EnterPresentationTimes(state().screen, kValueColumn, kRowPresentation, p_.presentation_ms, p_.limit_ms, p_.masking);
}

void DecisionTestRun::ReadQuickPresentation(size_t masking_column) {
  ProgramState& st = state();
  StimulusFile& in = st.quick.reader;
  // Each ReadLine moves the reader on, so the three reads must keep the order in which
  // WriteQuickPresentation writes the lines.
  p_.presentation_ms = QuickNumber(in.ReadLine(), kQuickValueColumn, kQuickValueLength, kMaxParameterMs);
  p_.limit_ms = QuickNumber(in.ReadLine(), kQuickValueColumn, kQuickValueLength, kMaxParameterMs);
  const std::string mask_line = in.ReadLine();
  // masking_column counts from 1 and must not be 0. With 15, the character at index 14 is taken,
  // and a line shorter than 15 characters gives a blank.
  p_.masking = mask_line.size() >= masking_column ? mask_line[masking_column - 1] : ' ';
  ShowPresentationTimes(st.screen, kValueColumn, kRowPresentation, p_.presentation_ms, p_.limit_ms, p_.masking);
}

void DecisionTestRun::WritePresentationLines() {
  ProgramState& st = state();
  WriteResultLine(st, kPresentationLine + std::to_string(p_.presentation_ms));
  WriteResultLine(st, kLimitLine + std::to_string(p_.limit_ms));
  WriteResultLine(st, kMaskingLine + std::string(1, p_.masking));
}

// The masking character directly follows the label, so it stands in column masking_label.size() +
// 1, which is the column to give ReadQuickPresentation.
void DecisionTestRun::WriteQuickPresentation(const std::string& masking_label) {
  DosTextWriter& w = state().quick.writer;
  w.WriteLine(kPresentationLine + std::to_string(p_.presentation_ms));
  w.WriteLine(kLimitLine + std::to_string(p_.limit_ms));
  w.WriteLine(masking_label + std::string(1, p_.masking));
}

}  // namespace kal
