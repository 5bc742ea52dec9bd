#pragma once
// What the tests of the console's command entries share: the simulator's
// target description and console commands, and a typed line's outcome
// through the real lookup as one text.

#include "debugger/console/commands.hpp"
#include "debugger/console/match.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/nut/console_commands.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/target/description.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/as_config.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console::testing {

inline const DebuggerConfig& nutConfig() {
  static const DebuggerConfig config = target::nut::newDebuggerConfig(
      translator::target::nut::defaultOptionsNut(),
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut()), {}, {}, {});
  return config;
}

// The simulator target's console commands as the debugger registers them,
// over a simulator state of their own. The tests read the commands and
// never run them: the executor refuses every simulator command.
inline CommandRegistration targetCommands(const DebuggerConfig& config) {
  return [&config](ConsoleCommandTree tree) {
    const target::nut::CommandExecutor refuse =
        [](const target::nut::Command&) -> std::expected<void, std::string> {
      return std::unexpected(std::string("no simulator commands in tests"));
    };
    return target::nut::registerTargetCommands(
        std::move(tree), config, refuse,
        std::make_shared<target::nut::CPUStateCell>(target::nut::testing::newState()),
        "/home/tests");
  };
}

// The command of an entered line as the terminal front end gets it: the
// lookup's command, or the command the entry's parser makes of the one word
// still being typed when the entry has its own completer.
inline std::expected<std::optional<Command>, std::string>
enteredCommand(const ConsoleCommandTree& tree, std::string_view line, MatchInfo& info) {
  auto match = matchCommand(nullptr, common::Language::C, line, false, tree);
  if (!match)
    return std::unexpected(match.error());
  info = *match;
  if (info.matchedCommand)
    return info.matchedCommand;
  if (info.matchWithCompleter) {
    auto command = info.matchWithCompleter->cdParser(nullptr, common::Language::C, std::nullopt,
                                                     info.lastMatchedWord);
    if (!command)
      return std::unexpected(command.error());
    return std::optional<Command>(std::move(*command));
  }
  return std::optional<Command>();
}

// The command the line names, described; "error: " and the parser's text;
// or "lookup: " and the text of a lookup that found no command.
inline std::string outcomeOf(const ConsoleCommandTree& tree, std::string_view line) {
  MatchInfo info = mkEmptyInfo(std::string(line));
  const auto command = enteredCommand(tree, line, info);
  if (!command)
    return "error: " + command.error();
  if (!*command)
    return "lookup: " + showCommandLookupFailure(info);
  return interaction::testing::describe(**command);
}

// The entry of the name given word by word; null when there is none.
inline CommandDescPtr entryOf(const ConsoleCommandTree& tree,
                              const std::vector<std::string>& words) {
  const ConsoleCommandTree* node = &tree;
  for (const std::string& word : words)
    if (!(node = lookupChild(word, node->children)))
      return nullptr;
  return node->attribute.value_or(nullptr);
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console::testing
