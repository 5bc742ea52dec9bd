// Fuzz target of the debugger's command-argument parsers and of the MI
// command frame, on any bytes as the argument text.
//
// Every parser, run by the argument runner under the Nut target
// description, gives a value or a non-empty error text and raises nothing:
// the expression arguments (break locations and conditions, the
// disassembly range, addresses with and without value history and with a
// terminator), free text, on/off, language and interpreter values, and the
// automatic-or-explicit encodings, languages and architectures. The MI
// frame, with each extra option list, around a command parser that reads
// the rest of the line, likewise.

#include "common/language.hpp"
#include "common/parse_util.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/mi/decode.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/target/description.hpp"
#include "fuzz_check.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace interaction = vornale::debugger::kernel::interaction;
namespace mi = interaction::interpreter::mi;
namespace parse = vornale::common::parse;
using interaction::Command;

const vornale::debugger::target::DebuggerConfig& nutConfig() {
  static const auto config = vornale::debugger::target::nut::newDebuggerConfig(
      vornale::translator::target::nut::defaultOptionsNut(),
      vornale::translator::target::nut::configNut(
          vornale::translator::target::nut::defaultOptionsNut()),
      {}, {}, {});
  return config;
}

const interaction::TargetRegisters& registers() {
  return vornale::debugger::expression::nutRegisterDescription();
}

template <typename P> void checkArgument(const P& parser, std::string_view text) {
  const auto result =
      interaction::parseArgument(nutConfig(), nullptr, vornale::common::Language::C, parser, text);
  check(result || !result.error().empty());
}

Command conditionOf(vornale::debugger::kernel::BPId breakpoint,
                    std::optional<vornale::debugger::kernel::WrittenCondition> condition) {
  return interaction::Condition{breakpoint, std::move(condition)};
}

const mi::MICommandParser restOfLine = [](const mi::MIOptions&) -> interaction::ArgParser<Command> {
  return parse::map(interaction::parseStringSpaceOrEmpty(),
                    [](std::string text) -> Command { return interaction::Echo{std::move(text)}; });
};

void checkFrame(const std::vector<mi::OptionEntry>& extras, std::string_view text) {
  const interaction::ArgumentParserState state{nutConfig(), nullptr, vornale::common::Language::C,
                                               nullptr};
  const parse::Input input{text, parse::Encoding::Utf8, "", 8, {}, &state};
  const auto reply =
      (mi::withContextOptions(extras, restOfLine) << parse::eof())(parse::State{&input, {}});
  check(
      reply.ok() ||
      !vornale::common::parserErrorTextSingleLine(parse::toParseError(reply.error, input)).empty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkArgument(interaction::parseBreakArgument(registers(), {}), text);
  checkArgument(interaction::parseCondition(registers(), conditionOf), text);
  checkArgument(interaction::disassemblerArgument(registers()), text);
  checkArgument(interaction::exprDataAdr(registers()), text);
  checkArgument(interaction::parseExprHis(registers()), text);
  checkArgument(interaction::codeAddressExpression(registers(), "--"), text);
  checkArgument(interaction::parseStringSpace(), text);
  checkArgument(interaction::parseBool(), text);
  checkArgument(interaction::parseLanguage(), text);
  checkArgument(interaction::parseInterpreter(), text);
  checkArgument(interaction::parseEncoding(), text);
  checkArgument(interaction::parseLanguageAuto(), text);
  checkArgument(interaction::parseArchitectureAuto(), text);
  checkFrame({}, text);
  checkFrame({mi::printValuesOption(), mi::noFrameFiltersOption(), mi::skipUnavailableOption()},
             text);
  checkFrame({mi::languageOption(), mi::allOption(), mi::availableOption(), mi::recurseOption()},
             text);
  return 0;
}
