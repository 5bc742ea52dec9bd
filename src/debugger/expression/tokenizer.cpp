/*
 * Gives access to the term inside a terminal token, writes tokens as text for messages, and builds
 * the table of qualifier words a target accepts. The two templates are defined here and
 * instantiated at the end for the Nut registers, which the extern declarations in the header count
 * on.
 */
#include "debugger/expression/tokenizer.hpp"

#include "common/enum.hpp"
#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/utf8.hpp"
#include "translator/target/nut/instruction.hpp"

namespace vornale::debugger::expression {

using common::options::Qualifier;

// The result refers into the token, so it is valid only as long as the token lives.
template <typename R> const ParsedExpression<R>& terminalValue(const Token<R>& token) {
  const auto* terminal = std::get_if<Terminal<R>>(&token);
  if (!terminal)
    common::internalError("terminalValue: the token is no terminal");
  return terminal->terminalValue;
}

template <typename R>
std::string showToken(const std::function<std::string(const R&)>& registerText,
                      const std::function<std::string(const FullAddress&)>& addressText,
                      const Token<R>& token) {
  // Characters are held as code points and must be encoded: U+00E9 comes out as two bytes.
  const auto character = [](char32_t c) {
    std::string out;
    common::appendUtf8(out, c);
    return out;
  };
  return std::visit(
      common::overloaded{
          [&](const Terminal<R>& t) {
            return showExpr(registerText, addressText, t.terminalValue);
          },
          [](const Operator& o) { return std::string(common::expression::opText(o.op)); },
          [&](const Paren& p) { return character(p.character); },
          [&](const TokenChar& c) { return character(c.character); },
          [](const TokenExpect& e) { return e.description; },
          [](const Reserved& r) { return r.word; },
          [](const TokenRest& r) { return r.message; },
      },
      token);
}

std::map<std::string, Qualifier>
typeQualifiers(const translator::compiler::QualifierSet& targetQualifiers) {
  // The C qualifiers go in first, so an empty argument still yields four words, and passing Const
  // again changes nothing.
  translator::compiler::QualifierSet accepted{Qualifier::Const, Qualifier::Restrict,
                                              Qualifier::Volatile, Qualifier::Atomic};
  accepted.insert(targetQualifiers.begin(), targetQualifiers.end());
  std::map<std::string, Qualifier> keywords;
  // Walking all qualifiers gives the spelling of each; one without a spelling is skipped, or the
  // empty string would become a keyword. With Far as the argument the result is the four C words
  // and "__far".
  for (const auto q : common::allValues<Qualifier>()) {
    const auto keyword = common::options::showQualifier(q);
    if (!keyword.empty() && accepted.contains(q))
      keywords.insert_or_assign(std::string(keyword), q);
  }
  return keywords;
}

// Using these templates with another register type needs its own instantiation here, since the
// header shows only their declarations.
template const ParsedExpression<translator::target::nut::Reg>&
terminalValue(const Token<translator::target::nut::Reg>& token);
template std::string
showToken(const std::function<std::string(const translator::target::nut::Reg&)>& registerText,
          const std::function<std::string(const FullAddress&)>& addressText,
          const Token<translator::target::nut::Reg>& token);

} // namespace vornale::debugger::expression
