// PCX pictures (version 5, run-length encoded, 8 bits per pixel, one plane,
// 256-colour palette block at the end of the file) decoded straight into an
// indexed frame buffer.
//
// The decoder is a pure function over a byte source, so it runs the same on
// a file, on bytes in memory, under a fuzzer or in a benchmark. It accepts any
// input: whatever the header claims, it never reads or writes outside the
// frame, keeps at most one screen row of each scan line, and stops at the end
// of the data, leaving what it decoded so far.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/picture_screen.h"

namespace kal {

constexpr int kPcxHeaderSize = 128;
constexpr uint8_t kPcxManufacturer = 10;
constexpr uint8_t kPcxRunLengthEncoding = 1;
constexpr uint8_t kPcxPaletteVersion = 5;
constexpr uint8_t kPcxPaletteMarker = 12;
constexpr int kPcxPaletteBlockSize = 1 + 768;  // marker, then 256 x (r, g, b)
constexpr int kPcxReadBlockSize = 4096;
// The most bytes of one scan line the decoder keeps: more than any screen
// row; the rest of a longer line is decoded and dropped.
constexpr int kPcxMaxKeptLine = 4096;

// Where the picture's bytes come from. Read errors are the source's business
// (a file source stops the program with a run-time error).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() = 0;
  // Moves the read position; positions past the end are clamped to it.
  virtual void Seek(uint64_t pos) = 0;
  // Reads up to n bytes at the read position; returns how many (0 at the end).
  virtual size_t Read(uint8_t* dst, size_t n) = 0;
};

// Bytes in memory (not copied: they must outlive the source).
class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint64_t Size() override { return size_; }
  void Seek(uint64_t pos) override { pos_ = pos < size_ ? static_cast<size_t>(pos) : size_; }
  size_t Read(uint8_t* dst, size_t n) override;

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// The header fields the display uses (little-endian in the file).
struct PcxHeader {
  uint8_t manufacturer = 0;  // offset 0, must be 10
  uint8_t version = 0;       // offset 1, 5: palette block at the end
  uint8_t encoding = 0;      // offset 2, must be 1
  int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;  // offsets 4, 6, 8, 10
  uint8_t planes = 0;                 // offset 65
  uint16_t bytes_per_plane_line = 0;  // offset 66

  int32_t BytesPerLine() const { return int32_t{planes} * bytes_per_plane_line; }
  bool Usable() const { return manufacturer == kPcxManufacturer && encoding == kPcxRunLengthEncoding; }
};

PcxHeader ParsePcxHeader(const uint8_t* bytes);  // kPcxHeaderSize bytes

// Where an open picture lands: columns x0..x0 + w and rows y0..y0 + h, that
// is (w + 1) x (h + 1) pixels, centred on a screen of max_x + 1 by max_y + 1.
// w and h are clipped to the screen; a negative one (inverted corners) means
// the picture covers nothing.
struct PcxPlacement {
  int x0 = 0, y0 = 0;
  int w = -1, h = -1;
  bool empty() const { return w < 0 || h < 0; }
  bool operator==(const PcxPlacement&) const = default;
};

PcxPlacement PlacePcx(const PcxHeader& header, int max_x, int max_y);

// 256 x (r, g, b), 8-bit components as stored in the file.
using PcxPalette = std::array<uint8_t, 768>;

// What opening a picture found.
struct PcxInfo {
  bool usable = false;         // header complete, manufacturer 10, encoding 1
  bool palette_found = false;  // version 5 with the marker before the last 768 bytes
  PcxHeader header;
  PcxPlacement place;
};

// Reads the header and, for version 5, the palette block (into `palette`
// only when the marker is there, so a file without one keeps the previous
// palette); leaves the source at the first image byte.
PcxInfo OpenPcx(ByteSource& src, int max_x, int max_y, PcxPalette& palette);

// Run-length decoding of scan lines from a byte source read in blocks of
// 4096 bytes. Runs may cross line ends: what a run puts beyond the end of
// one line begins the next.
class PcxLineDecoder {
 public:
  // bytes_per_line: the scan line length in the file (0 or negative: empty
  // lines); keep: how many bytes of each line are wanted (clamped to
  // kPcxMaxKeptLine).
  PcxLineDecoder(ByteSource& src, int32_t bytes_per_line, int keep);

  // Decodes the next scan line; its first `keep` bytes are in line(), the
  // part the file's line does not cover filled with `fill`. Returns false
  // when the data ended before the line was complete.
  bool DecodeLine(uint8_t fill);
  const uint8_t* line() const { return line_.data(); }
  int keep() const { return keep_; }
  bool at_end() const { return end_; }

 private:
  int NextByte();
  void Refill();
  // Appends count copies of value to the line; returns what did not fit.
  uint32_t Put(uint8_t value, uint32_t count);

  ByteSource& src_;
  std::array<uint8_t, kPcxReadBlockSize> block_{};
  size_t block_pos_ = 0, block_len_ = 0;
  bool end_ = false;
  uint32_t bytes_per_line_;
  int keep_;
  std::vector<uint8_t> line_;
  uint32_t filled_ = 0;
  uint32_t carry_count_ = 0;
  uint8_t carry_value_ = 0;
};

// An indexed frame buffer to decode into.
struct FrameView {
  uint8_t* pixels = nullptr;
  int stride = 0;  // bytes from one row to the next
  int width = 0, height = 0;
};

inline FrameView ViewOf(PictureScreen& screen) {
  return FrameView{screen.width() > 0 && screen.height() > 0 ? screen.Row(0) : nullptr, screen.width(),
                   screen.width(), screen.height()};
}

// Decodes the picture's rows (the source at its first image byte) into the
// frame at the placement, one scan line at a time, each row one block copy.
// Rows of the file below the placement are not read. Where the data end,
// the rest of that row shows `fill` and the rows below are left untouched.
// Returns the number of rows written.
int DecodePcxRows(ByteSource& src, const PcxInfo& info, FrameView frame, uint8_t fill = 255);

// Opens and decodes in one go, centred on the frame: the whole path of a
// picture from bytes to pixels.
struct PcxDecodeResult {
  PcxInfo info;
  int rows = 0;
};
PcxDecodeResult DecodePcx(ByteSource& src, FrameView frame, PcxPalette& palette, uint8_t fill = 255);

}  // namespace kal
