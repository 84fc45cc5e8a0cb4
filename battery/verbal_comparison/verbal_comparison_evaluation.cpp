// The evaluation of the verbal comparison judgement test and its results
// sheet: unrelated pairs, related pairs and both.
#include <string>

#include "battery/decision_sheet.h"
#include "battery/sheet_common.h"
#include "battery/test_run.h"
#include "battery/verbal_comparison/verbal_comparison.h"
#include "framework/result_file.h"
#include "framework/sheets.h"

namespace kal {

namespace {

// The lines after the header: word file, order, presentation time, limit,
// masking.
constexpr int kParameterLines = 5;
constexpr int kFile = 0, kOrder = 1, kPresentation = 2, kLimit = 3, kMasking = 4;
constexpr size_t kFileLineLength = 30;

void DrawVerbalSheet(ResultsSheet& sheet, const TestHeader& h, const DecisionRun& d) {
  const std::vector<std::string>& p = d.parameters;
  sheet.OpenResultsSheet(kSheetFile);
  DrawDecisionCells(sheet, d.counts, 3);

  DecisionHead head;
  head.title = "KALVORIN - verbales Vergleichsurteil";
  head.presentation_line = kPresentation;
  head.limit_line = kLimit;
  head.order_line = kOrder;
  head.own = {{20, 132, h.comment}, {390, 64, p[kMasking]}, {390, 81, p[kFile].substr(0, kFileLineLength)}};
  head.long_order_size = 9;
  DrawDecisionHead(sheet, h, d, head);

  DecisionTable table;
  table.time_scheme = 3;
  table.labels = {"kein Zusammenhang", "Zusammenhang", "Gesamt"};
  table.label_size = 10;
  table.rules = {{3, 187}, {1, 217}, {1, 247}, {3, 277}, {1, 307},
                 {1, 337}, {3, 367}, {1, 397}, {1, 427}};
  table.heads_before_verticals = false;
  DrawDecisionTable(sheet, d.counts, table);
  CloseAndPrintSheet(sheet);
}

}  // namespace

void VerbalComparisonEvaluation(ProgramState& state, const std::string& file_name) {
  const std::string title = TestHeaderTitle(kVerbalComparisonHeader);
  if (!OpenResultForEvaluation(state, title, kVerbalComparisonLetter, file_name)) return;
  const DecisionRun d = ReadDecisionRun(state, kParameterLines, kLimit);
  {
    ResultsSheet sheet(state);
    DrawVerbalSheet(sheet, state.header, d);
  }
  state.screen.ShowHeader(title, PrintHeaderCredit(), kHelpKey);
}

}  // namespace kal
