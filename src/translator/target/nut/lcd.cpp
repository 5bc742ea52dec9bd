/*
 * Builds the display's character table and derives the reverse map from it. Both are local
 * statics, made on first use and only read afterwards; making the map calls lcdArray and so makes
 * the table first. The two conversions look a value up there and fall back to the code point when
 * it is absent.
 */
#include "translator/target/nut/lcd.hpp"

namespace vornale::translator::target::nut {

namespace {

// The second glyph set, codes 0x100 to 0x13F.
constexpr char32_t secondSet[64] = {
    U'\u0370', U'a',      U'b',      U'c',      U'd',      U'e',      U'~',      U'\u02E3',
    U'\u0283', U'\u024E', U'\u023E', U'\u0239', U'\u03BC', U'\u2260', U'\u03A3', U'\u2280',
    U'\u03C0', U'\u03B1', U'\u03B2', U'\u03C4', U'\u03B6', U'\u0394', U'~',      U'\u0393',
    U'\u0283', U'\u024E', U'\u023E', U'\u0239', U'\u03BC', U'\u2260', U'\u03BB', U'\u2280',
    U'\u02E3', U'a',      U'b',      U'c',      U'd',      U'e',      U'f',      U'g',
    U'h',      U'i',      U'j',      U'k',      U'l',      U'm',      U'n',      U'o',
    U'p',      U'q',      U'r',      U's',      U't',      U'u',      U'v',      U'w',
    U'x',      U'y',      U'z',      U'{',      U'\u03B4', U'}',      U'\u03A3', U'\u0370',
};

std::array<char32_t, lcdCodeCount> buildTable() {
  std::array<char32_t, lcdCodeCount> table{};
  // Codes 0x40 to 0xFF are written by no loop below and keep this space.
  table.fill(U' ');
  for (std::int64_t code = 0; code < 0x20; ++code)
    table[code] = static_cast<char32_t>(code + 0x40);
  for (std::int64_t code = 0x20; code < 0x40; ++code)
    table[code] = static_cast<char32_t>(code);
  for (std::int64_t i = 0; i < 64; ++i)
    table[0x100 + i] = secondSet[i];
  return table;
}

// Without this test the space would map to 0xFF, the last blank code, instead of 0x20.
bool hasGlyph(std::int64_t code) { return code < 0x40 || code >= 0x100; }

} // namespace

const std::array<char32_t, lcdCodeCount>& lcdArray() {
  static const std::array<char32_t, lcdCodeCount> table = buildTable();
  return table;
}

const std::map<char32_t, std::int64_t>& charMap() {
  static const std::map<char32_t, std::int64_t> map = [] {
    std::map<char32_t, std::int64_t> m;
    // Codes rise and later ones overwrite, so the highest wins: the tilde, at 0x106 and 0x116,
    // ends with 0x116.
    for (std::int64_t code = 0; code < lcdCodeCount; ++code)
      if (hasGlyph(code))
        m.insert_or_assign(lcdArray()[code], code);
    return m;
  }();
  return map;
}

char32_t lcdToChar(std::int64_t code) {
  if (code >= 0 && code < lcdCodeCount)
    return lcdArray()[code];
  // Codes 0 to 319 have already returned, so this rejects only negative codes and those above
  // Unicode.
  if (code < 0 || code > 0x10FFFF)
    return U'\uFFFD';
  return static_cast<char32_t>(code);
}

std::int64_t charToLCD(char32_t c) {
  if (const auto found = charMap().find(c); found != charMap().end())
    return found->second;
  return static_cast<std::int64_t>(c);
}

} // namespace vornale::translator::target::nut
