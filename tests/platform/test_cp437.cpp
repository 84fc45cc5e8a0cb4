/*
 * Checks the conversions between CP437 bytes, Unicode and UTF-8, the test for UTF-8 text and the
 * upper-casing of CP437 letters. Round trips over all 256 byte values show that no byte is lost,
 * while tables pin chosen results. Towards CP437 the mapping is not one to one: a character
 * without a byte becomes a question mark, and two characters may share a byte.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

namespace kal {
namespace {

TEST(Cp437, EveryByteSurvivesTheUnicodeRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b)));
    ASSERT_TRUE(back.has_value()) << "byte " << b;
    EXPECT_EQ(*back, b) << "byte " << b;
  }
}

TEST(Cp437, AllBytesSurviveTheUtf8RoundTrip) {
  std::string all;
  // Byte 0 is part of the string, so neither conversion may stop at a NUL.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(all)), all);
}

TEST(Cp437, TableEntries) {
  struct Case { uint8_t byte; char32_t unicode; };
  // The listed bytes below 0x20 map to their screen symbols, not to control codes: 0x18 is the
  // arrow U+2191.
  const Case cases[] = {
      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x18, U'\u2191'}, {0x19, U'\u2193'},
      {0x1F, U'\u25BC'}, {0x41, U'A'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
      {0x81, U'\u00FC'}, {0x84, U'\u00E4'}, {0x8E, U'\u00C4'}, {0x94, U'\u00F6'},
      {0x99, U'\u00D6'}, {0x9A, U'\u00DC'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'},
      {0xBA, U'\u2551'}, {0xBB, U'\u2557'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'},
      {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'},
      {0xF8, U'\u00B0'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.byte), c.unicode) << std::hex << int(c.byte);
}

TEST(Cp437, Utf8ToCp437Conversions) {
  struct Case { const char* utf8; std::string cp437; };
  // Literals are split before a letter such as e because a hex escape takes in every hex digit
  // that follows. In the broken sequence only the stray lead byte becomes a question mark; the
  // bracket after it survives.
  const Case cases[] = {
      {"M\xC3\xBCller", "M\x81ller"},
      {"Stra\xC3\x9F" "e \xC3\x84rger \xC3\x96l \xC3\x9C" "bel", "Stra\xE1" "e \x8Erger \x99l \x9A" "bel"},
      {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", "\xC9\xCD\xBB"},
      {"preis 5\xE2\x82\xAC", "preis 5?"},                       // no euro sign in CP437
      {"a\xC3(b", "a?(b"},                                        // broken sequence
      {"\xEF\xBB\xBFKopf", "Kopf"},                               // byte-order mark dropped
      {"Mu\xCC\x88ller", "M\x81ller"},                            // decomposed umlaut
      {"x\xCC\x81y", "xy"},                                       // mark without a composed form
      {"tab\there\r\n", "tab\there\r\n"},                         // control characters stay
      {"\xCE\xB2", "\xE1"},                                       // Greek beta shown as sharp s
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.utf8;
}

TEST(Cp437, LooksLikeUtf8) {
  struct Case { std::string bytes; bool utf8; };
  // Plain ASCII gives false, since it holds no multi-byte sequence to tell the encodings apart.
  // One malformed sequence is enough for false as well.
  const Case cases[] = {
      {"", false},
      {"plain ASCII", false},
      {"M\xC3\xBCller", true},
      {"M\x81ller", false},                 // CP437 umlaut
      {"\x84\x94\x81", false},
      {"\xC0\xAF", false},                  // overlong
      {"\xED\xA0\x80", false},              // surrogate
      {"\xE2\x82", false},                  // truncated
      {"\xF0\x9F\x98\x80", true},           // four bytes
      {"\xF4\x90\x80\x80", false},          // beyond U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(LooksLikeUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(Cp437, UpperCase) {
  struct Case { uint8_t in, out; };
  // The backquote and the brace are the direct neighbours of a and z, so a range that is off by
  // one shows up here.
  const Case cases[] = {
      {'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'0', '0'}, {'{', '{'}, {'`', '`'},
      {0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x86, 0x8F}, {0x82, 0x90},
      {0x87, 0x80}, {0x91, 0x92}, {0xA4, 0xA5},
      {0xE1, 0xE1},  // ß has no capital
      {0x85, 0x85},  // à stays
      {0x8E, 0x8E},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437Upper(c.in), c.out) << std::hex << int(c.in);
  EXPECT_EQ(Cp437Upper(std::string("m\x81ller.n01")), "M\x9ALLER.N01");
}

}  // namespace
}  // namespace kal
