#pragma once
// The tokens of debugger expressions, their display texts, the word tables
// that decide which identifiers are reserved, and the tokenizer that turns
// expression text into tokens with its literal scanner. Generic over the
// target's register type like the parsed expressions; built once, for the
// Nut registers.

#include "common/expression/operator.hpp"
#include "common/options/qualifier.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "translator/compiler/qualifier.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

// A name kept for the type it names where it stands alone in parentheses,
// so that the text reads as C reads a cast or `sizeof` of that type; the
// parser makes it of a symbol, the tokenizer never does.
struct TypeNameWord {
  std::string name;
  friend bool operator==(const TypeNameWord&, const TypeNameWord&) = default;
};

// A message of the tokenizer; it ends the token list.
struct TokenRest {
  std::string message;
  friend bool operator==(const TokenRest&, const TokenRest&) = default;
};

// Equal when alternative and field are.
template <typename R>
using Token = std::variant<Terminal<R>, Operator, Paren, TokenChar, TokenExpect, Reserved,
                           TypeNameWord, TokenRest>;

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

// ---------------------------------------------------------------------------
// Literal scanning

// A numeric literal as the scanner reads it; an integer's suffix is absent.
using LiteralTerm = std::variant<TermLitInt, TermLitFloat, TermLitDouble>;

// Whether a character is a digit of one radix, and the value of a text of
// such digits as the 64 bits of an unsigned number, read as a signed one;
// nothing when the value needs more than 64 bits.
using DigitClass = bool (*)(char32_t);
using DigitValue = std::optional<std::int64_t> (*)(std::string_view digits);

std::optional<std::int64_t> binaryValue(std::string_view digits);
std::optional<std::int64_t> octalValue(std::string_view digits);
std::optional<std::int64_t> decimalValue(std::string_view digits);
std::optional<std::int64_t> hexValue(std::string_view digits);

// The literal at the start of `text` and the text after it; nothing when
// the text does not start with a digit of the class. An integer whose value
// needs more than 64 bits is marked too large. With a fraction
// allowed, digits followed by ".", "e" or "E" make a floating literal, read
// as decimal whatever the class: a double, a float with "f" or "F", a long
// double with "l" or "L".
std::optional<std::pair<LiteralTerm, std::string_view>> scanNumber(bool fractionAllowed,
                                                                   DigitClass digitClass,
                                                                   DigitValue digitValue,
                                                                   std::string_view text);

// The C integer suffix at the start of `text` ("u", "l", "ll" and their
// combinations, in any letter case) and the text after it; never fails.
std::pair<IntegerSuffix, std::string_view> scanIntegerSuffix(std::string_view text);

// ---------------------------------------------------------------------------
// The tokenizer

// The registers of a target: every value in index order from index 0, the
// index and the display name of each.
template <typename R> struct RegisterDescription {
  std::vector<R> values;
  std::function<std::int64_t(const R&)> index;
  std::function<std::string(const R&)> name;
};

// The Nut registers, named "a" ... "pc" ... "stk".
const RegisterDescription<translator::target::nut::Reg>& nutRegisterDescription();

// Each token with the text after it, a suffix of the input; the blanks after
// a token belong to its remainder.
template <typename R> using TokenList = std::vector<std::pair<Token<R>, std::string_view>>;

// The tokens of UTF-8 expression text up to its end or, when the
// configuration has a terminator, up to the first place where the rest
// starts with it. A malformed "$" form ends the list with a TokenRest whose
// remainder is the text after the "$". An ill-formed byte sequence is the
// character U+FFFD.
template <typename R>
TokenList<R> tokenize(const RegisterDescription<R>& registers, const ParserConfig<R>& config,
                      std::string_view text);

extern template const ParsedExpression<translator::target::nut::Reg>&
terminalValue(const Token<translator::target::nut::Reg>& token);
extern template std::string
showToken(const std::function<std::string(const translator::target::nut::Reg&)>& registerText,
          const std::function<std::string(const FullAddress&)>& addressText,
          const Token<translator::target::nut::Reg>& token);
extern template TokenList<translator::target::nut::Reg>
tokenize(const RegisterDescription<translator::target::nut::Reg>& registers,
         const ParserConfig<translator::target::nut::Reg>& config, std::string_view text);

} // namespace vornale::debugger::expression
