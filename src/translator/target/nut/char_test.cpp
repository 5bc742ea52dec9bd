/*
 * Checks the character mapping in both directions, first on single characters, then on whole names
 * and on their quoted form. The last test walks the mapping table itself, so a row added there is
 * covered without a new case.
 */
#include "translator/target/nut/char.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut {
namespace {

TEST(CalculatorCharacters, UnicodeToCalculatorCode) {
  EXPECT_EQ(unicodeToChar41(U'\u03A3'), 0x7Eu);
  EXPECT_EQ(unicodeToChar41(U'~'), U'~');
  EXPECT_EQ(unicodeToChar41(U'\u251C'), 0x7Fu);
  EXPECT_EQ(unicodeToChar41(U'A'), U'A');
  EXPECT_EQ(unicodeToChar41(U'\u2260'), 0x1Du);
  EXPECT_EQ(unicodeToChar41(U'\u4E00'), U'\u4E00');
}

// 0xFF stands for the codes outside the table, which come back unchanged.
TEST(CalculatorCharacters, CalculatorCodeToUnicode) {
  EXPECT_EQ(char41ToUnicode(0x7E), U'\u03A3');
  EXPECT_EQ(char41ToUnicode(0x0C), U'\u03BC');
  EXPECT_EQ(char41ToUnicode(0x0D), U'\u2280');
  EXPECT_EQ(char41ToUnicode(0x41), U'A');
  EXPECT_EQ(char41ToUnicode(0xFF), 0xFFu);
}

// Each pair is checked both ways. The Ä takes two bytes in UTF-8 and must survive whole, which a
// mapping byte by byte would not ensure.
TEST(CalculatorCharacters, NamesTakeTheCalculatorsCharactersAndBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"~X", "\u03A3X"},
      {"A\x1D\x7F", "A\u2260\u251C"},
      {"\u00C4BC", "\u00C4BC"},
      {"", ""},
  };
  for (const auto& [codes, shown] : cases) {
    EXPECT_EQ(char41NameToUnicode(codes), shown) << codes;
    EXPECT_EQ(unicodeNameToChar41(shown), codes) << shown;
  }
  // A name already in codes reads as itself.
  EXPECT_EQ(unicodeNameToChar41("~X"), "~X");
}

// Code 0x0E is written \SO, and \SOH is an escape of its own, so an H right after it needs the
// empty \& between them. A Σ in between already ends the escape.
TEST(CalculatorCharacters, QuotedRpnNamesShowTheCalculatorsCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"~X", "\"\u03A3X\""},
      {"A\"B", "\"A\\\"B\""},
      // An escape ends before a glyph and stays apart from the next run.
      {"\x0e~H", "\"\\SO\u03A3H\""},
      {"\x0eH", "\"\\SO\\&H\""},
      {"", "\"\""},
  };
  for (const auto& [name, quoted] : cases)
    EXPECT_EQ(quotedRpnName(name), quoted) << name;
}

// Fails if two rows share a code or a character, since the search stops at the first match.
TEST(CalculatorCharacters, MappedCharactersRoundTrip) {
  for (const auto& [code, unicode] : unicodeMapping) {
    EXPECT_EQ(char41ToUnicode(unicodeToChar41(unicode)), unicode);
    EXPECT_EQ(unicodeToChar41(char41ToUnicode(code)), code);
  }
}

} // namespace
} // namespace vornale::translator::target::nut
