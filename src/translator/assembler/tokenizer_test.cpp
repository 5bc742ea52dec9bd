/*
 * Checks how a line of assembly text is cut into label, mnemonic and operands, and how the lines
 * of preprocessed text get their positions. The lexical blocks and the marker parser are called
 * directly on short literals, and the state functions one step at a time on position stacks whose
 * front is the innermost file. Above these, whole texts go through the line driver: as plain lists
 * of lines, as chunks with main file line numbers, or as output of the real preprocessor. The last
 * layer is the thread that runs a driver and hands its lines over in batches, which is compared
 * with a driver run alone.
 */
#include "translator/assembler/tokenizer.hpp"

#include "common/exception.hpp"
#include "common/parse_util.hpp"
#include "common/show.hpp"
#include "common/unicode.hpp"
#include "platform/preprocessor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {
namespace {

using clang::Arch;
using common::Bytes;
using common::Integer;
using common::MyException;
using common::Pos;
using common::SourcePos;

// An absent label and an empty one are different results: `{}` makes an optional without a value,
// while `""` makes one that holds an empty string. The line "  :" needs the second form, because
// its word is a lone colon and the label is what stands before it, zero bytes long.
LineTokens tokens(std::optional<std::string> label, std::optional<std::string> mnemonic,
                  std::vector<Operand> operands = {}) {
  return {std::move(label), std::move(mnemonic), std::move(operands)};
}

// Wraps the message as the error side of a `LineResult`, so that a table can hold successes and
// failures in the same column and compare both with one `==`.
LineResult failed(std::string message) { return std::unexpected(std::move(message)); }

// One row of a scanner table. `arch` comes last and has a default, so that a row names it only
// where the Z80 treatment of `af'` matters.
struct ScanCase {
  std::string line;
  LineResult expected;
  Arch arch = Arch::ArchNut;
};

// The three texts are spelled out here rather than taken from `unterminatedLiteralMessage`, so
// that a change of wording in the scanner makes the tests fail instead of changing both sides at
// once.
const std::string backQuoteMessage = "expecting a ` (back-quote) to mark end of symbol";
const std::string singleQuoteMessage =
    "expecting a ' (single-quote) to mark end of character literal";
const std::string doubleQuoteMessage = "expecting a \" (double-quote) to mark end of string";

TEST(ScanLine, CutsLabelMnemonicAndOperands) {
  // In column one a label ends at a colon or white space, and one colon directly after it is
  // dropped: "foo::" leaves ":" as the mnemonic, and so does "foo : nop", where a space hides the
  // colon from `skipLabelColon`. In an indented line the colon is part of the word, and makes a
  // label only as its last character, so "  foo:bar" is a mnemonic. Commas split even inside
  // parentheses, and a backslash protects a comma only within quotes. U+00A0 counts as indentation
  // at the start of a line but is kept at the end of an operand.
  const std::vector<ScanCase> cases = {
      {"", tokens({}, {})},
      {"   \t", tokens({}, {})},
      {"; comment", tokens({}, {})},
      {"   ; comment", tokens({}, {})},
      {"foo", tokens("foo", {})},
      {"foo ; comment", tokens("foo", {})},
      {"foo nop", tokens("foo", "nop")},
      {"foo:nop", tokens("foo", "nop")},
      {"foo: nop", tokens("foo", "nop")},
      {"foo : nop", tokens("foo", ":", {Op{"nop"}})},
      {"foo::", tokens("foo", ":")},
      {"  foo: nop", tokens("foo", "nop")},
      {"  foo nop", tokens({}, "foo", {Op{"nop"}})},
      {"  foo:bar", tokens({}, "foo:bar")},
      {"  :", tokens("", {})},
      {"`a b` nop", tokens("`a b`", "nop")},
      {"`a b`: nop", tokens("`a b`", "nop")},
      {"  `a\\` b` nop", tokens("`a\\` b`", "nop")},
      {"  `a b`", tokens("`a b`", {})},
      {" x a, b ; c", tokens({}, "x", {Op{"a"}, Op{"b"}})},
      {" x a + b ; note", tokens({}, "x", {Op{"a + b"}})},
      {" x a,,b", tokens({}, "x", {Op{"a"}, Op{""}, Op{"b"}})},
      {" x ,a", tokens({}, "x", {Op{""}, Op{"a"}})},
      {" x (1,2)", tokens({}, "x", {Op{"(1"}, Op{"2)"}})},
      {" x 'x', 'y'", tokens({}, "x", {Op{"'x'"}, Op{"'y'"}})},
      {" x 'a,b'", tokens({}, "x", {Op{"'a,b'"}})},
      {" x 'a;b' ; c", tokens({}, "x", {Op{"'a;b'"}})},
      {" x a\\,b", tokens({}, "x", {Op{"a\\"}, Op{"b"}})},
      {" x a:b", tokens({}, "x", {Op{"a:b"}})},
      {" x \"a,\\\"b\"", tokens({}, "x", {StringOp{"a,\\\"b"}})},
      {" x \"ab\" junk, c", tokens({}, "x", {StringOp{"ab"}, Op{"c"}})},
      {" x \"\", \"b\"", tokens({}, "x", {StringOp{""}, StringOp{"b"}})},
      {" nop;c", tokens({}, "nop")},
      {"foo nop\r", tokens("foo", "nop")},
      {" x a \r", tokens({}, "x", {Op{"a"}})},
      // A final byte 0xA0 belongs to the character before it (here U+00E0).
      {" x \xC3\xA0", tokens({}, "x", {Op{"\xC3\xA0"}})},
      {" x a\xC2\xA0", tokens({}, "x", {Op{"a\xC2\xA0"}})},
      {" x \xFF", tokens({}, "x", {Op{"\xEF\xBF\xBD"}})},
      {"\xC2\xA0x y", tokens({}, "x", {Op{"y"}})},
      {" ex af, af'", tokens({}, "ex", {Op{"af"}, Op{"af'"}}), Arch::ArchZ80},
      {" ex af, af' \t", tokens({}, "ex", {Op{"af"}, Op{"af'"}}), Arch::ArchZ80},
  };
  // The scanned line is printed with a mismatch, since the rows have no names, and the loop goes
  // on to the remaining rows.
  for (const ScanCase& c : cases)
    EXPECT_EQ(scanLine(c.arch, c.line), c.expected) << c.line;
}

TEST(ScanLine, ReportsEveryLineError) {
  // An error replaces the whole result: "foo x a," loses its label and mnemonic too. On Z80 `af'`
  // is taken as a register only when nothing but white space follows it to the end of the line. A
  // comment or another operand after it makes the quote open a character literal, which then has
  // no end. A quote in the middle of an operand, as in `a"b`, opens a literal in the same way.
  const std::vector<ScanCase> cases = {
      {":", failed("unexpected colon at start of line")},
      {":foo nop", failed("unexpected colon at start of line")},
      {" x a,", failed("no operand after comma")},
      {" x a,   ", failed("no operand after comma")},
      {" x a, ; c", failed("no operand after comma")},
      {" x \"ab\",", failed("no operand after comma")},
      {"`ab nop", failed(backQuoteMessage)},
      {" x `ab", failed(backQuoteMessage)},
      {" x 'a", failed(singleQuoteMessage)},
      {" x \"ab", failed(doubleQuoteMessage)},
      {" x \"ab\\\"", failed(doubleQuoteMessage)},
      {" x a\"b", failed(doubleQuoteMessage)},
      {"foo x a,", failed("no operand after comma")},
      {" ex af, af'", failed(singleQuoteMessage)},
      {" ex af, af' ; c", failed(singleQuoteMessage), Arch::ArchZ80},
      {" ex af', af", failed(singleQuoteMessage), Arch::ArchZ80},
      // A string's bytes must be UTF-8: a Latin-1 byte, a lone lead byte, a
      // stray continuation byte.
      {" .text \"caf\xE9\"", failed("invalid UTF-8 in string: byte 0xE9")},
      {" .text \"\xC3\", \"b\"", failed("invalid UTF-8 in string: byte 0xC3")},
      {" x a, \"\x80\"", failed("invalid UTF-8 in string: byte 0x80")},
  };
  for (const ScanCase& c : cases)
    EXPECT_EQ(scanLine(c.arch, c.line), c.expected) << c.line;
}

TEST(LexicalBlocks, SkipLabelColonDropsOneColonThenWhiteSpace) {
  // The colon is looked for only at the very start, before white space is skipped. In "  :x" the
  // spaces go and the colon stays, and of two colons the second stays.
  EXPECT_EQ(skipLabelColon("::x"), ":x");
  EXPECT_EQ(skipLabelColon("  :x"), ":x");
  EXPECT_EQ(skipLabelColon(": \t x"), "x");
  EXPECT_EQ(skipLabelColon(""), "");
}

TEST(LexicalBlocks, WhiteSpaceIsSpaceControlsAndSpaceSeparators) {
  // After the ASCII controls come U+00A0, U+1680, U+200A, U+202F and U+3000 in their UTF-8 bytes.
  // The closing `x` is no hexadecimal digit, so it ends the last escape instead of being read into
  // it.
  EXPECT_EQ(skipWhiteSpace(" \t\n\v\f\r\xC2\xA0\xE1\x9A\x80\xE2\x80\x8A\xE2\x80\xAF\xE3\x80\x80x"),
            "x");
  // U+0085, U+2028 and U+2029 are not white space.
  EXPECT_EQ(skipWhiteSpace("\xC2\x85x"), "\xC2\x85x");
  EXPECT_EQ(skipWhiteSpace("\xE2\x80\xA8x"), "\xE2\x80\xA8x");
  EXPECT_EQ(skipWhiteSpace("   "), "");
  // The colon is what separates the two character tests: it ends a label in column one but belongs
  // to a word, which is why mnemonics may contain it. The semicolon ends both, since it starts a
  // comment.
  EXPECT_TRUE(isWordChar(U':'));
  EXPECT_FALSE(isLabelChar(U':'));
  EXPECT_FALSE(isWordChar(U';'));
  EXPECT_TRUE(isLabelChar(U'\uFFFD'));
}

TEST(LexicalBlocks, RunsOfAsciiBytesFollowTheCharacterTests) {
  // Every ASCII byte inside white space, a label and a mnemonic: each run
  // takes the byte exactly when the character test accepts it.
  for (char32_t c = 0; c < 0x80; ++c) {
    // The loop also covers the zero byte. The strings are built from braces, as lists of
    // characters, so that a zero byte is stored like any other and does not end the string.
    const char b = static_cast<char>(c);
    EXPECT_EQ(skipWhiteSpace(std::string{b, 'x'}).size(), common::isSpaceChar(c) ? 1u : 2u)
        << int(b);
    // No value of `b` can make this line fail: a colon or a space cuts the label to "a" and leaves
    // "b" as the mnemonic, a semicolon leaves only a comment, and a quote is an ordinary label
    // character. The assertion below therefore holds for each byte, and the result may be
    // dereferenced.
    const LineResult labelled = scanLine(Arch::ArchNut, std::string{'a', b, 'b'});
    ASSERT_TRUE(labelled) << int(b);
    const std::string label = isLabelChar(c) ? std::string{'a', b, 'b'} : "a";
    EXPECT_EQ(labelled->lineLabel, label) << int(b);
    // The word here ends in `m` or `n`, never in a colon, so the scanner cannot take it for a
    // label whatever `b` is. With a space for `b` the mnemonic is "m" and "n" becomes an operand.
    const LineResult indented = scanLine(Arch::ArchNut, std::string{' ', 'm', b, 'n'});
    ASSERT_TRUE(indented) << int(b);
    const std::string mnemonic = isWordChar(c) ? std::string{'m', b, 'n'} : "m";
    EXPECT_EQ(indented->lineMnemonic, mnemonic) << int(b);
  }
}

TEST(LexicalBlocks, QuotedLiteralLengthCountsBothQuotes) {
  // The argument starts after the opening quote, but the length includes it. In `a\"b"` the
  // backslash makes the scan step over the quote at index 2; the closing one is at index 4, and 4
  // + 2 gives 6. A backslash as the last byte steps past the end, which counts as unterminated.
  EXPECT_EQ(quotedLiteralLength('"', "a\\\"b\""), 6);
  EXPECT_EQ(quotedLiteralLength('\'', "'"), 2);
  EXPECT_EQ(quotedLiteralLength('"', "\\"), std::unexpected(doubleQuoteMessage));
  EXPECT_EQ(quotedLiteralLength('"', ""), std::unexpected(doubleQuoteMessage));
  EXPECT_EQ(quotedLiteralLength('`', "a"), std::unexpected(backQuoteMessage));
}

TEST(LexicalBlocks, OperandLengthLeavesTrailingWhiteSpaceOut) {
  // The trailing space before the comment is scanned but not counted: `kept` stops at 5, after the
  // `b`. The rest is empty although a comment remains, since a semicolon ends the operands of the
  // line.
  auto end = operandLength(0, "a + b ; note");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->length, 5);
  EXPECT_EQ(end->rest, "");
  // Comma and semicolon inside the quotes do not end the operand. The literal is 5 bytes with its
  // quotes, and the rest starts after the comma and the space that follows it.
  end = operandLength(0, "\"x,;\", 1");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->length, 5);
  EXPECT_EQ(end->rest, "1");
  end = operandLength(0, "(a,b)");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->length, 2);
  EXPECT_EQ(end->rest, "b)");
  // The first argument is a count that the length is added to. The operand before the comma is
  // empty, so 3 + 0 gives 3.
  end = operandLength(3, ",x");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->length, 3);
  EXPECT_EQ(end->rest, "x");
  end = operandLength(0, "`a ,;b` ");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->length, 7);
}

