#include "common/bits.hpp"
#include "common/integer.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace vornale::common {
namespace {

TEST(Utf8, DecodesAndReplacesIllFormedSequences) {
  EXPECT_EQ(decodeUtf8("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), U"a\u00e9\u20ac\U0001F600");
  EXPECT_EQ(decodeUtf8("\xc0\xaf"), U"\uFFFD\uFFFD");           // overlong
  EXPECT_EQ(decodeUtf8("\xed\xa0\x80"), U"\uFFFD\uFFFD\uFFFD"); // surrogate
  EXPECT_EQ(decodeUtf8("\xe2\x82"), U"\uFFFD");                 // truncated
  EXPECT_EQ(decodeUtf8("\xf4\x90\x80\x80"), U"\uFFFD\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(encodeUtf8(U"a\u00e9\U0001F600"), "a\xc3\xa9\xf0\x9f\x98\x80");
  EXPECT_EQ(encodeUtf8(std::u32string(1, char32_t{0x110000})), "\xef\xbf\xbd");
}

TEST(Utf8, DecodesOneCharacterAtATime) {
  const std::string_view text = "a\xc3\xa9\xe2\x82x";
  std::size_t at = 0;
  EXPECT_EQ(decodeUtf8At(text, at), U'a');
  EXPECT_EQ(decodeUtf8At(text, at), U'\u00e9');
  EXPECT_EQ(at, 3u);
  EXPECT_EQ(decodeUtf8At(text, at), U'\uFFFD'); // truncated before the x
  EXPECT_EQ(at, 5u);
  EXPECT_EQ(decodeUtf8At(text, at), U'x');
}

TEST(Utf8, TruncatedOnlyWhileMoreBytesCanCompleteTheSequence) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", false},         {"a", false},
      {"\xc3", true},      {"\xc3\xa9", false},
      {"\xe2\x98", true},  {"\xe2\x98\xba", false},
      {"\xe2x", false},    {"\xe0\x80", false},
      {"\xed\xa0", false}, {"\xf0\x9f\x98", true},
      {"\xf4\x90", false}, {"\xff", false},
      {"\x80", false},
  };
  for (const auto& [bytes, truncated] : cases)
    EXPECT_EQ(truncatedUtf8(bytes), truncated) << testing::PrintToString(std::string(bytes));
}

TEST(Utf8, ReversesByCharactersKeepingTheirBytes) {
  EXPECT_EQ(reverseCharacters(""), "");
  EXPECT_EQ(reverseCharacters("ab\xc3\xa9"), std::string("\xc3\xa9") + "ba");
  // The truncated sequence moves whole, as the one character it reads as.
  EXPECT_EQ(reverseCharacters("a\xe2\x82x"), std::string("x\xe2\x82") + "a");
}

TEST(Unicode, ClassesComeFromTheUnicodeDatabase) {
  EXPECT_TRUE(isLetter(U'\u00e9'));
  EXPECT_TRUE(isUpperCase(U'\u0391'));
  EXPECT_FALSE(isLetter(U'1'));
  EXPECT_TRUE(isAlphaNumeric(U'\u0663'));
  EXPECT_TRUE(isMark(U'\u0301'));
  EXPECT_FALSE(isMark(U'e'));
  EXPECT_TRUE(isSpaceChar(U'\t'));
  EXPECT_FALSE(isPrintable(U'\x7f'));
  EXPECT_EQ(toUpperCase(U'\u00e9'), U'\u00c9');
}

TEST(Unicode, WhiteSpaceIsTabToCarriageReturnAndTheSpaceSeparators) {
  // ASCII is answered without a category look-up: only the space and tab
  // to carriage return.
  for (char32_t c = 0; c < 0x80; ++c)
    EXPECT_EQ(isSpaceChar(c), c == U' ' || (c >= U'\t' && c <= U'\r')) << static_cast<int>(c);
  const std::pair<char32_t, bool> beyondAscii[] = {
      {U'\u00a0', true},  {U'\u1680', true},  {U'\u2003', true},  {U'\u3000', true},
      {U'\u0085', false}, {U'\u200b', false}, {U'\u2028', false}, {U'\u00e9', false},
  };
  for (const auto& [c, space] : beyondAscii)
    EXPECT_EQ(isSpaceChar(c), space) << static_cast<int>(c);
}

TEST(Unicode, LowersTextsWithAndWithoutLettersBeyondAscii) {
  EXPECT_EQ(toLowerText("LDI A=C+1 _Z9@[`{"), "ldi a=c+1 _z9@[`{");
  EXPECT_EQ(toLowerText("\xc3\x89T\xce\x91"), "\xc3\xa9t\xce\xb1"); // ÉTΑ
  EXPECT_EQ(toLowerText(""), "");
}

TEST(Bits, ShiftsAndFloorDivisionAreTotal) {
  EXPECT_EQ(shiftLeft(1, 64), 0u);
  EXPECT_EQ(shiftRightLogical(~0ull, 70), 0u);
  EXPECT_EQ(shiftRightArithmetic(-8, 64), -1);
  EXPECT_EQ(shiftRightArithmetic(8, 64), 0);
  EXPECT_EQ(shiftRightArithmetic(-8, 1), -4);
  EXPECT_EQ(rotateLeft(0x8000000000000001ull, 1), 3u);
  EXPECT_EQ(floorDiv(-7, 2), -4);
  EXPECT_EQ(floorMod(-7, 2), 1);
  EXPECT_EQ(floorMod(7, -2), -1);
  EXPECT_EQ(floorDiv(INT64_MIN, -1), INT64_MIN);
  EXPECT_EQ(floorMod(INT64_MIN, -1), 0);
}

TEST(Integer, ConvertsToAndFromFixedWidths) {
  EXPECT_EQ(integerText(integerFromInt64(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(lowUint64(Integer(-1)), ~0ull);
  EXPECT_EQ(lowUint64(Integer("18446744073709551617")), 1u);
  EXPECT_EQ(toInt64(Integer("9223372036854775808")), std::nullopt);
  EXPECT_EQ(toUint64(Integer("18446744073709551615")), ~0ull);
  EXPECT_EQ(floorDiv(Integer(-7), Integer(2)), -4);
}

} // namespace
} // namespace vornale::common
