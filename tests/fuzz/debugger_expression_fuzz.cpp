// Fuzz target of the debugger's expression tokenizer over the Nut registers:
// on any bytes, with value history off and on, without a terminator and
// with "--" and "-e", every remainder is a suffix of the input and shorter
// than the one before, a TokenRest comes last, and what the tokens leave
// unread (without a TokenRest) is blank or starts, after its blanks, with the
// terminator.

#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/expression/parser_config.hpp"
#include "debugger/expression/tokenizer.hpp"
#include "fuzz_check.hpp"
#include "translator/target/nut/as_config.hpp"
#include "translator/target/nut/options.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace {

namespace expression = vornale::debugger::expression;
using vornale::translator::target::nut::Reg;

const expression::ParserConfig<Reg>& nutConfig() {
  static const auto config = expression::parserConfig<Reg>(
      vornale::common::Language::C, expression::AddressParser::BankedCodeAddress,
      [](vornale::debugger::MemoryKind memory, std::uint64_t address,
         std::optional<vornale::debugger::Bank> bank) {
        return vornale::debugger::FullAddress{vornale::debugger::Address{address}, memory, bank};
      },
      std::make_shared<const vornale::translator::assembler::AsConfig<Reg>>(
          vornale::translator::target::nut::configNut(
              vornale::translator::target::nut::defaultOptionsNut())),
      {vornale::common::options::Qualifier::Plain,
       vornale::common::options::Qualifier::PlainFunction});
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool history : {false, true}) {
    const auto base = history ? expression::withHistory(nutConfig()) : nutConfig();
    checkTokens(base, text);
    checkTokens(expression::withTerminator(base, "--"), text);
    checkTokens(expression::withTerminator(base, "-e"), text);
  }
  return 0;
}
