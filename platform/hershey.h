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
