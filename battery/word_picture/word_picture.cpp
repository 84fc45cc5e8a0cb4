/*
 * Supplies what is particular to the word-picture test and turns a stored run into a printed
 * sheet. The shared picture-test functions run the test, read its result file and draw the cells,
 * steered by one PictureTestKind. The mode line read back from the file, not the settings in
 * memory, decides whether the table shows one block or three.
 */
#include "battery/word_picture/word_picture.h"

#include "framework/result_file.h"
#include "framework/sheets.h"
#include "battery/sheet_common.h"

namespace kal {

namespace {

constexpr int kCategories = 2;  // 1 word and picture belong together, 2 they do not

// Table of the sheet.
constexpr int kLeft = 40, kTop = 190, kRight = 600, kBottom = 450;
// One block is three cells of 26: count, percentage and time.
constexpr int kRowStep = 78;

}  // namespace

// The local static is built on first use, so the initializer of kWordPictureLayout in another
// source file can call this during program start whatever the order of initialization.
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
  // An empty name must stop here, since the evaluation would take it as a request to pick a stored
  // run.
  if (!name.empty()) EvaluateWordPicture(state, name);
}

// The label takes 17 characters, so "Bild" gives 21 and one row, while "Wort + Bild" gives 28 and
// three.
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
  const int rows = WordPictureRows(result.settings.Line(ParameterLine::kMode));
  const bool limit = result.limit;
  // Block 1 thus has its count at 151 + 78 = 229, its percentage at 255 and its time at 281.
  const PictureTableLayout layout{151, 177, 203, kRowStep, 12, 1, 203};

  // The cells of each block, before the fixed parts; the third block shows all trials.
  DrawPictureCells(sheet, result, rows, layout);
  DrawPictureSheetHead(sheet, header, result, result.counts[static_cast<size_t>(rows - 1)].total,
                       "KALVORIN - Wort-Bild");

  // The table.
  ps.PsSetColor(0);
  SheetLineWidth(sheet, 1);
  ps.PsRectangle(kLeft, kTop, kRight, kBottom);
  for (int y : {242, 268, 320, 346, 398, 424}) SheetHorizontal(sheet, static_cast<float>(y), kLeft, kRight);
  for (int x : {184, 288, 392, 496}) SheetVertical(sheet, static_cast<float>(x), kTop, kBottom);
  SheetLineWidth(sheet, 3);
  for (int y : {216, 294, 372}) SheetHorizontal(sheet, static_cast<float>(y), kLeft, kRight);
  SheetLineWidth(sheet, 1);

  DrawPictureColumnHeads(sheet, result, layout);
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
    // Omitted trials have no reaction time, so only the time cell of each block is crossed out.
    CrossOut(sheet, 392, 269, 496, 292);
    CrossOut(sheet, 392, 347, 496, 370);
    CrossOut(sheet, 392, 425, 496, 449);
  }

  // The picture alone has one kind of trial: only the first block shows.
  if (rows == 1) {
    // This must stay last: the lines and the "%" and "Zeit" labels of blocks 2 and 3 are drawn in
    // any case, and the bar covers them from just below the line at 294.
    ps.PsSetFillStyle(1, 15);
    ps.PsBar(40, 295, 600, 450, false);
  }
}

}  // namespace kal
