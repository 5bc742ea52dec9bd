#pragma once
// For the tests that carry out command lines: the console command tree as
// the debugger builds it for the simulator, and what reached the kernel's
// command channel, wrapped commands and command blocks opened up.

#include "common/show.hpp"
#include "debugger/console/commands.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/terminal/state.hpp"

#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal::testing {

inline std::shared_ptr<const ConsoleCommandTree> consoleTree() {
  namespace console = interpreter::console;
  static const auto tree = std::make_shared<const ConsoleCommandTree>(
      console::consoleCommands(expression::nutRegisterDescription(), console::testing::nutConfig(),
                               false, [](ConsoleCommandTree t) { return t; }));
  return tree;
}

// `describe`, with the command inside a `WrapCommand` and the commands of
// a block shown too: "WrapCommand MI (Continue False)",
// "BreakCommands [Registers] [1,1]".
inline std::string describeSent(const Command& command) {
  const auto list = [](const std::vector<Command>& commands) {
    std::string out = "[";
    for (const Command& c : commands)
      out += (out.size() > 1 ? "," : "") + describeSent(c);
    return out + "]";
  };
  if (const auto* wrap = std::get_if<WrapCommand>(&command.command))
    return "WrapCommand " + common::show(wrap->interpreter) + " (" + describeSent(*wrap->command) +
           ")";
  if (const auto* block = std::get_if<BreakCommands>(&command.command))
    return "BreakCommands " + list(block->commands) + " " + common::show(block->breakpoints);
  if (const auto* block = std::get_if<StepCommands>(&command.command))
    return "StepCommands " + list(block->commands);
  return interaction::testing::describe(command);
}

// The pairs written to `channel` up to a marker written now, each as
// "7: Registers" or "-: Registers" for a token without a number.
inline std::vector<std::string> sentPairs(CommandChannel& channel) {
  channel.write({noToken, Echo{"end of sent pairs"}});
  std::vector<std::string> pairs;
  for (;;) {
    TokenCommand pair = channel.read();
    const std::string text = describeSent(pair.second);
    if (text == interaction::testing::describe(Echo{"end of sent pairs"}))
      return pairs;
    const auto& number = pair.first.tokenNumber;
    pairs.push_back((number ? std::to_string(*number) : "-") + ": " + text);
  }
}

} // namespace vornale::debugger::kernel::interaction::terminal::testing
