// The 80 x 25 text screen: a buffer of CP437 characters and attributes with
// a current window and cursor, behaving like the classic text-mode unit.
// Positions are 1-based; window-relative where the classic unit has them so.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kal {

class Console {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;

  struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;  // low 4 bits text colour, bits 4-6 background, bit 7 blink
  };

  Console();

  // Window in absolute screen coordinates; invalid values are ignored like
  // the classic unit does. The cursor goes to the window's top-left corner.
  void Window(int left, int top, int right, int bottom);
  // Text colour 0..15; a value above 15 means the same colour (value & 15) blinking.
  void TextColor(int colour);
  // Background colour: only the low three bits count.
  void TextBackground(int colour);
  void SetTextAttr(uint8_t attr) { attr_ = attr; }
  uint8_t text_attr() const { return attr_; }

  void ClrScr();   // window filled with blanks in the current attribute, cursor home
  void ClrEol();   // from the cursor to the window's right edge
  void GotoXY(int x, int y);  // window-relative; outside the window: ignored
  int WhereX() const { return cur_x_ - win_left_ + 1; }
  int WhereY() const { return cur_y_ - win_top_ + 1; }

  // Writes CP437 text at the cursor. Passing the right edge wraps to the next
  // line; a new line below the window's bottom scrolls the window up one line.
  // Control characters: 13 returns to column 1, 10 goes down a line, 7 and 8
  // behave as in the classic unit (bell ignored, backspace moves left).
  void Write(std::string_view text);
  void WriteLn(std::string_view text = {});

  int win_left() const { return win_left_; }
  int win_top() const { return win_top_; }
  int win_right() const { return win_right_; }
  int win_bottom() const { return win_bottom_; }

  // Absolute cell access (1-based).
  const Cell& At(int col, int row) const { return cells_[(row - 1) * kCols + (col - 1)]; }
  Cell& At(int col, int row) { return cells_[(row - 1) * kCols + (col - 1)]; }
  // Absolute cursor position (1-based).
  int cursor_col() const { return cur_x_; }
  int cursor_row() const { return cur_y_; }
  bool cursor_visible() const { return cursor_visible_; }
  void SetCursorVisible(bool v) { cursor_visible_ = v; }

  // Everything the screen shows and where the next write goes: the cells,
  // the window, the cursor and the text attribute. A screen drawn over
  // (the manual) is put back exactly from it.
  struct Snapshot {
    std::array<Cell, kCols * kRows> cells{};
    int win_left = 1, win_top = 1, win_right = kCols, win_bottom = kRows;
    int cur_x = 1, cur_y = 1;
    uint8_t attr = 7;
    bool cursor_visible = true;
  };
  Snapshot Save() const {
    return Snapshot{cells_, win_left_, win_top_, win_right_, win_bottom_, cur_x_, cur_y_, attr_, cursor_visible_};
  }
  void Restore(const Snapshot& s) {
    cells_ = s.cells;
    win_left_ = s.win_left;
    win_top_ = s.win_top;
    win_right_ = s.win_right;
    win_bottom_ = s.win_bottom;
    cur_x_ = s.cur_x;
    cur_y_ = s.cur_y;
    attr_ = s.attr;
    cursor_visible_ = s.cursor_visible;
  }

  // Row text as CP437 (80 bytes) and as UTF-8 with trailing blanks cut.
  std::string RowCp437(int row) const;
  std::string RowUtf8(int row) const;

 private:
  void NewLine();
  void ScrollUp();

  std::array<Cell, kCols * kRows> cells_{};
  int win_left_ = 1, win_top_ = 1, win_right_ = kCols, win_bottom_ = kRows;
  int cur_x_ = 1, cur_y_ = 1;
  uint8_t attr_ = 7;
  bool cursor_visible_ = true;
};

}  // namespace kal
