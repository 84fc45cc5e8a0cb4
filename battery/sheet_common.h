// What every results sheet of the battery shares around the test's own
// table: the head texts at their places, the joined end comment at the size
// its length asks for, crossed-out cells, the table cells of one column
// placed by a common geometry, and the end of the sheet (frame, key wait,
// print dialogue).
//
// A test's sheet is drawn like this:
//
//     ResultsSheet sheet(state);
//     sheet.OpenResultsSheet(kSheetFile);
//     CellGeometry cells{...};          // the test's cells
//     cells.Count(sheet, x, y, n); ...
//     sheet.SheetTitle(...);
//     DrawSheetTexts(sheet, {{20, 34, line}, ...});
//     sheet.SheetCredit();
//     ... the table frame ...
//     CloseAndPrintSheet(sheet);
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "framework/sheets.h"

namespace kal {

// One text of a sheet's head, drawn with PsText at (x, y) in the current font.
struct SheetText {
  int x = 0;
  int y = 0;
  std::string text;  // CP437
};

// The texts in order, each at its place; empty texts draw nothing.
void DrawSheetTexts(ResultsSheet& sheet, const std::vector<SheetText>& texts);

// The font size for the joined end comment: long_size when it has at least
// long_from characters, else short_size.
uint16_t EndCommentSize(const std::string& comment, size_t long_from, uint16_t long_size,
                        uint16_t short_size);

// Both diagonals of the rectangle (x1, y1)-(x2, y2): a cell or column that
// holds no value.
void CrossOut(ResultsSheet& sheet, float x1, float y1, float x2, float y2);

// A rectangle of the sheet's frame.
struct SheetRect {
  float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// The omissions column of a table ("Auslasser"): without the omission
// column (no time limit was set) the whole column is crossed out, with it
// each of its time cells, since omissions have no time.
void CrossOutOmissions(ResultsSheet& sheet, bool omission_column, const SheetRect& column,
                       const std::vector<SheetRect>& time_cells);

// Rows of a table that hold no value (the omission rows when no time limit
// was set): the area filled white without outline, then both diagonals.
void CrossOutRows(ResultsSheet& sheet, const SheetRect& rows);

// Line style of the table frames: solid lines of the given width.
void SheetLineWidth(ResultsSheet& sheet, float width);

// A vertical or horizontal rule of the table.
void SheetVertical(ResultsSheet& sheet, float x, float y1, float y2);
void SheetHorizontal(ResultsSheet& sheet, float y, float x1, float x2);

// The table cells of a sheet: their half-width and half-height (of the
// shaded area) and the font size. Each cell is placed by its centre.
struct CellGeometry {
  int half_width = 54;
  int half_height = 14;
  uint16_t size = 12;

  void Count(ResultsSheet& sheet, int x, int y, uint16_t n) const;
  void Percent(ResultsSheet& sheet, int x, int y, int scheme, uint16_t count, uint16_t total) const;
  void Time(ResultsSheet& sheet, int x, int y, int scheme, double seconds) const;
};

// Frames the sheet, ends the page and waits for a key while it is on the
// screen (PsClose over the whole frame), then the print dialogue.
void CloseAndPrintSheet(ResultsSheet& sheet);

}  // namespace kal
