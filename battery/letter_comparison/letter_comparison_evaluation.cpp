// The evaluation of the letter comparison test and its results sheet: the
// kinds of pair are the columns, right, wrong, omitted and all trials the
// rows.
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/letter_comparison/letter_comparison.h"
#include "battery/sheet_common.h"
#include "battery/test_run.h"
#include "framework/result_file.h"
#include "framework/sheets.h"

namespace kal {

namespace {

// Turns the trial lines of a stored result file into counts per kind of pair and per letter, then
// draws them as a table. LetterComparisonEvaluation opens the file and takes the parameter block,
// the trial lines and the end comment from the shared program state, in that order.
// CountLetterComparison and PairErrorLine work on plain strings and counts, without the state.
// What they return is gathered in one PairSheetData, which the drawing function only reads.
constexpr size_t kAll = 4;

// The columns of a trial line; the pair's letters stand in the first and
// last column of its stimulus field.
const TrialLineLayout& kLine = kLetterComparisonLayout.trial;

// Index into the per-letter counts: A..Z and a..z 0..25, else -1.
int LetterIndex(char c) {
  // Both cases share one slot: 'a' and 'A' give 0. CountLetterComparison relies on this to see a
  // pair such as "a A" as one letter.
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// The header is borrowed from the program state, not copied. It must be set before drawing, which
// dereferences it unchecked, and anything put into the state's header after that still reaches the
// sheet.
struct PairSheetData {
  const TestHeader* header = nullptr;
  ParameterBlock parameters;
  LetterComparisonCounts counts;
  std::string summary;
  std::string trials_line;
  std::string error_line;
};

void DrawLetterComparisonSheet(ResultsSheet& sheet, const PairSheetData& d) {
  const LetterComparisonCounts& c = d.counts;
  const bool omissions = c.omission_column;
  const CellGeometry cells{49, 10, 12};
  sheet.OpenResultsSheet(kSheetFile);

  for (size_t k = 0; k < c.category.size(); ++k) {
    const OutcomeCounts& b = c.category[k];
    const int x = 170 + 100 * static_cast<int>(k);
    cells.Count(sheet, x, 213, b.right);
    cells.Percent(sheet, x, 235, 1, b.right, b.total);
    cells.Time(sheet, x, 257, 1, b.right_time);
    cells.Count(sheet, x, 279, b.wrong);
    cells.Percent(sheet, x, 301, omissions ? 3 : 2, b.wrong, b.total);
    cells.Time(sheet, x, 323, 1, b.wrong_time);
    if (omissions) {
      cells.Count(sheet, x, 345, b.omitted);
      cells.Percent(sheet, x, 367, 3, b.omitted, b.total);
    }
    cells.Count(sheet, x, 389, b.total);
    // The other percentages refer to the column's own total, this one to all trials: 12 pairs of
    // one kind among 48 trials make 25 %.
    cells.Percent(sheet, x, 411, 0, b.total, c.category[kAll].total);
    cells.Time(sheet, x, 433, 1, b.overall_time);
  }

  sheet.SheetTitle(18, 17, 10, "KALVORIN - Vergleichen von Buchstaben");
  const TestHeader& h = *d.header;
  const ParameterBlock& p = d.parameters;
  using L = ParameterLine;
  DrawSheetTexts(sheet, {
                            {10, 30, h.file_name},
                            {10, 45, h.patient},
                            {10, 60, d.trials_line},
                            {10, 75, p.Line(L::kMode)},
                            {10, 90, p.Line(L::kFile)},
                            {10, 105, p.Line(L::kOrder)},
                            {10, 120, d.summary},
                            {10, 135, d.error_line},
                            {10, 150, h.comment},
                            {300, 45, h.examiner},
                            {300, 60, p.Line(L::kPresentation)},
                            {300, 75, p.Line(L::kLimit)},
                            {300, 90, p.Line(L::kMasking)},
                            {300, 105, p.Line(L::kPause)},
                        });
  // The font size depends on the end comment itself, so that text is drawn apart, after the others
  // have gone out in their own font.
  sheet.ps().PsSetFont(4, 0, EndCommentSize(h.end_comment, 81, 8, 10));
  DrawSheetTexts(sheet, {{10, 165, h.end_comment}});
  sheet.SheetCredit();

  sheet.ps().PsRectangle(20, 180, 620, 445);
  SheetLineWidth(sheet, 3);
  for (int x : {120, 220, 520}) SheetVertical(sheet, static_cast<float>(x), 180, 445);
  // The heavy lines close the title row and the blocks for right, wrong and omitted. Rows are 22
  // high from 202 on, so three rows reach 268, three more 334, and the two omission rows, which
  // have no time, 378. Cell texts sit at row centres, such as 213.
  for (int y : {202, 268, 334, 378}) SheetHorizontal(sheet, static_cast<float>(y), 20, 620);
  SheetLineWidth(sheet, 1);
  for (int x : {220, 320, 420, 520}) SheetVertical(sheet, static_cast<float>(x), 180, 445);
  for (int y = 202; y <= 422; y += 22) SheetHorizontal(sheet, static_cast<float>(y), 20, 620);
  for (int y : {235, 301, 367, 411}) sheet.SheetLabel(70, y, 12, "in %");
  for (int y : {257, 323, 433}) sheet.SheetLabel(70, y, 12, "Reaktzeit");
  sheet.SheetLabel(70, 213, 12, "Richtig");
  sheet.SheetLabel(70, 279, 12, "Falsch");
  sheet.SheetLabel(70, 345, 12, "Auslasser");
  sheet.SheetLabel(70, 389, 12, "Gesamt");
  sheet.SheetLabel(170, 191, 12, "Ungleich");
  sheet.SheetLabel(270, 191, 12, "Gleich");
  sheet.SheetLabel(370, 191, 12, "\x8E" "hnlich");
  sheet.SheetLabel(470, 191, 12, "Un\x84hnlich");
  sheet.SheetLabel(570, 191, 12, "Gesamt");
  // Without a time limit the two omission rows were left empty above. The box struck out lies one
  // unit inside the lines around them (20 and 620, 334 and 378).
  if (!omissions) CrossOutRows(sheet, {21, 335, 619, 377});
  CloseAndPrintSheet(sheet);
}

}  // namespace

LetterComparisonCounts CountLetterComparison(const std::string& reaction_time_line,
                                             const std::vector<std::string>& trial_lines,
                                             std::vector<double>* samples) {
  LetterComparisonCounts c;
  // The setting decides, not the data: the flag depends on the limit line alone, even if no trial
  // was omitted.
  c.omission_column = HadTimeLimit(reaction_time_line, kLetterComparisonLayout.parameters.limit_column);
  for (const std::string& line : trial_lines) {
    const char outcome = TrialOutcome(line);
    const char category = ColumnChar(line, kLine.kind.column);
    // Anything else is no trial line of this test and counts nothing.
    if (outcome == '\0') continue;
    // Both checks come before TrialTime, so a rejected line leaves no time in the samples. This
    // one also keeps the index below within 0..3, away from the total column.
    if (category < '0' || category > '3') continue;
    const double seconds = TrialTime(line, outcome, kLine.time_column, kLine.time_width, samples);
    c.category[static_cast<size_t>(category - '0')].Add(outcome, seconds);
    // Each letter of the pair once per trial, whatever its case.
    const int first = LetterIndex(ColumnChar(line, kLine.stimulus.column));
    // The field starts at column 5 and is 3 wide, so the second letter is at 5 + 3 - 1 = 7. In "1
    // 2 a A" the outcome is '1', the kind '2', the letters 'a' and 'A'.
    const int second = LetterIndex(ColumnChar(line, kLine.stimulus.column + kLine.stimulus.length - 1));
    // An omission counts as an error here just like a wrong answer. Characters outside A..Z arrive
    // as -1 and are dropped, though the trial still counts for its kind.
    auto count = [&](int index) {
      if (index < 0) return;
      ++c.letter_trials[static_cast<size_t>(index)];
      if (outcome != '1') ++c.letter_errors[static_cast<size_t>(index)];
    };
    count(first);
    // A wrong answer to "A O" charges both A and O, since the line does not tell which one was
    // misread; "a A" charges A once.
    if (second != first) count(second);
  }
  // The loop never touches column 4. The total and the means are formed here from the finished
  // kinds, so this has to stay behind the last Add.
  FinishWithTotal(c.category);
  return c;
}

std::string PairErrorLine(const LetterComparisonCounts& counts) {
  std::vector<LetterErrors> letters;
  // Position i stands for 'A' + i, matching LetterIndex. Letters that never appeared are passed on
  // too, with zero trials.
  for (size_t i = 0; i < 26; ++i) {
    letters.push_back({static_cast<char>('A' + i), counts.letter_trials[i], counts.letter_errors[i]});
  }
  return ErrorLetterLine(letters);
}

void LetterComparisonEvaluation(ProgramState& state, const std::string& file_name) {
  // If no result file gets opened the function ends here, before anything is read or a sheet is
  // created.
  if (!OpenResultForEvaluation(state, TestHeaderTitle(kLetterComparisonHeader), kLetterComparisonLetter,
                               file_name)) {
    return;
  }
  PairSheetData d;
  d.header = &state.header;
  d.parameters = ReadParameterBlock(state, kLetterComparisonLayout);
  const std::vector<std::string> trial_lines = ReadTrialLines(state);

  std::vector<double> times;
  d.counts = CountLetterComparison(d.parameters.Line(ParameterLine::kLimit), trial_lines, &times);
  d.summary = SampleSummary(times);
  d.trials_line = TrialCountLine(d.counts.category[kAll].total);
  state.header.trials_line = d.trials_line;
  d.error_line = PairErrorLine(d.counts);
  ReadEndComment(state);

  ResultsSheet sheet(state);
  DrawLetterComparisonSheet(sheet, d);
}

}  // namespace kal
