/*
 * Gives the command tests a simulator configuration, the simulator's console commands, and a way
 * to turn a typed line into one comparable text. A line goes through the lookup in executing mode,
 * then, if the answer leaves a word to an entry with a completer, through that entry's parser.
 */
#include "debugger/console/console_commands_test_support.hpp"

namespace vornale::debugger::kernel::interaction::interpreter::console::testing {

// Built on the first call and kept until the program ends, so descriptors that refer to it stay
// valid.
const DebuggerConfig& nutConfig() {
  static const DebuggerConfig config = target::nut::newDebuggerConfig(
      translator::target::nut::defaultOptionsNut(),
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut()), {}, {}, {});
  return config;
}

// The returned function holds a reference to `config`, which must outlive it. The simulator state
// is made inside, so every run of the function gets a new one.
CommandRegistration targetCommands(const DebuggerConfig& config) {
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

// `info` is written when the lookup succeeds, even if the parser call after it fails; a failed
// lookup leaves it as the caller set it.
std::expected<std::optional<Command>, std::string>
enteredCommand(const ConsoleCommandTree& tree, std::string_view line, MatchInfo& info) {
  auto match = matchCommand(nullptr, common::Language::C, line, false, tree);
  if (!match)
    return std::unexpected(match.error());
  info = *match;
  if (info.matchedCommand)
    return info.matchedCommand;
  // "source s.lua" ends here: the lookup leaves its single unfinished word in `lastMatchedWord`
  // instead of parsing it.
  if (info.matchWithCompleter) {
    auto command = info.matchWithCompleter->cdParser(nullptr, common::Language::C, std::nullopt,
                                                     info.lastMatchedWord);
    if (!command)
      return std::unexpected(command.error());
    return std::optional<Command>(std::move(*command));
  }
  return std::optional<Command>();
}

std::string outcomeOf(const ConsoleCommandTree& tree, std::string_view line) {
  MatchInfo info = mkEmptyInfo(std::string(line));
  const auto command = enteredCommand(tree, line, info);
  if (!command)
    return "error: " + command.error();
  if (!*command)
    return "lookup: " + showCommandLookupFailure(info);
  return interaction::testing::describe(**command);
}

CommandDescPtr entryOf(const ConsoleCommandTree& tree, const std::vector<std::string>& words) {
  const ConsoleCommandTree* node = &tree;
  for (const std::string& word : words)
    if (!(node = lookupChild(word, node->children)))
      return nullptr;
  // A node that just leads to longer names, such as "plug-in", has no attribute and also gives
  // null.
  return node->attribute.value_or(nullptr);
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console::testing
