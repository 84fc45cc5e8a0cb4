// Metrics of the Courier typeface as published by its maker (units of
// 1/1000 em) and the glyph names the kit's re-encoded Courier gives to the
// bytes of code page 437.
#pragma once
#include <cstdint>
#include <string_view>

namespace kal::courier {

// Every Courier glyph advances 600/1000 em.
constexpr int kAdvance = 600;
constexpr int kCapHeight = 562;
constexpr int kXHeight = 426;
constexpr int kAscender = 629;
constexpr int kDescender = -157;
// Extent of the accented capitals (Ä) and of the deepest descender, for
// bounding boxes.
constexpr int kTop = 805;
constexpr int kBottom = -250;

// Advance of one CP437 byte in 1/1000 em.
constexpr int Advance(uint8_t) { return kAdvance; }

// Exact printed width of a CP437 text at `size` points.
double Width(std::string_view cp437, double size);

// Printed width in whole points, rounded to the nearest (halves up).
int WholeWidth(std::string_view cp437, int size);

// PostScript glyph name for a CP437 byte in the kit's encoding: ASCII by its
// standard name (0x2D is "hyphen", 0x27 "quotesingle", 0x60 "grave"), the
// CP437 letters and signs Courier carries by theirs ("adieresis",
// "germandbls", ...), everything else "space" so a table keeps its columns.
std::string_view GlyphName(uint8_t cp437);

}  // namespace kal::courier