// ---- Line markers ---------------------------------------------------------------

std::expected<LineMarker, std::string> marker(std::string_view text) {
  // The text starts after the `#` of a marker line. Demanding the end of input is what makes
  // trailing rubbish an error: the parser itself stops quietly after the last flag it can read.
  // The error is flattened to one line so that the tables can compare it as a plain string.
  auto parsed = common::parse::parseBytes(scanLineMarker() << common::parse::eof(), "", text);
  if (!parsed)
    return std::unexpected(common::parserErrorTextSingleLine(parsed.error()));
  return *parsed;
}

TEST(ScanLineMarker, ReadsLineFileAndFlags) {
  // White space is optional between the fields, and numbers are decimal even with leading zeros,
  // so 007 is 7. The parser works on bytes: a lone 0xA0 is white space between fields, yet inside
  // the quotes the same byte stays part of the name. The literal with 0xA0 is split so that the
  // digit 1 after it is not read as part of the hexadecimal escape.
  EXPECT_EQ(marker(" 1 \"m.s\""), (LineMarker{1, "m.s", {}}));
  EXPECT_EQ(marker(" 1 \"m.s\" 1 3 4"), (LineMarker{1, "m.s", {1, 3, 4}}));
  EXPECT_EQ(marker(" 1 \"m.s\" 13"), (LineMarker{1, "m.s", {13}}));
  EXPECT_EQ(marker(" 1 \"m.s\"\r"), (LineMarker{1, "m.s", {}}));
  EXPECT_EQ(marker(" 007 \"m.s\" 01 0"), (LineMarker{7, "m.s", {1, 0}}));
  EXPECT_EQ(marker("5\"m.s\"2"), (LineMarker{5, "m.s", {2}}));
  EXPECT_EQ(marker("\xA0"
                   "1\xA0\"m.s\"\xA0"
                   "1"),
            (LineMarker{1, "m.s", {1}}));
  EXPECT_EQ(marker(" 1 \"a\\\"b\\\\c\""), (LineMarker{1, "a\"b\\c", {}}));
  EXPECT_EQ(marker(" 1 \"d\xC3\xA9j\xC3\xA0.h\""), (LineMarker{1, "d\xC3\xA9j\xC3\xA0.h", {}}));
}

TEST(ScanLineMarker, DecodesTheEscapesOfTheFileName) {
  // Worked values: `\303` is 3*64 + 0*8 + 3 = 195, the byte 0xC3. `\1234` stops after three
  // digits, 64 + 16 + 3 = 83, which is `S`, and leaves the 4. `\777` is 511, whose low byte is
  // 255. A backslash before a character with no meaning of its own, such as `q`, is dropped and
  // the character kept.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"("\303\234bung.s")", "\xC3\x9C"
                              "bung.s"},
      {R"("a\tb\nc")", "a\tb\nc"},
      {R"("\0")", std::string(1, '\0')},
      {R"("\1234")", "S4"}, // three octal digits at most
      {R"("\7x\77")", "\x07x?"},
      {R"("\777")", "\xFF"}, // the low eight bits
      {R"("\q\\\"")", "q\\\""},
  };
  for (const auto& [quoted, name] : cases)
    EXPECT_EQ(marker(" 3 " + quoted + " 1"), (LineMarker{3, name, {1}})) << quoted;
}

