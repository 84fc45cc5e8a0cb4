/*
 * Draws into a buffer of 640 x 480 palette indices held in memory; nothing here reaches a display.
 * Lines, circles and text end in Plot, which adds the viewport corner and clips, while bars and
 * viewport clears go through FillRect, which takes absolute coordinates. Colour, line, fill, font
 * and justification are state that later drawing calls read, and a fixed pitch has to be set after
 * the font, since both font setters reset it. Calls that change pixels or palette raise
 * generation_, and OutTextXY also records its text in texts_ until a full clear.
 */
#include "platform/graphics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/cp437.h"
#include "platform/hershey.h"
#include "platform/psf_font.h"

#ifndef KAL_HERSHEY_DIR
#define KAL_HERSHEY_DIR "/usr/share/hershey-fonts"
#endif
#ifndef KAL_CONSOLE_FONT
#define KAL_CONSOLE_FONT "/usr/share/consolefonts/Uni2-VGA16.psf.gz"
#endif

namespace kal {

namespace {

// Line patterns, most significant bit first.
constexpr uint16_t kLinePatterns[4] = {0xFFFF, 0xCCCC, 0xF878, 0xF8F8};

// The first call loads both faces, whichever was asked for, so a missing file of either one throws
// even if only the other is needed. The references stay valid because the cache in
// HersheyFont::Load owns the fonts. A font number other than triplex yields the small face.
const HersheyFont& StrokeFont(int font) {
  static const HersheyFont& triplex = HersheyFont::Load(std::string(KAL_HERSHEY_DIR) + "/rowmant.jhf", true);
  static const HersheyFont& small = HersheyFont::Load(std::string(KAL_HERSHEY_DIR) + "/rowmans.jhf", false);
  return font == kTriplexFont ? triplex : small;
}

const PsfFont& BitmapFont() {
  // The 8x8 face of the console font family the text screen uses.
  static const PsfFont& font = [] () -> const PsfFont& {
    std::string console = KAL_CONSOLE_FONT;
    // Only the directory of the configured font counts: /usr/share/consolefonts/Uni2-VGA16.psf.gz
    // gives /usr/share/consolefonts. A bare file name means the current directory.
    size_t slash = console.rfind('/');
    std::string dir = slash == std::string::npos ? "." : console.substr(0, slash);
    return PsfFont::Load(dir + "/Uni2-VGA8.psf.gz");
  }();
  return font;
}

// The strict comparison keeps the smaller size on a tie. Entry 0 of the factor table is not
// considered, so the result is within 1..10.
int NearestSize(double scale) {
  int best = 1;
  for (int s = 2; s <= 10; ++s)
    if (std::abs(kStrokeSizeFactors[s] - scale) < std::abs(kStrokeSizeFactors[best] - scale)) best = s;
  return best;
}

}  // namespace

const std::array<Rgb, 16>& StandardPalette() {
  static constexpr std::array<Rgb, 16> kPalette = {{
      {0, 0, 0},       {0, 0, 170},     {0, 170, 0},     {0, 170, 170},
      {170, 0, 0},     {170, 0, 170},   {170, 85, 0},    {170, 170, 170},
      {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
      {255, 85, 85},   {255, 85, 255},  {255, 255, 85},  {255, 255, 255},
  }};
  return kPalette;
}

Graphics::Graphics() : pixels_(static_cast<size_t>(kWidth) * kHeight, 0), palette_(StandardPalette()) {}

// Pixels hold indices, so a new entry recolours what is already drawn without touching the buffer.
// An index outside 0..15 is ignored and leaves the generation alone.
void Graphics::SetPalette(int index, Rgb rgb) {
  if (index < 0 || index > 15) return;
  palette_[index] = rgb;
  ++generation_;
}

void Graphics::ResetPalette() {
  palette_ = StandardPalette();
  ++generation_;
}

void Graphics::SetFillStyle(FillStyle style, int colour) {
  fill_style_ = style;
  // Masking wraps instead of rejecting: 16 becomes 0 and -1 becomes 15.
  fill_colour_ = colour & 15;
}

void Graphics::SetLineStyle(LineStyle style, int thickness) {
  line_style_ = style;
  // Two widths exist, so 2 falls back to 1 and 7 becomes 3.
  thickness_ = thickness >= 3 ? 3 : 1;
}

void Graphics::SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
  // A rectangle that leaves the screen or has its corners swapped is ignored, and the previous
  // viewport and clip flag stay in force.
  if (x1 < 0 || y1 < 0 || x2 >= kWidth || y2 >= kHeight || x1 > x2 || y1 > y2) return;
  vp_x1_ = x1;
  vp_y1_ = y1;
  vp_x2_ = x2;
  vp_y2_ = y2;
  clip_ = clip;
}

void Graphics::FillRect(int x1, int y1, int x2, int y2, int colour) {
  // Corners may come in either order. Both are inclusive, hence the + 1 at the end of each filled
  // row.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  int lx = 0, ly = 0, hx = kWidth - 1, hy = kHeight - 1;
  if (clip_) {
    lx = vp_x1_;
    ly = vp_y1_;
    hx = vp_x2_;
    hy = vp_y2_;
  }
  x1 = std::max(x1, lx);
  y1 = std::max(y1, ly);
  x2 = std::min(x2, hx);
  y2 = std::min(y2, hy);
  for (int y = y1; y <= y2; ++y)
    std::fill(pixels_.begin() + y * kWidth + x1, pixels_.begin() + y * kWidth + x2 + 1, static_cast<uint8_t>(colour));
}

void Graphics::ClearViewPort() {
  bool saved = clip_;
  clip_ = true;
  FillRect(vp_x1_, vp_y1_, vp_x2_, vp_y2_, bk_colour_);
  clip_ = saved;
  // The text log is dropped only when the viewport covers the whole screen. After a smaller clear
  // it still lists texts whose pixels are gone.
  if (vp_x1_ == 0 && vp_y1_ == 0 && vp_x2_ == kWidth - 1 && vp_y2_ == kHeight - 1) texts_.clear();
  ++generation_;
}

// Resets viewport and clipping but keeps colours, line and fill style, font and palette.
void Graphics::ClearDevice() {
  std::fill(pixels_.begin(), pixels_.end(), static_cast<uint8_t>(bk_colour_));
  vp_x1_ = 0;
  vp_y1_ = 0;
  vp_x2_ = kWidth - 1;
  vp_y2_ = kHeight - 1;
  clip_ = true;
  texts_.clear();
  ++generation_;
}

void Graphics::Plot(int x, int y, int colour) {
  int ax = vp_x1_ + x, ay = vp_y1_ + y;
  if (clip_ && (ax < vp_x1_ || ax > vp_x2_ || ay < vp_y1_ || ay > vp_y2_)) return;
  // Needed even after the viewport test: with clipping off, x = 640 would otherwise land on the
  // first pixel of the next row, and other values outside the buffer. The colour is stored as
  // given, so callers must pass 0..15.
  if (ax < 0 || ax >= kWidth || ay < 0 || ay >= kHeight) return;
  pixels_[static_cast<size_t>(ay) * kWidth + ax] = static_cast<uint8_t>(colour);
}

void Graphics::PutPixel(int x, int y, int colour) {
  Plot(x, y, colour & 15);
  ++generation_;
}

// Takes absolute coordinates, unlike PutPixel: with the viewport corner at (100, 50), a pixel put
// at (0, 0) is read back at (100, 50). Outside the screen the result is 0, which is also a valid
// index.
int Graphics::GetPixel(int x, int y) const {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
  return pixels_[static_cast<size_t>(y) * kWidth + x];
}

// Bresenham's algorithm for all directions, with dy kept negative so that one error term serves
// both axes. From (0, 0) to (4, 2) it starts with err = 2 and visits (0,0), (1,1), (2,1), (3,2),
// (4,2).
void Graphics::PatternLine(int x1, int y1, int x2, int y2, uint16_t pattern, bool thick, int colour) {
  const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  // A thick line widens across its main direction.
  const bool mostly_horizontal = dx >= -dy;
  int err = dx + dy;
  int x = x1, y = y1;
  for (int i = 0;; ++i) {
    // The pattern advances one bit per step and repeats after 16; 0xCCCC draws two pixels, then
    // skips two. It starts afresh with each call.
    if ((pattern >> (15 - (i & 15))) & 1) {
      Plot(x, y, colour);
      if (thick) {
        if (mostly_horizontal) {
          Plot(x, y - 1, colour);
          Plot(x, y + 1, colour);
        } else {
          Plot(x - 1, y, colour);
          Plot(x + 1, y, colour);
        }
      }
    }
    // Tested after plotting, so both end points are drawn and a line of zero length still gives
    // one dot.
    if (x == x2 && y == y2) break;
    // Both tests below must use the error from before this step. When both hold, the step is
    // diagonal.
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

void Graphics::ThickLine(int x1, int y1, int x2, int y2) {
  PatternLine(x1, y1, x2, y2, kLinePatterns[static_cast<int>(line_style_) & 3], thickness_ == 3, colour_);
}

void Graphics::Line(int x1, int y1, int x2, int y2) {
  ThickLine(x1, y1, x2, y2);
  ++generation_;
}

// Each side is a line of its own, so the pattern restarts at each corner.
void Graphics::Rectangle(int x1, int y1, int x2, int y2) {
  ThickLine(x1, y1, x2, y1);
  ThickLine(x2, y1, x2, y2);
  ThickLine(x2, y2, x1, y2);
  ThickLine(x1, y2, x1, y1);
  ++generation_;
}

void Graphics::Bar(int x1, int y1, int x2, int y2) {
  // An empty fill style paints the background colour; it does not leave the area untouched.
  int colour = fill_style_ == FillStyle::kSolid ? fill_colour_ : bk_colour_;
  FillRect(vp_x1_ + x1, vp_y1_ + y1, vp_x1_ + x2, vp_y1_ + y2, colour);
  ++generation_;
}

// Uses the midpoint method: one eighth of the circle is computed and mirrored. For radius 3 the
// computed points are (3,0), (3,1) and (2,2). The line pattern is not applied, and a thick circle
// consists of three rings one pixel apart in radius.
void Graphics::Circle(int cx, int cy, int radius) {
  auto ring = [&](int r) {
    // Reached with a thick circle of radius 0, whose inner ring would have radius -1.
    if (r < 0) return;
    int x = r, y = 0, err = 1 - r;
    while (x >= y) {
      for (auto [px, py] : {std::pair{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}})
        Plot(cx + px, cy + py, colour_);
      ++y;
      if (err < 0) {
        err += 2 * y + 1;
      } else {
        --x;
        err += 2 * (y - x) + 1;
      }
    }
  };
  ring(radius);
  if (thickness_ == 3) {
    ring(radius - 1);
    ring(radius + 1);
  }
  ++generation_;
}

void Graphics::SetTextStyle(int font, int size) {
  font_ = (font == kTriplexFont || font == kSmallFont) ? font : kDefaultFont;
  size_ = std::clamp(size, 1, 10);
  scale_ = kStrokeSizeFactors[size_];
  bitmap_size_ = size_;
  pitch_ = 0;
}

void Graphics::SetTextScale(int font, double scale) {
  font_ = (font == kTriplexFont || font == kSmallFont) ? font : kDefaultFont;
  scale_ = scale > 0 ? scale : kStrokeSizeFactors[1];
  size_ = NearestSize(scale_);
  // The bitmap font scales by whole pixels only. Factor 1 gives 4, in line with size 4, while 0.6
  // gives 2.4 and so 2; tiny factors still give 1.
  bitmap_size_ = std::max(1, static_cast<int>(std::lround(4 * scale_)));
  pitch_ = 0;
}

void Graphics::SetTextJustify(HJustify h, VJustify v) {
  hj_ = h;
  vj_ = v;
}

// The bitmap font would get the small font's metrics here, so callers deal with kDefaultFont
// first.
const StrokeMetrics& Graphics::Metrics() const { return font_ == kTriplexFont ? kTriplexMetrics : kSmallMetrics; }

// Has to agree with the way OutTextXY moves its pen, or centred and right-justified text shifts.
// The sum is rounded once at the end, so rounding errors do not add up over a long text. The fixed
// pitch has no effect on the bitmap font.
int Graphics::TextWidth(std::string_view cp437) const {
  if (font_ == kDefaultFont) return static_cast<int>(cp437.size()) * 8 * bitmap_size_;
  if (pitch_ > 0) return static_cast<int>(std::lround(static_cast<double>(cp437.size()) * pitch_));
  const HersheyFont& font = StrokeFont(font_);
  double units = 0;
  for (char c : cp437) units += font.Shape(static_cast<uint8_t>(c)).advance();
  return static_cast<int>(std::lround(units * Metrics().x_px_per_unit * scale_));
}

int Graphics::TextHeight(std::string_view) const {
  if (font_ == kDefaultFont) return 8 * bitmap_size_;
  return static_cast<int>(std::lround(Metrics().text_height * scale_));
}

void Graphics::OutTextXY(int x, int y, std::string_view cp437) {
  // Logged before justification and clipping, so the entry holds the caller's coordinates even if
  // no pixel becomes visible.
  texts_.push_back(DrawnText{x, y, font_, size_, std::string(cp437), scale_});
  ++generation_;
  const int width = TextWidth(cp437);
  const int height = TextHeight(cp437);
  int left = x;
  if (hj_ == HJustify::kCenter) left = x - width / 2;
  if (hj_ == HJustify::kRight) left = x - width;

  if (font_ == kDefaultFont) {
    const PsfFont& font = BitmapFont();
    int top = y;
    if (vj_ == VJustify::kCenter) top = y - height / 2;
    if (vj_ == VJustify::kBottom) top = y - height;
    const int n = bitmap_size_;
    for (size_t i = 0; i < cp437.size(); ++i) {
      const auto c = static_cast<uint8_t>(cp437[i]);
      // Code 0 draws nothing but keeps its cell, because gx is computed from the character's
      // index.
      if (c == 0) continue;
      const uint8_t* glyph = font.GlyphForUnicode(Cp437ToUnicode(c));
      const int gx = left + static_cast<int>(i) * 8 * n;
      for (int row = 0; row < 8 && row < font.height(); ++row)
        for (int col = 0; col < 8; ++col) {
          if (!font.PixelSet(glyph, col, row)) continue;
          for (int yy = 0; yy < n; ++yy)
            for (int xx = 0; xx < n; ++xx) Plot(gx + col * n + xx, top + row * n + yy, colour_);
        }
    }
    return;
  }

  const HersheyFont& font = StrokeFont(font_);
  const double sx = Metrics().x_px_per_unit * scale_;
  const double sy = Metrics().y_px_per_unit * scale_;
  // With a text height of 31 and y = 100, the baseline lies at 131 for top, 115.5 for centre and
  // 100 for bottom justification.
  double baseline = y + height;
  if (vj_ == VJustify::kCenter) baseline = y + height / 2.0;
  if (vj_ == VJustify::kBottom) baseline = y;
  double pen = left;
  for (char ch : cp437) {
    const HersheyShape& shape = font.Shape(static_cast<uint8_t>(ch));
    double gx = sx, gy = sy;  // this glyph's pixels per unit
    double origin = pen;      // its left edge
    // Fits the glyph into its cell. With a pitch of 15, an advance of 20 px shrinks both axes by
    // 0.75, which keeps the proportions, while an advance of 9 px keeps its size and starts 3 px
    // into the cell.
    if (pitch_ > 0) {
      double w = shape.advance() * sx;
      if (w > pitch_) {
        gx = sx * pitch_ / w;
        gy = sy * pitch_ / w;
        w = pitch_;
      }
      origin = pen + (pitch_ - w) / 2;
    }
    for (const Stroke& stroke : shape.strokes) {
      // Subtracting shape.left puts the glyph's left edge, which need not be at 0, on the origin.
      // Rounding happens per point, while pen and origin stay fractional.
      auto px = [&](const StrokePoint& p) { return static_cast<int>(std::lround(origin + (p.x - shape.left) * gx)); };
      auto py = [&](const StrokePoint& p) {
        return static_cast<int>(std::lround(baseline + (p.y - HersheyFont::kBaseline) * gy));
      };
      for (size_t k = 1; k < stroke.size(); ++k)
        PatternLine(px(stroke[k - 1]), py(stroke[k - 1]), px(stroke[k]), py(stroke[k]), 0xFFFF, false, colour_);
    }
    pen += pitch_ > 0 ? pitch_ : shape.advance() * sx;
  }
}

}  // namespace kal
