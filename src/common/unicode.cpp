/*
 * Classifies characters by turning the Unicode general category of a code point into a bit mask
 * and testing it against the categories that make up a class. ICU supplies the categories and the
 * case mappings of single characters, while the digit tests are plain range comparisons. Lowering
 * a whole text decodes the UTF-8, maps the code points and encodes them again, unless the text is
 * pure ASCII.
 */
#include "common/unicode.hpp"

#include "common/utf8.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>

namespace vornale::common {

namespace {

// A code point has one general category, so one bit is set and a nonzero AND means membership.
std::int32_t categoryMask(char32_t c) { return U_GET_GC_MASK(static_cast<UChar32>(c)); }

} // namespace

bool isLetter(char32_t c) { return (categoryMask(c) & U_GC_L_MASK) != 0; }
bool isAlphaNumeric(char32_t c) { return (categoryMask(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0; }
// Titlecase letters count as upper case too.
bool isUpperCase(char32_t c) { return (categoryMask(c) & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0; }
bool isLowerCase(char32_t c) { return (categoryMask(c) & U_GC_LL_MASK) != 0; }
bool isNumber(char32_t c) { return (categoryMask(c) & U_GC_N_MASK) != 0; }
bool isMark(char32_t c) { return (categoryMask(c) & U_GC_M_MASK) != 0; }
bool isPunctuation(char32_t c) { return (categoryMask(c) & U_GC_P_MASK) != 0; }
bool isSymbolChar(char32_t c) { return (categoryMask(c) & U_GC_S_MASK) != 0; }

bool isSpaceChar(char32_t c) {
  // Tab to carriage return are control characters, which the category test below would miss.
  if (c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0xA0)
    return true;
  // The space is the only ASCII space separator: the rest of ASCII needs no
  // category look-up.
  if (c < 0x80)
    return false;
  return (categoryMask(c) & U_GC_ZS_MASK) != 0;
}

bool isPrintable(char32_t c) {
  constexpr std::int32_t unprintable = U_GC_CC_MASK | U_GC_CF_MASK | U_GC_CS_MASK | U_GC_CO_MASK |
                                       U_GC_CN_MASK | U_GC_ZL_MASK | U_GC_ZP_MASK;
  // Space separators remain printable; line and paragraph separators do not.
  return c <= 0x10FFFF && (categoryMask(c) & unprintable) == 0;
}

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isHexDigit(char32_t c) {
  return isAsciiDigit(c) || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F');
}
bool isOctDigit(char32_t c) { return c >= U'0' && c <= U'7'; }

char32_t toUpperCase(char32_t c) {
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}
char32_t toLowerCase(char32_t c) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

std::string toLowerText(std::string_view text) {
  // In ASCII only the capital letters change: an ASCII text (most names
  // and mnemonics) is lowered byte by byte, without decoding it.
  const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  // Empty text also takes this branch and comes back empty.
  if (std::all_of(text.begin(), text.end(), isAscii)) {
    std::string lowered(text);
    for (char& c : lowered)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return lowered;
  }
  std::u32string chars = decodeUtf8(text);
  for (char32_t& c : chars)
    c = toLowerCase(c);
  return encodeUtf8(chars);
}

} // namespace vornale::common