TEST(ScanLineMarker, KeepsTheLow64BitsOfTheLineAndExactFlags) {
  // The number is 2^64 + 1. As a line it is cut to its low 64 bits and becomes 1, while as a flag
  // it keeps its full value.
  const auto big = marker(" 18446744073709551617 \"f\" 18446744073709551617");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->markerLine, 1);
  EXPECT_EQ(big->markerFlags, std::vector<Integer>{Integer("18446744073709551617")});
  // 2^63 does not fit a signed 64-bit integer; its low 64 bits, read as signed, are the smallest
  // value.
  EXPECT_EQ(marker(" 9223372036854775808 \"f\"")->markerLine, INT64_MIN);
}

TEST(ScanLineMarker, ReportsEveryFailureOnOneLine) {
  // The messages show which parts of the grammar name themselves. Leading white space is listed as
  // expected, while white space after a field is hidden and never appears. Directly after " 12"
  // the run of digits could still go on, hence "the rest of integer"; after " 12 " the space has
  // closed the number and only the quote is left.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "unexpected end of input, expecting integer or white space"},
      {"   ", "unexpected end of input, expecting integer or white space"},
      {" x", "unexpected 'x', expecting integer or white space"},
      {"define X 1", "unexpected 'd', expecting integer or white space"},
      {" 12", "unexpected end of input, expecting '\"' or the rest of integer"},
      {" 12x", "unexpected 'x', expecting '\"' or the rest of integer"},
      {" 12 ", "unexpected end of input, expecting '\"'"},
      {" 12 x", "unexpected 'x', expecting '\"'"},
      {" 1 \"ab", "unexpected end of input, expecting '\"' or '\\'"},
      {" 1 \"ab\\", "unexpected end of input, expecting character"},
      {" 1 \"m.s\" x", "unexpected 'x', expecting end of input or integer"},
      {" 1 \"m.s\"x", "unexpected 'x', expecting end of input or integer"},
      {" 1 \"m.s\" 1x", "unexpected 'x', expecting end of input or integer"},
      {" 1 \"m.s\" 1 x", "unexpected 'x', expecting end of input or integer"},
  };
  for (const auto& [text, message] : cases)
    EXPECT_EQ(marker(text), std::unexpected(message)) << text;
}

// ---- State -----------------------------------------------------------------------

SourcePos at(std::string file, std::int64_t line, Bytes text = {}) {
  // The column is always 1, the value the bump functions keep. The text defaults to empty, which
  // is what lines of included files carry here; only main file lines hold their source text.
  return SourcePos{Pos<>{std::move(file), line, 1}, std::move(text)};
}

TEST(TokenizerState, BumpIncludedFileAdvancesTheInnermostLine) {
  // The front of `currentPos` is the innermost file. Only its line moves; the entry below marks
  // where the file was included and must stay as it was.
  TState state{{at("inc.h", 7), at("m.s", 3, "#include")}, {}, BumpFun::BumpIncludedFile};
  state = bumpIncludedFile(state);
  EXPECT_EQ(state.currentPos, (std::vector{at("inc.h", 8), at("m.s", 3, "#include")}));
  state = bumpIncludedFile(bumpIncludedFile(state));
  EXPECT_EQ(state.currentPos.front(), at("inc.h", 10));
  // Bumping needs an entry to advance, and that entry must be at column 1. An empty stack and a
  // top entry at column 2 both throw rather than give a wrong position.
  EXPECT_THROW(bumpIncludedFile(TState{}), MyException);
  TState noColumn{{SourcePos{Pos<>{"inc.h", 1, 2}, {}}}, {}, BumpFun::BumpIncludedFile};
  EXPECT_THROW(bumpIncludedFile(noColumn), MyException);
}

TEST(TokenizerState, SkipSourceLinesDropsCountMinusOne) {
  const std::vector<Bytes> texts = {"a", "b", "c", "d", "e"};
  const auto lines = numberLines(1, texts);
  // The count includes the line to stop at: 1 drops nothing, and 4 drops three lines so that "d"
  // comes next. A count beyond the end gives an empty range, not a read past it.
  EXPECT_EQ(skipSourceLines(1, lines).size(), 5u);
  EXPECT_EQ(skipSourceLines(4, lines).front(), (NumberedLine{4, "d"}));
  EXPECT_TRUE(skipSourceLines(10, std::span(lines).first(2)).empty());
}

TEST(TokenizerState, NumberLinesCountsFromTheStart) {
  EXPECT_TRUE(numberLines(1, {}).empty());
  const std::vector<Bytes> texts = {"x", "y", "z"};
  EXPECT_EQ(numberLines(1, texts), (std::vector<NumberedLine>{{1, "x"}, {2, "y"}, {3, "z"}}));
  // Three texts are given but one line comes back: the line after the largest number could not be
  // numbered, so the numbering stops there instead of overflowing.
  EXPECT_EQ(numberLines(INT64_MAX, texts).size(), 1u);
}

TEST(TokenizerState, BumpMainFileReplacesAnyStackWithTheNextSourceLine) {
  // Whatever the stack held before (the entry is overwritten in place), only
  // the next source line's entry remains, at column 1 with that line's text.
  const std::vector<Bytes> texts = {"first", "second"};
  const auto lines = numberLines(7, texts);
  const std::vector<std::vector<SourcePos>> stacks = {
      {},
      {at("m.s", 3, "old text")},
      {SourcePos{Pos<>{"m.s", 3, 5}, {}}},
      {at("a-longer-included-file-name.h", 9), at("m.s", 2, "#include")},
  };
  for (const auto& stack : stacks) {
    const TState state = bumpMainFile("m.s", TState{stack, lines, BumpFun::BumpMainFile});
    EXPECT_EQ(state.currentPos, (std::vector{at("m.s", 7, "first")}));
    EXPECT_EQ(state.sourceLines.size(), 1u);
    EXPECT_EQ(bumpMainFile("m.s", state).currentPos, (std::vector{at("m.s", 8, "second")}));
  }
}

TEST(TokenizerState, BumpMainFileWithoutSourceLinesKeepsThePosition) {
  TState state{{at("m.s", 4, "x")}, {}, BumpFun::BumpMainFile};
  // With no source line left, the last position is repeated. Output longer than the source
  // therefore still has a position to report.
  EXPECT_EQ(bumpMainFile("m.s", state).currentPos, state.currentPos);
}

