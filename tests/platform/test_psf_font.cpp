#include <gtest/gtest.h>
#include <zlib.h>

#include <set>
#include <stdexcept>
#include <string>

#include "platform/cp437.h"
#include "platform/hershey.h"
#include "platform/psf_font.h"
#include "platform/render.h"

namespace kal {
namespace {

std::string Le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A PSF2 font of 3 glyphs, 10 pixels wide (two bytes a row) and 2 high, with
// a Unicode table: glyph 0 = 'A' and U+00C4 (plus a sequence that must be
// skipped), glyph 1 = U+2550, glyph 2 = '?'.
std::string SmallPsf2() {
  std::string s = "\x72\xB5\x4A\x86";
  s += Le32(0) + Le32(32) + Le32(1) + Le32(3) + Le32(4) + Le32(2) + Le32(10);
  s += std::string("\xFF\xC0\x40\x80", 4);  // glyph 0
  s += std::string("\x00\x00\xFF\xC0", 4);  // glyph 1
  s += std::string("\x81\x00\x81\x00", 4);  // glyph 2
  s += "A\xC3\x84\xFE" "B\xCC\x88\xFF";
  s += "\xE2\x95\x90\xFF";
  s += "?\xFF";
  return s;
}

std::string Gzip(const std::string& raw) {
  z_stream zs{};
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(raw.size() + 128, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  zs.avail_in = static_cast<uInt>(raw.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

TEST(PsfFont, Psf2WithUnicodeTable) {
  for (const std::string& bytes : {SmallPsf2(), Gzip(SmallPsf2())}) {
    PsfFont f = PsfFont::FromBytes(bytes);
    EXPECT_EQ(f.width(), 10);
    EXPECT_EQ(f.height(), 2);
    EXPECT_EQ(f.row_bytes(), 2);
    EXPECT_EQ(f.GlyphForUnicode(U'A'), f.Glyph(0));
    EXPECT_EQ(f.GlyphForUnicode(U'\u00C4'), f.Glyph(0));
    EXPECT_EQ(f.GlyphForUnicode(U'\u2550'), f.Glyph(1));
    EXPECT_FALSE(f.HasGlyph(U'B'));             // only part of a sequence
    EXPECT_EQ(f.GlyphForUnicode(U'B'), f.Glyph(2));  // unknown: the '?' glyph
    const uint8_t* a = f.Glyph(0);
    EXPECT_TRUE(f.PixelSet(a, 0, 0));
    EXPECT_TRUE(f.PixelSet(a, 9, 0));
    EXPECT_FALSE(f.PixelSet(a, 0, 1));
    EXPECT_TRUE(f.PixelSet(a, 1, 1));
    EXPECT_TRUE(f.PixelSet(a, 8, 1));
    EXPECT_FALSE(f.PixelSet(a, 9, 1));
  }
}

TEST(PsfFont, Psf1WithUnicodeTable) {
  std::string s = "\x36\x04\x02\x01";  // 256 glyphs with a table, 1 row each
  for (int g = 0; g < 256; ++g) s += static_cast<char>(g);
  for (int g = 0; g < 256; ++g) {
    if (g == 0x41) s += std::string("\x41\x00\xC4\x00", 4);  // 'A' and U+00C4
    s += std::string("\xFF\xFF", 2);
  }
  PsfFont f = PsfFont::FromBytes(s);
  EXPECT_EQ(f.width(), 8);
  EXPECT_EQ(f.height(), 1);
  EXPECT_EQ(f.GlyphForUnicode(U'\u00C4')[0], 0x41);
}

TEST(PsfFont, MalformedFontsAreRefused) {
  const std::string bad[] = {"", "plain text", std::string("\x36\x04\x00\x10", 4) + "short",
                             SmallPsf2().substr(0, 40), Gzip("not a font")};
  for (const auto& b : bad) EXPECT_THROW(PsfFont::FromBytes(b), std::runtime_error);
  EXPECT_THROW(PsfFont::Load("/nonexistent/font.psf.gz"), std::runtime_error);
}

// A font that is missing is named, in German, in the report the examiner sees.
TEST(PsfFont, AMissingFontIsNamedInGerman) {
  const struct {
    const char* path;
    void (*load)(const std::string&);
  } cases[] = {
      {"/nonexistent/font.psf.gz", [](const std::string& p) { PsfFont::Load(p); }},
      {"/nonexistent/timesr.jhf", [](const std::string& p) { HersheyFont::Load(p, false); }},
  };
  for (const auto& c : cases) {
    try {
      c.load(c.path);
      ADD_FAILURE() << c.path << ": no error";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Schrift ") + c.path + " l\xC3\xA4sst sich nicht \xC3\xB6" "ffnen");
    }
  }
}

TEST(PsfFont, ConsoleFontShowsTheCodePage) {
  const PsfFont& f = PsfFont::Load(KAL_CONSOLE_FONT);
  EXPECT_EQ(&f, &PsfFont::Load(KAL_CONSOLE_FONT));  // loaded once
  EXPECT_EQ(f.width(), 8);
  EXPECT_EQ(f.height(), 16);
  // The letters, umlauts, box lines and blocks of the screens are all there
  // and distinct from the replacement glyph.
  for (uint8_t c : {uint8_t('A'), uint8_t(0x84), uint8_t(0x94), uint8_t(0x81), uint8_t(0x8E), uint8_t(0x99),
                    uint8_t(0x9A), uint8_t(0xE1), uint8_t(0xC9), uint8_t(0xCD), uint8_t(0xBB), uint8_t(0xBA),
                    uint8_t(0xC8), uint8_t(0xBC), uint8_t(0x18), uint8_t(0x19), uint8_t(0xDB), uint8_t(0xDC),
                    uint8_t(0xDF), uint8_t(0xB2)}) {
    EXPECT_NE(f.GlyphForUnicode(Cp437ToUnicode(c)), f.GlyphForUnicode(U'\uFFFD')) << std::hex << int(c);
  }
  EXPECT_EQ(f.GlyphForUnicode(U'\0'), f.GlyphForUnicode(U' '));  // an empty cell shows blank
  // Half blocks are exact halves even where the font has to make them.
  const uint8_t* upper = f.GlyphForUnicode(U'\u2580');
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(f.PixelSet(upper, x, y), y < 8) << x << "," << y;
}

// Runs of set pixels in one glyph row, and rows whose pixels are all set.
int RunsInRow(uint8_t bits) {
  int runs = 0;
  for (int x = 0; x < 8; ++x)
    if ((bits >> (7 - x) & 1) && (x == 0 || !(bits >> (8 - x) & 1))) ++runs;
  return runs;
}
int FullRows(const std::array<uint8_t, FrameRenderer::kCellHeight>& g) {
  int n = 0;
  for (uint8_t row : g) n += row == 0xFF;
  return n;
}

TEST(FrameRender, TextScreenDrawsEveryBoxLineOfThePcSet) {
  const FrameRenderer r;
  // The frames of the screens are double lines: two strokes where the
  // single line has one.
  EXPECT_EQ(FullRows(r.Glyph(0xCD)), 2);  // ═
  EXPECT_EQ(FullRows(r.Glyph(0xC4)), 1);  // ─
  EXPECT_EQ(RunsInRow(r.Glyph(0xBA)[0]), 2);  // ║
  EXPECT_EQ(RunsInRow(r.Glyph(0xB3)[0]), 1);  // │
  // Every single, double and mixed box character has its own shape.
  std::set<std::array<uint8_t, FrameRenderer::kCellHeight>> shapes;
  for (int c = 0xB3; c <= 0xDA; ++c) {
    EXPECT_TRUE(shapes.insert(r.Glyph(static_cast<uint8_t>(c))).second) << std::hex << c;
  }
  // Letters and umlauts keep the console font's shapes.
  const PsfFont& font = PsfFont::Load(KAL_CONSOLE_FONT);
  for (uint8_t c : {uint8_t('A'), uint8_t(0x84), uint8_t(0x9A), uint8_t(0xE1), uint8_t(0x86)}) {
    const uint8_t* g = font.GlyphForUnicode(Cp437ToUnicode(c));
    for (int y = 0; y < 16; ++y) EXPECT_EQ(r.Glyph(c)[y], g[y]) << std::hex << int(c) << " row " << y;
  }
}

}  // namespace
}  // namespace kal
