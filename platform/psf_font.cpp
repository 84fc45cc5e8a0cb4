/*
 * Turns the bytes of a console font into glyph bitmaps plus a map from code points to glyph
 * indexes. Load looks in its cache first, then takes the bytes from the program's built-in fonts
 * or from disk and hands them to FromBytes. That unpacks them if needed, reads the header and
 * bitmaps, fills the map from the Unicode table, adds absent block shapes and last of all picks
 * the fallback glyph. Lookups go from code point to index to a pointer into the one bitmap array,
 * so they depend on the map, the glyph count and that array staying in step.
 */
#include "platform/psf_font.h"

#include <zlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/embedded_fonts.h"

namespace kal {

namespace {

// Reads in chunks until gzread reports 0, the end of the data. The handle is closed before a read
// error is thrown.
std::string ReadMaybeGzipped(const std::string& path) {
  // gzread passes uncompressed files through unchanged.
  gzFile f = gzopen(path.c_str(), "rb");
  // The literal is split after \xB6 because a hex escape takes in every hex digit that follows,
  // and the "f" of "ffnen" is one.
  if (!f) throw std::runtime_error("Schrift " + path + " l\xC3\xA4sst sich nicht \xC3\xB6" "ffnen");
  std::string out;
  char buf[16384];
  for (;;) {
    int n = gzread(f, buf, sizeof buf);
    if (n < 0) {
      gzclose(f);
      throw std::runtime_error("Schrift " + path + " l\xC3\xA4sst sich nicht lesen");
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  gzclose(f);
  return out;
}

// The caller must make sure that four bytes exist at `at`. Going through uint8_t first keeps bytes
// from 0x80 up from being sign-extended into the higher bits.
uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

// Decodes one UTF-8 sequence of a PSF2 table; returns false at a malformed byte.
bool NextUtf8(const std::string& b, size_t& i, size_t end, char32_t& out) {
  uint8_t c = static_cast<uint8_t>(b[i]);
  int extra = 0;
  if (c < 0x80) { out = c; }
  else if ((c & 0xE0) == 0xC0) { out = c & 0x1F; extra = 1; }
  else if ((c & 0xF0) == 0xE0) { out = c & 0x0F; extra = 2; }
  else if ((c & 0xF8) == 0xF0) { out = c & 0x07; extra = 3; }
  else return false;
  // A sequence cut off by the end of the table is refused before i moves, so the caller has to
  // step on itself or it would loop forever.
  if (i + extra >= end) return false;
  ++i;
  for (int k = 0; k < extra; ++k, ++i) {
    if (i >= end) return false;
    uint8_t d = static_cast<uint8_t>(b[i]);
    if ((d & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 96 80 starts as 0x02, becomes 0x96 and ends as
    // 0x2580, the upper half block.
    out = (out << 6) | (d & 0x3F);
  }
  return true;
}

}  // namespace

PsfFont PsfFont::FromBytes(const std::string& raw) {
  std::string bytes = raw;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0x1F &&
      static_cast<uint8_t>(bytes[1]) == 0x8B) {
    // Compressed in memory: inflate with zlib's gzip mode.
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
      throw std::runtime_error("Schrift: Entpacken l\xC3\xA4sst sich nicht beginnen");
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    zs.avail_in = static_cast<uInt>(raw.size());
    std::string out;
    char buf[16384];
    int rc;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(buf);
      zs.avail_out = sizeof buf;
      rc = inflate(&zs, Z_NO_FLUSH);
      // Input that ends too early lands here too: with nothing left to read, inflate returns
      // Z_BUF_ERROR, so the loop throws instead of spinning.
      if (rc != Z_OK && rc != Z_STREAM_END) {
        inflateEnd(&zs);
        throw std::runtime_error("Schrift: gepackte Schriftdatei besch\xC3\xA4" "digt");
      }
      out.append(buf, sizeof buf - zs.avail_out);
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    bytes = std::move(out);
  }

  PsfFont font;
  size_t table_at = 0;
  bool has_table = false;
  bool psf1 = false;
  if (bytes.size() >= 4 && static_cast<uint8_t>(bytes[0]) == 0x36 &&
      static_cast<uint8_t>(bytes[1]) == 0x04) {
    psf1 = true;
    uint8_t mode = static_cast<uint8_t>(bytes[2]);
    font.width_ = 8;
    font.height_ = static_cast<uint8_t>(bytes[3]);
    font.glyph_count_ = (mode & 0x01) ? 512 : 256;
    font.glyph_bytes_ = font.height_;
    has_table = (mode & 0x06) != 0;
    // Four header bytes, then the bitmaps: 256 glyphs of 16 rows need 4 + 256 * 16 = 4100 bytes.
    // The Unicode table, if there is one, starts right behind them.
    size_t need = 4 + static_cast<size_t>(font.glyph_count_) * font.glyph_bytes_;
    if (font.height_ == 0 || bytes.size() < need)
      throw std::runtime_error("Schrift: PSF1-Schrift unvollst\xC3\xA4ndig");
    font.glyphs_.assign(bytes.begin() + 4, bytes.begin() + static_cast<long>(need));
    table_at = need;
  } else if (bytes.size() >= 32 && Le32(bytes, 0) == 0x864AB572u) {
    uint32_t header = Le32(bytes, 8);
    uint32_t flags = Le32(bytes, 12);
    uint32_t count = Le32(bytes, 16);
    uint32_t charsize = Le32(bytes, 20);
    uint32_t height = Le32(bytes, 24);
    uint32_t width = Le32(bytes, 28);
    // The limits keep the size computation and the casts to int below in range. charsize must
    // match the row layout because pixel access works from row_bytes(): a 12x24 glyph has 2 bytes
    // per row, so 48 in all.
    if (width == 0 || height == 0 || width > 64 || height > 128 || count == 0 || count > 65536 ||
        charsize != height * ((width + 7) / 8))
      throw std::runtime_error("Schrift: PSF2-Kopf ung\xC3\xBCltig");
    size_t need = static_cast<size_t>(header) + static_cast<size_t>(count) * charsize;
    // The bitmaps start where the header says it ends, so a longer header is skipped over, but one
    // below 32 would overlap the fields just read.
    if (header < 32 || bytes.size() < need) throw std::runtime_error("Schrift: PSF2-Schrift unvollst\xC3\xA4ndig");
    font.width_ = static_cast<int>(width);
    font.height_ = static_cast<int>(height);
    font.glyph_count_ = static_cast<int>(count);
    font.glyph_bytes_ = static_cast<int>(charsize);
    font.glyphs_.assign(bytes.begin() + header, bytes.begin() + static_cast<long>(need));
    has_table = (flags & 1) != 0;
    table_at = need;
  } else {
    throw std::runtime_error("Schrift: keine PSF-Schrift");
  }

  if (has_table) {
    size_t i = table_at;
    const size_t end = bytes.size();
    // The table holds one entry per glyph, in glyph order. If it ends early, the remaining glyphs
    // simply stay unmapped; that is not an error.
    for (int g = 0; g < font.glyph_count_ && i < end; ++g) {
      bool in_sequence = false;  // sequences (combining forms) are not single code points
      if (psf1) {
        while (i + 1 < end) {
          uint16_t v = static_cast<uint16_t>(static_cast<uint8_t>(bytes[i]) |
                                             static_cast<uint8_t>(bytes[i + 1]) << 8);
          i += 2;
          if (v == 0xFFFF) break;
          if (v == 0xFFFE) { in_sequence = true; continue; }
          // emplace leaves an existing entry alone, so a code point listed under several glyphs
          // keeps the first one.
          if (!in_sequence) font.map_.emplace(static_cast<char32_t>(v), g);
        }
      } else {
        while (i < end) {
          uint8_t c = static_cast<uint8_t>(bytes[i]);
          // Neither 0xFF nor 0xFE can occur in UTF-8, so both markers can be tested before
          // decoding.
          if (c == 0xFF) { ++i; break; }
          if (c == 0xFE) { ++i; in_sequence = true; continue; }
          char32_t u;
          if (!NextUtf8(bytes, i, end, u)) { ++i; continue; }
          if (!in_sequence) font.map_.emplace(u, g);
        }
      }
    }
  } else {
    // No table: assume the glyphs stand in code order.
    for (int g = 0; g < font.glyph_count_ && g < 256; ++g) font.map_.emplace(static_cast<char32_t>(g), g);
  }

  // Must come after the map is filled, since only shapes missing from it are added.
  font.AddMissingBlockElements();

  auto fb = font.map_.find(U'\uFFFD');
  if (fb == font.map_.end()) fb = font.map_.find(U'?');
  font.fallback_ = fb == font.map_.end() ? 0 : fb->second;
  return font;
}

// Compares the path text exactly, so another spelling of the same path counts as not built in.
const EmbeddedFont* FindEmbeddedFont(const std::string& path) {
  for (const EmbeddedFont& f : EmbeddedFonts())
    if (path == f.path) return &f;
  return nullptr;
}

const PsfFont& PsfFont::Load(const std::string& path) {
  // Parsed fonts are immutable once made; the cache only saves parsing the
  // same file twice.
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<const PsfFont>> cache;
  // Held during parsing as well, so two threads asking for the same font cannot both parse it. If
  // parsing throws, nothing has been cached and the next call tries again.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(path);
  if (it != cache.end()) return *it->second;
  // A font built into the program is taken from there; any other is read.
  const EmbeddedFont* built_in = FindEmbeddedFont(path);
  auto font = std::make_unique<const PsfFont>(
      FromBytes(built_in ? std::string(reinterpret_cast<const char*>(built_in->bytes), built_in->size)
                         : ReadMaybeGzipped(path)));
  // Taken before the pointer is moved into the map; the font itself stays where it is on the heap,
  // so the reference remains valid.
  const PsfFont& ref = *font;
  cache.emplace(path, std::move(font));
  return ref;
}

void PsfFont::AddMissingBlockElements() {
  // Some console fonts leave out the half blocks and shades of the PC set;
  // they are plain patterns, so they are made here when missing.
  const int w = width_, h = height_;
  auto add = [&](char32_t u, auto pixel) {
    if (map_.count(u)) return;
    std::vector<uint8_t> g(static_cast<size_t>(glyph_bytes_), 0);
    // Rows are packed with the leftmost pixel in the top bit: x = 10 sets 0x20 in the row's second
    // byte.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (pixel(x, y)) g[static_cast<size_t>(y * row_bytes() + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    glyphs_.insert(glyphs_.end(), g.begin(), g.end());
    // The old count is the index of the glyph just appended, and raising it lets Glyph accept that
    // index: with 256 glyphs the new one gets 256 and the count becomes 257.
    map_.emplace(u, glyph_count_++);
  };
  // Both halves split at h / 2, so they neither overlap nor leave a gap at odd heights: of 15 rows
  // the upper takes 0 to 6, the lower 7 to 14.
  add(U'\u2580', [&](int, int y) { return y < h / 2; });   // upper half
  add(U'\u2584', [&](int, int y) { return y >= h / 2; });  // lower half
  add(U'\u2588', [&](int, int) { return true; });          // full block
  add(U'\u258C', [&](int x, int) { return x < w / 2; });   // left half
  add(U'\u2590', [&](int x, int) { return x >= w / 2; });  // right half
  // In each 2x2 square of pixels the three shades set one, two and three pixels.
  add(U'\u2591', [&](int x, int y) { return x % 2 == 0 && y % 2 == 0; });      // light shade
  add(U'\u2592', [&](int x, int y) { return (x + y) % 2 == 0; });              // medium shade
  add(U'\u2593', [&](int x, int y) { return !(x % 2 == 0 && y % 2 == 0); });   // dark shade
}

const uint8_t* PsfFont::GlyphForUnicode(char32_t u) const {
  auto it = map_.find(u);
  if (it == map_.end()) {
    // Look-alike shapes fonts carry under another code point.
    char32_t alt = 0;
    switch (u) {
      case U'\u25BA': alt = U'\u25B6'; break;  // black right-pointing pointer
      case U'\u25C4': alt = U'\u25C0'; break;  // black left-pointing pointer
      case U'\u2022': alt = U'\u00B7'; break;  // bullet
      case U'\u00A0': alt = U' '; break;
      case U'\0': alt = U' '; break;  // an empty cell
      default: break;
    }
    // Only one substitute is tried; if the font lacks that too, the fallback glyph is used.
    if (alt) it = map_.find(alt);
  }
  return Glyph(it == map_.end() ? fallback_ : it->second);
}

// The pointer leads into the font's own storage, so it is valid only while the font lives.
const uint8_t* PsfFont::Glyph(int index) const {
  if (index < 0 || index >= glyph_count_) index = fallback_;
  return glyphs_.data() + static_cast<size_t>(index) * glyph_bytes_;
}

}  // namespace kal
