// Writing 256-colour PCX pictures: version 5, run-length encoded, one plane
// of 8 bits, the palette block at the end. Used to make the stock pictures
// and the pictures the tests and benchmarks decode.
#pragma once
#include <cstdint>
#include <vector>

#include "presenter/pcx.h"

namespace kal {

struct IndexedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height colour indices, row by row
  PcxPalette palette{};         // 8-bit (r, g, b) per colour

  IndexedImage() = default;
  IndexedImage(int w, int h, uint8_t fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), fill) {}
  uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

struct PcxEncodeOptions {
  int x_min = 0, y_min = 0;      // the corner written to the header
  bool palette_block = true;     // append the marker and the 768 palette bytes
  // Encode all lines as one stream, so runs go on across line ends (the
  // format allows it; most writers stop runs at each line end).
  bool runs_cross_lines = false;
};

// Bytes per line as written: the width rounded up to an even count.
int PcxBytesPerLine(int width);

std::vector<uint8_t> EncodePcx(const IndexedImage& image, const PcxEncodeOptions& options = {});

}  // namespace kal
