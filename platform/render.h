// Turns what the display shows into RGBA pixels: the text screen through the
// 8x16 console font (with blinking and the cursor), the 16-colour graphics
// screen and the picture screen at their logical sizes; and writes PNG files.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine_common.h"

namespace kal {

// Pixels as R, G, B, A bytes in memory (a little-endian uint32 per pixel).
struct RgbaImage {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  void Resize(int w, int h);
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

constexpr uint32_t PackRgba(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
         0xFF000000u;
}

// 8-bit component of a 6-bit colour-table value.
constexpr uint8_t Expand6(uint8_t v) { return static_cast<uint8_t>((v & 63) << 2 | (v & 63) >> 4); }

class FrameRenderer {
 public:
  static constexpr int kCellWidth = 8;
  static constexpr int kCellHeight = 16;
  static constexpr int kTextWidth = Console::kCols * kCellWidth;    // 640
  static constexpr int kTextHeight = Console::kRows * kCellHeight;  // 400

  // Loads the console font (the path the build names); throws
  // std::runtime_error when it cannot be read.
  FrameRenderer();
  explicit FrameRenderer(const std::string& font_path);

  // Renders the snapshot at its logical size into out (resized as needed).
  void Render(const FrameSnapshot& s, RgbaImage& out) const;
  void RenderText(const FrameSnapshot& s, RgbaImage& out) const;

  // The 8x16 glyph of a CP437 byte, rows most significant bit left.
  const std::array<uint8_t, kCellHeight>& Glyph(uint8_t c) const { return glyphs_[c]; }

 private:
  std::array<std::array<uint8_t, kCellHeight>, 256> glyphs_{};
};

// Writes an RGBA PNG; false (with the reason in *error, UTF-8) when it fails.
bool WritePng(const std::string& path, const RgbaImage& image, std::string* error = nullptr);
// Reads a PNG as RGBA (for tests and tools); false when it fails.
bool ReadPng(const std::string& path, RgbaImage& image);

}  // namespace kal
