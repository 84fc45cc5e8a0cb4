// The evaluation of the verbal comparison judgement test and its results
// sheet: unrelated pairs, related pairs and both.
#include <string>

#include "battery/decision_sheet.h"
#include "battery/test_run.h"
#include "battery/verbal_comparison/verbal_comparison.h"

namespace kal {

namespace {

// Length to which substr shortens the word file line; a shorter or empty line stays as it is.
constexpr size_t kFileLineLength = 30;

// Handed to EvaluateDecisionFile as a function, because the head needs the comment and the
// parameter lines of the file being evaluated.
DecisionSheetLayout VerbalLayout(const TestHeader& h, const DecisionRun& d) {
  const ParameterBlock& p = d.parameters;
  DecisionSheetLayout l;
  l.head.title = "KALVORIN - verbales Vergleichsurteil";
  l.head.own = {{20, 132, h.comment},
                {390, 64, p.Line(ParameterLine::kMasking)},
                {390, 81, p.Line(ParameterLine::kFile).substr(0, kFileLineLength)}};
  l.head.long_order_size = 9;
  l.table.time_scheme = 3;
  // The first two follow the expected key digits of the trial line, '1' (left) before '2' (right);
  // the third takes both together.
  l.table.labels = {"kein Zusammenhang", "Zusammenhang", "Gesamt"};
  l.table.label_size = 10;
  l.table.rules = {{3, 187}, {1, 217}, {1, 247}, {3, 277}, {1, 307}, {1, 337}, {3, 367}, {1, 397}, {1, 427}};
  l.table.heads_before_verticals = false;
  return l;
}

}  // namespace

void VerbalComparisonEvaluation(ProgramState& state, const std::string& file_name) {
  EvaluateDecisionFile(state, TestHeaderTitle(kVerbalComparisonHeader), kVerbalComparisonLetter, file_name,
                       VerbalLayout);
}

}  // namespace kal
