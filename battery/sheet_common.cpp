/*
 * Draws the parts that results sheets have in common by passing them on to the sheet or its PsKit.
 * No drawing state is kept or restored here, so a line width or fill style stays in force until it
 * is set again, and callers must set it before the strokes that need it. Closing comes last,
 * because it ends the page before printing.
 */
#include "battery/sheet_common.h"

namespace kal {

void DrawSheetTexts(ResultsSheet& sheet, const std::vector<SheetText>& texts) {
  for (const SheetText& t : texts) {
    sheet.ps().PsText(static_cast<float>(t.x), static_cast<float>(t.y), t.text);
  }
}

uint16_t EndCommentSize(const std::string& comment, size_t long_from, uint16_t long_size,
                        uint16_t short_size) {
  return comment.size() >= long_from ? long_size : short_size;
}

void CrossOut(ResultsSheet& sheet, float x1, float y1, float x2, float y2) {
  sheet.ps().PsLine(x1, y1, x2, y2);
  sheet.ps().PsLine(x1, y2, x2, y1);
}

void CrossOutOmissions(ResultsSheet& sheet, bool omission_column, const SheetRect& column,
                       const std::vector<SheetRect>& time_cells) {
  if (!omission_column) {
    // The time cells are ignored here, since the diagonals already span the whole column.
    CrossOut(sheet, column.x1, column.y1, column.x2, column.y2);
    return;
  }
  for (const SheetRect& c : time_cells) CrossOut(sheet, c.x1, c.y1, c.x2, c.y2);
}

void CrossOutRows(ResultsSheet& sheet, const SheetRect& rows) {
  // The fill must precede the diagonals or it would hide them. It also covers table lines already
  // drawn inside the rectangle.
  sheet.ps().PsSetFillStyle(1, 15);
  sheet.ps().PsBar(rows.x1, rows.y1, rows.x2, rows.y2, false);
  sheet.ps().PsLine(rows.x1, rows.y2, rows.x2, rows.y1);
  sheet.ps().PsLine(rows.x1, rows.y1, rows.x2, rows.y2);
}

void SheetLineWidth(ResultsSheet& sheet, float width) { sheet.ps().PsSetLineStyle(0, 1, width); }

void SheetVertical(ResultsSheet& sheet, float x, float y1, float y2) { sheet.ps().PsLine(x, y1, x, y2); }

void SheetHorizontal(ResultsSheet& sheet, float y, float x1, float x2) { sheet.ps().PsLine(x1, y, x2, y); }

// The sheet routines place a cell by a row base, a step and a row number;
// here every cell is given by its centre, so the row is 1 and the step 0.
void CellGeometry::Count(ResultsSheet& sheet, int x, int y, uint16_t n) const {
  // Step 0 cancels the row number, so y = 250 stays 250.
  sheet.CountCell(x, y, 0, size, 1, n);
}

// The half-width and half-height matter here and in Time; Count uses the font size alone.
void CellGeometry::Percent(ResultsSheet& sheet, int x, int y, int scheme, uint16_t count,
                           uint16_t total) const {
  sheet.PercentCell(x, half_width, y, 0, half_height, size, scheme, 1, count, total);
}

void CellGeometry::Time(ResultsSheet& sheet, int x, int y, int scheme, double seconds) const {
  sheet.TimeCell(x, half_width, y, 0, half_height, size, scheme, 1, seconds);
}

void CloseAndPrintSheet(ResultsSheet& sheet) {
  sheet.ps().PsClose(0, 0, 640, 480, 1, true);
  // Prints by file name, so the caller must have opened the sheet as kSheetFile.
  sheet.PrintSheet(kSheetFile);
}

}  // namespace kal
