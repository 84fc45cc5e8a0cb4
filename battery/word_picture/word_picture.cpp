#include "battery/word_picture/word_picture.h"

#include "framework/result_file.h"
#include "framework/sheets.h"
#include "battery/sheet_common.h"

namespace kal {

namespace {

constexpr int kCategories = 2;  // 1 word and picture belong together, 2 they do not

// Table of the sheet.
constexpr int kLeft = 40, kTop = 190, kRight = 600, kBottom = 450;
constexpr int kRightColumn = 236, kWrongColumn = 340, kOmittedColumn = 444, kTotalColumn = 548;  // column centres
constexpr int kRowStep = 78;
constexpr int kHalfWidth = 51, kHalfHeight = 12, kCellSize = 12;

}  // namespace

const PictureTestKind& WordPictureKind() {
  static const PictureTestKind kind{
      'j',
      "Wort-Bild",
      "  --- Wort-Bild ---",
      "kalwb2",
      4,
      {"Wort  ->  Bild", "Bild  ->  Wort", "Bild", "Wort + Bild"},
      {true, true, false, false},
      "Pr\x84sentationsart ( 1- W>B  2- B>W  3- B  4- W+B)   : ",
      500,
      500,
      "Wort-Bild-Datei       : ",
      "Wortbild-Datei : ",
      "WORTBIL1",
      "vat",
      true,
      {
          "Hier wird Ihnen je ein Bild gezeigt. Je nach Schwierigkeitsgrad",
          "sollen Sie das Bild benennen oder mit dem pr\x84sentierten Wort ver-",
          "gleichen. Zusammengeh\x94riges Bild und Wort bzw. richtige Benennung",
          "wird mit der rechten Taste beantwortet und nicht zusammengeh\x94riges",
          "Bild und Wort bzw. falsche Benennung mit der linken Taste.",
      },
      "9 Wort-Bild",
  };
  return kind;
}

void RunWordPictureTest(ProgramState& state) {
  const std::string name = RunPictureTest(state, WordPictureKind());
  if (!name.empty()) EvaluateWordPicture(state, name);
}

int WordPictureRows(const std::string& presentation_line) { return presentation_line.size() > 23 ? 3 : 1; }

void EvaluateWordPicture(ProgramState& state, const std::string& file_name) {
  PictureResult result;
  if (!ReadPictureResult(state, WordPictureKind(), file_name, kCategories, result)) return;
  ResultsSheet sheet(state);
  sheet.OpenResultsSheet(kSheetFile);
  DrawWordPictureSheet(sheet, state.header, result);
  CloseAndPrintSheet(sheet);
}

void DrawWordPictureSheet(ResultsSheet& sheet, const TestHeader& header, const PictureResult& result) {
  PsKit& ps = sheet.ps();
  const std::vector<std::string>& set = result.settings;
  const int rows = WordPictureRows(set[0]);
  // Row block r shows category r; the third block shows all trials.
  auto block = [&](int r) -> const OutcomeCounts& {
    return result.counts[static_cast<size_t>(r == 3 ? kCategories : r - 1)];
  };
  const OutcomeCounts& shown_total = block(rows);
  const bool limit = result.limit;

  // The cells of each block, before the fixed parts.
  const CellGeometry cells{kHalfWidth, kHalfHeight, kCellSize};
  for (int r = 1; r <= rows; ++r) {
    const OutcomeCounts& c = block(r);
    const int count_y = 151 + kRowStep * r, percent_y = 177 + kRowStep * r, time_y = 203 + kRowStep * r;
    cells.Count(sheet, kRightColumn, count_y, c.right);
    cells.Percent(sheet, kRightColumn, percent_y, 1, c.right, c.total);
    cells.Time(sheet, kRightColumn, time_y, 1, c.right_time);
    cells.Count(sheet, kWrongColumn, count_y, c.wrong);
    cells.Percent(sheet, kWrongColumn, percent_y, limit ? 3 : 2, c.wrong, c.total);
    cells.Time(sheet, kWrongColumn, time_y, 1, c.wrong_time);
    if (limit) {
      cells.Count(sheet, kOmittedColumn, count_y, c.omitted);
      cells.Percent(sheet, kOmittedColumn, percent_y, 3, c.omitted, c.total);
    }
    cells.Count(sheet, kTotalColumn, count_y, c.total);
    cells.Percent(sheet, kTotalColumn, percent_y, 0, c.total, shown_total.total);
    cells.Time(sheet, kTotalColumn, time_y, 1, c.overall_time);
  }

  sheet.SheetTitle(13, 14, 11, "KALVORIN - Wort-Bild");
  ps.PsSetColor(0);
  DrawSheetTexts(sheet, {
                            {20, 27, header.file_name},
                            {20, 44, "Trialanzahl : " + std::to_string(shown_total.total)},
                            {20, 61, header.patient},
                            {20, 78, header.examiner},
                            {20, 95, set[0]},
                            {20, 112, set[1]},
                            {20, 129, set[2]},
                            {20, 146, result.samples.SummaryLine()},
                            {20, 163, header.comment},
                        });
  // A long end comment takes a smaller font, and the right column with it.
  ps.PsSetFont(4, 0, EndCommentSize(header.end_comment, 80, 8, EndCommentSize(header.end_comment, 66, 10, 11)));
  DrawSheetTexts(sheet, {
                            {20, 180, header.end_comment},
                            {307, 44, set[3]},
                            {307, 61, set[4]},
                            {307, 78, set[5]},
                            {307, 95, set[6]},
                            {307, 112, set[7]},
                        });
  sheet.SheetCredit();

  // The table.
  ps.PsSetColor(0);
  SheetLineWidth(sheet, 1);
  ps.PsRectangle(kLeft, kTop, kRight, kBottom);
  for (int y : {242, 268, 320, 346, 398, 424}) SheetHorizontal(sheet, static_cast<float>(y), kLeft, kRight);
  for (int x : {184, 288, 392, 496}) SheetVertical(sheet, static_cast<float>(x), kTop, kBottom);
  SheetLineWidth(sheet, 3);
  for (int y : {216, 294, 372}) SheetHorizontal(sheet, static_cast<float>(y), kLeft, kRight);
  SheetLineWidth(sheet, 1);

  sheet.SheetLabel(kRightColumn, 203, 12, "Richtig");
  sheet.SheetLabel(kWrongColumn, 203, 12, "Falsch");
  if (limit) sheet.SheetLabel(kOmittedColumn, 203, 12, "Auslasser");
  sheet.SheetLabel(kTotalColumn, 203, 12, "Gesamt");
  static const char* const kBlocks[] = {"\x9A" "bereinstimmung", "Nicht-\x9A" "bereinst", "Gesamt"};
  for (int r = 1; r <= 3; ++r) {
    sheet.SheetLabel(112, 177 + kRowStep * r, 12, "%");
    sheet.SheetLabel(112, 203 + kRowStep * r, 12, "Zeit");
    if (rows == 3) sheet.SheetLabel(112, 151 + kRowStep * r, 12, kBlocks[r - 1]);
  }
  if (rows == 1) sheet.SheetLabel(112, 229, 12, "Gesamt");

  // The omissions column, crossed out where it has nothing to show.
  ps.PsSetColor(0);
  if (!limit) {
    CrossOut(sheet, 392, 190, 496, 440);
  } else {
    CrossOut(sheet, 392, 269, 496, 292);
    CrossOut(sheet, 392, 347, 496, 370);
    CrossOut(sheet, 392, 425, 496, 449);
  }

  // The picture alone has one kind of trial: only the first block shows.
  if (rows == 1) {
    ps.PsSetFillStyle(1, 15);
    ps.PsBar(40, 295, 600, 450, false);
  }
}

}  // namespace kal
