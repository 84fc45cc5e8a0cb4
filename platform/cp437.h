// Code page 437: the character set of every text inside the program.
// Text is kept as CP437 bytes; conversion happens only for display, for the
// screen log and for files written on Linux.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kal {

// Unicode code point of a CP437 byte (0x00..0x1F as the PC's glyphs).
char32_t Cp437ToUnicode(uint8_t c);
// CP437 byte for a code point, or nothing when CP437 has no such character.
std::optional<uint8_t> UnicodeToCp437(char32_t u);

std::string Cp437ToUtf8(std::string_view cp437);
// Converts UTF-8 to CP437; characters CP437 lacks become '?'.
std::string Utf8ToCp437(std::string_view utf8);
// True when the bytes are valid UTF-8 containing at least one multi-byte sequence.
bool LooksLikeUtf8(std::string_view bytes);

// CP437 upper case as DOS did it for file names and answers: a-z, the
// umlauts ä ö ü and the letters with an upper-case form in the code page
// (å é ç æ ñ); all other characters stay as they are.
uint8_t Cp437Upper(uint8_t c);
std::string Cp437Upper(std::string_view s);

}  // namespace kal