TEST(TokenizerState, PopResumesTheNamedFileAtTheMarkersLine) {
  struct Case {
    std::string file;
    std::int64_t line;
    std::vector<SourcePos> stack;
    std::vector<SourcePos> expected;
  };
  const std::vector<Case> cases = {
      {"m.s", 3, {at("b.h", 4), at("a.h", 1), at("m.s", 2)}, {at("m.s", 2)}},
      {"a.h",
       6,
       {at("b.h", 4), at("a.h", 2), at("m.s", 1, "x")},
       {at("a.h", 5), at("m.s", 1, "x")}},
      // No entry names the file: the include on top ends and the file takes
      // the place of the one it returns to, never that of the main file.
      {"r.h",
       8,
       {at("b.h", 4), at("a.h", 2), at("m.s", 1, "x")},
       {at("r.h", 7), at("m.s", 1, "x")}},
      {"r.h", 8, {at("a.h", 2), at("m.s", 1, "x")}, {at("r.h", 7), at("m.s", 1, "x")}},
      {"r.h", 8, {at("m.s", 1, "x")}, {at("r.h", 7), at("m.s", 1, "x")}},
      {"r.h", 1, {}, {at("r.h", 0)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pop(c.file, c.line, c.stack), c.expected) << c.file << " " << c.line;
}

// ---- Line driver -------------------------------------------------------------------

using Stack = std::vector<SourcePos>;

// `stacks` and `results` run in parallel, one element for each tokenized line; marker lines add
// none. `sourcePositions` is filled only by the free function `tokenize` and stays empty in the
// other runs.
struct Tokenized {
  std::vector<Stack> stacks;
  std::vector<LineResult> results;
  std::vector<SourcePos> sourcePositions;
};

Tokenized tokenize(const std::vector<Bytes>& preprocessed, const std::vector<Bytes>& source,
                   std::string_view mainFile = "m.s") {
  // This path has no main file line numbers for the preprocessed lines, so positions follow from
  // the markers and the order of the lines alone.
  const TokenizerResult result = linesTokenizer(Arch::ArchNut, mainFile, preprocessed, source);
  Tokenized run{{}, {}, result.sourceLinePositions};
  for (const TokenizedLine& line : result.lines) {
    run.stacks.push_back(line.linePositions);
    run.results.push_back(line.lineResult);
  }
  return run;
}

// The lines joined, each ended by a line feed.
Bytes joined(const std::vector<Bytes>& lines) {
  // The last line gets its line feed too, so the text always ends in one, and an empty list gives
  // an empty text rather than a blank line.
  Bytes text;
  for (const Bytes& line : lines)
    (text += line) += '\n';
  return text;
}

// The lines with the main file's lines the preprocessor places them at.
Tokenized tokenizePlaced(const std::vector<Bytes>& preprocessed,
                         const std::vector<std::uint32_t>& mainLines,
                         const std::vector<Bytes>& source) {
  // The driver asks for chunks until it gets none. The exchange hands the one chunk out on the
  // first call and leaves an empty optional for the next. The callback refers to this variable, so
  // it must be declared before the tokenizer and outlive it. `mainLines` needs one number for each
  // preprocessed line, markers included.
  std::optional<platform::PreprocessedChunk> chunk =
      platform::PreprocessedChunk{joined(preprocessed), mainLines};
  LineTokenizer tokenizer(Arch::ArchNut, "m.s", LineTokenizer::PlacedChunks([&] {
                            return std::exchange(chunk, std::nullopt);
                          }),
                          std::make_shared<const Bytes>(joined(source)));
  Tokenized run;
  while (std::optional<TokenizedLine> line = tokenizer.next()) {
    run.stacks.push_back(line->linePositions);
    run.results.push_back(line->lineResult);
  }
  return run;
}

TEST(LinesTokenizer, FollowsAnIncludeAndItsReturn) {
  const std::vector<Bytes> source = {" nop", "#include \"inc.h\"", " rtn"};
  const Tokenized run = tokenize(
      {"# 1 \"m.s\"", " nop", "# 1 \"inc.h\" 1", " a=0", " b=0", "# 3 \"m.s\" 2", " rtn"}, source);
  EXPECT_EQ(run.stacks, (std::vector<Stack>{{at("m.s", 1, " nop")},
                                            {at("inc.h", 1), at("m.s", 1, " nop")},
                                            {at("inc.h", 2), at("m.s", 1, " nop")},
                                            {at("m.s", 3, " rtn")}}));
  EXPECT_EQ(run.results.front(), LineResult(tokens({}, "nop")));
  EXPECT_EQ(run.results.back(), LineResult(tokens({}, "rtn")));
  EXPECT_EQ(run.sourcePositions,
            (std::vector{at("m.s", 1, " nop"), at("m.s", 2, "#include \"inc.h\""),
                         at("m.s", 3, " rtn")}));
}

TEST(LinesTokenizer, AMainFileMarkerAheadSkipsSourceLines) {
  const std::vector<Bytes> source = {"l1", "l2", "l3", "l4", "l5", "l6", "l7", "l8"};
  // Lines 1 to 4 are consumed; the marker names line 7.
  const Tokenized ahead = tokenize({"# 1 \"m.s\"", "", "", "", "", "# 7 \"m.s\"", "", ""}, source);
  EXPECT_EQ(ahead.stacks[4], (Stack{at("m.s", 7, "l7")}));
  EXPECT_EQ(ahead.stacks[5], (Stack{at("m.s", 8, "l8")}));
  // A marker behind the next source line never reuses source lines: it
  // comes of a line directive, which numbers the next line.
  const Tokenized behind = tokenize({"# 1 \"m.s\"", "", "", "", "", "# 2 \"m.s\"", ""}, source);
  // The marker changes only the number shown: the line is called 2 but takes the text of the next
  // unused source line, the fifth.
  EXPECT_EQ(behind.stacks[4], (Stack{at("m.s", 2, "l5")}));
}

// A source run through the preprocessor as "m.s" (its bytes given), with
// the files of `includes` in a directory of their own that -I names; the
// lines come with the places the preprocessor gives them.
class PreprocessedSource {
public:
  // Must be built inside a running test, because the directory takes the test's name, and outside
  // a test there is no current test info. Process id and test name together keep tests that run at
  // the same time apart. Remains of an earlier run with the same name are removed first, so that
  // no old header is found. Each stream is a temporary and closes at the end of its statement, so
  // the files are complete before the preprocessor reads them.
  PreprocessedSource(const std::vector<std::pair<std::string, Bytes>>& includes) {
    dir_ = std::filesystem::temp_directory_path() /
           ("vornale-tokenizer-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    for (const auto& [name, text] : includes)
      std::ofstream(dir_ / name, std::ios::binary) << text;
  }
  ~PreprocessedSource() { std::filesystem::remove_all(dir_); }
  // The destructor deletes the directory, so a copy going out of scope would take the files away
  // from the object it was copied from. Deleting the copy operations also leaves the class without
  // moves.
  PreprocessedSource(const PreprocessedSource&) = delete;
  PreprocessedSource& operator=(const PreprocessedSource&) = delete;

  // Each line's stack and result.
  Tokenized tokenize(const Bytes& source, const std::vector<std::string>& arguments = {}) const {
    // The include directory comes first and the case's own arguments, such as `-DX`, after it.
    std::vector<std::string> line = {"gorvel", "-I" + dir_.string()};
    line.insert(line.end(), arguments.begin(), arguments.end());
    platform::PreprocessOutput out = platform::preprocessInput("m.s", line, 3, 1, {}, source);
    // A plain expectation, because the fatal assertions of the test library can stand only in
    // functions that return nothing. After a failure the run goes on with whatever text was
    // written.
    EXPECT_EQ(out.errors, 0) << source;
    std::optional<platform::PreprocessedChunk> chunk =
        platform::PreprocessedChunk{std::move(out.text), std::move(out.mainLines)};
    LineTokenizer tokenizer(Arch::ArchNut, "m.s", LineTokenizer::PlacedChunks([&] {
                              return std::exchange(chunk, std::nullopt);
                            }),
                            std::make_shared<const Bytes>(source));
    Tokenized run;
    while (std::optional<TokenizedLine> tokenized = tokenizer.next()) {
      run.stacks.push_back(tokenized->linePositions);
      run.results.push_back(tokenized->lineResult);
    }
    return run;
  }

  // `name` in the directory.
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

private:
  std::filesystem::path dir_;
};

// A line directive numbers the line after its last line, in the file it
// names, and each line keeps its own place for the listing, whatever the
// lines around it hold: the preprocessor places every line.
TEST(LineTokenizer, ALineDirectiveNumbersTheLinesAfterIt) {
  struct Case {
    std::string name;
    std::vector<Bytes> source;
    std::vector<std::string> arguments;
    std::vector<Stack> stacks;
  };
  // "@" stands for the directory of the included files.
  const std::vector<Case> cases = {
      {"a file and a line ahead",
       {"a", "#line 500 \"o.s\"", "b", "c"},
       {},
       {{at("m.s", 1, "a")}, {at("o.s", 500, "b")}, {at("o.s", 501, "c")}}},
      {"a line ahead in the same file",
       {"a", "#line 500", "b"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 500, "b")}}},
      {"a line ahead that the file has",
       {"a", "#line 5", "b", "c", "d", "e"},
       {},
       {{at("m.s", 1, "a")},
        {at("m.s", 5, "b")},
        {at("m.s", 6, "c")},
        {at("m.s", 7, "d")},
        {at("m.s", 8, "e")}}},
      {"a line behind",
       {"a", "b", " # line 1", "c"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 2, "b")}, {at("m.s", 1, "c")}}},
      {"the marker form, after lines that write nothing",
       {"a", "", "#define X", "// note", "# 20 \"o.s\"", "b"},
       {},
       {{at("m.s", 1, "a")},
        {at("m.s", 2, "")},
        {at("m.s", 3, "#define X")},
        {at("m.s", 4, "// note")},
        {at("o.s", 20, "b")}}},
      {"a directive on the first line", {"#line 9", "a"}, {}, {{at("m.s", 9, "a")}}},
      {"a skip over blank lines after a directive",
       {"#line 100 \"o.s\"", "a", "", "", "b"},
       {},
       {{at("o.s", 100, "a")}, {at("o.s", 101, "")}, {at("o.s", 102, "")}, {at("o.s", 103, "b")}}},
      {"an include of a renamed file and its return",
       {"#line 10 \"o.s\"", "a", "#include \"i.h\"", "b"},
       {},
       {{at("o.s", 10, "a")},
        {at("@i.h", 1), at("o.s", 11, "#include \"i.h\"")},
        {at("o.s", 12, "b")}}},
      {"after an #if 0 group that holds code",
       {"a", "#if 0", " nop", "#endif", "#line 10", "b", "c", "", "d"},
       {},
       {{at("m.s", 1, "a")},
        {at("m.s", 10, "b")},
        {at("m.s", 11, "c")},
        {at("m.s", 12, "")},
        {at("m.s", 13, "d")}}},
      {"naming a line inside the group left out",
       {"a", "#ifdef X", " nop", " nop", "#endif", "#line 3", "b"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 3, "b")}}},
      {"after the #else of a group that was written",
       {"a", "#ifdef X", " x", "#else", " y", "#endif", "#line 7", "b"},
       {"-DX"},
       {{at("m.s", 1, "a")},
        {at("m.s", 2, "#ifdef X")},
        {at("m.s", 3, " x")},
        {at("m.s", 7, "b")}}},
      {"after a comment of several lines",
       {"a", "/* c", "x", "*/", "#line 7", "b", " nop", "", "d"},
       {},
       {{at("m.s", 1, "a")},
        {at("m.s", 7, "b")},
        {at("m.s", 8, " nop")},
        {at("m.s", 9, "")},
        {at("m.s", 10, "d")}}},
      {"after a comment of ten lines over the line it names",
       {"a", "/*", "1", "2", "3", "4", "5", "6", "7", "8", "*/", "#line 7", "b"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 7, "b")}}},
      {"after a comment that a line of code opens",
       {"a /* c", "x", "*/ b", "#line 7", "c"},
       {},
       {{at("m.s", 1, "a /* c")}, {at("m.s", 7, "c")}}},
      {"a directive commented out before the one written",
       {"a", "/*", "#line 7", "*/", "#line 7", "b"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 7, "b")}}},
      {"a skip over an #if 0 group that holds a directive",
       {"a", "#if 0", "#line 13", "1", "2", "3", "4", "5", "6", "7", "8", "#endif", "b", "c"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 13, "b")}, {at("m.s", 14, "c")}}},
      {"a directive whose comment runs onto the next line",
       {"a", "#line 9 /* x", " y */", "b", "", " bar"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 9, "b")}, {at("m.s", 10, "")}, {at("m.s", 11, " bar")}}},
      {"a directive continued by a backslash",
       {"a", "#line 9 \\", " \"o.s\"", "b"},
       {},
       {{at("m.s", 1, "a")}, {at("o.s", 9, "b")}}},
      {"a number continued by a backslash",
       {"a", "#line \\", "9 \\", " \"o.s\"", "b"},
       {},
       {{at("m.s", 1, "a")}, {at("o.s", 9, "b")}}},
      {"a skip after a directive that runs on",
       {"a", "#line 20 /* x", "*/", "b", "", "", "", "", "", "", "", "", "", "", "c"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 20, "b")}, {at("m.s", 31, "c")}}},
      {"an include after a directive that runs on",
       {"a", "#line 20 /* x", "*/", "b", "#include \"i.h\"", "c"},
       {},
       {{at("m.s", 1, "a")},
        {at("m.s", 20, "b")},
        {at("@i.h", 1), at("m.s", 21, "#include \"i.h\"")},
        {at("m.s", 22, "c")}}},
      {"a comment that closes on the directive's line",
       {"a", "/* x", " y */ #line 9", "b"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 9, "b")}}},
      {"equal numbers in two branches, the first taken",
       {"a", "#ifdef X", "#line 40", " x", "#else", "#line 40", "#endif", "b"},
       {"-DX"},
       {{at("m.s", 1, "a")},
        {at("m.s", 40, " x")},
        {at("m.s", 41, "#else")},
        {at("m.s", 42, "#line 40")},
        {at("m.s", 43, "#endif")},
        {at("m.s", 44, "b")}}},
      {"equal numbers in two branches, the second taken",
       {"a", "#ifdef X", "#line 40", " x", "#else", "#line 40", "#endif", "b"},
       {},
       {{at("m.s", 1, "a")}, {at("m.s", 40, "#endif")}, {at("m.s", 41, "b")}}},
      {"a continued definition in the group of the directive",
       {"a", "#ifdef X", "#define M \\", " nop", "#line 20", "#endif", "b"},
       {"-DX"},
       {{at("m.s", 1, "a")}, {at("m.s", 20, "#endif")}, {at("m.s", 21, "b")}}},
      {"a macro that expands to nothing in the group of the directive",
       {"a", "#define E", "#ifdef X", "E", "#line 20", "#endif", "b"},
       {"-DX"},
       {{at("m.s", 1, "a")}, {at("m.s", 20, "#endif")}, {at("m.s", 21, "b")}}},
      {"a skip would go into a group left out, the directive enters a file",
       {"a", "#ifdef X", "", "", "", "", "", "", "", "", "", "", " x", "#else", "#line 12 \\",
        " \"m.s\"", "#include \"i.h\"", "#endif", "b"},
       {},
       {{at("m.s", 1, "a")},
        {at("@i.h", 1), at("m.s", 12, "#include \"i.h\"")},
        {at("m.s", 13, "#endif")},
        {at("m.s", 14, "b")}}},
      {"a directive in an included file",
       {" inc", "#include \"z.h\"", "b"},
       {},
       {{at("m.s", 1, " inc")},
        {at("@z.h", 1), at("m.s", 2, "#include \"z.h\"")},
        {at("y.h", 40), at("m.s", 2, "#include \"z.h\"")},
        {at("m.s", 3, "b")}}},
  };
  const PreprocessedSource preprocessor({{"i.h", "i\n"}, {"z.h", "i\n#line 40 \"y.h\"\nz\n"}});
  for (const Case& c : cases) {
    // The preprocessor names an included file by its path in the temporary directory, which is
    // known only now. The table is constant, so the names are filled in on a copy. `y.h` has no
    // "@", because that name comes from the directive and not from the directory.
    std::vector<Stack> stacks = c.stacks;
    for (Stack& stack : stacks)
      for (SourcePos& entry : stack)
        if (entry.sourcePosition.posFile.starts_with('@'))
          entry.sourcePosition.posFile = preprocessor.path(entry.sourcePosition.posFile.substr(1));
    EXPECT_EQ(preprocessor.tokenize(joined(c.source), c.arguments).stacks, stacks) << c.name;
  }
}

