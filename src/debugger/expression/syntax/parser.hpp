#pragma once
// The parse entry of debugger expressions: the grammar of the expression
// language as one recursive rule group, the two entries that run it over the
// tokens of a text (the whole text, or its longest leading expression) and
// the errors they give, with the texts the user sees.
//
// Precedence and associativity come from the shape of the rules, one rule
// per C level, left-associative levels left-recursive. The grammar has a few
// ambiguous forms ("*5", "sizeof (n)", "(t)-1", "(t)*5"): `parseExpression`
// refuses them; `parseExpressionUnconsumed` reads each one fixed way, chosen
// by the ranks of the alternatives (the address literal, the size of the
// expression, the binary operator). A name of the configuration's type names
// alone in parentheses is read as that type wherever the text then forms an
// expression that goes as far, as C reads a typedef name: "(size_t)-1" is a
// cast, "sizeof (size_t)" the size of the type; elsewhere the name is a
// symbol as any other.

#include "common/earley/earley.hpp"
#include "common/language.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/expression/syntax/type_names.hpp"
#include "translator/compiler/qualifier.hpp"

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {

// The rule group of the expression language; rule 1, `expressionTop`, is
// where a parse starts. The rules refer to one another, so the group must
// outlive every parse run from it.
template <typename R> struct ExpressionGrammar {
  using ExpressionRule = common::earley::Rule<Token<R>, ExpressionPtr<R>>;
  ExpressionRule expressionTop;
  ExpressionRule commaExpression;
  ExpressionRule assignmentExpression;
  ExpressionRule conditionalExpression;
  ExpressionRule logicalOrExpression;
  ExpressionRule logicalAndExpression;
  ExpressionRule bitwiseOrExpression;
  ExpressionRule bitwiseXorExpression;
  ExpressionRule bitwiseAndExpression;
  ExpressionRule equalityExpression;
  ExpressionRule relationalExpression;
  ExpressionRule shiftExpression;
  ExpressionRule additiveExpression;
  ExpressionRule multiplicativeExpression;
  ExpressionRule castExpression;
  ExpressionRule unaryExpression;
  ExpressionRule postfixExpression;
  ExpressionRule primaryExpression;
  TypeNameRules<R> typeNames;
};

// The grammar for one configuration. It is the same in every language:
// assembly and RPN sessions read casts as C does, so that C's types serve
// every session.
template <typename R>
ExpressionGrammar<R> expr(AddressParser addressParser, const CreateAddress& createAddress,
                          const translator::compiler::QualifierSet& targetQualifiers);

// The parser stopped before a complete expression: the display of the first
// token it did not consume (none when the text ended first) and the displays
// of what it was prepared to accept there.
struct ExprParseStopped {
  std::optional<std::string> unexpected;
  std::vector<std::string> expected;
  friend bool operator==(const ExprParseStopped&, const ExprParseStopped&) = default;
};

// A failure tied to no token.
struct ExprParseFail {
  std::string message;
  friend bool operator==(const ExprParseFail&, const ExprParseFail&) = default;
};

using ExprParseError = std::variant<ExprParseStopped, ExprParseFail>;

// "parse failed, unexpected: u", "parse failed, expecting: a, b or c", or a
// failure's message.
std::string showExprParseError(const ExprParseError& error);

// The longest leading expression of a text, in the configuration's language,
// and the UTF-8 bytes it used: up to the end of its last token, the blanks
// after it not counted.
template <typename R> struct LeadingExpression {
  common::Language language;
  ExpressionPtr<R> expression;
  std::size_t charactersUsed = 0;
};

// Token lists longer than this, and brackets ("(" and "[") nested deeper,
// are refused before parsing, so that no walk over a tree goes too deep.
inline constexpr std::size_t maxExpressionTokens = 4096;
inline constexpr std::size_t maxExpressionNesting = 256;

// The whole text as one expression with exactly one reading.
template <typename R>
std::expected<ExpressionPtr<R>, ExprParseError>
parseExpression(const RegisterDescription<R>& registers, const ParserConfig<R>& config,
                std::string_view text);

// The longest leading expression of the text; the rest is the caller's.
template <typename R>
std::expected<LeadingExpression<R>, ExprParseError>
parseExpressionUnconsumed(const RegisterDescription<R>& registers, const ParserConfig<R>& config,
                          std::string_view text);

extern template ExpressionGrammar<translator::target::nut::Reg>
expr(AddressParser addressParser, const CreateAddress& createAddress,
     const translator::compiler::QualifierSet& targetQualifiers);
extern template std::expected<ExpressionPtr<translator::target::nut::Reg>, ExprParseError>
parseExpression(const RegisterDescription<translator::target::nut::Reg>& registers,
                const ParserConfig<translator::target::nut::Reg>& config, std::string_view text);
extern template std::expected<LeadingExpression<translator::target::nut::Reg>, ExprParseError>
parseExpressionUnconsumed(const RegisterDescription<translator::target::nut::Reg>& registers,
                          const ParserConfig<translator::target::nut::Reg>& config,
                          std::string_view text);

} // namespace vornale::debugger::expression
