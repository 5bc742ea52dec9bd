// Fuzz target of the debugger's expression tokenizer and parser over the Nut
// registers.
//
// Tokenizer: on any bytes, with value history off and on, without a
// terminator and with "--" and "-e", every remainder is a suffix of the input
// and shorter than the one before, a TokenRest comes last, and what the
// tokens leave unread (without a TokenRest) is blank or starts, after its
// blanks, with the terminator.
//
// Parser: with value history off and on, without a terminator and with "--",
// both entries return; a whole-text parse is also the leading parse, with
// every byte before the trailing blanks used; a leading parse uses no more
// than the text; and a whole-text tree whose text can be read back (no
// address literal, negative number, cast to a typedef name or symbol that
// does not read as itself) renders to the same text when parsed again.

#include "common/overloaded.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/parser_config.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "fuzz_check.hpp"
#include "object/nut/options.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

namespace expression = vornale::debugger::expression;
using vornale::translator::target::nut::Reg;

const expression::ParserConfig<Reg>& nutConfig() {
  static const auto config = vornale::debugger::target::nut::parserConfigNut(
      vornale::common::Language::C, vornale::translator::target::nut::defaultOptionsNut());
  return config;
}

// The text after its leading blanks.
std::string_view afterBlanks(std::string_view text) {
  while (!text.empty()) {
    std::size_t next = 0;
    if (!vornale::common::isSpaceChar(vornale::common::decodeUtf8At(text, next)))
      break;
    text.remove_prefix(next);
  }
  return text;
}

void checkTokens(const expression::ParserConfig<Reg>& config, std::string_view text) {
  const auto tokens = expression::tokenize(expression::nutRegisterDescription(), config, text);
  std::string_view previous = text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const auto& [token, rest] = tokens[i];
    check(rest.data() + rest.size() == text.data() + text.size());
    check(rest.size() < previous.size());
    const bool isRest = std::holds_alternative<expression::TokenRest>(token);
    check(!isRest || i + 1 == tokens.size());
    if (isRest)
      return;
    previous = rest;
  }
  const auto unread = afterBlanks(previous);
  check(unread.empty() || (config.tokenTerminator && unread.starts_with(*config.tokenTerminator)));
}

// Whether the name reads back as the same symbol: no reserved word, no
// register or other form.
bool readsAsItself(const expression::ParserConfig<Reg>& config, const expression::TermSymbol& s) {
  const auto name = s.symbol.text();
  const auto tokens = expression::tokenize(expression::nutRegisterDescription(), config, name);
  if (tokens.size() != 1 || !tokens[0].second.empty())
    return false;
  const auto* terminal = std::get_if<expression::Terminal<Reg>>(&tokens[0].first);
  const auto* symbol =
      terminal ? std::get_if<expression::TermSymbol>(&terminal->terminalValue) : nullptr;
  return symbol && symbol->symbol == s.symbol;
}

bool isTypedefName(const expression::SpecifierQualifier& specifier) {
  return std::holds_alternative<expression::TypedefSpecifier>(specifier);
}

// Whether the tree's rendering is meant to read back as the same tree.
bool renderingReadsBack(const expression::ParserConfig<Reg>& config,
                        const expression::ParsedExpression<Reg>& root) {
  using namespace expression;
  std::vector<const ParsedExpression<Reg>*> pending{&root};
  while (!pending.empty()) {
    const auto* node = pending.back();
    pending.pop_back();
    const bool readsBack = std::visit(
        vornale::common::overloaded{
            [](const TermLitAddress&) { return false; },
            [](const TermLitInt& i) { return i.value >= 0 && !i.tooLarge; },
            [&](const TermSymbol& s) { return readsAsItself(config, s); },
            [&](const TermTernary<Reg>& t) {
              pending.insert(pending.end(), {t.condition.get(), t.ifTrue.get(), t.ifFalse.get()});
              return true;
            },
            [&](const TermBinary<Reg>& b) {
              pending.insert(pending.end(), {b.left.get(), b.right.get()});
              return true;
            },
            [&](const TermUnary<Reg>& u) {
              pending.push_back(u.operand.get());
              return true;
            },
            [&](const TermCast<Reg>& c) {
              pending.push_back(c.operand.get());
              return std::none_of(c.specifiers.begin(), c.specifiers.end(), isTypedefName);
            },
            [](const SizeOfType& s) {
              return std::none_of(s.specifiers.begin(), s.specifiers.end(), isTypedefName);
            },
            [](const auto&) { return true; }},
        static_cast<const ParsedExpressionNode<Reg>&>(*node));
    if (!readsBack)
      return false;
  }
  return true;
}

std::string render(const expression::ParsedExpression<Reg>& tree) {
  return expression::showExpr<Reg>(
      [](const Reg& r) { return expression::nutRegisterDescription().name(r); },
      [](const vornale::debugger::FullAddress& a) { return std::to_string(a._address._unAddress); },
      tree);
}

void checkParses(const expression::ParserConfig<Reg>& config, std::string_view text) {
  const auto& registers = expression::nutRegisterDescription();
  const auto whole = expression::parseExpression(registers, config, text);
  const auto leading = expression::parseExpressionUnconsumed(registers, config, text);
  check(!leading || leading->charactersUsed <= text.size());
  if (whole) {
    check(leading && *leading->expression == **whole);
    check(config.tokenTerminator || afterBlanks(text.substr(leading->charactersUsed)).empty());
  }
  if (!whole || config.tokenTerminator || !renderingReadsBack(config, **whole))
    return;
  const auto rendered = render(**whole);
  const auto again = expression::parseExpression(registers, config, rendered);
  check(again && render(**again) == rendered);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool history : {false, true}) {
    const auto base = history ? expression::withHistory(nutConfig()) : nutConfig();
    checkTokens(base, text);
    checkTokens(expression::withTerminator(base, "--"), text);
    checkTokens(expression::withTerminator(base, "-e"), text);
    checkParses(base, text);
    checkParses(expression::withTerminator(base, "--"), text);
  }
  return 0;
}
