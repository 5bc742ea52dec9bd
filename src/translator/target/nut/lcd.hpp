#pragma once
// The character table of the calculator's display: the character each
// display code shows, and the display code of each character. Codes 0x000
// to 0x03F and 0x100 to 0x13F hold the two glyph sets; the codes between
// have no glyph and show a space.

#include <array>
#include <cstdint>
#include <map>

namespace vornale::translator::target::nut {

inline constexpr std::int64_t lcdCodeCount = 320;

// The characters by display code 0 to 319.
const std::array<char32_t, lcdCodeCount>& lcdArray();

// The display code of each character of the glyph sets; a character shown
// by several codes has the highest of them. The space has its glyph code
// 0x020, not one of the codes without a glyph.
const std::map<char32_t, std::int64_t>& charMap();

// The character of a display code; a code above the table is the character
// of that code point, and a code outside Unicode gives U+FFFD.
char32_t lcdToChar(std::int64_t code);

// The display code of a character; a character the display lacks gives its
// code point.
std::int64_t charToLCD(char32_t c);

} // namespace vornale::translator::target::nut
