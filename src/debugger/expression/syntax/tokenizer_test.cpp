/*
 * Checks the tokens themselves, the word tables behind reserved identifiers, and the splitting of
 * whole expression texts. The splitting tests hand a configuration and a table of rows to one
 * helper, and each expected token carries the exact text that follows it, blanks included.
 * Variants of the Nut configuration switch off operators, set a terminator, allow value history or
 * change the register names, so that each rule is seen with and without its setting. Where a form
 * is malformed, the rows also fix how scanning goes on or ends.
 */
#include "debugger/expression/syntax/tokenizer.hpp"

#include "common/exception.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace tokenizer_test {
namespace {

using namespace test;
using common::options::Qualifier;

// Also labels the failures of the equality test, where two tokens of different kinds can print the
// same text.
std::string tokenText(const T& token) { return showToken<Reg>(registerText, addressText, token); }

// A plain character token prints as itself, while a character literal prints as an expression,
// with quotes and the tab escaped.
TEST(ShowToken, WritesEachTokenUndecorated) {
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

// The alternative counts before the text, so "(" as a Paren differs from "(" as a TokenChar. An
// integer with an empty suffix differs from one with no suffix at all, and a NaN literal is
// unequal even to itself, as floating comparison has it.
TEST(TokenEquality, NeedsTheSameAlternativeAndField) {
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
    // std::variant evaluates != through the != of its alternatives and not by negating ==, so both
    // directions are checked.
    EXPECT_EQ(c.left != c.right, !c.equal) << tokenText(c.left) << " " << tokenText(c.right);
  }
}

TEST(TerminalValue, GivesTheTermOfATerminalOnly) {
  const Expr term{TermHistory{2}};
  EXPECT_EQ(terminalValue<Reg>(T{Terminal<Reg>{term}}), term);
  // A reserved word holds no term to return, so asking for one throws instead of giving an empty
  // expression.
  EXPECT_THROW(terminalValue<Reg>(T{Reserved{"int"}}), common::MyException);
}

TEST(TypeQualifiers, HoldTheFourCQualifiersAndTheTargets) {
  const std::map<std::string, Qualifier> cQualifiers = {{"const", Qualifier::Const},
                                                        {"restrict", Qualifier::Restrict},
                                                        {"volatile", Qualifier::Volatile},
                                                        {"atomic", Qualifier::Atomic}};
  // An empty target set still gives the four C qualifiers.
  EXPECT_EQ(typeQualifiers({}), cQualifiers);
  auto withFar = cQualifiers;
  withFar.emplace("__far", Qualifier::Far);
  EXPECT_EQ(typeQualifiers({Qualifier::Far}), withFar);
  auto nut = cQualifiers;
  nut.emplace("__plain", Qualifier::Plain);
  nut.emplace("__plainfunc", Qualifier::PlainFunction);
  // Const is in the target set as well as among the C qualifiers, and the map still holds it once.
  EXPECT_EQ(typeQualifiers({Qualifier::Plain, Qualifier::PlainFunction, Qualifier::Const}), nut);
}

TEST(ReservedWords, TablesHoldTheCWordsAndTheBasicTypes) {
  // Generic because the two tables are arrays of different lengths and so of different types.
  const auto has = [](const auto& table, std::string_view w) {
    return std::find(table.begin(), table.end(), w) != table.end();
  };
  for (const auto w : {"while", "for", "goto", "sizeof", "struct", "union", "enum", "auto"})
    EXPECT_TRUE(has(cReservedWords, w)) << w;
  // Qualifiers such as "const" are in neither word table; they come from typeQualifiers, since the
  // accepted set depends on the target.
  EXPECT_FALSE(has(cReservedWords, "const"));
  EXPECT_TRUE(has(typeSpecifierNames, "_Bool"));
  EXPECT_FALSE(has(typeSpecifierNames, "bool"));
  EXPECT_FALSE(has(typeSpecifierNames, "const"));
  EXPECT_EQ(typeSpecifierNames.front(), "void");
  EXPECT_EQ(typeSpecifierNames.back(), "_Bool");
}

struct Row {
  std::string text;
  Expected tokens;
};

void expectRows(const ParserConfig<Reg>& config, const std::vector<Row>& rows) {
  for (const auto& row : rows)
    expectTokens(config, row.text, row.tokens);
}

T rest(std::string message) { return TokenRest{std::move(message)}; }

// The message goes on with the text after the "$" up to the end of the input, so rows append that
// text. The longer form below is expected where value history is allowed.
const std::string noRegister = "expected register symbol after '$', but got: ";
const std::string noRegisterOrNumber =
    "expected register symbol or decimal number after '$', but got: ";

// Blanks before a token vanish, while those after it stay in its remainder; U+00A0 and U+2003
// count as blanks too. U+0661 is a plain character, since literals take ASCII digits. An
// ill-formed byte gives U+FFFD as the token but stays as the raw byte in the remainder before it,
// and the cut-off sequence E2 80 gives one such character, not two.
TEST(Tokenize, GivesEachTokenWithTheExactTextAfterIt) {
  expectRows(
      nutParserConfig(),
      {
          {"", {}},
          {" \t ", {}},
          {"x + 1", {{symbol("x"), " + 1"}, {op(Op::Add), " 1"}, {integer(1), ""}}},
          {"x ", {{symbol("x"), " "}}},
          {"a\tb\nc\u00a0d\u2003e",
           {{symbol("a"), "\tb\nc\u00a0d\u2003e"},
            {symbol("b"), "\nc\u00a0d\u2003e"},
            {symbol("c"), "\u00a0d\u2003e"},
            {symbol("d"), "\u2003e"},
            {symbol("e"), ""}}},
          {"\v\f\r1", {{integer(1), ""}}},
          {"#;", {{TokenChar{U'#'}, ";"}, {TokenChar{U';'}, ""}}},
          {"(a)[",
           {{Paren{U'('}, "a)["}, {symbol("a"), ")["}, {Paren{U')'}, "["}, {Paren{U'['}, ""}}},
          {"]{}:\"",
           {{Paren{U']'}, "{}:\""},
            {TokenChar{U'{'}, "}:\""},
            {TokenChar{U'}'}, ":\""},
            {TokenChar{U':'}, "\""},
            {TokenChar{U'"'}, ""}}},
          {"\u0661", {{TokenChar{U'\u0661'}, ""}}},
          {"x\xff", {{symbol("x"), "\xff"}, {TokenChar{U'\ufffd'}, ""}}},
          {"\xe2\x80", {{TokenChar{U'\ufffd'}, ""}}},
      });
}

// Reserved words match in exact case and as whole identifiers, so "Int" and "int_var" are symbols.
// "__far" is a symbol because the Nut target does not accept that qualifier. Backquotes make a
// symbol of any text between them, even a reserved word or a name with a blank; an empty or
// unclosed pair falls back to single backquote characters.
TEST(Tokenize, ReadsIdentifiersReservedWordsAndBackquotedNames) {
  expectRows(nutParserConfig(), {
                                    {"int", {{Reserved{"int"}, ""}}},
                                    {"Int", {{symbol("Int"), ""}}},
                                    {"int_var", {{symbol("int_var"), ""}}},
                                    {"sizeof(", {{Reserved{"sizeof"}, "("}, {Paren{U'('}, ""}}},
                                    {"_Bool", {{Reserved{"_Bool"}, ""}}},
                                    {"volatile", {{Reserved{"volatile"}, ""}}},
                                    {"__plainfunc", {{Reserved{"__plainfunc"}, ""}}},
                                    {"__far", {{symbol("__far"), ""}}},
                                    {"\u00e9t\u00e99", {{symbol("\u00e9t\u00e99"), ""}}},
                                    {"_1a", {{symbol("_1a"), ""}}},
                                    {"`int`", {{symbol("int"), ""}}},
                                    {"`a b` c", {{symbol("a b"), " c"}, {symbol("c"), ""}}},
                                    {"`+$`", {{symbol("+$"), ""}}},
                                    {"``", {{TokenChar{U'`'}, "`"}, {TokenChar{U'`'}, ""}}},
                                    {"`a", {{TokenChar{U'`'}, "a"}, {symbol("a"), ""}}},
                                });
}

TEST(Tokenize, TakesTheLongestEnabledOperator) {
  const auto config = nutParserConfig();
  expectRows(config,
             {
                 {"a<<=1", {{symbol("a"), "<<=1"}, {op(Op::ShlAsg), "1"}, {integer(1), ""}}},
                 {">>=", {{op(Op::ShrAsg), ""}}},
                 {"<<<", {{op(Op::LeftShift), "<"}, {op(Op::LT), ""}}},
                 {"+++", {{op(Op::Inc), "+"}, {op(Op::Add), ""}}},
                 {"---", {{op(Op::Dec), "-"}, {op(Op::Sub), ""}}},
                 {"a->b", {{symbol("a"), "->b"}, {op(Op::Arrow), "b"}, {symbol("b"), ""}}},
                 {"!=", {{op(Op::NE), ""}}},
                 {"&&||", {{op(Op::LogAnd), "||"}, {op(Op::LogOr), ""}}},
                 {"~?", {{op(Op::BitNot), "?"}, {op(Op::CondMark), ""}}},
                 {"%=^=", {{op(Op::ModAsg), "^="}, {op(Op::XorAsg), ""}}},
             });
  // With "<<=" disabled the next shorter enabled operator is taken, and the "=" left over becomes
  // a store of its own.
  expectRows(disableOperators(config, {Op::ShlAsg}), {{"a<<=1",
                                                       {{symbol("a"), "<<=1"},
                                                        {op(Op::LeftShift), "=1"},
                                                        {op(Op::Store), "1"},
                                                        {integer(1), ""}}}});
  expectRows(disableOperators(config, {Op::GE}),
             {{">=", {{op(Op::GT), "="}, {op(Op::Store), ""}}}});
  // A character whose operator is disabled is still a token, now a plain character.
  expectRows(disableOperators(config, {Op::Comma}), {{",", {{TokenChar{U','}, ""}}}});
  // Without ">>=" and ">>" the first ">" stands alone, and the remaining ">=" is again matched as
  // long as possible.
  expectRows(disableOperators(config, {Op::ShrAsg, Op::RightShift}),
             {{">>=", {{op(Op::GT), ">="}, {op(Op::GE), ""}}}});
}

// The terminator is looked for before each token, so "--" ends the list where a decrement would
// otherwise be read, and "-e" cuts "a-e" although "e" could start a name. It must match character
// for character: the blank in "- -5" keeps both minus signs as operators. The last token's
// remainder still contains the terminator.
TEST(Tokenize, StopsAtTheTerminator) {
  const auto config = nutParserConfig();
  const auto dashes = withTerminator(config, "--");
  const auto option = withTerminator(config, "-e");
  expectRows(
      dashes,
      {
          {"x -- 5", {{symbol("x"), " -- 5"}}},
          {"x--", {{symbol("x"), "--"}}},
          {"-- x", {}},
          {"x - -5",
           {{symbol("x"), " - -5"}, {op(Op::Sub), " -5"}, {op(Op::Sub), "5"}, {integer(5), ""}}},
      });
  expectRows(option, {
                         {"a-e", {{symbol("a"), "-e"}}},
                         {"a - e", {{symbol("a"), " - e"}, {op(Op::Sub), " e"}, {symbol("e"), ""}}},
                         {"$a-e", {{reg(Reg::Reg_A), "-e"}}},
                     });
  expectRows(withTerminator(config, ""), {{"x + 1", {}}, {"", {}}});
}

// Register names and fields match in any letter case and the field is kept in lower case, but
// "$cfa" needs exact case and takes no field. A dot that no identifier follows stays in the rest.
// The whole identifier after "$" must be a name, so "$ab" is an error and not $a followed by "b".
TEST(Tokenize, ReadsRegistersWithOptionalFields) {
  expectRows(nutParserConfig(),
             {
                 {"$a", {{reg(Reg::Reg_A), ""}}},
                 {"$A", {{reg(Reg::Reg_A), ""}}},
                 {"$a.M", {{reg(Reg::Reg_A, "m"), ""}}},
                 {"$a.x+1", {{reg(Reg::Reg_A, "x"), "+1"}, {op(Op::Add), "1"}, {integer(1), ""}}},
                 {"$a.", {{reg(Reg::Reg_A), "."}, {op(Op::Dot), ""}}},
                 {"$a.5", {{reg(Reg::Reg_A), ".5"}, {op(Op::Dot), "5"}, {integer(5), ""}}},
                 {"$pc", {{reg(Reg::PC), ""}}},
                 {"$PC", {{reg(Reg::PC), ""}}},
                 {"$stk", {{reg(Reg::Reg_SP), ""}}},
                 {"$sth $st", {{reg(Reg::Reg_STH), " $st"}, {reg(Reg::Reg_ST), ""}}},
                 {"$cfa", {{term(Expr{TermCFA{}}), ""}}},
                 {"$cfa.x", {{term(Expr{TermCFA{}}), ".x"}, {op(Op::Dot), "x"}, {symbol("x"), ""}}},
                 {"$CFA", {{rest(noRegister + "CFA"), "CFA"}}},
                 {"$ab", {{rest(noRegister + "ab"), "ab"}}},
             });
}

// A history number is a bare run of digits: neither a suffix nor a fraction belongs to it, so
// "$1.5" is $1 followed by ".5".
TEST(Tokenize, ReadsValueHistoryOnlyWhenAllowed) {
  const auto config = nutParserConfig();
  const auto history = withHistory(config);
  expectRows(
      history,
      {
          {"$12", {{term(Expr{TermHistory{12}}), ""}}},
          {"$12u", {{term(Expr{TermHistory{12}}), "u"}, {symbol("u"), ""}}},
          {"$1.5", {{term(Expr{TermHistory{1}}), ".5"}, {op(Op::Dot), "5"}, {integer(5), ""}}},
          {"$a", {{reg(Reg::Reg_A), ""}}},
          {"$foo", {{rest(noRegisterOrNumber + "foo"), "foo"}}},
          // A number beyond 64 bits names no value; it does not wrap onto $1.
          {"$18446744073709551617",
           {{rest(noRegisterOrNumber + "18446744073709551617"), "18446744073709551617"}}},
      });
  // With history off, digits after "$" are an error, and the message does not offer a number.
  expectRows(config, {{"$12", {{rest(noRegister + "12"), "12"}}}});
}

// Tokens before the bad form are kept, but nothing after it is scanned: " - 2" appears only inside
// the message and the remainder. No blank may follow the "$". For an ill-formed byte the message
// shows U+FFFD while the remainder keeps the byte itself.
TEST(Tokenize, EndsWithTheErrorOfAMalformedDollarForm) {
  expectRows(nutParserConfig(), {
                                    {"$", {{rest(noRegister), ""}}},
                                    {"$$", {{rest(noRegister + "$"), "$"}}},
                                    {"1 + $foo - 2",
                                     {{integer(1), " + $foo - 2"},
                                      {op(Op::Add), " $foo - 2"},
                                      {rest(noRegister + "foo - 2"), "foo - 2"}}},
                                    {"$ a", {{rest(noRegister + " a"), " a"}}},
                                    {"$\xff", {{rest(noRegister + "\ufffd"), "\xff"}}},
                                });
}

// A literal that does not fit is not an error: its opening quote becomes a plain character and
// scanning resumes right after it, so "'\1011'" ends up with the decimal integer 1011. Numeric
// escapes must stay within one byte: octal 377 is 255 and fits, octal 400 is 256 and does not.
// Hexadecimal escapes are bound by the value and not by the digit count, so "\x0041" is still "A".
TEST(Tokenize, ReadsCharacterLiterals) {
  const auto quote = TokenChar{U'\''};
  const auto backslash = TokenChar{U'\\'};
  const auto character = [](char32_t c) { return term(Expr{TermLitChar{c}}); };
  expectRows(
      nutParserConfig(),
      {
          {"'a'", {{character(U'a'), ""}}},
          {"''' ", {{character(U'\''), " "}}},
          {"' '", {{character(U' '), ""}}},
          {"'\u00e9'", {{character(U'\u00e9'), ""}}},
          {"'\\n'", {{character(U'\n'), ""}}},
          {"'\\e'", {{character(U'\x1b'), ""}}},
          {"'\\\\'", {{character(U'\\'), ""}}},
          {"'\\q'", {{quote, "\\q'"}, {backslash, "q'"}, {symbol("q"), "'"}, {quote, ""}}},
          {"'ab'", {{quote, "ab'"}, {symbol("ab"), "'"}, {quote, ""}}},
          {"'\\''", {{character(U'\''), ""}}},
          {"'\\\"'", {{character(U'"'), ""}}},
          {"'\\?'", {{character(U'?'), ""}}},
          {"'\\0'", {{character(0), ""}}},
          {"'\\7'+1", {{character(7), "+1"}, {op(Op::Add), "1"}, {integer(1), ""}}},
          {"'\\101'", {{character(U'A'), ""}}},
          {"'\\377'", {{character(0xff), ""}}},
          {"'\\200'", {{character(0x80), ""}}},
          {"'\\x41'", {{character(U'A'), ""}}},
          {"'\\xFf'", {{character(0xff), ""}}},
          {"'\\x0041'", {{character(U'A'), ""}}},
          // No more than three octal digits; a numeric escape is one byte.
          {"'\\1011'",
           {{quote, "\\1011'"}, {backslash, "1011'"}, {integer(1011), "'"}, {quote, ""}}},
          {"'\\400'", {{quote, "\\400'"}, {backslash, "400'"}, {integer(400), "'"}, {quote, ""}}},
          {"'\\x100'",
           {{quote, "\\x100'"}, {backslash, "x100'"}, {symbol("x100"), "'"}, {quote, ""}}},
          {"'\\x'", {{quote, "\\x'"}, {backslash, "x'"}, {symbol("x"), "'"}, {quote, ""}}},
          {"'\\8'", {{quote, "\\8'"}, {backslash, "8'"}, {integer(8), "'"}, {quote, ""}}},
          {"'", {{quote, ""}}},
          {"'a", {{quote, "a"}, {symbol("a"), ""}}},
      });
}

// The Nut configuration with other synonyms and blocked registers.
ParserConfig<Reg> withRegisters(std::vector<std::pair<std::string, Reg>> synonyms,
                                std::set<Reg> blocked) {
  // Dereferencing into a plain auto makes a copy, so the edits below leave the Nut assembler
  // configuration of the other tests unchanged.
  auto asConfig = *nutAsConfig();
  asConfig.registerSynonyms = std::move(synonyms);
  asConfig.blockedRegisters = std::move(blocked);
  auto config = nutParserConfig();
  // The parser configuration holds its assembler configuration by shared pointer, so the edited
  // copy gets a new one.
  config.asConfig = std::make_shared<const translator::assembler::AsConfig<Reg>>(asConfig);
  return config;
}

TEST(Tokenize, NamesRegistersByLowerCaseSynonymsAndLeavesBlockedOnesOut) {
  // A synonym wins over a register's own name: "$b" gives Reg_A here, not Reg_B. The own name "$a"
  // still works beside its synonym "acc".
  expectRows(withRegisters({{"acc", Reg::Reg_A}, {"b", Reg::Reg_A}}, {}),
             {
                 {"$acc", {{reg(Reg::Reg_A), ""}}},
                 {"$ACC", {{reg(Reg::Reg_A), ""}}},
                 {"$b", {{reg(Reg::Reg_A), ""}}},
                 {"$a", {{reg(Reg::Reg_A), ""}}},
                 {"$c", {{reg(Reg::Reg_C), ""}}},
             });
  // The typed name is lowered before the lookup but the synonym is not, so one written in upper
  // case is found by neither spelling.
  expectRows(withRegisters({{"ACC", Reg::Reg_A}}, {}),
             {
                 {"$ACC", {{rest(noRegister + "ACC"), "ACC"}}},
                 {"$acc", {{rest(noRegister + "acc"), "acc"}}},
             });
  expectRows(withRegisters({}, {Reg::Reg_A}), {
                                                  {"$a", {{rest(noRegister + "a"), "a"}}},
                                                  {"$c", {{reg(Reg::Reg_C), ""}}},
                                              });
  // Blocking removes a register's own name only; a synonym for it still gives the register.
  expectRows(withRegisters({{"x", Reg::Reg_A}}, {Reg::Reg_A}), {{"$x", {{reg(Reg::Reg_A), ""}}}});
}

// "{" stays a plain character whatever the language, while "(" and "[" are always Paren tokens.
TEST(Tokenize, BracketsAreTheSameInEveryLanguage) {
  for (const auto language : common::allValues<common::Language>()) {
    auto config = nutParserConfig();
    config.language = language;
    expectRows(config, {{"([{", {{Paren{U'('}, "[{"}, {Paren{U'['}, "{"}, {TokenChar{U'{'}, ""}}}});
  }
}

} // namespace
} // namespace tokenizer_test
} // namespace vornale::debugger::expression
