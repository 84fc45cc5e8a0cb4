// The evaluation of the word matching test and its results sheet.
#include <cstdio>
#include <string>
#include <vector>

#include "battery/evaluation.h"
#include "battery/sheet_common.h"
#include "battery/test_run.h"
#include "battery/word_matching/word_matching.h"
#include "framework/result_file.h"
#include "framework/sheets.h"

namespace kal {

namespace {

// Turns a stored run into counts and draws them on one results sheet. WordMatchingEvaluation opens
// the result and reads its settings and trial lines; CountWordMatching sorts the lines into
// categories and two region tables and finishes the sums. The results travel in one
// MatchingSheetData to DrawWordMatchingSheet, which places them and calls PositionCell for the
// region table. Counting must be complete before the sheet is drawn, because the drawing takes its
// totals from the finished counts. Sheet coordinates are fixed numbers, so cells, frame lines and
// labels have to be moved together.
constexpr int kOnce = 0, kTwice = 1, kAll = 2;
constexpr int kSums = 6;  // row and column of the table sums

// The columns of a trial line.
const TrialLineLayout& kLine = kWordMatchingLayout.trial;
constexpr size_t kWordFileLineMax = 30;

// The left table: columns of right, wrong, omitted and all trials.
constexpr int kRightX = 104, kWrongX = 160, kOmittedX = 216, kTotalX = 272;
constexpr uint16_t kPositionLargestSize = 10;
// The inner box of a position cell runs from 4 to 37 points past the cell's left edge, which
// leaves 33 for the text.
constexpr int kPositionTextWidth = 33;

// The result 0 marks a character that is no region. CountWordMatching relies on it to keep such a
// trial out of the tables, whose row and column 0 stay unused.
int RegionDigit(const std::string& line, size_t column) {
  const char c = ColumnChar(line, column);
  return c >= '1' && c <= '5' ? c - '0' : 0;
}

// The header is borrowed from the program state and must stay valid until the sheet is drawn; the
// other members are held by value.
struct MatchingSheetData {
  const TestHeader* header = nullptr;
  std::string word_file_line;
  std::string limit_line;
  WordMatchingCounts counts;
  std::string summary;
  std::string trials_line;
};

// The largest Courier size from 10 down at which text is at most 33 points
// wide; the font is left at it. Returns the width.
int FitPositionText(ResultsSheet& sheet, std::string& text) {
  int width = 0;
  // Size 1 is the floor: a text still too wide there keeps that size, and its larger width is
  // returned. The break leaves before the next font is set, so the font and the returned width
  // belong together.
  for (uint16_t size = kPositionLargestSize; size >= 1; --size) {
    sheet.ps().PsSetFont(4, 0, size);
    width = sheet.TrimmedWidth(1, text);
    if (width <= kPositionTextWidth) break;
  }
  return width;
}

void DrawWordMatchingSheet(ResultsSheet& sheet, const MatchingSheetData& d) {
  PsKit& ps = sheet.ps();
  const WordMatchingCounts& c = d.counts;
  const bool omissions = c.omission_column;
  sheet.OpenResultsSheet(kSheetFile);

  // The cells of the left table, block r for category r.
  const CellGeometry cells{27, 14, 10};
  for (int r = 1; r <= 3; ++r) {
    const OutcomeCounts& b = c.category[static_cast<size_t>(r - 1)];
    // The three rows of a block are 30 points apart and the blocks 90. Category "einmal" (r = 1)
    // gets 202, 232 and 262, the same heights as its labels further down.
    const int count_y = 112 + 90 * r, percent_y = 142 + 90 * r, time_y = 172 + 90 * r;
    cells.Count(sheet, kRightX, count_y, b.right);
    cells.Percent(sheet, kRightX, percent_y, 1, b.right, b.total);
    cells.Time(sheet, kRightX, time_y, 3, b.right_time);
    cells.Count(sheet, kWrongX, count_y, b.wrong);
    cells.Percent(sheet, kWrongX, percent_y, omissions ? 3 : 2, b.wrong, b.total);
    cells.Time(sheet, kWrongX, time_y, 3, b.wrong_time);
    // Omitted trials get a count and a share but no time, since there was no answer to measure.
    if (omissions) {
      cells.Count(sheet, kOmittedX, count_y, b.omitted);
      cells.Percent(sheet, kOmittedX, percent_y, 3, b.omitted, b.total);
    }
    cells.Count(sheet, kTotalX, count_y, b.total);
    // Unlike the other shares in the block, this one is taken of all trials: 12 repeated displays
    // among 30 trials give 40 %.
    cells.Percent(sheet, kTotalX, percent_y, 0, b.total, c.category[kAll].total);
    cells.Time(sheet, kTotalX, time_y, 3, b.overall_time);
  }
  // The position table: first region b down, second region a across.
  for (int a = 1; a <= kSums; ++a) {
    for (int b = 1; b <= kSums; ++b) {
      // Columns are 43 points apart. The sums column starts one point further right, at 580
      // instead of 579, to clear the thick line drawn at 579.
      const int x = 321 + 43 * a + (a == kSums ? 1 : 0);
      PositionCell(sheet, x, b, c.hits[static_cast<size_t>(b)][static_cast<size_t>(a)],
                   c.seen[static_cast<size_t>(b)][static_cast<size_t>(a)]);
    }
  }

  // The head.
  const TestHeader& h = *d.header;
  sheet.SheetTitle(15, 14, 12, "KALVORIN - Word matching");
  ps.PsSetColor(0);
  DrawSheetTexts(sheet, {
                            {20, 30, h.file_name},
                            {20, 47, h.patient},
                            {20, 64, d.trials_line},
                            {20, 81, d.limit_line},
                            {20, 98, d.summary},
                            {20, 115, h.comment},
                            {390, 47, h.examiner},
                            {390, 64, d.word_file_line},
                        });
  ps.PsSetFont(4, 0, EndCommentSize(h.end_comment, 71, 8, 12));
  DrawSheetTexts(sheet, {{20, 132, h.end_comment}});
  ps.PsSetFont(4, 0, 10);
  sheet.SheetCredit();

  // The omissions column.
  ps.PsSetColor(0);
  SheetLineWidth(sheet, 1);
  if (omissions) sheet.SheetLabel(kOmittedX, 172, 9, "Auslasser");
  CrossOutOmissions(sheet, omissions, {188, 157, 244, 457},
                    {{188, 247, 244, 276}, {188, 337, 244, 366}, {188, 427, 244, 457}});

  // The frame of the left table.
  ps.PsRectangle(16, 157, 300, 457);
  SheetLineWidth(sheet, 3);
  // Thick lines separate the heading and the three 90 point blocks; the thin lines below divide
  // the blocks into rows of count, percentage and time.
  for (int y : {187, 277, 367}) SheetHorizontal(sheet, static_cast<float>(y), 16, 300);
  SheetLineWidth(sheet, 1);
  for (int y : {217, 247, 307, 337, 397, 427}) SheetHorizontal(sheet, static_cast<float>(y), 16, 300);
  sheet.SheetLabel(46, 202, 10, "einmal");
  sheet.SheetLabel(46, 292, 10, "zweimal");
  sheet.SheetLabel(46, 382, 10, "Gesamt");
  for (int y : {232, 322, 412}) sheet.SheetLabel(46, y, 10, "in %");
  for (int y : {262, 352, 442}) sheet.SheetLabel(46, y, 10, "Reaktzeit");
  SheetLineWidth(sheet, 3);
  SheetVertical(sheet, 75, 157, 457);
  SheetLineWidth(sheet, 1);
  // The column constants are the middles between these lines: 132 and 188 enclose kWrongX = 160,
  // 188 and 244 enclose kOmittedX = 216.
  for (int x : {132, 188, 244}) SheetVertical(sheet, static_cast<float>(x), 157, 457);
  sheet.SheetLabel(kRightX, 172, 10, "richtig");
  sheet.SheetLabel(kWrongX, 172, 10, "falsch");
  sheet.SheetLabel(kTotalX, 172, 10, "gesamt");

  // The frame of the position table.
  ps.PsRectangle(319, 157, 622, 457);
  SheetLineWidth(sheet, 3);
  for (int x : {362, 579}) SheetVertical(sheet, static_cast<float>(x), 157, 457);
  for (int y : {199, 415}) SheetHorizontal(sheet, static_cast<float>(y), 319, 622);
  SheetLineWidth(sheet, 1);
  for (int x : {406, 449, 492, 535}) SheetVertical(sheet, static_cast<float>(x), 157, 457);
  for (int y : {243, 286, 329, 372}) SheetHorizontal(sheet, static_cast<float>(y), 320, 621);

  // Its labels, at the left baseline.
  ps.PsSetFont(4, 0, 12);
  ps.PsText(400, 152, "Position 2. Stimulus");
  ps.PsSetFont(4, 0, 9);
  // The labels follow the region numbers 1 to 5: lower left, upper left, centre, upper right,
  // lower right. Renumbering the regions would need the same change here and in the row labels.
  DrawSheetTexts(sheet, {
                            {366, 174, "links"},   {373, 187, "unten"},  {409, 174, "links"},
                            {419, 187, "oben"},    {452, 181, "zentral"}, {495, 174, "rechts"},
                            {503, 187, "oben"},    {539, 174, "rechts"}, {547, 187, "unten"},
                            {585, 181, "gesamt"},
                        });
  ps.PsSetFont(4, 90, 12);
  ps.PsText(306, 380, "Position 1. Stimulus");
  ps.PsSetFont(4, 0, 9);
  DrawSheetTexts(sheet, {
                            {322, 219, "links"},   {329, 232, "unten"},  {322, 261, "links"},
                            {332, 275, "oben"},    {322, 309, "zentral"}, {322, 345, "rechts"},
                            {332, 358, "oben"},    {322, 387, "rechts"}, {329, 400, "unten"},
                            {323, 437, "gesamt"},
                        });
  CloseAndPrintSheet(sheet);
}

}  // namespace

WordMatchingCounts CountWordMatching(const std::string& reaction_time_line,
                                     const std::vector<std::string>& trial_lines,
                                     std::vector<double>* samples) {
  WordMatchingCounts c;
  c.omission_column = HadTimeLimit(reaction_time_line, kWordMatchingLayout.parameters.limit_column);
  for (const std::string& line : trial_lines) {
    const char outcome = TrialOutcome(line);
    const char twice = ColumnChar(line, kLine.kind.column);
    // Foreign lines must be dropped before TrialTime runs, because that call is handed the samples
    // and would otherwise let their times into the summary.
    if (outcome == '\0' || (twice != '0' && twice != '1')) continue;
    const int k = twice - '0';
    const double seconds = TrialTime(line, outcome, kLine.time_column, kLine.time_width, samples);
    c.category[static_cast<size_t>(k)].Add(outcome, seconds);
    // A line with outcome 1 and regions 1 and 4 raises both seen[1][4] and hits[1][4]; a wrong or
    // omitted answer raises only seen. The run writes the smaller region first, so for its lines
    // the cells with a larger first than second region stay empty, as does centre with centre.
    if (k == kTwice) {
      const int p1 = RegionDigit(line, kLine.first_region_column), p2 = RegionDigit(line, kLine.second_region_column);
      // A trial without two valid regions still counts in its category, so the corner of the seen
      // table can be smaller than the total of "zweimal".
      if (p1 != 0 && p2 != 0) {
        ++c.seen[static_cast<size_t>(p1)][static_cast<size_t>(p2)];
        if (outcome == '1') ++c.hits[static_cast<size_t>(p1)][static_cast<size_t>(p2)];
      }
    }
  }
  FinishWithTotal(c.category);
  // Sums: column 6 of each row, row 6 of each column, and the corner.
  for (auto* table : {&c.seen, &c.hits}) {
    auto& t = *table;
    // Both loops stop before index 6, so a sum is not added into itself. With seen[1][4] = 2 and
    // seen[1][5] = 1 as the only entries, seen[1][6] and the corner become 3, seen[6][4] becomes 2
    // and seen[6][5] becomes 1.
    for (int r = 1; r < kSums; ++r) {
      for (int a = 1; a < kSums; ++a) {
        t[static_cast<size_t>(r)][kSums] = static_cast<uint16_t>(t[static_cast<size_t>(r)][kSums] + t[static_cast<size_t>(r)][static_cast<size_t>(a)]);
        t[kSums][static_cast<size_t>(a)] = static_cast<uint16_t>(t[kSums][static_cast<size_t>(a)] + t[static_cast<size_t>(r)][static_cast<size_t>(a)]);
      }
      // The corner adds the row sum, so this step has to wait until the inner loop has finished
      // the row.
      t[kSums][kSums] = static_cast<uint16_t>(t[kSums][kSums] + t[static_cast<size_t>(r)][kSums]);
    }
  }
  return c;
}

void PositionCell(ResultsSheet& sheet, int x, int b, uint16_t hits, uint16_t seen) {
  PsKit& ps = sheet.ps();
  const bool last = b == kSums;
  const float left = static_cast<float>(x), right = static_cast<float>(x + 41);
  const float top = static_cast<float>(43 * b + (last ? 159 : 158));
  const float bottom = static_cast<float>(43 * b + (last ? 198 : 199));
  ps.PsSetColor(0);
  // Leaving here also keeps the division below from dividing by zero.
  if (seen == 0) {
    CrossOut(sheet, left, top, right, bottom);
    return;
  }
  const double p = hits * 100.0 / seen;
  const int shade = PercentShade(1, p, seen);
  // Shade 15 is also that of the inner box, so a cell with this shade needs no bar of its own.
  // Otherwise the shade remains visible as a border around the box.
  if (shade != 15) {
    ps.PsSetFillStyle(1, shade);
    ps.PsBar(left, top, right, bottom, false);
  }
  ps.PsSetFillStyle(1, 15);
  ps.PsBar(left + 4, static_cast<float>(43 * b + (last ? 165 : 164)), left + 37,
           static_cast<float>(43 * b + (last ? 192 : 193)), false);

  ps.PsSetColor(0);
  std::string count = std::to_string(hits) + "/" + std::to_string(seen);
  // Fitting also sets the font for the PsText call that follows, so each text must be drawn before
  // the next one is fitted. The two lines of a cell may end up in different sizes.
  int width = FitPositionText(sheet, count);
  // x + 21 is the middle of the 41 point cell: a text 20 points wide starts at x + 11.
  ps.PsText(static_cast<float>(x + 21 - width / 2), static_cast<float>(43 * b + 175), count);
  std::string percent = FixedText(p, 0) + "%";
  width = FitPositionText(sheet, percent);
  ps.PsText(static_cast<float>(x + 21 - width / 2), static_cast<float>(43 * b + 188), percent);
}

void WordMatchingEvaluation(ProgramState& state, const std::string& file_name) {
  if (!OpenResultForEvaluation(state, TestHeaderTitle(kWordMatchingHeader), kWordMatchingLetter, file_name)) {
    return;
  }
  MatchingSheetData d;
  // The sheet reads the header through this pointer, so changes made to it before drawing show up
  // there.
  d.header = &state.header;
  const ParameterBlock p = ReadParameterBlock(state, kWordMatchingLayout);
  d.word_file_line = p.Line(ParameterLine::kFile);
  // The length check matters: resize on a shorter line would pad it with null characters.
  if (d.word_file_line.size() > kWordFileLineMax) d.word_file_line.resize(kWordFileLineMax);
  d.limit_line = p.Line(ParameterLine::kLimit);
  const std::vector<std::string> trial_lines = ReadTrialLines(state);

  std::vector<double> times;
  // The limit line serves twice, as text in the sheet's head and to decide whether omissions get a
  // column. The times must be collected here before they are summarised.
  d.counts = CountWordMatching(d.limit_line, trial_lines, &times);
  d.summary = SampleSummary(times);
  ReadEndComment(state);
  // Counts only the lines accepted as trials, which can be fewer than the lines read.
  d.trials_line = "Trials      : " + std::to_string(d.counts.category[kAll].total);
  state.header.trials_line = d.trials_line;

  ResultsSheet sheet(state);
  DrawWordMatchingSheet(sheet, d);
}

}  // namespace kal
