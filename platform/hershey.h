// Stroked fonts in the Hershey ".jhf" format: each glyph is a set of pen
// strokes on a small integer grid. The fonts carry ASCII only; the letters
// of code page 437 with accents, umlauts and ß are composed here from the
// base letters and a few marks.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kal {

struct StrokePoint {
  double x = 0, y = 0;
};
using Stroke = std::vector<StrokePoint>;  // one pen-down polyline

// A character in font units: x grows to the right, y downwards; the
// baseline lies at kBaseline and capitals reach up to kCapTop.
struct HersheyShape {
  double left = 0, right = 0;  // advance is right - left
  std::vector<Stroke> strokes;
  double advance() const { return right - left; }
};

// How a stroked font's units become pixels at size factor 1 (size 4); the
// sizes 1..10 multiply these by their factor.
//
// The horizontal scale is read from the widths the screen layouts are made
// for, not from the glyph grid: twelve triplex X drawn from x = 93 stand
// centred on the 640-pixel screen at size 7 (factor 2), so one X advances
// (640 - 2 * 93) / 12 / 2 = 18.92 px at factor 1; the abort question
// "Soll ich wirklich abbrechen (J/N) ? N" of the small font at size 7 starts
// 10 px inside its frame (98..542), so centred it is 542 - 98 - 2 * 10 =
// 424 px wide, 212 px at factor 1. The Hershey glyphs are narrower (small)
// and wider (triplex) than that, so x and y scale apart. The heights keep
// the capital heights the stimulus bands are laid out for (triplex capitals
// 25 px at factor 1, small capitals about 6.5 px).
struct StrokeMetrics {
  double x_px_per_unit = 1;  // horizontal pixels per font unit
  double y_px_per_unit = 1;  // vertical pixels per font unit
  double text_height = 1;    // text height in pixels (top to baseline)
};
// Triplex (font 1): the X advances 20 units, 18.92 px at factor 1.
inline constexpr StrokeMetrics kTriplexMetrics{(640.0 - 2 * 93) / 12 / 2 / 20, 25.0 / 21, 31};
// Small (font 2): the abort question is 599 units long, 212 px at factor 1.
inline constexpr StrokeMetrics kSmallMetrics{212.0 / 599, 6.5 / 21, 8};

// Size factors of the stroked fonts for sizes 1..10 (index 0 unused).
inline constexpr double kStrokeSizeFactors[11] = {0, 3.0 / 5, 2.0 / 3, 3.0 / 4, 1, 4.0 / 3, 5.0 / 3, 2, 5.0 / 2, 3, 4};

class HersheyFont {
 public:
  static constexpr double kBaseline = 9;
  static constexpr double kCapTop = -12;

  // Parses the font file once and keeps it for the life of the program
  // (shared read-only). `heavy` draws the composed marks with parallel
  // strokes, to match a font drawn with three-fold strokes.
  // Throws std::runtime_error when the file is missing or malformed.
  static const HersheyFont& Load(const std::string& path, bool heavy);
  // Parses the text of a .jhf file whose glyphs stand in ASCII order from
  // the blank on. Throws std::runtime_error when it is malformed.
  static HersheyFont Parse(const std::string& jhf, bool heavy);

  // The shape of a CP437 character. Characters the font cannot show are
  // empty shapes as wide as a blank (Has() tells them apart).
  const HersheyShape& Shape(uint8_t cp437) const { return shapes_[cp437]; }
  bool Has(uint8_t cp437) const { return present_[cp437]; }

 private:
  HersheyFont() = default;
  void Compose(bool heavy);

  std::array<HersheyShape, 256> shapes_{};
  std::array<bool, 256> present_{};
};

}  // namespace kal
