/*
 * Checks that the escape table and the lookup built from it agree, and that expansion makes a
 * single pass over the text.
 */
#include "object/char_escape.hpp"

#include <gtest/gtest.h>

namespace vornale::translator {
namespace {

TEST(CharEscape, TableAndMapAgree) {
  ASSERT_EQ(ctrlCharList.size(), 9u);
  EXPECT_EQ(ctrlCharList.front().code, 7);
  EXPECT_EQ(ctrlCharList[7].letter, U'e');
  // Nine entries here also prove the letters distinct, since emplace would drop a repeated one.
  EXPECT_EQ(escapeMap().size(), 9u);
  for (const auto& [code, letter] : ctrlCharList)
    EXPECT_EQ(escapeMap().at(letter), static_cast<char32_t>(code));
  EXPECT_EQ(escapeMap().at(U'n'), U'\n');
  EXPECT_EQ(escapeMap().at(U'\\'), U'\\');
  EXPECT_FALSE(escapeMap().contains(U'z'));
  EXPECT_FALSE(escapeMap().contains(U'0'));
}

TEST(CharEscape, ExpandsEscapesOnceFromLeftToRight) {
  // The compiler unescapes these literals first: "\\\\n" is two backslashes and an n, whose pair
  // becomes one backslash, and the n then stays a letter.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a\\tb", "a\tb"},
      {"\\e[0m", "\x1b[0m"},
      {"\\ ", " "},
      {"\\\\", "\\"},
      {"\\\\n", "\\n"},
      {"\\q", "\\q"},
      {"\\0", "\\0"},
      {"end\\", "end\\"},
      {"\\a\\b\\v\\f\\r\\n", "\a\b\v\f\r\n"},
      {"\\\xc3\xa9", "\\\xc3\xa9"},
      {"\\\\\\", "\\\\"},
  };
  for (const auto& [text, expanded] : cases)
    EXPECT_EQ(expandControlSequence(text), expanded) << text;
}

} // namespace
} // namespace vornale::translator