// The shapes that gave wrong lines while the markers steered the lines,
// each word with the line gcc gives it, and, for a line of the main file,
// the text of the line it stands on.
TEST(LineTokenizer, EveryWordTakesTheLineGccGivesIt) {
  // Only the innermost position is compared here, so a word in an included file is given without
  // the line that included it and with an empty text.
  struct Word {
    std::string mnemonic;
    SourcePos at;
  };
  struct Case {
    std::string name;
    Bytes source;
    std::vector<std::string> arguments;
    std::vector<Word> words;
  };
  const std::vector<Case> cases = {
      {"an #if 0 group, an empty macro, then a directive over two lines",
       "#define E\n nop\n#if 0\n\n\n\n\n\n\n\n\n\n#endif\nE\n#line 13 /* x\n z */\n bar\n",
       {},
       {{"nop", at("m.s", 2, " nop")}, {"bar", at("m.s", 13, " bar")}}},
      {"an include after a nested #if 0 and two #line MACRO",
       "#define A 5\n#define B 9\n#ifdef X\n#if 0\n nop\n#endif\n#include \"one.h\"\n#line A\n"
       "#line B\n#endif\n#line 13 /* x\n z */\n bar\n",
       {"-DX"},
       {{"nop", at("@one.h", 1)}, {"bar", at("m.s", 13, " bar")}}},
      {"a skip and a #line of the same number, then a directive over two lines",
       "/* c */ #line 12\n nop /* a\n b */\n\n\n\n\n\n\n\n nop /* a\n b */\n/* a\n b */ nop\n"
       "#line 21 // c\n#line 250 /* x\n z */\n nop\n nop\n nop\n",
       {},
       {{"nop", at("m.s", 12, " nop /* a")},
        {"nop", at("m.s", 21, " nop /* a")},
        {"nop", at("m.s", 24, " b */ nop")},
        {"nop", at("m.s", 250, " nop")},
        {"nop", at("m.s", 251, " nop")},
        {"nop", at("m.s", 252, " nop")}}},
      {"a directive over two lines inside an included file",
       " nop\n#include \"two.h\"\n nop\n",
       {},
       {{"nop", at("m.s", 1, " nop")},
        {"a", at("@two.h", 1)},
        {"b", at("@two.h", 6)},
        {"c", at("@two.h", 7)},
        {"nop", at("m.s", 3, " nop")}}},
      {"a #line right before an #include",
       " nop\n#line 400\n#include \"one.h\"\n nop\n nop\n",
       {},
       {{"nop", at("m.s", 1, " nop")},
        {"nop", at("@one.h", 1)},
        {"nop", at("m.s", 401, " nop")},
        {"nop", at("m.s", 402, " nop")}}},
      {"a #line in a group left out and the same #line after it",
       " nop\n#ifdef X\n#line 20\n#endif\n#line 20\n\n nop\n",
       {},
       {{"nop", at("m.s", 1, " nop")}, {"nop", at("m.s", 21, " nop")}}},
      {"a taken #elif after a group with #line MACRO",
       "#define F(a) nop\n#define G(a,b) nop\n#ifndef X\nl5: nop\n#define LN36 35\n#line LN36\n"
       " nop\n E\n#elif defined(X)\n F(\n )\n G(1,\n 2)\n#endif\n",
       {"-DX"},
       {{"nop", at("m.s", 10, " F(")}, {"nop", at("m.s", 12, " G(1,")}}},
      {"the line-marker form on a line of its own",
       " nop\n# 500 \"other.s\"\n bar\n",
       {},
       {{"nop", at("m.s", 1, " nop")}, {"bar", at("other.s", 500, " bar")}}},
  };
  const PreprocessedSource preprocessor(
      {{"one.h", " nop\n"}, {"two.h", " a\n#line 6 /* x\n */\n b\n c\n"}});
  for (const Case& c : cases) {
    const Tokenized run = preprocessor.tokenize(c.source, c.arguments);
    std::vector<std::string> got;
    // Blank lines, bare labels and failed lines are passed over, so the comparison does not depend
    // on how many empty lines the preprocessor writes between the words.
    for (std::size_t i = 0; i < run.stacks.size(); ++i)
      if (run.results[i] && run.results[i]->lineMnemonic)
        got.push_back(*run.results[i]->lineMnemonic + " " + common::show(run.stacks[i].front()));
    std::vector<std::string> expected;
    for (Word word : c.words) {
      if (word.at.sourcePosition.posFile.starts_with('@'))
        word.at.sourcePosition.posFile =
            preprocessor.path(word.at.sourcePosition.posFile.substr(1));
      expected.push_back(word.mnemonic + " " + common::show(word.at));
    }
    EXPECT_EQ(got, expected) << c.name;
  }
}

