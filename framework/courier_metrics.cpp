/*
 * Measures CP437 text set in Courier and gives each byte its PostScript glyph name. Both width
 * functions add up the advances in 1/1000 em and scale them by the point size; one keeps the
 * fraction, the other stays in integers and rounds. The names come from two constant tables for
 * the ranges from 0x20 and from 0x80, with a switch for the bytes outside them. No state is kept,
 * so the calls may come in any order.
 */
#include "framework/courier_metrics.h"

#include <array>

namespace kal::courier {

namespace {

// 0x20..0x7E.
constexpr std::array<std::string_view, 95> kAscii = {
    "space", "exclam", "quotedbl", "numbersign", "dollar", "percent", "ampersand", "quotesingle",
    "parenleft", "parenright", "asterisk", "plus", "comma", "hyphen", "period", "slash",
    "zero", "one", "two", "three", "four", "five", "six", "seven",
    "eight", "nine", "colon", "semicolon", "less", "equal", "greater", "question",
    "at", "A", "B", "C", "D", "E", "F", "G",
    "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W",
    "X", "Y", "Z", "bracketleft", "backslash", "bracketright", "asciicircum", "underscore",
    "grave", "a", "b", "c", "d", "e", "f", "g",
    "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w",
    "x", "y", "z", "braceleft", "bar", "braceright", "asciitilde"};

// 0x80..0xFF; "space" where Courier has no such glyph (box drawing, most
// Greek letters, mathematical signs).
constexpr std::array<std::string_view, 128> kHigh = {
    // 0x80
    "Ccedilla", "udieresis", "eacute", "acircumflex", "adieresis", "agrave", "aring", "ccedilla",
    "ecircumflex", "edieresis", "egrave", "idieresis", "icircumflex", "igrave", "Adieresis", "Aring",
    // 0x90
    "Eacute", "ae", "AE", "ocircumflex", "odieresis", "ograve", "ucircumflex", "ugrave",
    "ydieresis", "Odieresis", "Udieresis", "cent", "sterling", "yen", "space", "florin",
    // 0xA0
    "aacute", "iacute", "oacute", "uacute", "ntilde", "Ntilde", "ordfeminine", "ordmasculine",
    "questiondown", "space", "logicalnot", "onehalf", "onequarter", "exclamdown", "guillemotleft",
    "guillemotright",
    // 0xB0
    "space", "space", "space", "space", "space", "space", "space", "space",
    "space", "space", "space", "space", "space", "space", "space", "space",
    // 0xC0
    "space", "space", "space", "space", "space", "space", "space", "space",
    "space", "space", "space", "space", "space", "space", "space", "space",
    // 0xD0
    "space", "space", "space", "space", "space", "space", "space", "space",
    "space", "space", "space", "space", "space", "space", "space", "space",
    // 0xE0
    "space", "germandbls", "space", "space", "space", "space", "mu", "space",
    "space", "space", "space", "space", "space", "space", "space", "space",
    // 0xF0
    "space", "plusminus", "space", "space", "space", "space", "divide", "space",
    "degree", "periodcentered", "periodcentered", "space", "space", "twosuperior", "space", "space"};

}  // namespace

double Width(std::string_view cp437, double size) {
  double units = 0;
  // The cast keeps bytes from 0x80 up from turning negative where char is signed.
  for (char c : cp437) units += Advance(static_cast<uint8_t>(c));
  return units * size / 1000.0;
}

// Three characters at 11 points give 1800 * 11 = 19800 thousandths, which rounds to 20 points;
// empty text gives 0.
int WholeWidth(std::string_view cp437, int size) {
  long units = 0;
  for (char c : cp437) units += Advance(static_cast<uint8_t>(c));
  const long thousandths = units * size;  // width in 1/1000 point
  // The division cuts off the fraction, so the added 500 makes it round. This holds for sizes of
  // zero and more.
  return static_cast<int>((thousandths + 500) / 1000);
}

// The table index is the distance from the start of the range: 0x84 takes kHigh[4], "adieresis".
// 0x7F and the control codes without a case fall through to "space". The views point at string
// literals and stay valid for the whole run.
std::string_view GlyphName(uint8_t c) {
  if (c >= 0x20 && c <= 0x7E) return kAscii[c - 0x20];
  if (c >= 0x80) return kHigh[c - 0x80];
  switch (c) {
    case 0x07: return "bullet";     // the PC's bullet glyph
    case 0x14: return "paragraph";  // pilcrow
    case 0x15: return "section";
    default: return "space";
  }
}

}  // namespace kal::courier
