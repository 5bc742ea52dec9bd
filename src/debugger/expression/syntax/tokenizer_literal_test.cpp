/*
 * Runs expression texts through the tokenizer and compares each token and the exact text left
 * after it, so a row fixes both the value read and the place where the scanner stopped. Most tests
 * feed a table of rows to one helper under the Nut configuration; the last two call the suffix
 * scanner and the number scanner directly. A character that cannot continue a literal shows up as
 * the start of the next token in the same row.
 */
#include "debugger/expression/syntax/tokenizer.hpp"

#include "common/unicode.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace vornale::debugger::expression {
namespace tokenizer_literal_test {
namespace {

using namespace test;

constexpr double infinity = std::numeric_limits<double>::infinity();
// The size comes first, then the unsigned flag. A lone "u" leaves the size absent, which is not
// the same value as 32.
constexpr IntegerSuffix unsignedSuffix{std::nullopt, true};
constexpr IntegerSuffix long32{32, false};
constexpr IntegerSuffix long64{64, false};

struct Row {
  std::string text;
  Expected tokens;
};

void expectRows(const std::vector<Row>& rows) {
  for (const auto& row : rows)
    expectTokens(nutParserConfig(), row.text, row.tokens);
}

// Literals that start with 0 are expected through prefixed(), plain "0" included, the others
// through integer(). In "0x1e3" the "e" is a hexadecimal digit, not an exponent: 1*256 + 14*16 + 3
// = 483.
TEST(LiteralScanning, ReadsIntegersInFourRadixes) {
  expectRows({
      {"123", {{integer(123), ""}}},
      {"0", {{prefixed(0), ""}}},
      {"017", {{prefixed(15), ""}}},
      {"0x1F", {{prefixed(31), ""}}},
      {"0X1fUL", {{prefixed(31, {32, true}), ""}}},
      {"0b101", {{prefixed(5), ""}}},
      {"0B11u", {{prefixed(3, unsignedSuffix), ""}}},
      {"0x1e3", {{prefixed(483), ""}}},
      {"0xaBcD", {{prefixed(0xabcd), ""}}},
      {"42 ", {{integer(42), " "}}},
  });
}

// A leading 0 selects octal digits, so "08" stops before the 8 and "09.5" leaves "9.5" to be read
// as a new literal. Hexadecimal and binary literals take no fraction, and "f" is a suffix only
// after a floating literal, so "1f" is an integer and a symbol.
TEST(LiteralScanning, EndsALiteralAtTheFirstCharacterThatCannotContinueIt) {
  expectRows({
      {"08", {{prefixed(0), "8"}, {integer(8), ""}}},
      {"019", {{prefixed(1), "9"}, {integer(9), ""}}},
      {"09.5", {{prefixed(0), "9.5"}, {real(9.5), ""}}},
      {"0x", {{prefixed(0), "x"}, {symbol("x"), ""}}},
      {"0xg", {{prefixed(0), "xg"}, {symbol("xg"), ""}}},
      {"0b2", {{prefixed(0), "b2"}, {symbol("b2"), ""}}},
      {"0o17", {{prefixed(0), "o17"}, {symbol("o17"), ""}}},
      {"0x1.5", {{prefixed(1), ".5"}, {op(Op::Dot), "5"}, {integer(5), ""}}},
      {"0b1e1", {{prefixed(1), "e1"}, {symbol("e1"), ""}}},
      {"1f", {{integer(1), "f"}, {symbol("f"), ""}}},
      {"12abc", {{integer(12), "abc"}, {symbol("abc"), ""}}},
      {"1_000", {{integer(1), "_000"}, {symbol("_000"), ""}}},
      {".5", {{op(Op::Dot), "5"}, {integer(5), ""}}},
  });
}

// The octal run of "017.5" ends at the dot, which makes the scanner read the text again from its
// start as decimal: 17.5, not an octal 15 with a fraction.
TEST(LiteralScanning, ReadsFloatingLiteralsAsDecimal) {
  expectRows({
      {"1.5", {{real(1.5), ""}}},
      {"0.5", {{real(0.5), ""}}},
      {"00.5", {{real(0.5), ""}}},
      {"017.5", {{real(17.5), ""}}},
      {"0e1", {{real(0.0), ""}}},
      {"1e3", {{real(1000.0), ""}}},
      {"1E+3", {{real(1000.0), ""}}},
      {"1e-3f", {{single(static_cast<float>(0.001)), ""}}},
      {"1.5F", {{single(1.5f), ""}}},
      {"1.5L", {{real(1.5, true), ""}}},
      {"1.5l", {{real(1.5, true), ""}}},
      {"2.5e+3l", {{real(2500.0, true), ""}}},
      {"1.5 ", {{real(1.5), " "}}},
  });
}

// The dot or "e" after the digits already selects the floating scan, so "1." and "1e" give the
// double 1.0 and not an integer, though that character stays in the rest. In "3.f" the rest starts
// with the dot, so "f" is not taken as a suffix.
TEST(LiteralScanning, LeavesADotOrExponentWithoutDigitsInTheRest) {
  expectRows({
      {"1.", {{real(1.0), "."}, {op(Op::Dot), ""}}},
      {"1.e3", {{real(1.0), ".e3"}, {op(Op::Dot), "e3"}, {symbol("e3"), ""}}},
      {"3.f", {{real(3.0), ".f"}, {op(Op::Dot), "f"}, {symbol("f"), ""}}},
      {"1e", {{real(1.0), "e"}, {symbol("e"), ""}}},
      {"1e+", {{real(1.0), "e+"}, {symbol("e"), "+"}, {op(Op::Add), ""}}},
      {"1.5u", {{real(1.5), "u"}, {symbol("u"), ""}}},
      {"1.5fL", {{single(1.5f), "L"}, {symbol("L"), ""}}},
      {"1.5.6", {{real(1.5), ".6"}, {op(Op::Dot), "6"}, {integer(6), ""}}},
      {"1.5e+x", {{real(1.5), "e+x"}, {symbol("e"), "+x"}, {op(Op::Add), "x"}, {symbol("x"), ""}}},
  });
}

TEST(LiteralScanning, ReadsIntegerSuffixesAfterTheDigits) {
  expectRows({
      {"1L", {{integer(1, long32), ""}}},
      {"1ll", {{integer(1, long64), ""}}},
      {"1lu", {{integer(1, {32, true}), ""}}},
      {"123ull", {{integer(123, {64, true}), ""}}},
      {"1uu", {{integer(1, unsignedSuffix), "u"}, {symbol("u"), ""}}},
      {"1lll", {{integer(1, long64), "l"}, {symbol("l"), ""}}},
  });
}

// Up to 2^64 - 1 the value is kept as the 64 bits of an unsigned number;
// beyond it the literal is marked too large, never wrapped.
TEST(LiteralScanning, KeepsIntegersUpTo64BitsAndMarksLargerOnes) {
  // Before its last digit the 2^64 row has reached 1844674407370955161. The limit for a final 6 is
  // (2^64 - 1 - 6) / 10 = 1844674407370955160, so it is refused, while a final 5 still fits. A
  // suffix after a too large literal is read all the same.
  expectRows({
      {"18446744073709551615", {{integer(-1), ""}}},
      {"0xFFFFFFFFFFFFFFFF", {{prefixed(-1), ""}}},
      {"9223372036854775808", {{integer(std::numeric_limits<std::int64_t>::min()), ""}}},
      {"9223372036854775807", {{integer(std::numeric_limits<std::int64_t>::max()), ""}}},
      {"0b" + std::string(64, '1'), {{prefixed(-1), ""}}},
      {"01777777777777777777777", {{prefixed(-1), ""}}},
      {"18446744073709551616", {{tooLarge(true), ""}}},
      {"18446744073709551616ull", {{tooLarge(true, {64, true}), ""}}},
      {"0x10000000000000000", {{tooLarge(false), ""}}},
      {"0b1" + std::string(64, '0'), {{tooLarge(false), ""}}},
      {"02000000000000000000000", {{tooLarge(false), ""}}},
      {"1" + std::string(40, '0'), {{tooLarge(true), ""}}},
      {std::string(30, '1'), {{tooLarge(true), ""}}},
  });
}

// Out-of-range texts are told apart by the decimal exponent of the first non-zero digit: 311 - 2 =
// 309 for "0.01e311", hence infinity, and -327 + 3 = -324 for "1000e-327", hence zero. Floats are
// narrowed from the double, so 16777217, halfway between two floats, goes to the even 16777216.
TEST(LiteralScanning, RoundsFloatingLiteralsToNearest) {
  const std::string nineDigitExponent = "123456789";
  expectRows({
      {"1e" + nineDigitExponent, {{real(infinity), ""}}},
      {"1e-" + nineDigitExponent, {{real(0.0), ""}}},
      {"1e" + std::string(400, '9'), {{real(infinity), ""}}},
      {"0e" + std::string(400, '9'), {{real(0.0), ""}}},
      {"2e308", {{real(infinity), ""}}},
      {"0.01e311", {{real(infinity), ""}}},
      {"1000e-327", {{real(0.0), ""}}},
      {"0.001e311", {{real(1e308), ""}}},
      {"4.9e-324", {{real(std::numeric_limits<double>::denorm_min()), ""}}},
      {"1e39f", {{single(std::numeric_limits<float>::infinity()), ""}}},
      {"1e-50f", {{single(0.0f), ""}}},
      {"3.14159265358979323846", {{real(3.141592653589793), ""}}},
      {"1.0000000000000000000000001", {{real(1.0), ""}}},
      {"16777217.0f", {{single(16777216.0f), ""}}},
  });
}

TEST(IntegerSuffix, ReadsAtMostOneUnsignedAndOneLengthMarker) {
  const struct {
    std::string text;
    IntegerSuffix suffix;
    std::string rest;
  } cases[] = {
      {"", {}, ""},
      {"x", {}, "x"},
      {"u", unsignedSuffix, ""},
      {"U", unsignedSuffix, ""},
      {"l", long32, ""},
      {"L", long32, ""},
      {"ll", long64, ""},
      {"LL", long64, ""},
      {"lL", long64, ""},
      {"Ll", long64, ""},
      {"ul", {32, true}, ""},
      {"lu", {32, true}, ""},
      {"UL", {32, true}, ""},
      {"LU", {32, true}, ""},
      {"uL", {32, true}, ""},
      {"lU", {32, true}, ""},
      {"ull", {64, true}, ""},
      {"llu", {64, true}, ""},
      {"ULL", {64, true}, ""},
      {"LLU", {64, true}, ""},
      {"uLl", {64, true}, ""},
      {"uu", unsignedSuffix, "u"},
      {"lul", {32, true}, "l"},
      {"ulu", {32, true}, "u"},
      {"lll", long64, "l"},
      {"LLLU", long64, "LU"},
      {"llul", {64, true}, "l"},
      {"ulz", {32, true}, "z"},
  };
  for (const auto& c : cases) {
    const auto [suffix, rest] = scanIntegerSuffix(c.text);
    EXPECT_EQ(suffix, c.suffix) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

// The bytes D9 A1 are the UTF-8 form of U+0661, a digit in Unicode but not in the ASCII class, so
// no digit run starts there.
TEST(LiteralScanning, ScanNumberFindsNothingWithoutADigitOfTheClass) {
  EXPECT_FALSE(scanNumber(false, common::isHexDigit, hexValue, "g1"));
  EXPECT_FALSE(scanNumber(true, common::isAsciiDigit, decimalValue, ""));
  EXPECT_FALSE(scanNumber(false, common::isAsciiDigit, decimalValue, "\xd9\xa1"));
}

} // namespace
} // namespace tokenizer_literal_test
} // namespace vornale::debugger::expression
