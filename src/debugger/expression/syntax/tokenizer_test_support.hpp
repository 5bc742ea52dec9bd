#pragma once
// What the tokenizer tests share: the Nut parser configuration for C under
// the default options, builders of expected tokens, and a check that
// compares a text's tokens and exact remainders with a table row.

#include "common/show.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "object/nut/options.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression::test {

using T = Token<Reg>;
// A token and the text after it.
using Expected = std::vector<std::pair<T, std::string>>;

// Built once, so that every copy shares one assembler configuration.
inline ParserConfig<Reg> nutParserConfig() {
  static const auto config = target::nut::parserConfigNut(
      common::Language::C, translator::target::nut::defaultOptionsNut());
  return config;
}

inline std::shared_ptr<const translator::assembler::AsConfig<Reg>> nutAsConfig() {
  return nutParserConfig().asConfig;
}

inline T term(Expr e) { return Terminal<Reg>{std::move(e)}; }
inline T symbol(std::string_view name) { return term(Expr{TermSymbol{common::intern(name)}}); }
// An integer literal written in decimal; one written with a "0", "0x" or
// "0b" prefix; one of either kind that needs more than 64 bits.
inline T integer(std::int64_t v, IntegerSuffix suffix = {}) {
  return term(Expr{TermLitInt{suffix, v}});
}
inline T prefixed(std::int64_t v, IntegerSuffix suffix = {}) {
  return term(Expr{TermLitInt{suffix, v, false}});
}
inline T tooLarge(bool decimal, IntegerSuffix suffix = {}) {
  return term(Expr{TermLitInt{suffix, 0, decimal, true}});
}
inline T real(double v, bool longDouble = false) {
  return term(Expr{TermLitDouble{longDouble, v}});
}
inline T single(float v) { return term(Expr{TermLitFloat{v}}); }
inline T reg(Reg r, std::optional<std::string> field = std::nullopt) {
  return term(Expr{TermRegister<Reg>{r, std::move(field)}});
}
inline T op(Op o) { return Operator{o}; }

// The token's alternative, its text, and an integer literal's suffix, with
// "p" when it has a prefix and "!" when it is too large.
inline std::string describe(const T& token) {
  std::string out =
      std::to_string(token.index()) + ":" + showToken<Reg>(registerText, addressText, token);
  if (const auto* t = std::get_if<Terminal<Reg>>(&token))
    if (const auto* i = std::get_if<TermLitInt>(&t->terminalValue)) {
      if (i->suffix)
        out += (i->suffix->_unsigned ? "u" : "") +
               (i->suffix->_size ? std::to_string(*i->suffix->_size) : std::string());
      out += std::string(i->decimal ? "" : "p") + (i->tooLarge ? "!" : "");
    }
  return out;
}

inline std::string describe(const Expected& tokens) {
  std::string out;
  for (const auto& [token, rest] : tokens)
    out += "[" + describe(token) + " | \"" + rest + "\"] ";
  return out;
}

// The tokens of `text`, each remainder checked to be a suffix of it.
inline Expected tokensOf(const ParserConfig<Reg>& config, std::string_view text) {
  Expected out;
  for (const auto& [token, rest] : tokenize(nutRegisterDescription(), config, text)) {
    EXPECT_TRUE(rest.data() >= text.data() &&
                rest.data() + rest.size() == text.data() + text.size())
        << "remainder is no suffix of " << text;
    out.emplace_back(token, std::string(rest));
  }
  return out;
}

inline void expectTokens(const ParserConfig<Reg>& config, std::string_view text,
                         const Expected& expected) {
  const auto actual = tokensOf(config, text);
  EXPECT_EQ(actual, expected) << "text: " << text << "\n  got:      " << describe(actual)
                              << "\n  expected: " << describe(expected);
}

} // namespace vornale::debugger::expression::test
