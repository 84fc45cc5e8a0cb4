// Bitmap console fonts in the PC Screen Font format (PSF1 or PSF2, plain or
// gzip-compressed) with their Unicode table. The text screen and the
// graphics screen's 8x8 font draw their CP437 characters from such fonts:
// CP437 byte -> Unicode (cp437.h) -> glyph.
#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace kal {

class PsfFont {
 public:
  // Loads the font at `path` once and keeps it for the life of the program
  // (shared read-only; later calls with the same path return the same
  // object). Throws std::runtime_error when the file is missing or broken.
  static const PsfFont& Load(const std::string& path);

  // Parses a font from its (uncompressed or gzip-compressed) bytes.
  // Throws std::runtime_error on a malformed font.
  static PsfFont FromBytes(const std::string& bytes);

  int width() const { return width_; }
  int height() const { return height_; }
  int glyph_count() const { return glyph_count_; }
  // Bytes per glyph row: (width + 7) / 8.
  int row_bytes() const { return (width_ + 7) / 8; }

  // The glyph for a code point: height() rows of row_bytes() bytes each,
  // most significant bit = leftmost pixel. A code point the font lacks gets
  // a look-alike (for the PC's pointers) or the glyph of U+FFFD or '?'
  // (never null). Half blocks and shades are made when the font lacks them.
  const uint8_t* GlyphForUnicode(char32_t u) const;
  // True when the font's table maps the code point to a glyph.
  bool HasGlyph(char32_t u) const { return map_.count(u) != 0; }
  // Glyph by index (0 .. glyph_count()-1).
  const uint8_t* Glyph(int index) const;

  // Whether pixel (x, y) of a glyph is set.
  bool PixelSet(const uint8_t* glyph, int x, int y) const {
    return (glyph[y * row_bytes() + x / 8] >> (7 - x % 8)) & 1;
  }

 private:
  PsfFont() = default;
  void AddMissingBlockElements();
  int width_ = 8, height_ = 16, glyph_count_ = 0, glyph_bytes_ = 16;
  std::vector<uint8_t> glyphs_;
  std::unordered_map<char32_t, int> map_;
  int fallback_ = 0;
};

}  // namespace kal
