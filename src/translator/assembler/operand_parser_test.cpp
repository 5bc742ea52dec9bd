/*
 * Checks the operand readers and the parser builders on single operands and short texts. The
 * reader tests compare whole results, so that the exact message counts as well as the failure. The
 * parser tests use parseText where only the value matters, and call the parser on a hand-made
 * state where the consumed flag, position and expected items must be seen.
 */
#include "translator/assembler/operand_parser.hpp"

#include "common/unicode.hpp"
#include "object/symbol.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace {

namespace p = common::parse;

using Delims = std::pair<std::string, std::string>;
using Text = OperandResult<std::string>;

// Shared by the tests that check that a combined operand is turned away with its own message.
const Operand combined = OpCombined{{"a", "b"}};

// Surrounding blanks survive, so a caller that wants trimmed text must trim it itself.
TEST(Unop, PlainTextUnchangedOthersRejected) {
  EXPECT_EQ(unop(Op{"  r1 "}), Text("  r1 "));
  EXPECT_EQ(unop(StringOp{"s"}), Text(std::unexpected("string operand not expected here")));
  EXPECT_EQ(unop(combined), Text(std::unexpected("combined operand not expected here")));
  EXPECT_EQ(Text(unexpectedStringOperand),
            Text(std::unexpected("string operand not expected here")));
}

