#pragma once
// Unicode character classes and case mapping, after the Unicode database.

#include <string>
#include <string_view>

namespace vornale::common {

bool isLetter(char32_t c);       // general categories L*
bool isAlphaNumeric(char32_t c); // letters and numbers (L*, N*)
bool isUpperCase(char32_t c);    // Lu and Lt
bool isLowerCase(char32_t c);    // Ll
bool isNumber(char32_t c);       // N*
bool isMark(char32_t c);         // M*
bool isPunctuation(char32_t c);  // P*
bool isSymbolChar(char32_t c);   // S*
bool isSpaceChar(char32_t c);    // white space: tab to CR, space, and Zs
bool isPrintable(char32_t c);    // not a control, format, surrogate, private or unassigned code
bool isAsciiDigit(char32_t c);
bool isHexDigit(char32_t c); // 0-9, a-f, A-F
bool isOctDigit(char32_t c);

char32_t toUpperCase(char32_t c);
char32_t toLowerCase(char32_t c);

// A UTF-8 text with every letter mapped to its lower-case form.
std::string toLowerText(std::string_view text);

} // namespace vornale::common
