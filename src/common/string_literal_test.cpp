/*
 * Checks the reader of quoted text literals against the writer and against fixed spellings. The
 * round trip needs both sides to agree, while the tables of literals pin the reader alone, with
 * malformed input expected to give nullopt. The last test reads a literal from inside a longer
 * text.
 */
#include "common/string_literal.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

namespace vornale::common {
namespace {

TEST(StringLiteral, ReadsBackWhatTheTextFormWrites) {
  // The "\x01" "A" pieces stay apart because a hexadecimal escape takes every hex digit that
  // follows: "\x01A" would be the single character 0x1A. The explicit length 3 keeps the text
  // after the null byte.
  for (const std::string& text : {std::string(""), std::string("plain"),
                                  std::string("\x01"
                                              "A\x0E"
                                              "H"),
                                  std::string("\x7F\"\\\t\n"),
                                  std::string("\xCE\xA3\xEF\xBF\xBF"
                                              "1"),
                                  std::string("a\0b", 3)}) {
    std::string literal;
    showStringLiteral(literal, text);
    EXPECT_EQ(readStringLiteral(literal), text) << literal;
  }
}

TEST(StringLiteral, ReadsEveryEscapeOfTheTextForm) {
  // "\SOH" is read as one name, so "\SO" before an H needs "\&" between them. Numbers are code
  // points: 955 is U+03BB, which is CE BB in UTF-8.
  const struct {
    std::string literal;
    std::string text;
  } rows[] = {
      {R"("\SOHA")", "\x01"
                     "A"},
      {R"("\SO\&H")", "\x0E"
                      "H"},
      {R"("\^A\DEL\SP")", "\x01\x7F "},
      {R"("\65\x42\o103")", "ABC"},
      {"\"a\\  \n  \\b\"", "ab"},
      {R"("\955")", "\xCE\xBB"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(readStringLiteral(row.literal), row.text) << row.literal;
}

TEST(StringLiteral, RefusesWhatIsNoLiteral) {
  // 1114112 is 0x110000, one past the last Unicode code point.
  for (const char* literal :
       {"", "abc", "\"open", R"("\q")", R"("\1114112")", "\"a\" b", R"("\^a")"})
    EXPECT_EQ(readStringLiteral(literal), std::nullopt) << literal;
}

TEST(StringLiteral, ReadingAtAnOffsetMovesPastTheClosingQuote) {
  // Offset 2 is the opening quote; the closing one is at 7, after the escaped quote at 5.
  std::size_t at = 2;
  EXPECT_EQ(readStringLiteralAt("x=\"a\\\"b\",y", at), "a\"b");
  EXPECT_EQ(at, 8u);
}

} // namespace
} // namespace vornale::common