// A line table row holds a line number of 32 bits: a directive whose lines
// pass the largest is refused at its line, and the lines keep their
// numbers.
TEST(LinesTokenizer, RefusesALineDirectiveWhoseLinesPassTheLargestLineNumber) {
  const Tokenized refused = tokenizePlaced({"# 1 \"m.s\"", "a", "# 4294967295 \"m.s\"", "b", "c"},
                                           {1, 1, 3, 3, 4}, {"a", "#line 4294967295", "b", "c"});
  EXPECT_EQ(refused.stacks, (std::vector<Stack>{{at("m.s", 1, "a")},
                                                {at("m.s", 2, "#line 4294967295")},
                                                {at("m.s", 3, "b")},
                                                {at("m.s", 4, "c")}}));
  const LineResult refusal(std::unexpected(
      "line number out of range: the lines after the directive pass line 4294967295"));
  ASSERT_EQ(refused.results.size(), 4u);
  EXPECT_EQ(refused.results[1], refusal);
  // The one line after it takes the largest number.
  const Tokenized held = tokenizePlaced({"# 1 \"m.s\"", "a", "# 4294967295 \"m.s\"", "b"},
                                        {1, 1, 3, 3}, {"a", "#line 4294967295", "b"});
  EXPECT_EQ(held.stacks.back(), (Stack{at("m.s", 4294967295, "b")}));
  EXPECT_EQ(held.results.size(), 2u);
  // The lines of an included file come one at a time: the first that
  // passes is refused.
  const Tokenized included = tokenize({"# 1 \"m.s\"", " inc", "# 1 \"i.h\" 1",
                                       "# 4294967295 \"i.h\"", " x", " y", "# 2 \"m.s\" 2", "b"},
                                      {" inc", "b"});
  ASSERT_EQ(included.results.size(), 4u);
  EXPECT_EQ(included.stacks[1], (Stack{at("i.h", 4294967295), at("m.s", 1, " inc")}));
  EXPECT_EQ(included.results[1], LineResult(tokens({}, "x")));
  // The position still shows the number that is too large, while the result holds the error in
  // place of the tokens. The return to the main file is not affected.
  EXPECT_EQ(included.stacks[2], (Stack{at("i.h", 4294967296), at("m.s", 1, " inc")}));
  EXPECT_EQ(included.results[2], refusal);
  EXPECT_EQ(included.stacks[3], (Stack{at("m.s", 2, "b")}));
}

TEST(LineTokenizer, TheLineTableShowsItsLinesAsTheDirectivesNumberThem) {
  const std::vector<Bytes> source = {"a", "#line 500 \"o.s\"", "b", "", "c"};
  std::optional<platform::PreprocessedChunk> chunk = platform::PreprocessedChunk{
      joined({"# 1 \"m.s\"", "a", "# 500 \"o.s\"", "b", "", "c"}), {1, 1, 3, 3, 4, 5}};
  LineTokenizer tokenizer(Arch::ArchNut, "m.s", LineTokenizer::PlacedChunks([&] {
                            return std::exchange(chunk, std::nullopt);
                          }),
                          std::make_shared<const Bytes>(joined(source)));
  // The table is read only after the tokenizer has run to its end, so that the effect of the
  // directive on its later lines is in place.
  std::vector<TokenizedLine> lines;
  while (tokenizer.appendNext(lines)) {
  }
  const LineTable& table = *tokenizer.lineTable();
  std::vector<SourcePos> shown;
  for (std::size_t i = 0; i < table.size(); ++i)
    shown.push_back(table.shownPosition(i));
  EXPECT_EQ(shown, (std::vector{at("m.s", 1, "a"), at("m.s", 2, "#line 500 \"o.s\""),
                                at("o.s", 500, "b"), at("o.s", 501), at("o.s", 502, "c")}));
  // The position of a renumbered line still tells the table's line.
  EXPECT_EQ(table.indexOfText(lines.back().linePositions.front().sourceText.view()), 4u);
  EXPECT_EQ(table.position(4), at("m.s", 5, "c"));
}

TEST(LinesTokenizer, NestedIncludesResumeWhereTheyLeft) {
  const Tokenized run =
      tokenize({"# 1 \"m.s\"", " inc", "# 1 \"a.h\" 1", "a1", "a2", "# 1 \"b.h\" 1", "b1",
                "# 4 \"a.h\" 2", "a3", "# 2 \"m.s\" 2", "m2"},
               {" inc", "m2"});
  EXPECT_EQ(run.stacks, (std::vector<Stack>{{at("m.s", 1, " inc")},
                                            {at("a.h", 1), at("m.s", 1, " inc")},
                                            {at("a.h", 2), at("m.s", 1, " inc")},
                                            {at("b.h", 1), at("a.h", 2), at("m.s", 1, " inc")},
                                            {at("a.h", 4), at("m.s", 1, " inc")},
                                            {at("m.s", 2, "m2")}}));
}

TEST(LinesTokenizer, AFlaglessMarkerMovesTheIncludedFilesLine) {
  const Tokenized run = tokenize(
      {"# 1 \"m.s\"", " inc", "# 1 \"inc.h\" 1", "i1", "# 9 \"inc.h\"", "i9", "i10"}, {" inc"});
  // Without a flag the marker neither enters nor leaves a file. It changes the line of the top
  // entry, the depth stays at two, and the count goes on from 9 to 10.
  EXPECT_EQ(run.stacks[2], (Stack{at("inc.h", 9), at("m.s", 1, " inc")}));
  EXPECT_EQ(run.stacks[3], (Stack{at("inc.h", 10), at("m.s", 1, " inc")}));
}

TEST(LinesTokenizer, TheMainFileInAnotherSpellingIsAnotherFile) {
  const Tokenized run = tokenize({"# 1 \"m.s\"", "x", "# 1 \"./m.s\" 1", "y"}, {"x", "y"});
  // File names are compared as text. "./m.s" does not equal the main file's name, so it is stacked
  // above it and its line takes no text from the source.
  EXPECT_EQ(run.stacks[1], (Stack{at("./m.s", 1), at("m.s", 1, "x")}));
}

TEST(LinesTokenizer, AResumedMainFileReplacesTheWholeStack) {
  const Tokenized run = tokenize(
      {"# 1 \"m.s\"", " inc", "# 1 \"a.h\" 1", "# 1 \"b.h\" 1", "b1", "# 2 \"m.s\" 2", "m2"},
      {" inc", "m2"});
  // One marker ends two includes at once, and a single entry is left. `a.h` gave no line of its
  // own before it included `b.h`, which makes no difference to the return.
  EXPECT_EQ(run.stacks.back(), (Stack{at("m.s", 2, "m2")}));
}

