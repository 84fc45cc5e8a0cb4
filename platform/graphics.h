// The 640 x 480 graphics screen with a 16-entry palette: an indexed frame
// buffer with the drawing operations the tests and the sheet preview use
// (bars, rectangles, lines with styles and widths, stroked text).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hershey.h"

namespace kal {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// The 16 standard colours of the text and graphics screens.
const std::array<Rgb, 16>& StandardPalette();

enum class LineStyle { kSolid = 0, kDotted = 1, kCenter = 2, kDashed = 3 };
enum class FillStyle { kEmpty = 0, kSolid = 1 };

// Stroked fonts: 0 the 8x8 bitmap font, 1 triplex, 2 small.
// Metrics at size factor 1 (size 4): triplex capitals 25 px high, text
// height 31 px, an X 18.9 px wide; small capitals about 6.5 px, text height
// 8 px (platform/hershey.h tells where the widths come from); the bitmap
// font is 8 px per character times the size. With top justification the
// text height spans from y down to the baseline (descenders reach below).
constexpr int kDefaultFont = 0;
constexpr int kTriplexFont = 1;
constexpr int kSmallFont = 2;

enum class HJustify { kLeft = 0, kCenter = 1, kRight = 2 };
enum class VJustify { kBottom = 0, kCenter = 1, kTop = 2 };

// One text drawn since the last clear, kept for the screen log and for tests.
struct DrawnText {
  int x = 0, y = 0;  // position as passed (viewport-relative)
  int font = 0, size = 1;  // size: the nearest of 1..10 after SetTextScale
  std::string text;  // CP437
  double scale = 0.6;  // size factor the text was drawn with
};

class Graphics {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;

  Graphics();

  // Palette entry i (0..15) shows colour rgb.
  void SetPalette(int index, Rgb rgb);
  const std::array<Rgb, 16>& palette() const { return palette_; }
  void ResetPalette();

  void SetColor(int colour) { colour_ = colour & 15; }
  int color() const { return colour_; }
  void SetBkColor(int colour) { bk_colour_ = colour & 15; }
  int bk_color() const { return bk_colour_; }
  void SetFillStyle(FillStyle style, int colour);
  void SetLineStyle(LineStyle style, int thickness);  // thickness 1 or 3

  // Viewport in absolute coordinates; drawing is relative to its corner and
  // clipped to it when clip is set.
  void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
  void ClearViewPort();  // viewport filled with the background colour
  void ClearDevice();    // whole screen cleared, viewport reset

  void PutPixel(int x, int y, int colour);
  int GetPixel(int x, int y) const;  // absolute
  void Line(int x1, int y1, int x2, int y2);
  void Rectangle(int x1, int y1, int x2, int y2);
  void Bar(int x1, int y1, int x2, int y2);  // filled, no outline
  void Circle(int x, int y, int radius);

  void SetTextStyle(int font, int size);  // size 1..10, horizontal text
  // Free scaling of a stroked font: `scale` times its size-4 (factor 1) size;
  // used where text must match a given height (the sheet preview).
  void SetTextScale(int font, double scale);
  // Fixed pitch for the stroked fonts: above 0, every glyph is centred in a
  // cell of `pixels` width (a wider glyph shrinks to fit) and TextWidth is
  // the cells' total, as for a typewriter face; 0 gives each glyph its own
  // advance. SetTextStyle and SetTextScale set it back to 0.
  void SetTextPitch(double pixels) { pitch_ = pixels > 0 ? pixels : 0; }
  void SetTextJustify(HJustify h, VJustify v);
  void OutTextXY(int x, int y, std::string_view cp437);
  int TextWidth(std::string_view cp437) const;
  int TextHeight(std::string_view cp437) const;

  const std::vector<uint8_t>& pixels() const { return pixels_; }  // 640*480 indices
  const std::vector<DrawnText>& texts() const { return texts_; }
  // Counts every change, so a backend can tell whether a present is needed.
  uint64_t generation() const { return generation_; }

 private:
  void Plot(int x, int y, int colour);  // viewport-relative, clipped
  void ThickLine(int x1, int y1, int x2, int y2);  // with the current line style
  void PatternLine(int x1, int y1, int x2, int y2, uint16_t pattern, bool thick, int colour);
  void FillRect(int x1, int y1, int x2, int y2, int colour);  // absolute, clipped
  const StrokeMetrics& Metrics() const;  // of the current stroked font

  std::vector<uint8_t> pixels_;
  std::array<Rgb, 16> palette_{};
  std::vector<DrawnText> texts_;
  int colour_ = 15, bk_colour_ = 0, fill_colour_ = 15;
  FillStyle fill_style_ = FillStyle::kSolid;
  LineStyle line_style_ = LineStyle::kSolid;
  int thickness_ = 1;
  int vp_x1_ = 0, vp_y1_ = 0, vp_x2_ = kWidth - 1, vp_y2_ = kHeight - 1;
  bool clip_ = true;
  int font_ = 0, size_ = 1;
  double scale_ = 0.6;  // factor of the current size
  int bitmap_size_ = 1;  // pixel multiple of the bitmap font
  double pitch_ = 0;     // fixed glyph cell width of the stroked fonts (0: none)
  HJustify hj_ = HJustify::kLeft;
  VJustify vj_ = VJustify::kTop;
  uint64_t generation_ = 0;
};

}  // namespace kal
