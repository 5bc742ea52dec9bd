/*
 * Pins down the token helpers: the text shown for a token, equality between tokens, access to a
 * terminal's term, and the contents of the word tables. Most tests run over a table of rows, and
 * tokenText supplies both the value under test and the wording of failure messages.
 */
#include "debugger/expression/tokenizer.hpp"

#include "common/exception.hpp"
#include "debugger/expression/expression_test_builders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace vornale::debugger::expression {
namespace {

using namespace test;
using common::options::Qualifier;
using T = Token<Reg>;

// Binds the register and address writers of the test builders, so the rows need only a token.
std::string tokenText(const T& token) { return showToken<Reg>(registerText, addressText, token); }

TEST(ShowToken, WritesEachTokenUndecorated) {
  // A character token is shown bare, while a character literal is a term and keeps its quotes and
  // escape: the tab appears as a backslash and a "t" between quotes. PostInc shows just "++", so
  // the text does not tell which side the operand is on.
  const struct {
    T token;
    std::string expected;
  } cases[] = {
      {Paren{U'('}, "("},
      {Paren{U']'}, "]"},
      {TokenChar{U':'}, ":"},
      {TokenChar{U'\u00e9'}, "\u00e9"},
      {TokenExpect{"expression"}, "expression"},
      {Reserved{"while"}, "while"},
      {TokenRest{"bad register name"}, "bad register name"},
      {Operator{Op::ShlAsg}, "<<="},
      {Operator{Op::Arrow}, "->"},
      {Operator{Op::PostInc}, "++"},
      {Terminal<Reg>{Expr{TermLitDouble{false, 1.0e7}}}, "1.0e7"},
      {Terminal<Reg>{Expr{TermRegister<Reg>{Reg::Reg_B, "x"}}}, "$b.x"},
      {Terminal<Reg>{Expr{TermLitChar{U'\t'}}}, "'\\t'"},
      {Terminal<Reg>{Expr{TermCFA{}}}, "$cfa"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tokenText(c.token), c.expected);
}

TEST(TokenEquality, NeedsTheSameAlternativeAndField) {
  // Rows with the same text can still differ: "const" as Reserved and as TokenExpect are separate
  // alternatives, and Inc is not PreInc. A present but empty integer suffix differs from no
  // suffix. The NaN row is unequal to its twin because fields compare with the floating-point
  // rule, under which NaN equals nothing.
  const struct {
    T left;
    T right;
    bool equal;
  } cases[] = {
      {Reserved{"const"}, Reserved{"const"}, true},
      {Reserved{"const"}, TokenExpect{"const"}, false},
      {Reserved{"const"}, Reserved{"Const"}, false},
      {Paren{U'('}, TokenChar{U'('}, false},
      {Paren{U'('}, Paren{U'('}, true},
      {Paren{U'('}, Paren{U'['}, false},
      {Operator{Op::Inc}, Operator{Op::PreInc}, false},
      {TokenRest{"m"}, TokenExpect{"m"}, false},
      {Terminal<Reg>{Expr{TermSymbol{common::intern("x")}}},
       Terminal<Reg>{Expr{TermSymbol{common::intern("x")}}}, true},
      {Terminal<Reg>{Expr{TermLitInt{IntegerSuffix{}, 1}}},
       Terminal<Reg>{Expr{TermLitInt{std::nullopt, 1}}}, false},
      {Terminal<Reg>{Expr{TermLitFloat{std::nanf("")}}},
       Terminal<Reg>{Expr{TermLitFloat{std::nanf("")}}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.left == c.right, c.equal) << tokenText(c.left) << " " << tokenText(c.right);
    // The variant has its own inequality operator, so it is checked apart from equality; the NaN
    // row must come out unequal under both.
    EXPECT_EQ(c.left != c.right, !c.equal) << tokenText(c.left) << " " << tokenText(c.right);
  }
}

TEST(TerminalValue, GivesTheTermOfATerminalOnly) {
  const Expr term{TermHistory{2}};
  EXPECT_EQ(terminalValue<Reg>(T{Terminal<Reg>{term}}), term);
  // A reserved word holds no term, so asking for one must throw and not return a reference to
  // something else.
  EXPECT_THROW(terminalValue<Reg>(T{Reserved{"int"}}), common::MyException);
}

TEST(TypeQualifiers, HoldTheFourCQualifiersAndTheTargets) {
  const std::map<std::string, Qualifier> cQualifiers = {{"const", Qualifier::Const},
                                                        {"restrict", Qualifier::Restrict},
                                                        {"volatile", Qualifier::Volatile},
                                                        {"atomic", Qualifier::Atomic}};
  // No target qualifiers at all still leaves the four C words.
  EXPECT_EQ(typeQualifiers({}), cQualifiers);
  auto withFar = cQualifiers;
  withFar.emplace("__far", Qualifier::Far);
  EXPECT_EQ(typeQualifiers({Qualifier::Far}), withFar);
  auto nut = cQualifiers;
  nut.emplace("__plain", Qualifier::Plain);
  nut.emplace("__plainfunc", Qualifier::PlainFunction);
  // Const is passed although it is already among the C qualifiers; the result must have six
  // entries, four and two, with no effect from the repeat.
  EXPECT_EQ(typeQualifiers({Qualifier::Plain, Qualifier::PlainFunction, Qualifier::Const}), nut);
}

TEST(ReservedWords, TablesHoldTheCWordsAndTheBasicTypes) {
  // Generic because the two arrays have different lengths and so different types.
  const auto has = [](const auto& table, std::string_view w) {
    return std::find(table.begin(), table.end(), w) != table.end();
  };
  for (const auto w : {"while", "for", "goto", "sizeof", "struct", "union", "enum", "auto"})
    EXPECT_TRUE(has(cReservedWords, w)) << w;
  // "const" is in neither array; qualifier words come from typeQualifiers, which depends on the
  // target.
  EXPECT_FALSE(has(cReservedWords, "const"));
  EXPECT_TRUE(has(typeSpecifierNames, "_Bool"));
  EXPECT_FALSE(has(typeSpecifierNames, "bool"));
  EXPECT_FALSE(has(typeSpecifierNames, "const"));
  // The first and last entries guard the order of the list, which membership checks would not
  // notice.
  EXPECT_EQ(typeSpecifierNames.front(), "void");
  EXPECT_EQ(typeSpecifierNames.back(), "_Bool");
}

} // namespace
} // namespace vornale::debugger::expression