// Both names of the reader run over the same cases, which keeps opstring equal to untext.
TEST(Untext, StringOperandsOnly) {
  struct Case {
    Operand operand;
    Text expected;
  };
  const std::vector<Case> cases{
      {Op{"abc"}, std::unexpected("string operand expected here")},
      {StringOp{""}, std::unexpected("expected non-empty string")},
      {StringOp{"abc"}, "abc"},
      {StringOp{R"(a\"b\n)"}, "a\"b\n"},
      {combined, std::unexpected("combined operand not expected here")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(untext(c.operand), c.expected);
    EXPECT_EQ(opstring(c.operand), c.expected);
  }
  // The message of a bad escape comes from the string reader, unchanged.
  EXPECT_EQ(untext(StringOp{R"(\q)"}), walkQuotes(false, U'"', R"(\q)"));
  // Needed beside the comparison above, which would also hold if both sides succeeded with the
  // same text.
  EXPECT_FALSE(untext(StringOp{R"(\q)"}));
}

TEST(ExplicitNames, MatchTheLowerCasedPlainOperand) {
  using R = OperandResult<int>;
  for (const char* text : {"nc", "NC", "Nc"})
    EXPECT_EQ(opCondExplicit(7, "nc", Op{text}), R(7)) << text;
  // Only the operand is lower-cased. "NC" becomes "nc" and differs from the upper-case name, so
  // even an identical spelling fails.
  EXPECT_EQ(opCondExplicit(7, "NC", Op{"NC"}), R(std::unexpected("expecting conditional: NC")));
  EXPECT_EQ(opCondExplicit(7, "nc", StringOp{"nc"}),
            R(std::unexpected("expecting conditional: nc")));
  EXPECT_EQ(opRegExplicit(3, "a", Op{"A"}), R(3));
  EXPECT_EQ(opRegExplicit(3, "a", StringOp{"a"}), R(std::unexpected("expecting register: a")));
  EXPECT_EQ(opRegExplicit(3, "a", Op{"b"}), R(std::unexpected("expecting register: a")));
  EXPECT_EQ(opRegExplicit(3, "a", combined),
            R(std::unexpected("combined operand not expected here")));
}

// With a maximum of 15, the values 0 and 15 reach the builder, giving 0 and 30, while -1 and 16
// are refused.
TEST(DirectRangeCheck, BothBoundsInclusive) {
  using R = OperandResult<std::int64_t>;
  const auto twice = [](std::int64_t n) { return 2 * n; };
  EXPECT_EQ(directRangeCheck<std::int64_t>(0, 15, twice), R(0));
  EXPECT_EQ(directRangeCheck<std::int64_t>(15, 15, twice), R(30));
  EXPECT_EQ(directRangeCheck<std::int64_t>(16, 15, twice),
            R(std::unexpected("argument out of range")));
  EXPECT_EQ(directRangeCheck<std::int64_t>(-1, 15, twice),
            R(std::unexpected("argument out of range")));
}

// The text is cut in the middle, so "<<>>" gives "<<" and ">>". Three characters have no even
// split and fail like none or one.
TEST(Delimiters, TwoOrFourCharacters) {
  using R = OperandResult<Delims>;
  EXPECT_EQ(delim("()"), R(Delims{"(", ")"}));
  EXPECT_EQ(delim("<<>>"), R(Delims{"<<", ">>"}));
  EXPECT_EQ(delim("«»"), R(Delims{"«", "»"}));
  EXPECT_EQ(delim("(()"), R(std::unexpected("expecting two or four delimiter characters: (()")));
  EXPECT_EQ(delim(""), R(std::unexpected("expecting two or four delimiter characters: ")));
  EXPECT_EQ(delim("x"), R(std::unexpected("expecting two or four delimiter characters: x")));
  EXPECT_EQ(opdelim(StringOp{"[]"}), R(Delims{"[", "]"}));
  EXPECT_EQ(opdelim(Op{"{}"}), R(Delims{"{", "}"}));
  EXPECT_EQ(opdelim(combined), R(std::unexpected("combined operand not expected here")));
}

const auto nameReader = p::takeWhile1([](char32_t c) { return common::isLetter(c); }, "name");

// The input "A" finds the entry "a" because the name is lower-cased before the search.
TEST(ParseWithLookup, YieldsTheEntryOfTheLowerCasedName) {
  const p::Parser<int> parser =
      parseWithLookup(nameReader, std::map<std::string, int>{{"a", 1}, {"b", 2}});
  EXPECT_EQ(p::parseText(parser, "t", "A"), 1);
  EXPECT_EQ(p::parseText(parser, "t", "b"), 2);
}

TEST(ParseWithLookup, UnknownNameFailsAfterItNamingTheTable) {
  const p::Parser<int> parser =
      parseWithLookup(nameReader, std::map<std::string, int>{{"a", 1}, {"b", 2}});
  // The state holds a pointer to this input, so the input must be a named object that outlives the
  // parse.
  const p::Input input{"cd", p::Encoding::Utf8, "t"};
  const auto reply = parser(p::State{&input, {}});
  ASSERT_FALSE(reply.ok());
  EXPECT_TRUE(reply.consumed);
  // The failure is placed behind the two characters of "cd", because the name itself was read
  // successfully and only the search failed. That is also why the reply counts as consumed.
  EXPECT_EQ(reply.error.pos.offset, 2U);
  EXPECT_EQ(reply.error.unexpected, (p::ItemSet{p::Tokens{U"cd"}}));
  // The name reader's pending label joins the table's names.
  EXPECT_EQ(reply.error.expected, (p::ItemSet{p::Tokens{U"a"}, p::Tokens{U"b"}, p::Label{"name"}}));
  EXPECT_TRUE(reply.error.custom.empty());
}

// A digit stops the reader before any name exists, so no search takes place: the input stays
// unconsumed and the table's "a" is not among the expected items.
TEST(ParseWithLookup, ReaderFailurePassesThrough) {
  const p::Parser<int> parser = parseWithLookup(nameReader, std::map<std::string, int>{{"a", 1}});
  const p::Input input{"1", p::Encoding::Utf8, "t"};
  const auto reply = parser(p::State{&input, {}});
  ASSERT_FALSE(reply.ok());
  EXPECT_FALSE(reply.consumed);
  EXPECT_EQ(reply.error.expected, (p::ItemSet{p::Label{"name"}}));
}

// The recognizer yields the number 99 but the parser yields the text "V", so even the type of the
// recognizer's value is dropped. Its failure passes through with the expected name intact.
TEST(ParseReg, YieldsTheGivenValue) {
  const auto recognize = [](const std::string& name) {
    return p::map(p::chunkIgnoreCase(name), [](const std::string&) { return 99; });
  };
  const p::Parser<std::string> parser = parseReg(recognize, std::string("V"), "sp");
  EXPECT_EQ(p::parseText(parser, "t", "SP"), "V");
  const p::Input input{"x", p::Encoding::Utf8, "t"};
  const auto reply = parser(p::State{&input, {}});
  ASSERT_FALSE(reply.ok());
  EXPECT_FALSE(reply.consumed);
  EXPECT_EQ(reply.error.expected, (p::ItemSet{p::Tokens{U"sp"}}));
}

// Only gaps between operands get a comma, so an empty list joins to an empty text. One string
// operand makes the whole join fail, and the text gathered before it is lost.
TEST(JoinedOperandText, CommasBetweenPlainOperands) {
  EXPECT_EQ(joinedOperandText({Op{"r1"}, Op{"(x)"}}), Text("r1,(x)"));
  EXPECT_EQ(joinedOperandText({}), Text(""));
  EXPECT_EQ(joinedOperandText({Op{"r1"}, StringOp{"s"}}),
            Text(std::unexpected("string operand not expected here")));
}

} // namespace
} // namespace vornale::translator::assembler
