// Fuzz target of the whole chain a breakpoint condition or a print command
// runs: expression text parsed, typed, evaluated on a Nut core built in
// memory over a program whose variables live in memory, in registers and in
// pieces, and the value shown in the console's and the machine interface's
// layouts. The first 16 bytes of the input preset RAM from data address 0x120
// on (where the program's variables live); the rest is the text.
//
// Every step returns: a failure is a message, never a crash, a hang or an
// internal error. The text is cut to 512 bytes, so that nested forms stay
// within what the parser's forest holds in a fuzzing run.

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/display/value_display_test_support.hpp"
#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/simulator.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "fuzz_check.hpp"
#include "object/nut/options.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

namespace expression = vornale::debugger::expression;
namespace nut = vornale::debugger::target::nut;
using vornale::translator::target::nut::Reg;

constexpr std::size_t presetUnits = 16;
constexpr std::size_t longestText = 512;

const expression::ParserConfig<Reg>& parserConfig() {
  static const auto config = nut::parserConfigNut(
      vornale::common::Language::C, vornale::translator::target::nut::defaultOptionsNut());
  return config;
}

const vornale::debugger::target::DebuggerConfig& debuggerConfig() {
  static const auto config = nut::testing::plainDebuggerConfig();
  return config;
}

const std::shared_ptr<const vornale::debugger::kernel::ProgramDebugInfo>& program() {
  static const auto info = expression::test::variableProgram();
  return info;
}

void showBothLayouts(const expression::EvaluatorModule& evaluator,
                     const expression::NutValue& value) {
  const auto shown = expression::showValue(
      debuggerConfig(), evaluator, expression::test::nutDisplay(std::nullopt, program()), value);
  (void)expression::test::consoleText(shown);
  (void)expression::test::miText(shown);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::size_t preset = std::min(size, presetUnits);
  const std::vector<std::uint64_t> ram(data, data + preset);
  const std::string_view text(reinterpret_cast<const char*>(data + preset),
                              std::min(size - preset, longestText));

  const auto parsed =
      expression::parseExpression(expression::nutRegisterDescription(), parserConfig(), text);
  if (!parsed)
    return 0;
  const vornale::debugger::target::Core core = nut::testing::coreOf(nut::testing::newState());
  if (!ram.empty())
    check(nut::writeMemoryNut(core, nut::testing::dataAt(0x120), ram).has_value());
  const expression::EvalContext<Reg> context{{}, program(), expression::globalContext()};
  const auto typed = expression::buildTree(debuggerConfig(), context, **parsed);
  if (!typed)
    return 0;
  const expression::EvaluatorModule evaluator = expression::evaluator(
      vornale::file::dwarf::registerOfOrdinal<Reg>, nut::testing::registerText, debuggerConfig(),
      vornale::translator::clang::Endian::BigEndian,
      vornale::debugger::frame::ViewFunction(nut::targetViewNut), core, context);
  const auto value = evaluator.evaluate(**parsed, typed->tree);
  if (value)
    showBothLayouts(evaluator, *value);
  return 0;
}
