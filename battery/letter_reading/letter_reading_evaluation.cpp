// The evaluation of the letter reading test and its results sheet.
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/letter_reading/letter_reading.h"
#include "battery/sheet_common.h"
#include "battery/test_run.h"
#include "framework/result_file.h"
#include "framework/sheets.h"
#include "framework/statistics.h"

namespace kal {

namespace {

// Counts the stored trials of a letter reading run by lower case, upper case and single letter,
// and draws the results sheet. LetterReadingEvaluation opens the file, reads settings, trial lines
// and end comment from the shared state in turn, and collects everything in a LetterSheetData.
// CountLetterReading does the counting on plain strings and also gathers the reaction times for
// the summary line. The drawing function works from the collected data alone.
constexpr int kLower = 0, kUpper = 1, kAll = 2;

// The columns of its lines.
const TrialLineLayout& kLine = kLetterReadingLayout.trial;

// Lower case from "]" on: the letters a..z, and whatever else stands there.
bool IsLowerCategory(char c) { return static_cast<uint8_t>(c) >= 0x5D; }

// Index into the per-letter counts: a..z 0..25, A..Z 26..51, else -1.
int LetterIndex(char c) {
  // Here the two cases are kept apart, 'a' as 0 and 'A' as 26, so a capital can be reported as
  // misread while its small letter is not.
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return 26 + (c - 'A');
  return -1;
}

// The header pointer refers to the program state's own header, so it must be set before drawing
// and sees later changes to that header.
struct LetterSheetData {
  const TestHeader* header = nullptr;
  ParameterBlock parameters;
  LetterReadingCounts counts;
  std::string summary;
  std::string trials_line;
  std::string error_line;
};

// The results sheet, drawn in the order in which later drawings cover
// earlier ones: cells, head, table frame.
void DrawLetterReadingSheet(ResultsSheet& sheet, const LetterSheetData& d) {
  const LetterReadingCounts& c = d.counts;
  const bool omissions = c.omission_column;
  const CellGeometry cells{54, 14, 12};
  sheet.OpenResultsSheet(kSheetFile);

  for (int k = 1; k <= 3; ++k) {
    const OutcomeCounts& b = c.category[static_cast<size_t>(k - 1)];
    // Each category takes three rows of 30. For k = 1 the centres are 205, 235 and 265, between
    // the lines at 190, 220, 250 and 280; the row labels further down use the same heights and
    // have to move with them.
    const int count_y = 115 + 90 * k, percent_y = 145 + 90 * k, time_y = 175 + 90 * k;
    cells.Count(sheet, 215, count_y, b.right);
    cells.Percent(sheet, 215, percent_y, 1, b.right, b.total);
    cells.Time(sheet, 215, time_y, 1, b.right_time);
    cells.Count(sheet, 325, count_y, b.wrong);
    cells.Percent(sheet, 325, percent_y, omissions ? 3 : 2, b.wrong, b.total);
    cells.Time(sheet, 325, time_y, 1, b.wrong_time);
    if (omissions) {
      cells.Count(sheet, 435, count_y, b.omitted);
      cells.Percent(sheet, 435, percent_y, 3, b.omitted, b.total);
    }
    cells.Count(sheet, 545, count_y, b.total);
    // This is the category's share of all trials, whereas the percentages to its left refer to the
    // category's own total.
    cells.Percent(sheet, 545, percent_y, 0, b.total, c.category[kAll].total);
    cells.Time(sheet, 545, time_y, 1, b.overall_time);
  }

  sheet.SheetTitle(17, 15, 10, "KALVORIN - Lesen von Buchstaben");
  const TestHeader& h = *d.header;
  const ParameterBlock& p = d.parameters;
  using L = ParameterLine;
  DrawSheetTexts(sheet, {
                            {20, 34, h.file_name},
                            {20, 47, h.patient},
                            {20, 61, h.examiner},
                            {20, 75, d.trials_line},
                            {285, 47, p.Line(L::kPresentation)},
                            {285, 61, p.Line(L::kLimit)},
                            {285, 75, p.Line(L::kMasking)},
                            {20, 89, p.Line(L::kFile)},
                            {285, 89, p.Line(L::kOrder)},
                            {20, 103, d.summary},
                            {20, 117, d.error_line},
                            {20, 131, h.comment},
                        });
  sheet.ps().PsSetFont(4, 0, EndCommentSize(h.end_comment, 80, 8, 10));
  DrawSheetTexts(sheet, {{20, 145, h.end_comment}});
  sheet.SheetCredit();

  SheetLineWidth(sheet, 1);
  sheet.ps().PsRectangle(40, 160, 600, 460);
  // Drawn thin first; the heavy lines at 280 and 370 then go over the thin ones to separate the
  // categories.
  for (int y : {220, 250, 280, 310, 340, 370, 400, 430}) SheetHorizontal(sheet, static_cast<float>(y), 40, 600);
  SheetLineWidth(sheet, 3);
  for (int y : {190, 280, 370}) SheetHorizontal(sheet, static_cast<float>(y), 40, 600);
  sheet.SheetLabel(100, 205, 12, "Kleinbuchstaben");
  // The literal is split because a hex escape takes in every hex digit that follows, and the 'b'
  // would become part of it.
  sheet.SheetLabel(100, 295, 12, "Gro\xE1" "buchstaben");
  sheet.SheetLabel(100, 385, 12, "Gesamt");
  for (int y : {235, 325, 415}) sheet.SheetLabel(100, y, 12, "%");
  for (int y : {265, 355, 445}) sheet.SheetLabel(100, y, 12, "Reaktionszeit");
  SheetVertical(sheet, 159, 160, 460);
  SheetLineWidth(sheet, 1);
  for (int x : {270, 380, 490}) SheetVertical(sheet, static_cast<float>(x), 160, 460);
  sheet.SheetLabel(215, 175, 12, "Richtig");
  sheet.SheetLabel(325, 175, 12, "Falsch");
  sheet.SheetLabel(545, 175, 12, "Gesamt");
  if (omissions) sheet.SheetLabel(435, 175, 12, "Auslasser");
  // The first box is the whole omission column, the other three its reaction-time cells. Those
  // hold no value even when omissions are counted, as an unanswered trial has no time.
  CrossOutOmissions(sheet, omissions, {380, 160, 490, 460},
                    {{380, 251, 490, 278}, {380, 341, 490, 368}, {380, 431, 490, 459}});
  CloseAndPrintSheet(sheet);
}

}  // namespace

LetterReadingCounts CountLetterReading(const std::string& reaction_time_line,
                                       const std::vector<std::string>& trial_lines,
                                       std::vector<double>* samples) {
  LetterReadingCounts c;
  c.omission_column = HadTimeLimit(reaction_time_line, kLetterReadingLayout.parameters.limit_column);
  for (const std::string& line : trial_lines) {
    const char outcome = TrialOutcome(line);
    // Leaving before TrialTime keeps the sample list free of entries from lines that are no
    // trials.
    if (outcome == '\0') continue;  // no trial line
    const char letter = ColumnChar(line, kLine.stimulus.column);
    const double seconds = TrialTime(line, outcome, kLine.time_column, kLine.time_width, samples);
    // Each trial lands in one of the two categories, even if its character is no letter: '5' goes
    // to upper case, a byte such as 0x84 to lower case. The per-letter counts below leave such
    // characters out, so they can add up to less than the categories.
    c.category[IsLowerCategory(letter) ? kLower : kUpper].Add(outcome, seconds);
    const int index = LetterIndex(letter);
    if (index >= 0) {
      ++c.letter_trials[static_cast<size_t>(index)];
      // Only a reading judged wrong counts. An omission raises the letter's trials but not its
      // errors, which lowers its error rate.
      if (outcome == '0') ++c.letter_wrong[static_cast<size_t>(index)];
    }
  }
  // Index 2 is not touched in the loop; it is filled here from the two cases, once both are
  // complete.
  FinishWithTotal(c.category);
  return c;
}

std::string LetterErrorLine(const LetterReadingCounts& counts) {
  std::vector<LetterErrors> letters;
  for (int i = 0; i < 52; ++i) {
    // Must mirror LetterIndex: 0 gives 'a', 25 'z', 26 'A'. Otherwise errors would be reported
    // under another letter.
    const char letter = i < 26 ? static_cast<char>('a' + i) : static_cast<char>('A' + i - 26);
    letters.push_back({letter, counts.letter_trials[static_cast<size_t>(i)],
                       counts.letter_wrong[static_cast<size_t>(i)]});
  }
  return ErrorLetterLine(letters);
}

void LetterReadingEvaluation(ProgramState& state, const std::string& file_name) {
  // With no file opened, the function returns without reading or drawing.
  if (!OpenResultForEvaluation(state, TestHeaderTitle(kLetterReadingHeader),
                               kLetterReadingLetter, file_name)) {
    return;
  }
  LetterSheetData d;
  d.header = &state.header;
  d.parameters = ReadParameterBlock(state, kLetterReadingLayout);
  const std::vector<std::string> trial_lines = ReadTrialLines(state);

  std::vector<double> times;
  // The limit line from the parameter block decides on the omission column, so the block has to be
  // read before the counting.
  d.counts = CountLetterReading(d.parameters.Line(ParameterLine::kLimit), trial_lines, &times);
  d.summary = SampleSummary(times);
  d.trials_line = TrialCountLine(d.counts.category[kAll].total);
  // The text is also placed in the shared header, where it outlives this function's local data.
  state.header.trials_line = d.trials_line;
  d.error_line = LetterErrorLine(d.counts);
  ReadEndComment(state);

  ResultsSheet sheet(state);
  DrawLetterReadingSheet(sheet, d);
}

}  // namespace kal