// Each line's stack is the one that tokenizeLine gives it; a line of the
// main file shares its entry of the line table instead of holding a copy.
TEST(LineTokenizer, MainFileLinesShareTheirLineTableEntry) {
  // `shared` has one element for each line the tokenizer gives, not for each preprocessed line, so
  // markers and other passed-over `#` lines are left out of it.
  struct Case {
    std::string name;
    std::vector<Bytes> preprocessed;
    std::vector<Bytes> source;
    std::vector<bool> shared;
  };
  const std::vector<Case> cases = {
      {"plain lines", {"a", "b"}, {"a", "b"}, {true, true}},
      {"an include and its return",
       {"# 1 \"m.s\"", " inc", "# 1 \"inc.h\" 1", "i1", "# 2 \"m.s\" 2", "m2"},
       {" inc", "m2"},
       {true, false, true}},
      {"a marker ahead",
       {"# 1 \"m.s\"", "", "# 4 \"m.s\"", ""},
       {"1", "2", "3", "4"},
       {true, true}},
      // A line numbered by a directive holds its own stack.
      {"a marker behind", {"", "", "# 1 \"m.s\"", ""}, {"1", "2", "3"}, {true, true, false}},
      {"more lines than the source", {"a", "b"}, {"a"}, {true, true}},
      {"no source lines", {"x"}, {}, {false}},
      {"a '#' line that is no marker", {"a", "# x"}, {"a"}, {true}},
      // The lines of one inclusion share what lies below their file; a new
      // inclusion, a nested one or a return has its own.
      {"one file included twice",
       {"# 1 \"m.s\"", " inc", "# 1 \"inc.h\" 1", "i1", "i2", "# 2 \"m.s\" 2", " inc",
        "# 1 \"inc.h\" 1", "i1", "# 3 \"m.s\" 2", "m3"},
       {" inc", " inc", "m3"},
       {true, false, false, true, false, true}},
      {"nested inclusions and their returns",
       {"# 1 \"m.s\"", " inc", "# 1 \"a.h\" 1", "a1", "# 1 \"b.h\" 1", "b1", "b2", "# 2 \"a.h\" 2",
        "a2", "# 1 \"b.h\" 1", "b1", "# 3 \"a.h\" 2", "a3", "# 2 \"m.s\" 2", "m2"},
       {" inc", "m2"},
       {true, false, false, false, false, false, false, true}},
      {"a return to a renamed file",
       {"# 1 \"m.s\"", " inc", "# 1 \"a.h\" 1", "# 1 \"b.h\" 1", "b1", "# 5 \"r.h\" 2", "r5", "r6"},
       {" inc"},
       {true, false, false, false}},
  };
  for (const Case& c : cases) {
    LineTokenizer tokenizer(Arch::ArchNut, "m.s", c.preprocessed, c.source);
    const LineTable* table = tokenizer.lineTable().get();
    const std::vector<NumberedLine> numbered = numberLines(1, c.source);
    TState state = initialState(numbered);
    std::vector<bool> shared;
    for (std::size_t i = 0; i < c.preprocessed.size(); ++i) {
      // Runs the step function beside the driver as a reference. The state is moved in and must be
      // taken back from the result, or the next line would start from an emptied one.
      auto [general, next] =
          tokenizeLine(Arch::ArchNut, "m.s", std::move(state), c.preprocessed[i]);
      state = std::move(next);
      // No line comes back for a marker or another `#` line. The driver passes over these within
      // `next`, so it must not be stepped here, or the two would fall out of step.
      if (!general)
        continue;
      const std::optional<TokenizedLine> driven = tokenizer.next();
      ASSERT_TRUE(driven) << c.name;
      EXPECT_EQ(driven->linePositions, general->linePositions) << c.name;
      const PositionStack& stack = driven->linePositions;
      EXPECT_EQ(driven->linePositions.front(), stack.front()) << c.name;
      // A line that holds its own stack has no table entry. The table's address is compared as
      // well, so that an entry counts only when it belongs to this tokenizer. With more lines than
      // the source has, the last entry is shared again; with no source at all there is none to
      // share.
      const LineTable::Line* entry = driven->linePositions.tableLine();
      shared.push_back(entry && entry->table == table);
    }
    EXPECT_FALSE(tokenizer.next()) << c.name;
    EXPECT_EQ(shared, c.shared) << c.name;
  }
}

// A preprocessed text of `count` lines with an include, a '#' line that is
// no marker (passed over) and an unterminated literal among them, handed on in pieces of 100 lines.
struct PiecedText {
  // The pieces are cut after each hundredth step, always at the end of a line. A last piece is
  // added after the loop, and it is empty when the count is a multiple of 100, so the driver also
  // meets an empty chunk.
  std::vector<Bytes> pieces;
  std::shared_ptr<const Bytes> source;

  explicit PiecedText(int count) {
    Bytes text = "# 1 \"m.s\"\n";
    Bytes sourceText;
    for (int i = 0; i < count; ++i) {
      const Bytes line = i % 1000 == 7
                             ? "# 1 \"inc.h\" 1\n x\n# " + std::to_string(i + 2) + " \"m.s\" 2\n"
                         : i % 1000 == 9  ? "# bad\n"
                         : i % 1000 == 11 ? " .ascii \"open\n"
                                          : "l" + std::to_string(i) + ": op a, b\n";
      text += line;
      sourceText += "l" + std::to_string(i) + ": op a, b\n";
      if (i % 100 == 99)
        pieces.push_back(std::exchange(text, {}));
    }
    pieces.push_back(text);
    source = std::make_shared<const Bytes>(sourceText);
  }

  // The pieces in order; the one at `failAt` throws instead.
  ChunkedLineReader::NextChunk chunks(std::size_t failAt = SIZE_MAX) const {
    // Each call gives a callback with its own counter, so two tokenizers can read the same text
    // independently. The callback keeps a pointer to this object, which must outlive it. At
    // `failAt` the counter does not move, so a further call would throw again. The default value
    // is never reached by the counter.
    return [this, failAt, at = std::size_t{0}]() mutable -> std::optional<Bytes> {
      if (at == failAt)
        throw std::runtime_error("piece " + std::to_string(at));
      if (at == pieces.size())
        return std::nullopt;
      return pieces[at++];
    };
  }
};

// The lines of the thread's batches one at a time; every batch has one.
struct BatchReader {
  // Holds only a reference, so the thread must outlive the reader.
  explicit BatchReader(TokenizerThread& from) : thread(from) {}

  TokenizerThread& thread;
  std::vector<TokenizedLine> batch;
  std::size_t taken = 0;

  std::optional<TokenizedLine> next() {
    if (taken == batch.size()) {
      std::optional<std::vector<TokenizedLine>> more = thread.nextBatch();
      if (!more)
        return std::nullopt;
      // An empty batch would break the access below, which takes the first element of a new batch
      // without a further check.
      EXPECT_FALSE(more->empty());
      batch = std::move(*more);
      taken = 0;
    }
    return std::move(batch[taken++]);
  }
};

// Far more lines than the thread holds ahead: the reader gets every line of
// the driver, in order, with its positions and result.
TEST(TokenizerThread, GivesTheLinesOfTheDriverInOrder) {
  const PiecedText text(5000);
  LineTokenizer alone(Arch::ArchNut, "m.s", text.chunks(), text.source);
  // Two drivers over the same text: one gives the expected lines directly, the other is used by
  // the thread. `ahead` is declared after `driven` and is therefore destroyed first, while the
  // tokenizer it works on still exists.
  LineTokenizer driven(Arch::ArchNut, "m.s", text.chunks(), text.source);
  TokenizerThread ahead(driven);
  BatchReader reader{ahead};
  std::size_t lines = 0;
  while (const std::optional<TokenizedLine> expected = alone.next()) {
    const std::optional<TokenizedLine> line = reader.next();
    ASSERT_TRUE(line) << lines;
    ASSERT_EQ(*line, *expected) << lines;
    ++lines;
  }
  // Of 5000 steps, the five with a remainder of 9 write only a `#` line that is passed over, at 9,
  // 1009, 2009, 3009 and 4009. An include step also gives one line, its ` x`, so 4995 remain.
  EXPECT_EQ(lines, 4995U);
  // Asking again after the end gives the same answer and does not wait for more.
  EXPECT_FALSE(ahead.nextBatch());
  EXPECT_FALSE(ahead.nextBatch());
}

// The lines before the failure come first; the reader meets the failure
// where the driver would have given the next line.
TEST(TokenizerThread, AFailureOfTheTokenizerReachesTheReaderAfterTheLinesBeforeIt) {
  const PiecedText text(3000);
  // Twelve pieces are handed out before the thirteenth request throws, so there are many good
  // lines ahead of the failure.
  LineTokenizer driven(Arch::ArchNut, "m.s", text.chunks(12), text.source);
  TokenizerThread ahead(driven);
  LineTokenizer alone(Arch::ArchNut, "m.s", text.chunks(12), text.source);
  std::size_t lines = 0;
  // The number of lines before the failure is counted with a driver of its own, not written down,
  // so the test does not depend on how far the driver reads ahead of the line it returns.
  try {
    while (alone.next())
      ++lines;
  } catch (const std::runtime_error&) {
  }
  BatchReader reader{ahead};
  for (std::size_t i = 0; i < lines; ++i)
    ASSERT_TRUE(reader.next()) << i;
  EXPECT_THROW(reader.next(), std::runtime_error);
}

