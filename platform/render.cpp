#include "platform/render.h"

#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/psf_font.h"
#include "platform/fatal.h"

namespace kal {

namespace {

// The text cursor covers these rows of its cell, like the PC's default
// underline cursor.
constexpr int kCursorFirstRow = 13;
constexpr int kCursorLastRow = 14;

// The usual console font draws the double and mixed box lines of the PC set
// as single lines and lacks the pictures of the control codes. Its sister
// face of the same family, in the same directory, has them with the same
// design for everything else; they are taken from there when it is present.
constexpr char kFullSetFace[] = "FullGreek-VGA16.psf.gz";

const PsfFont* FullSetFace(const std::string& font_path, const PsfFont& font) {
  const size_t slash = font_path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : font_path.substr(0, slash);
  const std::string path = dir + "/" + kFullSetFace;
  if (path == font_path) return nullptr;
  try {
    const PsfFont& full = PsfFont::Load(path);
    if (full.width() != font.width() || full.height() != font.height()) return nullptr;
    return &full;
  } catch (const std::exception&) {
    return nullptr;  // an install without it keeps the single lines
  }
}

bool IsDoubleOrMixedBoxLine(char32_t u) { return u >= U'\u2550' && u <= U'\u256C'; }

}  // namespace

void RgbaImage::Resize(int w, int h) {
  width = w;
  height = h;
  pixels.resize(static_cast<size_t>(w) * h);
}

FrameRenderer::FrameRenderer() : FrameRenderer(KAL_CONSOLE_FONT) {}

FrameRenderer::FrameRenderer(const std::string& font_path) {
  const PsfFont& main_font = PsfFont::Load(font_path);
  const PsfFont* full = FullSetFace(font_path, main_font);
  // Fonts of another size are cut or padded to the 8x16 cell.
  int rows = std::min(main_font.height(), kCellHeight);
  int cols = std::min(main_font.width(), kCellWidth);
  int top = main_font.height() < kCellHeight ? (kCellHeight - main_font.height()) / 2 : 0;
  for (int c = 0; c < 256; ++c) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(c));
    const bool from_full =
        full != nullptr && full->HasGlyph(u) && (IsDoubleOrMixedBoxLine(u) || !main_font.HasGlyph(u));
    const PsfFont& font = from_full ? *full : main_font;
    const uint8_t* g = font.GlyphForUnicode(u);
    for (int y = 0; y < rows; ++y) {
      uint8_t bits = 0;
      for (int x = 0; x < cols; ++x)
        if (font.PixelSet(g, x, y)) bits |= static_cast<uint8_t>(0x80 >> x);
      glyphs_[c][top + y] = bits;
    }
  }
}

void FrameRenderer::RenderText(const FrameSnapshot& s, RgbaImage& out) const {
  out.Resize(kTextWidth, kTextHeight);
  const std::array<Rgb, 16>& pal = StandardPalette();
  std::array<uint32_t, 16> colour;
  for (int i = 0; i < 16; ++i) colour[i] = PackRgba(pal[i].r, pal[i].g, pal[i].b);
  for (int row = 0; row < Console::kRows; ++row) {
    for (int col = 0; col < Console::kCols; ++col) {
      const Console::Cell& cell = s.cells[row * Console::kCols + col];
      uint32_t fg = colour[cell.attr & 15];
      uint32_t bg = colour[(cell.attr >> 4) & 7];
      bool hidden = (cell.attr & 0x80) && !s.blink_on;
      bool cursor = s.cursor_visible && s.cursor_on && col + 1 == s.cursor_col && row + 1 == s.cursor_row;
      const auto& glyph = glyphs_[cell.ch];
      for (int y = 0; y < kCellHeight; ++y) {
        uint8_t bits = hidden ? 0 : glyph[y];
        if (cursor && y >= kCursorFirstRow && y <= kCursorLastRow) bits = 0xFF;
        uint32_t* p = &out.pixels[static_cast<size_t>(row * kCellHeight + y) * kTextWidth + col * kCellWidth];
        for (int x = 0; x < kCellWidth; ++x) p[x] = (bits & (0x80 >> x)) ? fg : bg;
      }
    }
  }
}

void FrameRenderer::Render(const FrameSnapshot& s, RgbaImage& out) const {
  if (s.mode == DisplayMode::kText) {
    RenderText(s, out);
    return;
  }
  out.Resize(s.width, s.height);
  std::array<uint32_t, 256> colour;
  for (int i = 0; i < 256; ++i) colour[i] = PackRgba(s.palette[i].r, s.palette[i].g, s.palette[i].b);
  size_t n = static_cast<size_t>(s.width) * s.height;
  const uint8_t* src = s.indices.data();
  uint32_t* dst = out.pixels.data();
  for (size_t i = 0; i < n; ++i) dst[i] = colour[src[i]];
}

bool WritePng(const std::string& path, const RgbaImage& image, std::string* error) {
  auto fail = [&](const std::string& why) {
    // For standard error: UTF-8 (the reasons are CP437, as every text).
    if (error) *error = path + ": " + Cp437ToUtf8(why);
    return false;
  };
  // A frame may show patient names: for the owner only.
  const int fd = OpenPrivateFile(path, PrivateOpen::kTruncate);
  FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (!f) {
    const int err = errno;
    if (fd >= 0) ::close(fd);
    return fail(SystemErrorText(err));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return fail("nicht gen\x81gend Hauptspeicher");
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return fail("das Bild l\x84\xE1t sich nicht schreiben");
  }
  png_init_io(png, f);
  // Frames are written during runs: favour speed over size.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(&image.pixels[static_cast<size_t>(y) * image.width]));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) return fail(SystemErrorText(errno));
  return true;
}

bool ReadPng(const std::string& path, RgbaImage& image) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return false;
  img.format = PNG_FORMAT_RGBA;
  image.Resize(static_cast<int>(img.width), static_cast<int>(img.height));
  if (!png_image_finish_read(&img, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  return true;
}

}  // namespace kal
