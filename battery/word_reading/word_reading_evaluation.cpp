// The evaluation of the word reading test: the single result of the run on
// the left of the sheet, the chart of all runs of the patient on the right,
// then the listing and text printout of the result file.
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/sheet_common.h"
#include "battery/test_run.h"
#include "battery/word_reading/word_reading.h"
#include "framework/result_file.h"
#include "framework/sheets.h"

namespace kal {

namespace {

// Turns one stored result file into a printed sheet. WordReadingEvaluation opens the file through
// the program state, reads settings, trial lines and end comment, and collects what it derives in
// WordSheetData. CountWordReading supplies the counts and means as well as the list of times
// behind the summary line. The drawing function only places these finished values, while the
// points of the chart come separately from ReadSeriesRuns. The sheet data holds a pointer to the
// header in the state, not a copy, so header fields set after the pointer still reach the sheet.
struct WordSheetData {
  const TestHeader* header = nullptr;
  ParameterBlock parameters;
  OutcomeCounts counts;
  bool omission_column = false;
  std::string summary;
  std::string trials_line;
};

// The end comment's size: 11 as the head, smaller for long comments.
uint16_t WordEndCommentSize(const std::string& comment) {
  // The longer limit must be tested first, since 80 characters also pass the test for 66. So 65
  // characters give 11, 66 to 79 give 10, and 80 give 8.
  if (comment.size() >= 80) return 8;
  if (comment.size() >= 66) return 10;
  return 11;
}

void DrawWordReadingSheet(ResultsSheet& sheet, const WordSheetData& d, const std::vector<RunPoint>& runs) {
  const OutcomeCounts& c = d.counts;
  const bool omissions = d.omission_column;
  const CellGeometry cells{39, 11, 12};
  constexpr int kX = 205;
  sheet.OpenResultsSheet(kSheetFile);

  cells.Count(sheet, kX, 194, c.right);
  cells.Time(sheet, kX, 216, 2, c.right_time);
  cells.Percent(sheet, kX, 238, 1, c.right, c.total);
  cells.Count(sheet, kX, 260, c.wrong);
  cells.Time(sheet, kX, 282, 2, c.wrong_time);
  cells.Percent(sheet, kX, 304, omissions ? 3 : 2, c.wrong, c.total);
  // A run without a time limit leaves these two rows empty; they are crossed out further down.
  if (omissions) {
    cells.Count(sheet, kX, 326, c.omitted);
    cells.Percent(sheet, kX, 348, 3, c.omitted, c.total);
  }
  cells.Count(sheet, kX, 370, c.total);
  cells.Time(sheet, kX, 392, 2, c.overall_time);
  cells.Percent(sheet, kX, 414, 0, c.total, c.total);

  sheet.SheetTitle(20, 17, 11, "KALVORIN - Lesen von W\x94rtern");
  const TestHeader& h = *d.header;
  const ParameterBlock& p = d.parameters;
  using L = ParameterLine;
  DrawSheetTexts(sheet, {
                            {20, 35, h.file_name},
                            {20, 52, h.patient},
                            {20, 69, d.trials_line},
                            {20, 86, p.Line(L::kPresentation)},
                            {20, 103, p.Line(L::kLimit)},
                            {350, 52, h.examiner},
                            {350, 69, p.Line(L::kMasking)},
                            {350, 86, p.Line(L::kFile)},
                            {350, 103, p.Line(L::kOrder)},
                            {20, 120, d.summary},
                            {20, 137, h.comment},
                        });
  // Drawn apart from the other texts because its font size depends on its own length.
  sheet.ps().PsSetFont(4, 0, WordEndCommentSize(h.end_comment));
  DrawSheetTexts(sheet, {{20, 152, h.end_comment}});

  sheet.ps().PsRectangle(35, 183, 245, 425);
  SheetVertical(sheet, 165, 183, 425);
  // Each thin rule lies 11 below the y of a row: 194 + 11 = 205, then every 22 down to 403, above
  // the last row at 414.
  for (int y = 205; y <= 403; y += 22) SheetHorizontal(sheet, static_cast<float>(y), 35, 245);
  SheetLineWidth(sheet, 3);
  // The thick rules close the blocks of right, wrong and omitted words; 248, for example, covers
  // the thin rule at 249 under the row at 238.
  for (int y : {248, 314, 358}) SheetHorizontal(sheet, static_cast<float>(y), 35, 245);
  // DrawOverallResult draws its frame before it sets a width, so the 3 must not be left standing.
  SheetLineWidth(sheet, 1);
  sheet.ps().PsSetFont(4, 0, 14);
  sheet.ps().PsText(75, 177, "Einzelergebnis");
  // The y values repeat those of the cells above; a row that moves must move in both places and in
  // the rules.
  const std::vector<std::pair<int, const char*>> labels = {
      {194, "Richtig"}, {216, "Reaktionszeit"}, {238, "in %"},          {260, "Falsch"},
      {282, "Reaktionszeit"}, {304, "in %"},    {326, "Auslasser"},     {348, "in %"},
      {370, "Gesamt"},  {392, "Reaktionszeit"}, {414, "in %"},
  };
  for (const auto& [y, text] : labels) sheet.SheetLabel(100, y, 12, text);
  if (!omissions) CrossOutRows(sheet, {36, 316, 244, 356});

  DrawOverallResult(sheet, runs);
  sheet.SheetCredit();
  CloseAndPrintSheet(sheet);
}

}  // namespace

OutcomeCounts CountWordReading(const std::vector<std::string>& trial_lines, std::vector<double>* samples) {
  OutcomeCounts c;
  for (const std::string& line : trial_lines) {
    const char outcome = TrialOutcome(line);
    if (outcome == '\0') continue;  // no trial line
    const double seconds = TrialTime(line, outcome, kWordReadingLayout.trial.time_column, kWordReadingLayout.trial.time_width, samples);
    c.Add(outcome, seconds);
  }
  // Comes after the last Add, because the means need the complete sums and counts.
  c.Finish();
  return c;
}

void WordReadingEvaluation(ProgramState& state, const std::string& file_name) {
  if (!OpenResultForEvaluation(state, TestHeaderTitle(kWordReadingHeader), kWordReadingLetter, file_name)) {
    return;
  }
  // Copied now, so that the listing at the end names this run whatever the calls in between do to
  // the header.
  const std::string evaluated = state.header.result_file_name;
  WordSheetData d;
  d.header = &state.header;
  d.parameters = ReadParameterBlock(state, kWordReadingLayout);
  // Decided by the limit stored in the file itself, whose first digit stands in column 45.
  d.omission_column =
      HadTimeLimit(d.parameters.Line(ParameterLine::kLimit), kWordReadingLayout.parameters.limit_column);
  const std::vector<std::string> trial_lines = ReadTrialLines(state);

  std::vector<double> times;
  d.counts = CountWordReading(trial_lines, &times);
  d.summary = SampleSummary(times);
  d.trials_line = TrialCountLine(d.counts.total);
  state.header.trials_line = d.trials_line;
  ReadEndComment(state);

  // Takes the whole file/date line, not the bare file name. The chart's figures are read again
  // from the files of the series and do not come from d.counts.
  const std::vector<RunPoint> runs = ReadSeriesRuns(state, state.header.file_name);
  {
    // The block ends the sheet's lifetime before the screen shows the header for the listing.
    ResultsSheet sheet(state);
    DrawWordReadingSheet(sheet, d, runs);
  }
  state.screen.ShowHeader(TestHeaderTitle(kWordReadingHeader), PrintHeaderCredit(), "F8");
  PrintResultFile(state, evaluated, kWordReadingLetter);
}

}  // namespace kal
