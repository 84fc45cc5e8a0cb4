/*
 * Converts text between CP437 bytes and Unicode or UTF-8, and raises CP437 letters to upper case.
 * A fixed table gives the code point of a byte; the map for the other direction is built from that
 * table on first use, with control characters and look-alikes added. Text coming in is decoded one
 * sequence at a time, joined with a following combining mark where possible, then looked up. The
 * UTF-8 test runs the same decoder as the conversion, so both agree on what a valid sequence is.
 */
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

namespace kal {

namespace {

// The PC's character set: the control range shows the PC glyphs, 0x7F the
// house, 0x80..0xFF the usual accented letters, box drawing and symbols.
constexpr std::array<char32_t, 256> kTable = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

const std::unordered_map<char32_t, uint8_t>& ReverseTable() {
  // Built once, on the first call, and never changed afterwards, so the returned reference stays
  // valid between calls.
  static const std::unordered_map<char32_t, uint8_t> map = [] {
    std::unordered_map<char32_t, uint8_t> m;
    // Glyph code points come first; emplace leaves an existing key alone, so the look-alikes added
    // below cannot displace a character of the table.
    for (int i = 0; i < 256; ++i) m.emplace(kTable[i], static_cast<uint8_t>(i));
    // Control characters in Unicode text stay control characters.
    for (char32_t c = 0; c < 0x20; ++c) m[c] = static_cast<uint8_t>(c);
    // The table gives 0x7F as U+2302, so U+007F needs its own entry. Both code points now lead to
    // byte 0x7F.
    m[0x7F] = 0x7F;
    // Look-alikes that texts use for the same letters.
    m.emplace(0x03B2, 0xE1);  // Greek beta as sharp s
    m.emplace(0x03BC, 0xE6);  // Greek mu as micro sign
    m.emplace(0x2126, 0xEA);  // ohm sign
    m.emplace(0x2211, 0xE4);  // n-ary summation
    m.emplace(0x2208, 0xEE);  // element of
    return m;
  }();
  return map;
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid
// (overlong forms, surrogates and values beyond U+10FFFF count as invalid).
size_t DecodeUtf8(std::string_view s, size_t i, char32_t& out) {
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  uint8_t c = b(i);
  if (c < 0x80) { out = c; return 1; }
  size_t len;
  // min is the smallest value that needs this length; a smaller result is an overlong form. The
  // bytes C0 80 give v = 0, below 0x80, and are refused.
  char32_t v, min;
  if ((c & 0xE0) == 0xC0) { len = 2; v = c & 0x1F; min = 0x80; }
  else if ((c & 0xF0) == 0xE0) { len = 3; v = c & 0x0F; min = 0x800; }
  else if ((c & 0xF8) == 0xF0) { len = 4; v = c & 0x07; min = 0x10000; }
  else return 0;
  // A sequence cut off by the end of the text is invalid; this test also keeps the loop below
  // inside s.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    // Each following byte adds six bits: C3 A4 starts with v = 3 and becomes 0xC0 | 0x24 = 0xE4,
    // the letter ä.
    v = (v << 6) | (b(i + k) & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  out = v;
  return len;
}

// Expects a valid code point and does not check for surrogates or values beyond U+10FFFF. U+2502,
// for example, is written as E2 94 82.
void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

// A letter followed by a combining mark (decomposed text) becomes the
// precomposed letter when there is one.
char32_t Compose(char32_t base, char32_t mark) {
  struct Entry { char32_t base, mark, composed; };
  // Every composed letter must exist in kTable, because Utf8ToCp437 dereferences its lookup
  // without a test. Check that before adding a pair.
  static constexpr Entry kEntries[] = {
      {'a', 0x0308, 0xE4}, {'o', 0x0308, 0xF6}, {'u', 0x0308, 0xFC},
      {'A', 0x0308, 0xC4}, {'O', 0x0308, 0xD6}, {'U', 0x0308, 0xDC},
      {'e', 0x0308, 0xEB}, {'i', 0x0308, 0xEF}, {'y', 0x0308, 0xFF},
      {'e', 0x0301, 0xE9}, {'E', 0x0301, 0xC9}, {'a', 0x0301, 0xE1},
      {'i', 0x0301, 0xED}, {'o', 0x0301, 0xF3}, {'u', 0x0301, 0xFA},
      {'a', 0x0300, 0xE0}, {'e', 0x0300, 0xE8}, {'i', 0x0300, 0xEC},
      {'o', 0x0300, 0xF2}, {'u', 0x0300, 0xF9}, {'a', 0x0302, 0xE2},
      {'e', 0x0302, 0xEA}, {'i', 0x0302, 0xEE}, {'o', 0x0302, 0xF4},
      {'u', 0x0302, 0xFB}, {'n', 0x0303, 0xF1}, {'N', 0x0303, 0xD1},
      {'c', 0x0327, 0xE7}, {'C', 0x0327, 0xC7}, {'a', 0x030A, 0xE5},
      {'A', 0x030A, 0xC5},
  };
  for (const auto& e : kEntries)
    if (e.base == base && e.mark == mark) return e.composed;
  return 0;
}

bool IsCombiningMark(char32_t u) { return u >= 0x0300 && u <= 0x036F; }

}  // namespace

char32_t Cp437ToUnicode(uint8_t c) { return kTable[c]; }

std::optional<uint8_t> UnicodeToCp437(char32_t u) {
  const auto& m = ReverseTable();
  auto it = m.find(u);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size() + cp437.size() / 2);
  // Control bytes are converted as glyphs too: 0x0A comes out as U+25D9, not as a line break, so
  // lines have to be separated before the call.
  for (char ch : cp437) AppendUtf8(out, kTable[static_cast<uint8_t>(ch)]);
  return out;
}

std::string Utf8ToCp437(std::string_view utf8) {
  std::string out;
  // Each pass consumes at least one byte and writes at most one, so the result is never longer
  // than the input.
  out.reserve(utf8.size());
  char32_t prev = 0;  // code point of the last character written, for composing
  for (size_t i = 0; i < utf8.size();) {
    char32_t u;
    size_t len = DecodeUtf8(utf8, i, u);
    if (len == 0) {  // a broken sequence: one byte becomes one '?'
      out += '?';
      // A non-zero prev promises that the last byte of out is that character. Clearing it here
      // keeps a following mark from replacing the '?'.
      prev = 0;
      ++i;
      continue;
    }
    i += len;
    if (u == 0xFEFF) continue;  // byte-order mark
    if (IsCombiningMark(u)) {
      char32_t composed = prev ? Compose(prev, u) : 0;
      if (composed) {
        // Overwrites the base letter already written: 'a' followed by CC 88 (U+0308) turns the
        // last byte from 0x61 into 0x84.
        out.back() = static_cast<char>(*UnicodeToCp437(composed));
        prev = composed;
      }
      // prev stays as it was, so a later mark can still compose with the same letter.
      continue;  // a mark that does not compose is dropped
    }
    auto c = UnicodeToCp437(u);
    out += c ? static_cast<char>(*c) : '?';
    prev = c ? u : 0;
  }
  return out;
}

bool LooksLikeUtf8(std::string_view bytes) {
  bool multi = false;
  for (size_t i = 0; i < bytes.size();) {
    char32_t u;
    size_t len = DecodeUtf8(bytes, i, u);
    if (len == 0) return false;
    if (len > 1) multi = true;
    i += len;
  }
  // Plain ASCII and empty input give false, since they need no conversion. A lone CP437 ä (0x84)
  // is no valid lead byte and has already returned false above.
  return multi;
}

// Letters whose capital is missing from the code page fall through to the default: à (0x85) and ß
// (0xE1) stay unchanged.
uint8_t Cp437Upper(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  switch (c) {
    case 0x84: return 0x8E;  // ä
    case 0x94: return 0x99;  // ö
    case 0x81: return 0x9A;  // ü
    case 0x86: return 0x8F;  // å
    case 0x82: return 0x90;  // é
    case 0x87: return 0x80;  // ç
    case 0x91: return 0x92;  // æ
    case 0xA4: return 0xA5;  // ñ
    default: return c;
  }
}

// Works byte for byte, so the length never changes.
std::string Cp437Upper(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(Cp437Upper(static_cast<uint8_t>(ch)));
  return out;
}

}  // namespace kal
