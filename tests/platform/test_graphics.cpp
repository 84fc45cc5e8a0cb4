/*
 * Draws on a 640 by 480 screen held in memory and judges the result by its pixels, counting a
 * colour or taking the box around it. Drawing calls use viewport coordinates while GetPixel uses
 * screen coordinates, so tests with a viewport add its corner themselves. Colours, styles,
 * justification and viewport stay in force until changed, which makes the order of calls matter.
 * Besides the pixels, the tests read a log of drawn texts and a counter that tells whether
 * something visible has changed.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics.h"

namespace kal {
namespace {

// Counts the pixels of one colour in a box of screen coordinates, both edges included; by default
// the box is the whole screen. The comparison adds 1 or 0 per pixel.
int CountColour(const Graphics& g, int colour, int x1 = 0, int y1 = 0, int x2 = Graphics::kWidth - 1,
                int y2 = Graphics::kHeight - 1) {
  int n = 0;
  for (int y = y1; y <= y2; ++y)
    for (int x = x1; x <= x2; ++x) n += g.GetPixel(x, y) == colour;
  return n;
}

// The start values are inverted so that the first pixel found sets all four sides. If the colour
// does not occur, x0 stays above x1, which marks an empty box.
struct Extent {
  int x0 = 9999, y0 = 9999, x1 = -1, y1 = -1;
};
Extent InkExtent(const Graphics& g, int colour) {
  Extent e;
  for (int y = 0; y < Graphics::kHeight; ++y)
    for (int x = 0; x < Graphics::kWidth; ++x)
      if (g.GetPixel(x, y) == colour) {
        e.x0 = std::min(e.x0, x);
        e.y0 = std::min(e.y0, y);
        e.x1 = std::max(e.x1, x);
        e.y1 = std::max(e.y1, y);
      }
  return e;
}

TEST(Graphics, StartsBlackWithTheStandardPalette) {
  Graphics g;
  EXPECT_EQ(CountColour(g, 0), Graphics::kWidth * Graphics::kHeight);
  EXPECT_EQ(g.palette()[1], (Rgb{0, 0, 170}));
  EXPECT_EQ(g.palette()[6], (Rgb{170, 85, 0}));
  EXPECT_EQ(g.palette()[14], (Rgb{255, 255, 85}));
  g.SetPalette(3, Rgb{1, 2, 3});
  EXPECT_EQ(g.palette()[3], (Rgb{1, 2, 3}));
  g.ResetPalette();
  EXPECT_EQ(g.palette(), StandardPalette());
}

TEST(Graphics, LineStylesFollowTheirBitPatterns) {
  struct Case { LineStyle style; uint16_t pattern; };
  const Case cases[] = {{LineStyle::kSolid, 0xFFFF}, {LineStyle::kDotted, 0xCCCC},
                        {LineStyle::kCenter, 0xF878}, {LineStyle::kDashed, 0xF8F8}};
  for (const auto& c : cases) {
    Graphics g;
    g.SetColor(14);
    g.SetLineStyle(c.style, 1);
    // From 10 to 41 there are 32 pixels, so the 16-bit pattern must run through twice without a
    // break.
    g.Line(10, 20, 41, 20);
    for (int i = 0; i < 32; ++i) {
      // The highest bit belongs to the first pixel: 0xCCCC begins with 1100, so pixels 0 and 1 are
      // set and 2 and 3 are not.
      bool on = (c.pattern >> (15 - i % 16)) & 1;
      EXPECT_EQ(g.GetPixel(10 + i, 20), on ? 14 : 0) << "style " << int(c.style) << " pixel " << i;
    }
    // The rows above and below stay empty, which proves a thickness of one.
    EXPECT_EQ(CountColour(g, 14, 0, 19, 639, 19) + CountColour(g, 14, 0, 21, 639, 21), 0);
  }
}

TEST(Graphics, ThickLinesAreThreePixelsAcross) {
  Graphics g;
  g.SetColor(2);
  g.SetLineStyle(LineStyle::kSolid, 3);
  g.Line(100, 50, 200, 50);   // horizontal: widened up and down
  g.Line(300, 50, 300, 150);  // vertical: widened left and right
  for (int dy : {-1, 0, 1}) EXPECT_EQ(g.GetPixel(150, 50 + dy), 2);
  EXPECT_EQ(g.GetPixel(150, 48), 0);
  EXPECT_EQ(g.GetPixel(150, 52), 0);
  for (int dx : {-1, 0, 1}) EXPECT_EQ(g.GetPixel(300 + dx, 100), 2);
  EXPECT_EQ(g.GetPixel(302, 100), 0);
  // Each line covers 101 pixels with both ends, times three across, so 606 in all. The count also
  // shows that the ends are not lengthened.
  EXPECT_EQ(CountColour(g, 2), 3 * 101 * 2);
}

TEST(Graphics, BarFillsWithTheFillColourAndHasNoOutline) {
  Graphics g;
  g.SetColor(15);
  g.SetFillStyle(FillStyle::kSolid, 4);
  g.Bar(30, 20, 10, 40);  // corners in any order, both edges included
  // 10 to 30 and 20 to 40 are 21 pixels each way, as both edges belong to the bar.
  EXPECT_EQ(CountColour(g, 4), 21 * 21);
  EXPECT_EQ(CountColour(g, 15), 0);
  EXPECT_EQ(g.GetPixel(10, 20), 4);
  EXPECT_EQ(g.GetPixel(30, 40), 4);
  EXPECT_EQ(g.GetPixel(31, 40), 0);
  // An empty fill paints the background colour.
  g.SetBkColor(1);
  g.SetFillStyle(FillStyle::kEmpty, 4);
  g.Bar(10, 20, 12, 22);
  EXPECT_EQ(g.GetPixel(11, 21), 1);
}

TEST(Graphics, ViewportOffsetsAndClips) {
  Graphics g;
  g.SetViewPort(100, 100, 199, 199, true);
  g.SetFillStyle(FillStyle::kSolid, 5);
  // On the screen the bar runs from 50 to 149 in both directions. Clipping at the viewport's
  // corner 100, 100 leaves 50 by 50 pixels.
  g.Bar(-50, -50, 49, 49);
  EXPECT_EQ(CountColour(g, 5), 50 * 50);
  EXPECT_EQ(g.GetPixel(100, 100), 5);
  EXPECT_EQ(g.GetPixel(99, 100), 0);
  g.SetColor(6);
  g.Line(-20, 10, 500, 10);  // runs out on both sides
  EXPECT_EQ(CountColour(g, 6), 100);
  g.PutPixel(100, 0, 7);     // just outside
  g.PutPixel(99, 0, 7);      // last column inside
  EXPECT_EQ(g.GetPixel(200, 100), 0);
  EXPECT_EQ(g.GetPixel(199, 100), 7);
  // Without clipping the drawing reaches beyond the viewport, not beyond the screen.
  g.SetViewPort(600, 400, 639, 479, false);
  g.SetFillStyle(FillStyle::kSolid, 9);
  // Starting at 590, 400, the bar would reach 700, 500. The screen edge cuts it to columns 590 to
  // 639 and rows 400 to 479, which gives 50 by 80.
  g.Bar(-10, 0, 100, 100);
  EXPECT_EQ(g.GetPixel(590, 400), 9);
  EXPECT_EQ(CountColour(g, 9), 50 * 80);
}

TEST(Graphics, InvalidViewportIsIgnored) {
  Graphics g;
  g.SetViewPort(10, 10, 20, 20, true);
  g.SetViewPort(30, 10, 20, 20, true);
  g.SetViewPort(0, 0, 640, 479, true);
  // The swapped edges and the right edge of 640, one past the last column, were both refused. The
  // first viewport still applies, and 0, 0 lands on 10, 10.
  g.PutPixel(0, 0, 3);
  EXPECT_EQ(g.GetPixel(10, 10), 3);
}

TEST(Graphics, ClearViewPortClearsOnlyTheViewportWithTheBackground) {
  Graphics g;
  g.SetFillStyle(FillStyle::kSolid, 15);
  g.Bar(0, 0, 639, 479);
  g.OutTextXY(5, 5, "Kopf");
  g.SetBkColor(3);
  g.SetViewPort(10, 10, 19, 19, true);
  g.ClearViewPort();
  EXPECT_EQ(CountColour(g, 3), 100);
  EXPECT_EQ(g.GetPixel(9, 10), 15);
  EXPECT_EQ(g.texts().size(), 1u);  // a part of the screen keeps the text log
  g.SetViewPort(0, 0, 639, 479, true);
  // With a viewport covering the whole screen, clearing also empties the text log, since none of
  // the logged texts is visible any more.
  g.ClearViewPort();
  EXPECT_TRUE(g.texts().empty());
  EXPECT_EQ(CountColour(g, 3), 640 * 480);
}

TEST(Graphics, ClearDeviceResetsViewportAndTexts) {
  Graphics g;
  g.SetViewPort(100, 100, 110, 110, true);
  g.OutTextXY(0, 0, "x");
  g.SetBkColor(2);
  g.ClearDevice();
  EXPECT_EQ(CountColour(g, 2), 640 * 480);
  EXPECT_TRUE(g.texts().empty());
  // Under the old viewport this point would have landed on 105, 105, so finding it at 5, 5 shows
  // the viewport was reset.
  g.PutPixel(5, 5, 9);
  EXPECT_EQ(g.GetPixel(5, 5), 9);
}

TEST(Graphics, RectangleAndCircle) {
  Graphics g;
  g.SetColor(12);
  g.Rectangle(10, 10, 20, 15);
  // Two rows of 11 pixels and two sides of 4 each, because the corners already belong to the rows.
  EXPECT_EQ(CountColour(g, 12), 2 * 11 + 2 * 4);
  EXPECT_EQ(g.GetPixel(15, 12), 0);
  g.SetColor(11);
  g.Circle(300, 200, 50);
  for (auto [x, y] : {std::pair{350, 200}, {250, 200}, {300, 150}, {300, 250}}) EXPECT_EQ(g.GetPixel(x, y), 11);
  EXPECT_EQ(g.GetPixel(300, 200), 0);
  Extent e = InkExtent(g, 11);
  EXPECT_EQ(e.x0, 250);
  EXPECT_EQ(e.x1, 350);
  EXPECT_EQ(e.y0, 150);
  EXPECT_EQ(e.y1, 250);
}

TEST(Graphics, GenerationCountsDrawingCalls) {
  Graphics g;
  uint64_t last = g.generation();
  // Compares the counter with the value seen last and then remembers the new one, so each check
  // covers only the calls made since the previous check.
  auto changed = [&] {
    bool c = g.generation() > last;
    last = g.generation();
    return c;
  };
  g.PutPixel(1, 1, 1);
  EXPECT_TRUE(changed());
  g.Line(0, 0, 5, 5);
  EXPECT_TRUE(changed());
  g.Bar(0, 0, 5, 5);
  EXPECT_TRUE(changed());
  g.OutTextXY(0, 0, "a");
  EXPECT_TRUE(changed());
  g.ClearViewPort();
  EXPECT_TRUE(changed());
  // A palette change alters no pixel but does alter the picture, so it has to count. SetColor
  // below only affects later drawing and must not.
  g.SetPalette(1, Rgb{1, 1, 1});
  EXPECT_TRUE(changed());
  g.SetColor(3);
  EXPECT_FALSE(changed());
}

TEST(Graphics, TextMetrics) {
  Graphics g;
  g.SetTextStyle(kTriplexFont, 4);
  EXPECT_EQ(g.TextHeight("H"), 31);
  g.SetTextStyle(kSmallFont, 4);
  EXPECT_EQ(g.TextHeight("H"), 8);
  g.SetTextStyle(kDefaultFont, 2);
  EXPECT_EQ(g.TextHeight("H"), 16);
  // Three characters of the bitmap font, 8 pixels wide each and doubled by size 2, give 48.
  EXPECT_EQ(g.TextWidth("abc"), 48);
  // A ten-letter word at size 7 fits the screen with room to spare.
  g.SetTextStyle(kTriplexFont, 7);
  EXPECT_LT(g.TextWidth("Wortbilder"), 600);
  EXPECT_GT(g.TextWidth("Wortbilder"), 300);
}

// The widths the screens are laid out for: twelve X from x = 93 stand
// centred on the 640 columns at size 7; the abort question of the small
// font at size 7 stands centred in its frame (98..542) from x = 108.
TEST(Graphics, StrokedWidthsMatchTheLayouts) {
  Graphics g;
  g.SetColor(15);
  g.SetTextStyle(kTriplexFont, 7);
  // 93 + 454 = 547 = 640 - 93, so the margins on the left and the right are equal.
  EXPECT_EQ(g.TextWidth("XXXXXXXXXXXX"), 454);
  g.OutTextXY(93, 200, "XXXXXXXXXXXX");
  Extent mask = InkExtent(g, 15);
  EXPECT_GE(mask.x0, 93);
  EXPECT_LE(mask.x1, 640 - 93);
  EXPECT_NEAR((mask.x0 + mask.x1) / 2.0, 319.5, 2);
  // The capitals keep their height: 50 px at size 7.
  EXPECT_NEAR(mask.y1 - mask.y0 + 1, 50, 2);

  Graphics a;
  a.SetColor(15);
  a.SetTextStyle(kSmallFont, 7);
  const char question[] = "Soll ich wirklich abbrechen (J/N) ? N";
  // The frame is 444 wide. Taking off the 10 pixels of margin on each side leaves 424.
  EXPECT_NEAR(a.TextWidth(question), 542 - 98 - 2 * (108 - 98), 2);
  a.OutTextXY(108, 228, question);
  Extent ink = InkExtent(a, 15);
  EXPECT_NEAR((ink.x0 + ink.x1) / 2.0, 320, 4);
  EXPECT_LT(ink.x1, 542);
}

TEST(Graphics, TriplexCapitalHeightAtFactorOne) {
  Graphics g;
  g.SetColor(15);
  g.SetTextStyle(kTriplexFont, 4);
  g.OutTextXY(100, 100, "H");
  Extent e = InkExtent(g, 15);
  // The letter's ink is 25 pixels high while the text height is 31, so with top justification
  // about 6 rows above a capital stay empty.
  EXPECT_NEAR(e.y1 - e.y0 + 1, 25, 1);
  EXPECT_NEAR(e.y1, 100 + 31, 1);  // top justification: the baseline one text height down
}

TEST(Graphics, TextWidthGrowsWithSize) {
  for (int font : {kDefaultFont, kTriplexFont, kSmallFont}) {
    Graphics g;
    // Starting at 0 means that even size 1 must have a width above zero.
    int previous = 0;
    for (int size = 1; size <= 10; ++size) {
      g.SetTextStyle(font, size);
      int w = g.TextWidth("Buchstabe");
      EXPECT_GT(w, previous) << "font " << font << " size " << size;
      previous = w;
    }
  }
}

TEST(Graphics, SetTextScaleScalesFromFactorOne) {
  Graphics g;
  g.SetTextStyle(kTriplexFont, 4);
  int w1 = g.TextWidth("Ergebnis");
  // The scale replaces the size set before and counts from size 4, whose factor is one: half of
  // the height 31 is 15.5. The tolerance allows for whole pixels.
  g.SetTextScale(kTriplexFont, 0.5);
  EXPECT_NEAR(g.TextWidth("Ergebnis"), w1 / 2.0, 1);
  EXPECT_NEAR(g.TextHeight("E"), 15.5, 1);
}

TEST(Graphics, DrawnTextWidthMatchesTextWidth) {
  for (int font : {kDefaultFont, kTriplexFont, kSmallFont}) {
    Graphics g;
    g.SetColor(15);
    g.SetTextStyle(font, 5);
    g.OutTextXY(20, 100, "HAMMER");
    Extent e = InkExtent(g, 15);
    // The ink of the last letter need not end where its advance width ends, hence a tolerance of
    // half an H. The 1 is added because x1 is the last inked column itself.
    EXPECT_NEAR(e.x1 - 20 + 1, g.TextWidth("HAMMER"), g.TextWidth("H") / 2 + 1) << "font " << font;
  }
}

TEST(Graphics, JustificationPlacesTheText) {
  Graphics g;
  g.SetColor(15);
  g.SetTextStyle(kTriplexFont, 6);
  g.SetTextJustify(HJustify::kCenter, VJustify::kCenter);
  g.OutTextXY(320, 240, "HOH");
  Extent e = InkExtent(g, 15);
  EXPECT_NEAR((e.x0 + e.x1) / 2.0, 320, 4);
  EXPECT_LT(e.y0, 240);
  EXPECT_GT(e.y1, 240);
  // The first text has to go, or InkExtent would return one box around both texts.
  g.ClearDevice();
  g.SetTextJustify(HJustify::kRight, VJustify::kBottom);
  g.OutTextXY(600, 400, "HOH");
  e = InkExtent(g, 15);
  EXPECT_LE(e.x1, 600);
  EXPECT_GT(e.x1, 590);
  EXPECT_NEAR(e.y1, 400, 1);  // baseline on y
}

TEST(Graphics, UmlautsComposeFromTheBaseLetterAndTwoDots) {
  const std::pair<char, char> pairs[] = {{'a', '\x84'}, {'o', '\x94'}, {'u', '\x81'},
                                         {'A', '\x8E'}, {'O', '\x99'}, {'U', '\x9A'}};
  for (int font : {kTriplexFont, kSmallFont}) {
    for (auto [base, umlaut] : pairs) {
      Graphics plain, marked;
      // Both screens need the same style and position, because their pixels are compared index by
      // index below.
      for (Graphics* g : {&plain, &marked}) {
        g->SetColor(15);
        g->SetTextStyle(font, 6);
      }
      plain.OutTextXY(100, 100, std::string(1, base));
      marked.OutTextXY(100, 100, std::string(1, umlaut));
      // Equal widths keep a text's layout the same whether or not it contains umlauts.
      EXPECT_EQ(plain.TextWidth(std::string(1, base)), marked.TextWidth(std::string(1, umlaut)));
      int extra = 0, missing = 0;
      for (size_t i = 0; i < plain.pixels().size(); ++i) {
        extra += marked.pixels()[i] && !plain.pixels()[i];
        missing += plain.pixels()[i] && !marked.pixels()[i];
      }
      // No pixel of the base letter may be missing, so whatever the umlaut has in addition can
      // only be its marks.
      EXPECT_EQ(missing, 0) << "font " << font << " letter " << base;
      EXPECT_GT(extra, 0) << "font " << font << " letter " << base;
      // The marks stand above the letter.
      Extent p = InkExtent(plain, 15), m = InkExtent(marked, 15);
      EXPECT_LT(m.y0, p.y0 - 1) << "font " << font << " letter " << base;
    }
  }
}

TEST(Graphics, SharpSIsDrawnAndDiffersFromB) {
  for (int font : {kTriplexFont, kSmallFont}) {
    Graphics s, b;
    for (Graphics* g : {&s, &b}) {
      g->SetColor(15);
      g->SetTextStyle(font, 8);
    }
    s.OutTextXY(100, 100, "\xE1");
    b.OutTextXY(100, 100, "B");
    // A minimum of ink is asked for first, since a blank glyph would also differ from B.
    EXPECT_GT(CountColour(s, 15), 30);
    EXPECT_NE(s.pixels(), b.pixels());
    Extent e = InkExtent(s, 15);
    EXPECT_GT(e.y1 - e.y0, s.TextHeight("\xE1") / 2);  // a tall letter
  }
}

TEST(Graphics, BitmapFontDrawsCp437Glyphs) {
  Graphics g;
  g.SetColor(15);
  g.SetTextStyle(kDefaultFont, 1);
  g.OutTextXY(0, 0, "\xDB");  // full block
  // The full block sets every pixel of its 8 by 8 cell, so 64 shows that no row or column is lost.
  EXPECT_EQ(CountColour(g, 15, 0, 0, 7, 7), 64);
  g.ClearDevice();
  g.OutTextXY(0, 0, "\x84");
  int umlaut = CountColour(g, 15);
  g.ClearDevice();
  g.OutTextXY(0, 0, "a");
  EXPECT_GT(umlaut, CountColour(g, 15));
  g.ClearDevice();
  g.SetTextStyle(kDefaultFont, 3);
  g.OutTextXY(10, 10, "\xDB");
  // Size 3 turns each font pixel into a 3 by 3 square, so the cell grows to 24 by 24 without gaps.
  EXPECT_EQ(CountColour(g, 15), 24 * 24);
}

TEST(Graphics, OutTextIsLogged) {
  Graphics g;
  g.SetTextStyle(kSmallFont, 3);
  g.SetViewPort(50, 60, 300, 300, true);
  g.OutTextXY(7, 8, "Fehler: 3");
  g.SetTextScale(kTriplexFont, 1.9);
  g.OutTextXY(1, 2, "Gro\xE1");
  // This must be an ASSERT, as the lines below index the log and would read past its end if an
  // entry were missing.
  ASSERT_EQ(g.texts().size(), 2u);
  // The log keeps the coordinates as they were passed: 7 and 8, not the screen position 57, 68
  // inside the viewport.
  EXPECT_EQ(g.texts()[0].x, 7);
  EXPECT_EQ(g.texts()[0].y, 8);
  EXPECT_EQ(g.texts()[0].font, kSmallFont);
  EXPECT_EQ(g.texts()[0].size, 3);
  EXPECT_EQ(g.texts()[0].text, "Fehler: 3");
  EXPECT_EQ(g.texts()[1].size, 7);  // nearest standard size to the free scale
  EXPECT_DOUBLE_EQ(g.texts()[1].scale, 1.9);
}

}  // namespace
}  // namespace kal
