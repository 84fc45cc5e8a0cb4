#include "presenter/pcx_encode.h"

namespace kal {

namespace {

void Put16(std::vector<uint8_t>& out, size_t at, int value) {
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

// Appends the run-length code of `bytes`: runs of up to 63 equal bytes
// become a count byte (0xC0 | n) and the value; a single byte below 0xC0
// stands for itself.
void EncodeRuns(const uint8_t* bytes, size_t n, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < n) {
    const uint8_t v = bytes[i];
    size_t run = 1;
    while (i + run < n && run < 63 && bytes[i + run] == v) ++run;
    if (run == 1 && v < 0xC0) {
      out.push_back(v);
    } else {
      out.push_back(static_cast<uint8_t>(0xC0 | run));
      out.push_back(v);
    }
    i += run;
  }
}

}  // namespace

int PcxBytesPerLine(int width) { return (width + 1) / 2 * 2; }

std::vector<uint8_t> EncodePcx(const IndexedImage& image, const PcxEncodeOptions& options) {
  const int bpl = PcxBytesPerLine(image.width);
  std::vector<uint8_t> out(kPcxHeaderSize, 0);
  out[0] = kPcxManufacturer;
  out[1] = kPcxPaletteVersion;
  out[2] = kPcxRunLengthEncoding;
  out[3] = 8;  // bits per pixel
  Put16(out, 4, options.x_min);
  Put16(out, 6, options.y_min);
  Put16(out, 8, options.x_min + image.width - 1);
  Put16(out, 10, options.y_min + image.height - 1);
  Put16(out, 12, 72);  // resolution in dots per inch
  Put16(out, 14, 72);
  out[65] = 1;  // planes
  Put16(out, 66, bpl);
  Put16(out, 68, 1);  // palette information: colour
  Put16(out, 70, image.width);
  Put16(out, 72, image.height);

  std::vector<uint8_t> line(static_cast<size_t>(bpl), 0);
  std::vector<uint8_t> all;
  if (options.runs_cross_lines) all.reserve(static_cast<size_t>(bpl) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) line[x] = image.At(x, y);
    if (options.runs_cross_lines)
      all.insert(all.end(), line.begin(), line.end());
    else
      EncodeRuns(line.data(), line.size(), out);
  }
  if (options.runs_cross_lines) EncodeRuns(all.data(), all.size(), out);

  if (options.palette_block) {
    out.push_back(kPcxPaletteMarker);
    out.insert(out.end(), image.palette.begin(), image.palette.end());
  }
  return out;
}

}  // namespace kal
