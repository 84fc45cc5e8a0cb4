/*
 * Runs the sentence-picture test and draws its results sheet, with one table of texts and settings
 * steering the shared picture-test routines. A run hands its result file's name to the evaluation,
 * which first reads the trials into a PictureResult and only then opens the sheet. Drawing goes
 * from cells to table lines to labels and ends with the omissions column, since later strokes
 * cover earlier ones.
 */
#include "battery/sentence_picture/sentence_picture.h"

#include "battery/sheet_common.h"
#include "framework/result_file.h"
#include "framework/sheets.h"

namespace kal {

namespace {

// By the answer code of a trial line: 1 the sentence fits the picture, 2 it
// does not, 3 it makes no sense; block 4 shows all trials.
constexpr int kCategories = 3;
constexpr int kBlocks = kCategories + 1;

// Table of the sheet.
constexpr int kLeft = 40, kTop = 190, kRight = 600, kBottom = 450;
// Three rows of 20 make a block: a head row of 20 and four blocks of 60 fill the table from 190 to
// 450 exactly.
constexpr int kRowStep = 60;

}  // namespace

const PictureTestKind& SentencePictureKind() {
  // Built on the first call, so kSentencePictureLayout, initialised in another source file, can
  // use it during start-up whatever the order of initialisation.
  static const PictureTestKind kind{
      't',
      "Satz-Bild",
      "  --- Satz-Bild ---",
      "kalSB2",
      3,
      {"Satz  ->  Bild", "Bild  ->  Satz", "Satz + Bild"},
      {true, true, false},
      "Pr\x84sentationsart ( 1- S>B  2- B>S  3- S+B )        : ",
      1000,
      1000,
      "Satz-Bild-Datei       : ",
      "Satzbild-Datei : ",
      "SATZBIL1",
      "xat",
      false,
      {
          "Hier wird Ihnen je ein Bild und ein Satz gezeigt. Sie sollen ent-",
          "scheiden, ob der Satz zur die Bildaussage passt (rechte Taste)",
          "oder ob Satz und Bild nicht zusammengeh\x94ren (linke Taste).",
      },
      "K Satz-Bild",
  };
  return kind;
}

void RunSentencePictureTest(ProgramState& state) {
  const std::string name = RunPictureTest(state, SentencePictureKind());
  // An empty name would make the evaluation ask the examiner for a stored run, so it stops here.
  if (!name.empty()) EvaluateSentencePicture(state, name);
}

void EvaluateSentencePicture(ProgramState& state, const std::string& file_name) {
  PictureResult result;
  if (!ReadPictureResult(state, SentencePictureKind(), file_name, kCategories, result)) return;
  ResultsSheet sheet(state);
  sheet.OpenResultsSheet(kSheetFile);
  DrawSentencePictureSheet(sheet, state.header, result);
  CloseAndPrintSheet(sheet);
}

void DrawSentencePictureSheet(ResultsSheet& sheet, const TestHeader& header, const PictureResult& result) {
  PsKit& ps = sheet.ps();
  // The bases 160, 180 and 200 recur in the row labels below; change both together.
  const PictureTableLayout layout{160, 180, 200, kRowStep, 9, 2, 200};

  DrawPictureCells(sheet, result, kBlocks, layout);
  DrawPictureSheetHead(sheet, header, result, result.counts[kBlocks - 1].total, "KALVORIN - Satz-Bild");

  // The table.
  ps.PsSetColor(0);
  SheetLineWidth(sheet, 1);
  ps.PsRectangle(kLeft, kTop, kRight, kBottom);
  // The thin lines at 270, 330 and 390 are drawn over by the thick block borders below.
  for (int y = 230; y <= 430; y += 20) SheetHorizontal(sheet, static_cast<float>(y), kLeft, kRight);
  for (int x : {184, 288, 392, 496}) SheetVertical(sheet, static_cast<float>(x), kTop, kBottom);
  SheetLineWidth(sheet, 3);
  for (int y : {210, 270, 330, 390}) SheetHorizontal(sheet, static_cast<float>(y), kLeft, kRight);
  SheetLineWidth(sheet, 1);

  DrawPictureColumnHeads(sheet, result, layout);
  static const char* const kBlockNames[] = {"sinnvoll", "unpassend", "sinnlos", "Gesamt"};
  // For t = 1 the labels stand at 220, 240 and 260, for t = 4 at 400, 420 and 440.
  for (int t = 1; t <= kBlocks; ++t) {
    sheet.SheetLabel(112, 160 + kRowStep * t, 12, kBlockNames[t - 1]);
    sheet.SheetLabel(112, 180 + kRowStep * t, 12, "%");
    sheet.SheetLabel(112, 200 + kRowStep * t, 12, "Zeit");
  }

  // The omissions column: cleared and crossed out without a limit, else
  // its time cells crossed out (omissions have no time).
  if (!result.limit) {
    // The bar keeps one unit inside the column's edges, so its border survives while the row lines
    // already drawn there vanish.
    ps.PsSetFillStyle(1, 15);
    ps.PsBar(393, 191, 495, 449, false);
  }
  ps.PsSetColor(0);
  // Each small rectangle lies in the third row of its block: 251 to 268 falls within the first
  // block's row from 250 to 270.
  CrossOutOmissions(sheet, result.limit, {392, 190, 496, 450},
                    {{392, 251, 496, 268}, {392, 311, 496, 328}, {392, 371, 496, 388}, {392, 431, 496, 449}});
}

}  // namespace kal
