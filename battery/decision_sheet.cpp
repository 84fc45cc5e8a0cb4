/*
 * Evaluates the result file of a decision test and prints it as a one-page sheet.
 * EvaluateDecisionFile opens the file, and ReadDecisionRun reads it from front to back and has
 * CountDecisionLines sort the trials into two categories and their total. The caller's layout
 * function then supplies the texts and rules that differ between tests, and three drawing
 * functions fill the sheet. The open file and the header travel in the program state, so reading
 * must be finished before anything is drawn.
 */
#include "battery/decision_sheet.h"

#include "battery/sheet_common.h"
#include "framework/result_file.h"

namespace kal {

namespace {

// Index of the total in the category array; 0 and 1 are the categories '1' and '2'.
constexpr int kBoth = 2;

}  // namespace

DecisionCounts CountDecisionLines(const ResultLayout& layout, const std::string& reaction_time_line,
                                  const std::vector<std::string>& trial_lines, std::vector<double>* samples) {
  DecisionCounts c;
  // The limit line of the parameters decides whether the sheet has a column for omissions.
  c.omission_column = HadTimeLimit(reaction_time_line, layout.parameters.limit_column);
  const TrialLineLayout& columns = layout.trial;
  for (const std::string& line : trial_lines) {
    const char outcome = TrialOutcome(line);
    const char category = ColumnChar(line, columns.kind.column);
    if (outcome == '\0') continue;
    // Lines without an outcome or with another category are dropped before TrialTime is called, so
    // their times do not reach the samples either.
    if (category != '1' && category != '2') continue;
    const double seconds = TrialTime(line, outcome, columns.time_column, columns.time_width, samples);
    // '1' gives index 0 and '2' index 1; the test above keeps the total's slot out of reach.
    c.category[static_cast<size_t>(category - '1')].Add(outcome, seconds);
  }
  // The total is formed once all lines are counted, since the loop itself never adds to it.
  FinishWithTotal(c.category);
  return c;
}

// Needs the result file open at its parameter block. Parameters, trial lines and end comment are
// read in turn from the same file, so these calls cannot change places.
DecisionRun ReadDecisionRun(ProgramState& state, const ResultLayout& layout) {
  DecisionRun d;
  d.parameters = ReadParameterBlock(state, layout);
  const std::vector<std::string> trial_lines = ReadTrialLines(state);
  std::vector<double> times;
  d.counts = CountDecisionLines(layout, d.parameters.Line(ParameterLine::kLimit), trial_lines, &times);
  d.summary = SampleSummary(times);
  d.trials_line = "Trials      : " + std::to_string(d.counts.category[kBoth].total);
  state.header.trials_line = d.trials_line;
  ReadEndComment(state);
  return d;
}

// Each category fills three lines, 30 units apart, and the next category starts 90 lower: count,
// percent and time stand at 202, 232 and 262, then at 292, 322 and 352. DrawDecisionTable puts its
// row labels at the same heights, so both must be changed together.
void DrawDecisionCells(ResultsSheet& sheet, const DecisionCounts& counts, int time_scheme) {
  const bool omissions = counts.omission_column;
  const CellGeometry cells{54, 14, 12};
  for (int r = 1; r <= 3; ++r) {
    const OutcomeCounts& b = counts.category[static_cast<size_t>(r - 1)];
    const int count_y = 112 + 90 * r, percent_y = 142 + 90 * r, time_y = 172 + 90 * r;
    cells.Count(sheet, 215, count_y, b.right);
    cells.Percent(sheet, 215, percent_y, 1, b.right, b.total);
    cells.Time(sheet, 215, time_y, time_scheme, b.right_time);
    cells.Count(sheet, 325, count_y, b.wrong);
    cells.Percent(sheet, 325, percent_y, omissions ? 3 : 2, b.wrong, b.total);
    cells.Time(sheet, 325, time_y, time_scheme, b.wrong_time);
    if (omissions) {
      cells.Count(sheet, 435, count_y, b.omitted);
      cells.Percent(sheet, 435, percent_y, 3, b.omitted, b.total);
    }
    cells.Count(sheet, 545, count_y, b.total);
    // Here the base is all trials, not the category: 20 trials of 40 give 50 percent. The last row
    // compares the total with itself.
    cells.Percent(sheet, 545, percent_y, 0, b.total, counts.category[kBoth].total);
    cells.Time(sheet, 545, time_y, time_scheme, b.overall_time);
  }
}

void DrawDecisionHead(ResultsSheet& sheet, const TestHeader& h, const DecisionRun& d, const DecisionHead& head) {
  const ParameterBlock& p = d.parameters;
  sheet.SheetTitle(15, 14, 11, head.title);
  DrawSheetTexts(sheet, {
                            {20, 30, h.file_name},
                            {20, 47, h.patient},
                            {20, 64, d.trials_line},
                            {20, 81, p.Line(ParameterLine::kPresentation)},
                            {20, 98, p.Line(ParameterLine::kLimit)},
                            {20, 115, d.summary},
                            {390, 47, h.examiner},
                        });
  DrawSheetTexts(sheet, head.own);
  const std::string& order = p.Line(ParameterLine::kOrder);
  // The font is set just before the text it is meant for, so an order text of more than 20
  // characters does not alter the texts already drawn.
  if (order.size() > 20) sheet.ps().PsSetFont(4, 0, head.long_order_size);
  DrawSheetTexts(sheet, {{390, 98, order}});
  // The size depends on the comment's text, which ReadEndComment must have put into the header by
  // now.
  sheet.ps().PsSetFont(4, 0, EndCommentSize(h.end_comment, 71, 8, 11));
  DrawSheetTexts(sheet, {{20, 149, h.end_comment}});
  sheet.SheetCredit();
}

void DrawDecisionTable(ResultsSheet& sheet, const DecisionCounts& counts, const DecisionTable& table) {
  if (counts.omission_column) sheet.SheetLabel(435, 172, 12, "Auslasser");
  // The first rectangle is the whole omissions column, the other three are its reaction-time cells
  // around 262, 352 and 442. DrawDecisionCells leaves the whole column empty without a limit, and
  // just those three cells empty with one.
  CrossOutOmissions(sheet, counts.omission_column, {380, 157, 490, 457},
                    {{380, 247, 490, 276}, {380, 337, 490, 366}, {380, 427, 490, 457}});

  SheetLineWidth(sheet, 1);
  sheet.ps().PsRectangle(40, 157, 600, 457);
  // A rule is a line width and a height; the width is set anew for each, as it stays in force for
  // later lines.
  for (const auto& [width, y] : table.rules) {
    SheetLineWidth(sheet, width);
    SheetHorizontal(sheet, static_cast<float>(y), 40, 600);
  }

  for (int i = 0; i < 3; ++i) {
    sheet.SheetLabel(100, 202 + 90 * i, table.label_size, table.labels[static_cast<size_t>(i)]);
    sheet.SheetLabel(100, 232 + 90 * i, table.label_size, "in %");
    sheet.SheetLabel(100, 262 + 90 * i, table.label_size, "Reaktionszeit");
  }

  SheetLineWidth(sheet, 3);
  SheetVertical(sheet, 159, 157, 457);
  // Back to the thin line for the column borders below, after the thick one beside the row labels.
  SheetLineWidth(sheet, 1);
  auto heads = [&sheet] {
    sheet.SheetLabel(215, 172, 12, "richtig");
    sheet.SheetLabel(325, 172, 12, "falsch");
    sheet.SheetLabel(545, 172, 12, "gesamt");
  };
  // The flag changes the drawing order alone; the headings and their places are the same either
  // way.
  if (table.heads_before_verticals) heads();
  for (int x : {270, 380, 490}) SheetVertical(sheet, static_cast<float>(x), 157, 457);
  if (!table.heads_before_verticals) heads();
}

std::string EvaluateDecisionFile(
    ProgramState& state, const std::string& header_title, char letter, const std::string& file_name,
    const std::function<DecisionSheetLayout(const TestHeader&, const DecisionRun&)>& layout) {
  // An empty result tells the caller that no file was opened and no sheet drawn.
  if (!OpenResultForEvaluation(state, header_title, letter, file_name)) return std::string();
  // The name comes from the header once the file is open, not from the file_name argument.
  const std::string evaluated = state.header.result_file_name;
  // The letter must be one that has a result layout, as the pointer is dereferenced at once.
  const DecisionRun d = ReadDecisionRun(state, *ResultLayoutOf(letter));
  // Called after reading, because the layout may depend on the header and the counts.
  const DecisionSheetLayout l = layout(state.header, d);
  {
    // The inner block ends the sheet's life before the screen header is shown again.
    ResultsSheet sheet(state);
    sheet.OpenResultsSheet(kSheetFile);
    DrawDecisionCells(sheet, d.counts, l.table.time_scheme);
    DrawDecisionHead(sheet, state.header, d, l.head);
    DrawDecisionTable(sheet, d.counts, l.table);
    CloseAndPrintSheet(sheet);
  }
  std::string title = header_title;
  // Pads a short title with blanks and cuts a long one, so the header text is 62 characters wide
  // in both cases.
  title.resize(62, ' ');
  state.screen.ShowHeader(title, PrintHeaderCredit(), kHelpKey);
  return evaluated;
}

}  // namespace kal
