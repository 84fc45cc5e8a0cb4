// The evaluation of the lexical decision test: its results sheet and the
// listing of the result file.
#include <string>

#include "battery/decision_sheet.h"
#include "battery/lexical_decision/lexical_decision.h"
#include "battery/test_run.h"
#include "framework/sheets.h"

namespace kal {

namespace {

constexpr size_t kLabelLength = 15;

// Handed to EvaluateDecisionFile as a function, because the labels and the masking line can be
// filled in only once the result file has been read.
DecisionSheetLayout LexicalLayout(const TestHeader& h, const DecisionRun& d) {
  const ParameterBlock& p = d.parameters;
  DecisionSheetLayout l;
  l.head.title = "KALVORIN - Lexical decision";
  l.head.own = {{390, 81, p.Line(ParameterLine::kMasking)}, {20, 132, h.comment}};
  l.head.long_order_size = 10;
  l.table.time_scheme = 1;
  // The lists' names (or the groups' names) label the rows.
  l.table.labels = {LexicalGroupLabel(p.Line(ParameterLine::kFile)),
                    LexicalGroupLabel(p.Line(ParameterLine::kSecondFile)), "Gesamt"};
  l.table.label_size = 12;
  l.table.rules = {{3, 188}, {3, 278}, {3, 368}, {1, 217}, {1, 247}, {1, 277},
                   {1, 307}, {1, 337}, {1, 367}, {1, 397}, {1, 427}};
  l.table.heads_before_verticals = true;
  return l;
}

}  // namespace

// "W\x94rterdatei 1 : NONWORDS.TAT" gives "NONWORDS": the label takes 16 characters, the name
// starts in column 17 and is cut at the point. For a fixed assignment the same column holds the
// group's name, which is cut by the same rules. A line shorter than 17 characters gives an empty
// label.
std::string LexicalGroupLabel(const std::string& line) {
  std::string label = Columns(line, kLexicalDecisionLayout.parameters.file_column, std::string::npos);
  const size_t point = label.find('.');
  if (point != std::string::npos) label.resize(point);
  if (label.size() > kLabelLength) label.resize(kLabelLength);
  return label;
}

void LexicalDecisionEvaluation(ProgramState& state, const std::string& file_name) {
  const std::string evaluated = EvaluateDecisionFile(state, TestHeaderTitle(kLexicalDecisionHeader),
                                                     kLexicalDecisionLetter, file_name, LexicalLayout);
  // An empty name means that no file was evaluated, so there is nothing to list.
  if (!evaluated.empty()) PrintResultFile(state, evaluated, kLexicalDecisionLetter);
}

}  // namespace kal
