/*
 * Write puts each byte, with the current attribute, into the cell under the cursor and moves on,
 * wrapping and scrolling inside the window only. Window, cursor and attribute are shared state, so
 * they must be set before the text they apply to. The methods here keep the cursor in absolute
 * coordinates and inside the window, which At relies on because it checks no bounds.
 */
#include "platform/console.h"

#include "platform/cp437.h"

namespace kal {

Console::Console() = default;

void Console::Window(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom) return;
  win_left_ = left;
  win_top_ = top;
  win_right_ = right;
  win_bottom_ = bottom;
  cur_x_ = left;
  cur_y_ = top;
}

void Console::TextColor(int colour) {
  // Blink is decided anew on each call: with attr_ 0x17, colour 20 gives 0x10 | 0x04 | 0x80 =
  // 0x94, and colour 4 after that gives 0x14.
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | (colour & 0x0F) | (colour > 15 ? 0x80 : 0));
}

void Console::TextBackground(int colour) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((colour & 7) << 4));
}

void Console::ClrScr() {
  for (int y = win_top_; y <= win_bottom_; ++y)
    for (int x = win_left_; x <= win_right_; ++x) At(x, y) = Cell{' ', attr_};
  cur_x_ = win_left_;
  cur_y_ = win_top_;
}

void Console::ClrEol() {
  for (int x = cur_x_; x <= win_right_; ++x) At(x, cur_y_) = Cell{' ', attr_};
}

void Console::GotoXY(int x, int y) {
  int ax = win_left_ + x - 1;
  int ay = win_top_ + y - 1;
  if (x < 1 || y < 1 || ax > win_right_ || ay > win_bottom_) return;
  cur_x_ = ax;
  cur_y_ = ay;
}

void Console::ScrollUp() {
  // Going from top to bottom reads each row before it is overwritten.
  for (int y = win_top_; y < win_bottom_; ++y)
    for (int x = win_left_; x <= win_right_; ++x) At(x, y) = At(x, y + 1);
  for (int x = win_left_; x <= win_right_; ++x) At(x, win_bottom_) = Cell{' ', attr_};
}

void Console::NewLine() {
  if (cur_y_ < win_bottom_) {
    ++cur_y_;
  } else {
    ScrollUp();
  }
}

void Console::Write(std::string_view text) {
  for (char ch : text) {
    const auto c = static_cast<uint8_t>(ch);
    switch (c) {
      case 7:  // bell: no sound from a text write
        break;
      case 8:
        if (cur_x_ > win_left_) --cur_x_;
        break;
      case 10:
        NewLine();
        break;
      case 13:
        cur_x_ = win_left_;
        break;
      default:
        At(cur_x_, cur_y_) = Cell{c, attr_};
        // The wrap comes at once, not with the next character: filling the window's bottom-right
        // cell already scrolls it.
        if (++cur_x_ > win_right_) {
          cur_x_ = win_left_;
          NewLine();
        }
        break;
    }
  }
}

void Console::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

std::string Console::RowCp437(int row) const {
  std::string s(kCols, ' ');
  if (row < 1 || row > kRows) return s;
  for (int x = 1; x <= kCols; ++x) s[x - 1] = static_cast<char>(At(x, row).ch);
  return s;
}

std::string Console::RowUtf8(int row) const {
  std::string s = RowCp437(row);
  for (char& c : s)
    if (c == '\0') c = ' ';  // an empty cell shows as a blank
  // A row of blanks gives npos and becomes an empty string.
  size_t end = s.find_last_not_of(' ');
  s.resize(end == std::string::npos ? 0 : end + 1);
  return Cp437ToUtf8(s);
}

}  // namespace kal
