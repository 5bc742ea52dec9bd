/*
 * Checks the shared parsers both for the values they give and for the exact one-line text of their
 * failures. Most cases run a parser through parseText under the source name "t"; appending eof()
 * makes a case demand that the whole text is read, and leaving it out lets the parser stop early.
 * Failure cases go through oneLine, which ties the parsers' labels and hints to the renderer. The
 * digit decoders and the renderer are also called directly, with hand-made digit texts and error
 * records.
 */
#include "common/parse_util.hpp"

#include "common/unicode.hpp"

#include <gtest/gtest.h>

namespace vornale::common {
namespace {

using parse::chunk;
using parse::eof;
using parse::ParseError;
using parse::parseText;

// A result of "parsed" means only that p succeeded, perhaps on a prefix of the text. The failure
// text carries no position, so the source name does not show up in it.
template <parse::ParserArg P> std::string oneLine(P&& p, std::string_view text) {
  auto r = parseText(std::forward<P>(p), "t", text);
  return r ? "parsed" : parserErrorTextSingleLine(r.error());
}

TEST(ParseUtil, NaturalNumberReadsEveryBase) {
  // The last two values are 2^64 and 2^128, which do not fit in 64 bits, so they show that
  // literals have no machine-word limit.
  const std::vector<std::pair<std::string, Integer>> cases = {
      {"0", Integer(0)},
      {"00", Integer(0)},
      {"0x1F", Integer(31)},
      {"0XaB", Integer(171)},
      {"0b101", Integer(5)},
      {"0B1", Integer(1)},
      {"017", Integer(15)},
      {"010", Integer(8)},
      {"123", Integer(123)},
      {"0x10000000000000000", Integer("18446744073709551616")},
      {"340282366920938463463374607431768211456",
       Integer("340282366920938463463374607431768211456")},
  };
  // value() throws when the parse failed, so a rejected literal also fails the test.
  for (const auto& [text, value] : cases)
    EXPECT_EQ(parseText(naturalNumber() << eof(), "t", text).value(), value) << text;
}

TEST(ParseUtil, DigitsOutsideTheBaseEndTheLiteral) {
  // The leading 0 is a whole literal here, because the octal branch accepts no digits at all; the
  // 8 is left for anySingle.
  EXPECT_EQ(parseText(parse::seq(naturalNumber(), parse::anySingle()), "t", "08").value(),
            std::tuple(Integer(0), U'8'));
  EXPECT_EQ(parseText(parse::seq(naturalNumber(), parse::anySingle()), "t", "0b12").value(),
            std::tuple(Integer(1), U'2'));
  // The binary digits 10 are read as two, and the final 2 stays in the input.
  EXPECT_EQ(parseText(parse::seq(naturalNumber(), parse::anySingle()), "t", "0b102").value(),
            std::tuple(Integer(2), U'2'));
}

TEST(ParseUtil, FailuresReadAsOneLine) {
  const auto number = naturalNumber();
  // Expected items include hints from branches that did not match. For 08 the hex and binary
  // prefixes and the octal digit were all still possible after the 0, so they join the end of
  // input that eof() expects. The identifier parsers carry no label, which leaves their failures
  // with no expecting clause.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"natural", "", "unexpected end of input, expecting '0' or integer"},
      {"natural", "abc", "unexpected 'a', expecting '0' or integer"},
      {"natural", "\t", "unexpected tab, expecting '0' or integer"},
      {"natural", "0xg", "unexpected 'g', expecting hexadecimal digit"},
      {"natural", "0X", "unexpected end of input, expecting hexadecimal digit"},
      {"natural", "0b2", "unexpected '2', expecting binary digit"},
      {"natural then end", "08",
       "unexpected '8', expecting 'B', 'X', 'b', 'x', end of input or octal digit"},
      {"natural then end", "12x", "unexpected 'x', expecting end of input or the rest of integer"},
      {"identifier", "9a", "unexpected '9'"},
      {"identifier", "", "unexpected end of input"},
      {"quoted", "abc", "unexpected 'a', expecting '\"'"},
      {"quoted", "\"abc", "unexpected end of input, expecting '\"' or '\\'"},
      {"quoted", "\"abc\\", "unexpected end of input, expecting character"},
  };
  // The first field picks the parser; a name other than the three tested here runs
  // parseQuotedString.
  for (const auto& [parser, text, message] : cases) {
    std::string got;
    if (parser == "natural")
      got = oneLine(naturalNumber(), text);
    else if (parser == "natural then end")
      got = oneLine(naturalNumber() << eof(), text);
    else if (parser == "identifier")
      got = oneLine(identifier(), text);
    else
      got = oneLine(parseQuotedString(), text);
    EXPECT_EQ(got, message) << parser << " on " << text;
  }
}

TEST(ParseUtil, FailureAfterPrefixOrBackslashIsFinal) {
  // The second alternative would match the whole text, but naturalNumber has already consumed 0x,
  // so it is not tried.
  EXPECT_EQ(oneLine(naturalNumber() | parse::withValue(chunk("0xg"), Integer(0)), "0xg"),
            "unexpected 'g', expecting hexadecimal digit");
  EXPECT_EQ(oneLine(qstringChar(U'"') | chunk("\\"), "\\"),
            "unexpected end of input, expecting character");
}

TEST(ParseUtil, IdentifiersUseTheUnicodeClasses) {
  EXPECT_EQ(parseText(identifier() << eof(), "t", "_x1").value(), "_x1");
  EXPECT_EQ(parseText(identifier() << eof(), "t", "\u00e9t\u00e9").value(), "\u00e9t\u00e9");
  // After the letter e come a combining accent, which is a mark, and an Arabic-Indic digit, which
  // is a number; both may continue an identifier but not start one.
  EXPECT_EQ(parseText(identifier() << eof(), "t", "e\u0301\u0663").value(), "e\u0301\u0663");
  EXPECT_EQ(oneLine(identifier() << eof(), "x'"), "unexpected ''', expecting end of input");
  EXPECT_EQ(parseText(identifierTick() << eof(), "t", "x'").value(), "x'");
  EXPECT_EQ(parseText(identifierTick() << eof(), "t", "x''y").value(), "x''y");
  // The tick variant widens only the continuing characters, so a leading tick is still refused.
  EXPECT_EQ(oneLine(identifierTick(), "'x"), "unexpected '''");
  EXPECT_FALSE(isIdentStart(U'1'));
  EXPECT_TRUE(isIdent(U'1'));
  EXPECT_FALSE(isIdentStart(U'\''));
  // ASCII needs no look-up: its classes are those of the database.
  for (char32_t c = 0; c < 0x80; ++c) {
    // Comparing every ASCII code with the database guards the shortcut in isIdentStart and
    // isIdent: a change to either hand-written range shows up here.
    EXPECT_EQ(isIdentStart(c), c == U'_' || common::isLetter(c)) << static_cast<int>(c);
    EXPECT_EQ(isIdent(c), c == U'_' || common::isLetter(c) || common::isMark(c) ||
                              common::isNumber(c))
        << static_cast<int>(c);
  }
  // Over bytes every byte is a character of its own code.
  EXPECT_EQ(parse::parseBytes(identifier(), "t", "a\xe9z").value(), "a\xe9z");
}

TEST(ParseUtil, QuotedStringsTakeEveryEscapedCharacterLiterally) {
  // The parser sees a backslash followed by the letter n, not a line feed, so the content gets a
  // plain n.
  EXPECT_EQ(parseText(parseQuotedString(), "t", "\"a\\\"b\\\\c\\nd\"").value(), "a\"b\\cnd");
  EXPECT_EQ(parseText(parseQuotedString(), "t", "\"\"").value(), "");
  EXPECT_EQ(parseText(parseQuotedString(), "t", "\"line\nbreak\"").value(), "line\nbreak");
  // The pieces keep their backslash, as only parseQuotedString strips it. With a backtick as
  // delimiter the double quote is an ordinary character, and many stops at the first unescaped
  // backtick without consuming it.
  EXPECT_EQ(parseText(parse::many(qstringChar(U'`')), "t", "a\"\\`b`").value(),
            (std::vector<std::string>{"a", "\"", "\\`", "b"}));
}

TEST(ParseUtil, DigitDecodersAreGenericOverTheNumberType) {
  // The three ranges subtract different offsets: 97 - 87 and 65 - 55 both give 10, and 57 - 48
  // gives 9.
  EXPECT_EQ(hexDigitVal<int>(U'a'), 10);
  EXPECT_EQ(hexDigitVal<int>(U'A'), 10);
  EXPECT_EQ(hexDigitVal<int>(U'9'), 9);
  // Each digit shifts the value by three bits: 7, then 63, then 511.
  EXPECT_EQ(decodeOctBin<std::uint64_t>(3, "777"), 511u);
  EXPECT_EQ(decodeDec<int>(""), 0);
  EXPECT_EQ(decodeDec<Integer>("123456789012345678901234567890"),
            Integer("123456789012345678901234567890"));
  EXPECT_EQ(decodeHex<std::uint64_t>("fF"), 255u);
  EXPECT_EQ(decodeBin<int>("1011"), 11);
  EXPECT_EQ(decodeOct<int>("017"), 15);
}

TEST(ParseUtil, IntegerDecodersTakeLongDigitTextsWhole) {
  EXPECT_EQ(decodeDec<Integer>(""), Integer(0));
  EXPECT_EQ(decodeHex<Integer>(""), Integer(0));
  EXPECT_EQ(decodeHex<Integer>("fF"), Integer(255));
  // decodeOct and decodeBin have no Integer form of their own; they reach the whole-text
  // conversion through decodeOctBin<Integer>.
  EXPECT_EQ(decodeOct<Integer>("017"), Integer(15));
  EXPECT_EQ(decodeBin<Integer>("1011"), Integer(11));
  // 2^(4 * 250000) - 1: every bit set, the low 64 ones included.
  const Integer allOnes = decodeHex<Integer>(std::string(250000, 'f'));
  // In base 2 mpz_sizeinbase is exact: 250000 digits of four bits each make 1000000 bits.
  EXPECT_EQ(mpz_sizeinbase(allOnes.get_mpz_t(), 2), 1000000u);
  EXPECT_EQ(lowUint64(allOnes), ~std::uint64_t{0});
  // 10^100000 is ten times 10^99999.
  EXPECT_EQ(decodeDec<Integer>("1" + std::string(100000, '0')),
            Integer(10) * decodeDec<Integer>("1" + std::string(99999, '0')));
}

TEST(ParseUtil, OneLineTextsOfErrorRecords) {
  EXPECT_EQ(parserErrorTextSingleLine(ParseError{}), "unknown parse error");
  // The braces fill position, unexpected items, expected items and messages, in that order.
  EXPECT_EQ(parserErrorTextSingleLine(ParseError{{}, {}, {}, {"m"}}), "m\n");
  EXPECT_EQ(parserErrorTextSingleLine(ParseError{{}, {parse::tokenItem(U'x')}, {}, {"b", "a"}}),
            "unexpected 'x', a\nb\n");
  // Two items that render alike are written once.
  EXPECT_EQ(parserErrorTextSingleLine(
                ParseError{{}, {}, {parse::tokenItem(U'x'), parse::Label{"'x'"}}, {}}),
            "expecting 'x'");
  const ParseError e{{"a.s", 3, 7}, {parse::tokenItem(U'x')}, {parse::EndOfInput{}}, {}};
  EXPECT_EQ(parserErrorTextSingleLinePos(e), "a.s:3:7: unexpected 'x', expecting end of input");
  ParseError unnamed = e;
  // Without a source name its colon goes as well, so the text starts at the line number.
  unnamed.pos.sourceName.clear();
  EXPECT_EQ(parserErrorTextSingleLinePos(unnamed), "3:7: unexpected 'x', expecting end of input");
  // No items give no value at all, not the prefix alone.
  EXPECT_EQ(messageItemsPretty("p ", {}), std::nullopt);
  EXPECT_EQ(messageItemsPretty("expecting ",
                               {parse::Label{"b"}, parse::tokenItem(U'z'), parse::Label{"a"}}),
            "expecting 'z', a or b");
  // A renderer passed by the caller replaces errorItemText, so the label x does not appear.
  EXPECT_EQ(messageItemsPretty("", {parse::Label{"x"}},
                               [](const parse::ErrorItem&) { return std::string("same"); }),
            "same");
}

TEST(ParseUtil, ErrorPositionsAreTheKernels) {
  // The digits fill columns 1 and 2, and the error stands where the tab starts, at column 3, not
  // at the tab stop after it. Another digit could still have followed, so the rest of the integer
  // is listed next to the semicolon.
  auto r = parseText(naturalNumber() >> parse::single(';'), "src.s", "12\t;x");
  ASSERT_FALSE(r);
  EXPECT_EQ(parserErrorTextSingleLinePos(r.error()),
            "src.s:1:3: unexpected tab, expecting ';' or the rest of integer");
}

TEST(ParseUtil, LiftCombinesSixOrSevenParsers) {
  const auto d = parse::digitChar();
  // Each of the six values reaches the function as its own argument, so 1 to 6 add up to 21.
  const auto sum6 =
      liftM6([](auto... cs) { return (0 + ... + static_cast<int>(cs - U'0')); }, d, d, d, d, d, d);
  EXPECT_EQ(parseText(sum6, "t", "123456").value(), 21);
  const auto sum7 = liftM7([](auto... cs) { return (0 + ... + static_cast<int>(cs - U'0')); }, d, d,
                           d, d, d, d, d);
  EXPECT_EQ(parseText(sum7, "t", "1234567").value(), 28);
  // The third parser fails on x after two digits were read, and the combining function is not
  // called.
  EXPECT_EQ(oneLine(sum6, "12x"), "unexpected 'x', expecting digit");
}

} // namespace
} // namespace vornale::common
