#include "debugger/kernel/interaction/command_desc.hpp"

#include "common/overloaded.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"

namespace vornale::debugger::kernel::interaction {

namespace {

bool isBlank(std::string_view text) {
  for (std::size_t offset = 0; offset < text.size();)
    if (!common::isSpaceChar(common::decodeUtf8At(text, offset)))
      return false;
  return true;
}

} // namespace

CommandDesc noArgs(Command command) {
  CommandParser parser = [command = std::move(command)](
                             const DebugInfo*, common::Language,
                             const std::optional<DisplayFormatter>&,
                             std::string_view argument) -> std::expected<Command, std::string> {
    if (isBlank(argument))
      return command;
    return std::unexpected("unexpected extra characters after command: " + std::string(argument));
  };
  return CommandDesc{std::move(parser), std::nullopt, std::nullopt};
}

std::string commandHelp(const Command& command) {
  return std::visit(
      common::overloaded{
          [](const Version&) { return "show debugger version"; },
          [](const Quit&) { return "exit the debugger"; },
          [](const Interrupt&) { return "interrupt execution of the debugged program"; },
          [](const Step&) { return "step until the next source line is reached"; },
          [](const StepInstruction&) { return "step exactly one machine instruction"; },
          [](const Continue&) { return "continue execution of debugged program"; },
          [](const Run&) { return "start debugged program"; },
          [](const Registers&) { return "list of registers and their contents"; },
          [](const Print&) { return "print value of given expression"; },
          [](const auto&) { return ""; },
      },
      command.command);
}

bool preventCommandRepeat(const Command& command) {
  return std::visit(common::overloaded{
                        [](const Run&) { return true; },
                        [](const Abort&) { return true; },
                        [](const DisplayExpressionDelete&) { return true; },
                        [](const ExecFile&) { return true; },
                        [](const Display& display) { return display.expression != nullptr; },
                        [](const auto&) { return false; },
                    },
                    command.command);
}

} // namespace vornale::debugger::kernel::interaction
