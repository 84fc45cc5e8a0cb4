/*
 * Exercises the text screen through its public calls: each test sets a window, colour or cursor
 * position, writes text and reads cells or rows back. At and the row readers take screen
 * coordinates starting at 1, while GotoXY, WhereX and WhereY count from the window's top left
 * corner. Every test builds its own Console, so no state carries over.
 */
#include <gtest/gtest.h>

#include "platform/console.h"

namespace kal {
namespace {

std::string Cells(const Console& c, int col, int row, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>(c.At(col + i, row).ch);
  return s;
}

TEST(Console, StartsBlankWithLightGreyAndFullWindow) {
  Console c;
  EXPECT_EQ(c.RowCp437(1), std::string(80, ' '));
  EXPECT_EQ(c.At(80, 25).attr, 7);
  EXPECT_EQ(c.win_right(), 80);
  EXPECT_EQ(c.win_bottom(), 25);
  EXPECT_EQ(c.WhereX(), 1);
  EXPECT_EQ(c.WhereY(), 1);
}

TEST(Console, WriteWrapsAtTheWindowsRightEdge) {
  Console c;
  c.Window(10, 5, 14, 7);
  // Columns 10 to 14 hold five characters, so abcde fills the first row and fg starts the second.
  // The blanks read at columns 9 and 15 show that nothing spilled over.
  c.Write("abcdefg");
  EXPECT_EQ(Cells(c, 9, 5, 7), " abcde ");
  EXPECT_EQ(Cells(c, 9, 6, 4), " fg ");
  EXPECT_EQ(c.WhereX(), 3);
  EXPECT_EQ(c.WhereY(), 2);
  EXPECT_EQ(c.cursor_col(), 12);
  EXPECT_EQ(c.cursor_row(), 6);
}

TEST(Console, WritingTheLastCellOfTheWindowScrollsIt) {
  Console c;
  c.GotoXY(1, 1);
  c.Write("X");  // outside the window below, must stay
  c.Window(2, 2, 4, 3);
  // Six characters fill the 3 by 2 window exactly, yet the wrap after f already scrolls: abc is
  // lost and def moves up.
  c.Write("abcdef");
  EXPECT_EQ(Cells(c, 2, 2, 3), "def");
  EXPECT_EQ(Cells(c, 2, 3, 3), "   ");
  EXPECT_EQ(c.WhereX(), 1);
  EXPECT_EQ(c.WhereY(), 2);
  EXPECT_EQ(c.At(1, 1).ch, 'X');
  EXPECT_EQ(c.At(1, 2).ch, ' ');
  EXPECT_EQ(c.At(5, 2).ch, ' ');
}

TEST(Console, ScrollFillsTheNewLineWithTheCurrentAttribute) {
  Console c;
  c.Window(1, 24, 80, 25);
  c.TextBackground(5);
  c.WriteLn("one");
  // The line break on the bottom row pushes "one" out of the window and moves "two" to row 24.
  c.WriteLn("two");
  EXPECT_EQ(Cells(c, 1, 24, 3), "two");
  EXPECT_EQ(c.At(1, 25).ch, ' ');
  EXPECT_EQ(c.At(1, 25).attr, 0x57);
  EXPECT_EQ(c.RowCp437(23), std::string(80, ' '));
}

TEST(Console, ControlCharacters) {
  Console c;
  c.Window(5, 1, 20, 3);
  c.Write("abc\rX");          // return to column 1
  EXPECT_EQ(Cells(c, 5, 1, 3), "Xbc");
  // X left the cursor in column 2, so Y lands there in row 2, which is screen column 5 + 2 - 1 =
  // 6.
  c.Write("\nY");             // line feed keeps the column
  EXPECT_EQ(c.At(6, 2).ch, 'Y');
  c.Write("\b\b\b\bZ");       // backspace stops at the left edge, erases nothing
  EXPECT_EQ(Cells(c, 5, 2, 2), "ZY");
  c.Write("\a");              // the bell writes nothing
  EXPECT_EQ(c.WhereX(), 2);
  c.Write("\x18\x19");        // the arrows are characters
  EXPECT_EQ(Cells(c, 6, 2, 2), "\x18\x19");
}

TEST(Console, ClrEolStopsAtTheWindowEdge) {
  Console c;
  c.Write(std::string(80, '#'));
  c.Window(10, 1, 20, 5);
  c.TextBackground(1);
  c.GotoXY(4, 1);
  c.ClrEol();
  EXPECT_EQ(Cells(c, 11, 1, 12), "##        ##");
  EXPECT_EQ(c.At(13, 1).attr, 0x17);
  EXPECT_EQ(c.At(20, 1).attr, 0x17);
  EXPECT_EQ(c.At(21, 1).attr, 7);
  EXPECT_EQ(c.WhereX(), 4);  // the cursor stays
}

TEST(Console, ClrScrFillsOnlyTheWindowAndHomesTheCursor) {
  Console c;
  for (int i = 0; i < 25; ++i) c.Write(std::string(80, '#'));
  c.Window(3, 3, 5, 4);
  c.TextBackground(4);
  c.GotoXY(2, 2);
  c.ClrScr();
  EXPECT_EQ(Cells(c, 2, 3, 5), "#   #");
  EXPECT_EQ(Cells(c, 2, 4, 5), "#   #");
  EXPECT_EQ(Cells(c, 2, 5, 5), "#####");
  EXPECT_EQ(c.At(3, 3).attr, 0x47);
  EXPECT_EQ(c.WhereX(), 1);
  EXPECT_EQ(c.WhereY(), 1);
}

TEST(Console, ColourAttributes) {
  struct Step { bool text; int colour; uint8_t attr; };
  // Each step builds on the attribute left by the one before. Adding 16 or 128 to a text colour
  // sets the top bit, which a background change keeps: 13 & 7 = 5 turns 0x94 into 0xD4.
  const Step steps[] = {
      {true, 15, 0x0F},   {false, 1, 0x1F},  {true, 143, 0x9F},  // white blinking on blue
      {true, 4, 0x14},    {true, 20, 0x94},                      // 20: red (4) blinking
      {false, 13, 0xD4},  // background uses only the low three bits: magenta
      {false, 0, 0x84},   {true, 0, 0x00},
  };
  Console c;
  for (const auto& s : steps) {
    if (s.text) c.TextColor(s.colour); else c.TextBackground(s.colour);
    EXPECT_EQ(c.text_attr(), s.attr) << (s.text ? "TextColor " : "TextBackground ") << s.colour;
  }
  c.TextColor(143);
  c.Write("E");
  EXPECT_EQ(c.At(1, 1).attr, 0x8F);
}

TEST(Console, InvalidWindowsAndPositionsAreIgnored) {
  Console c;
  c.Window(10, 5, 30, 10);
  const int bad[][4] = {{0, 1, 10, 10}, {1, 0, 10, 10}, {20, 5, 10, 10}, {1, 8, 10, 7}, {1, 1, 81, 25}, {1, 1, 80, 26}};
  for (const auto& w : bad) {
    c.Window(w[0], w[1], w[2], w[3]);
    EXPECT_EQ(c.win_left(), 10);
    EXPECT_EQ(c.win_bottom(), 10);
  }
  c.GotoXY(5, 3);
  // The window is 21 columns by 6 rows, so 22 and 7 are one too far. A refused move leaves the
  // cursor at 5, 3 instead of clamping it.
  c.GotoXY(22, 1);  // beyond the right edge
  c.GotoXY(1, 7);   // below the bottom
  c.GotoXY(0, 1);
  EXPECT_EQ(c.WhereX(), 5);
  EXPECT_EQ(c.WhereY(), 3);
  EXPECT_EQ(c.cursor_col(), 14);
  EXPECT_EQ(c.cursor_row(), 7);
}

TEST(Console, RowTexts) {
  Console c;
  c.GotoXY(3, 2);
  c.Write("\xC9\xCD\xBB M\x81ller   ");
  EXPECT_EQ(c.RowUtf8(2), "  \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 M\xC3\xBCller");
  EXPECT_EQ(c.RowCp437(2).size(), 80u);
  EXPECT_EQ(c.RowCp437(2).substr(0, 6), "  \xC9\xCD\xBB ");
  EXPECT_EQ(c.RowUtf8(3), "");
  // A cell holding 0 must come out as a blank, or the text would carry a NUL.
  c.At(1, 4).ch = 0;
  c.At(2, 4).ch = 'x';
  EXPECT_EQ(c.RowUtf8(4), " x");
}

}  // namespace
}  // namespace kal
