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

const DebuggerConfig& nutConfig();

// The simulator target's console commands as the debugger registers them,
// over a simulator state of their own. The tests read the commands and
// never run them: the executor refuses every simulator command.
CommandRegistration targetCommands(const DebuggerConfig& config);

// The command of an entered line as the terminal front end gets it: the
// lookup's command, or the command the entry's parser makes of the one word
// still being typed when the entry has its own completer.
std::expected<std::optional<Command>, std::string>
enteredCommand(const ConsoleCommandTree& tree, std::string_view line, MatchInfo& info);

// The command the line names, described; "error: " and the parser's text;
// or "lookup: " and the text of a lookup that found no command.
std::string outcomeOf(const ConsoleCommandTree& tree, std::string_view line);

// The entry of the name given word by word; null when there is none.
CommandDescPtr entryOf(const ConsoleCommandTree& tree, const std::vector<std::string>& words);

} // namespace vornale::debugger::kernel::interaction::interpreter::console::testing