// A reader that stops early (an `.end` line) leaves the tokenizer blocked
// on a full queue; ending the thread neither hangs nor reads on.
TEST(TokenizerThread, StopsWhenTheReaderStopsEarly) {
  const PiecedText text(5000);
  LineTokenizer driven(Arch::ArchNut, "m.s", text.chunks(), text.source);
  {
    // The inner block ends the thread before `driven` is used again. Only then may this thread
    // call the tokenizer, and the line it still gives shows that the text was not read to its end.
    TokenizerThread ahead(driven);
    ASSERT_TRUE(ahead.nextBatch());
  }
  EXPECT_TRUE(driven.next()) << "the driver stopped before the end of the text";
}

TEST(LinesTokenizer, TextWithoutMarkersTakesMainFilePositions) {
  const Tokenized run =
      tokenize({" nop", "; c", "", " rtn", " extra"}, {" nop", "; c", "", " rtn"});
  EXPECT_EQ(run.stacks, (std::vector<Stack>{{at("m.s", 1, " nop")},
                                            {at("m.s", 2, "; c")},
                                            {at("m.s", 3, "")},
                                            {at("m.s", 4, " rtn")},
                                            {at("m.s", 4, " rtn")}}));
  EXPECT_EQ(run.results[1], LineResult(tokens({}, {})));
  EXPECT_EQ(tokenize({" nop"}, {}).stacks, (std::vector<Stack>{{at("m.s", 1)}}));
}

// A line with a '#' in the first column that is no line marker (a
// #pragma the preprocessor passes on, a comment line) is passed over in its
// place: the lines after it keep theirs.
TEST(LinesTokenizer, AHashLineThatIsNoMarkerIsPassedOverInItsPlace) {
  const Tokenized run = tokenize({"# 1 \"m.s\"", "a", "# x", "#pragma foo", "#", "b"},
                                 {"a", "# x", "#pragma foo", "#", "b"});
  EXPECT_EQ(run.stacks, (std::vector<Stack>{{at("m.s", 1, "a")}, {at("m.s", 5, "b")}}));
  EXPECT_EQ(run.results[1], LineResult(tokens("b", std::nullopt)));
  // In an included file the lines count on past it.
  const Tokenized included =
      tokenize({"a", "# 1 \"i.h\" 1", "#pragma foo", "c", "# 2 \"m.s\" 2", "b"}, {"a", "b"});
  EXPECT_EQ(included.stacks[1], (Stack{at("i.h", 2), at("m.s", 1, "a")}));
  // These start like markers but do not parse to the end, because of rubbish after the name, a
  // missing quote or no number. They are passed over without an error.
  for (const Bytes& line : {Bytes("# 12 \"f.s\" x"), Bytes("# 5 foo"), Bytes("#\\no")})
    EXPECT_FALSE(tokenizeLine(Arch::ArchNut, "m.s", TState{}, line).first) << line;
}

TEST(LinesTokenizer, OnlyAHashInTheFirstColumnStartsAMarker) {
  const Tokenized run = tokenize({" # 5 \"x.h\" 1", "b"}, {" # 5", "b"});
  // Behind a space the `#` is an ordinary word character and becomes the mnemonic. The operand
  // does not begin with a quote, so it stays one `Op` with the quoted name inside it.
  EXPECT_EQ(run.results[0], LineResult(tokens({}, "#", {Op{"5 \"x.h\" 1"}})));
  EXPECT_EQ(run.stacks[1], (Stack{at("m.s", 2, "b")}));
}

TEST(LinesTokenizer, AMainFileMarkerAfterTheLastSourceLineChangesNothing) {
  const Tokenized run = tokenize({"a", "# 9 \"m.s\"", "b"}, {"a"});
  EXPECT_EQ(run.stacks[1], (Stack{at("m.s", 1, "a")}));
}

TEST(LinesTokenizer, ScannerErrorsStillAdvance) {
  const Tokenized run = tokenize({":bad", "ok"}, {":bad", "ok"});
  EXPECT_EQ(run.results[0], failed("unexpected colon at start of line"));
  // A line the scanner refuses uses up its source line like any other, so the positions after it
  // stay right.
  EXPECT_EQ(run.stacks[1], (Stack{at("m.s", 2, "ok")}));
}

// ---- Operands ----------------------------------------------------------------------

TEST(Operand, ShowsAsWritten) {
  EXPECT_EQ(common::show(Operand{Op{""}}), "");
  EXPECT_EQ(common::show(Operand{OpCombined{}}), "");
  EXPECT_EQ(common::show(Operand{OpCombined{{"a", "b"}}}), "a,b");
  EXPECT_EQ(common::show(Operand{StringOp{"a\"b"}}), "\"a\\\"b\"");
  // In strings, characters beyond ASCII are shown by their decimal code: U+00E9 is 233.
  EXPECT_EQ(common::show(Operand{StringOp{"\\\t\xC3\xA9"}}), "\"\\\\\\t\\233\"");
  // The `\&` keeps the escape apart from what follows: without it, 233 and the digit 1 would read
  // as the one number 2331. The next case needs it for `\SO` before `H`, which would otherwise
  // read as `\SOH`.
  EXPECT_EQ(common::show(Operand{StringOp{"\xC3\xA9"
                                          "1"}}),
            "\"\\233\\&1\"");
  EXPECT_EQ(common::show(Operand{StringOp{"\x0EH"}}), "\"\\SO\\&H\"");
  EXPECT_EQ(common::show(std::vector<Operand>{Op{"a"}, StringOp{"b"}}), "[a,\"b\"]");
}

TEST(Operand, OrdersByAlternativeThenText) {
  // The kind decides before the text: `Op` comes first, then `StringOp`, then `OpCombined`, so "z"
  // as an `Op` is less than "a" as a string.
  EXPECT_LT(Operand{Op{"z"}}, Operand{StringOp{"a"}});
  EXPECT_LT(Operand{StringOp{"z"}}, Operand{OpCombined{}});
  // Both are shown as `a,b`, yet they are different values, so the shown text is not enough to
  // tell operands apart.
  EXPECT_NE(Operand{Op{"a,b"}}, Operand{(OpCombined{{"a", "b"}})});
  EXPECT_LT(Operand{Op{"a"}}, Operand{Op{"ab"}});
  // Bytes are compared as unsigned values: 0xC3 sorts after `z`, which is 0x7A, even where `char`
  // is signed.
  EXPECT_LT(Operand{Op{"z"}}, Operand{Op{"\xC3\xA9"}});
  EXPECT_LT(Operand{OpCombined{{"a"}}}, Operand{(OpCombined{{"a", "b"}})});
}

TEST(Operand, TakesPartInGenericTraversal) {
  const Operand op = OpCombined{{"a"}};
  EXPECT_EQ(dataTypeName(op), "Operand");
  EXPECT_EQ(constructorName(op), "OpCombined");
  // The index counts from 1 for `Op`, and 2 builds a `StringOp`. The index 7 gives an
  // `OpCombined`, whose content is a list of strings and not a single one.
  EXPECT_EQ(constructorIndex(Operand{Op{}}), 1u);
  EXPECT_EQ(operandFromConstructor(2, std::string("s")), Operand{StringOp{"s"}});
  EXPECT_EQ(operandFromConstructor(7, std::vector<std::string>{"a"}), op);
}

TEST(TokenizedLine, ShowsAsARecordWithItsResult) {
  const TokenizedLine line{{at("m.s", 1, "x")}, tokens("l", "m", {Op{"a"}})};
  EXPECT_EQ(common::show(line),
            "TokenizedLine {linePositions = [SourcePos {sourcePosition = Pos {posFile = \"m.s\", "
            "posLine = 1, posCol = 1}, sourceText = \"x\"}], lineResult = Right (LineTokens "
            "{lineLabel = Just \"l\", lineMnemonic = Just \"m\", lineOperands = [a]})}");
  EXPECT_EQ(common::show(TokenizedLine{{}, failed("e")}),
            "TokenizedLine {linePositions = [], lineResult = Left \"e\"}");
  // The position stacks are equal, so the results decide: a failure sorts before a success,
  // whatever its message.
  EXPECT_LT((TokenizedLine{{}, failed("z")}), (TokenizedLine{{}, tokens({}, {})}));
}

} // namespace
} // namespace vornale::translator::assembler
