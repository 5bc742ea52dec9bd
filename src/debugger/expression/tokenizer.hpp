#pragma once
// The tokens of debugger expressions, their display texts, and the word
// tables that decide which identifiers are reserved. Generic over the
// target's register type like the parsed expressions; built once, for the
// Nut registers.

#include "common/expression/operator.hpp"
#include "common/options/qualifier.hpp"
#include "debugger/expression/data.hpp"
#include "translator/compiler/qualifier.hpp"

#include <array>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace vornale::debugger::expression {

// A complete leaf term: a symbol, a literal, a register, a value-history
// reference or the frame address.
template <typename R> struct Terminal {
  ParsedExpression<R> terminalValue;
  friend bool operator==(const Terminal&, const Terminal&) = default;
};

struct Operator {
  common::expression::Op op;
  friend bool operator==(const Operator&, const Operator&) = default;
};

// One of "(", ")", "[", "]".
struct Paren {
  char32_t character = 0;
  friend bool operator==(const Paren&, const Paren&) = default;
};

// Any other single character that starts no other token.
struct TokenChar {
  char32_t character = 0;
  friend bool operator==(const TokenChar&, const TokenChar&) = default;
};

// What the grammar expected ("expression", "value", ...); the tokenizer
// never makes one.
struct TokenExpect {
  std::string description;
  friend bool operator==(const TokenExpect&, const TokenExpect&) = default;
};

struct Reserved {
  std::string word;
  friend bool operator==(const Reserved&, const Reserved&) = default;
};

// A message of the tokenizer; it ends the token list.
struct TokenRest {
  std::string message;
  friend bool operator==(const TokenRest&, const TokenRest&) = default;
};

// Equal when alternative and field are.
template <typename R>
using Token =
    std::variant<Terminal<R>, Operator, Paren, TokenChar, TokenExpect, Reserved, TokenRest>;

// The term of a Terminal token; any other token is an internal error.
template <typename R> const ParsedExpression<R>& terminalValue(const Token<R>& token);

// The text that parse errors quote: a term as showExpr writes it, an
// operator's text, a character as itself, a text unchanged.
template <typename R>
std::string showToken(const std::function<std::string(const R&)>& registerText,
                      const std::function<std::string(const FullAddress&)>& addressText,
                      const Token<R>& token);

// The C reserved words, reserved on every target.
inline constexpr std::array<std::string_view, 21> cReservedWords = {
    "auto",   "break",  "case",   "continue", "default", "do",       "else",
    "enum",   "extern", "for",    "goto",     "if",      "register", "return",
    "sizeof", "static", "struct", "switch",   "typedef", "union",    "while"};

// The basic type words, in this order; each stands for itself.
inline constexpr std::array<std::string_view, 10> typeSpecifierNames = {
    "void", "char", "short", "int", "long", "float", "double", "signed", "unsigned", "_Bool"};

// Keyword -> qualifier for the qualifiers a target accepts in types: the
// four C qualifiers, which every target accepts, and the given set (the
// memory and function qualifiers of the target).
std::map<std::string, common::options::Qualifier>
typeQualifiers(const translator::compiler::QualifierSet& targetQualifiers);

extern template const ParsedExpression<translator::target::nut::Reg>&
terminalValue(const Token<translator::target::nut::Reg>& token);
extern template std::string
showToken(const std::function<std::string(const translator::target::nut::Reg&)>& registerText,
          const std::function<std::string(const FullAddress&)>& addressText,
          const Token<translator::target::nut::Reg>& token);

} // namespace vornale::debugger::expression
