/*
 * Checks the display table in both directions, with codes that lack a glyph, codes past the table
 * and characters that several codes show.
 */
#include "translator/target/nut/lcd.hpp"

#include "translator/target/nut/char.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut {
namespace {

TEST(DisplayCharacters, ShowTheGlyphOfEachCode) {
  EXPECT_EQ(lcdToChar(0x001), U'A');
  EXPECT_EQ(lcdToChar(0x000), U'@');
  EXPECT_EQ(lcdToChar(0x020), U' ');
  EXPECT_EQ(lcdToChar(0x05A), U' ');
  EXPECT_EQ(lcdToChar(0x106), U'~');
  EXPECT_EQ(lcdToChar(0x110), U'\u03C0');
  EXPECT_EQ(lcdToChar(0x13F), U'\u0370');
  EXPECT_EQ(lcdToChar(0x140), U'\u0140');
  EXPECT_EQ(lcdToChar(-1), U'\uFFFD');
}

TEST(DisplayCharacters, ReverseMapTakesTheHighestCode) {
  EXPECT_EQ(charToLCD(U'A'), 0x001);
  EXPECT_EQ(charToLCD(U'@'), 0x000);
  EXPECT_EQ(charToLCD(U'0'), 0x030);
  EXPECT_EQ(charToLCD(U'a'), 0x121);
  EXPECT_EQ(charToLCD(U'e'), 0x125);
  EXPECT_EQ(charToLCD(U'~'), 0x116);
  EXPECT_EQ(charToLCD(U'\u03A3'), 0x13E);
  EXPECT_EQ(charToLCD(U'\u0370'), 0x13F);
  // This character is not in the table, so its code point comes back, although display code 0x0E9
  // itself shows a space.
  EXPECT_EQ(charToLCD(U'\u00E9'), 0x0E9);
  EXPECT_EQ(charToLCD(U' '), 0x020);
}

// Only the way from character to code and back is exact: code 0x101 shows "a", whose code in the
// map is 0x121.
TEST(DisplayCharacters, RoundTripForEveryCharacterOfTheTable) {
  for (const auto& [c, code] : charMap())
    EXPECT_EQ(lcdToChar(code), c);
  EXPECT_EQ(charToLCD(lcdToChar(0x110)), 0x110);
  EXPECT_EQ(charToLCD(lcdToChar(0x101)), 0x121);
}

// The result differs from lcdToChar, which gives a tilde for 0x106 and 0x116.
TEST(DisplayCharacters, DisplayCodesInCalculatorCharacters) {
  EXPECT_EQ(lcdToUnicode(0x106), U'\u03A3');
  EXPECT_EQ(lcdToUnicode(0x116), U'\u03A3');
  EXPECT_EQ(lcdToUnicode(0x10E), U'\u03A3');
  EXPECT_EQ(lcdToUnicode(0x001), U'A');
}

} // namespace
} // namespace vornale::translator::target::nut
