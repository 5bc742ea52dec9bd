#pragma once
// The console's settings commands: logging, the program's terminal and the
// general parameters ("set pagination on", "show height", ...); pending
// breakpoints, printing, byte order, character sets, language, architecture,
// the source context of a stop and Lua errors ("set endian big", "set
// charset utf-8", ...). Also the descriptors that commands with one argument
// are built from, and the completers of on/off values and of file names.

#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command_desc.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::console {

// The descriptor of a command whose argument `parser` reads (a parser of a
// `Command`): the argument runner applies it to the whole argument text
// under `config`, which must outlive the descriptor. No formatter.
template <common::parse::ParserObject P>
CommandDesc argumentCommandDesc(const DebuggerConfig& config, P parser,
                                std::optional<CompletionFunction> completer = std::nullopt) {
  CommandParser run = [config = &config, parser = std::move(parser)](
                          const ProgramDebugInfo* debugInfo, common::Language language,
                          const std::optional<DisplayFormatter>&,
                          std::string_view argument) -> std::expected<Command, std::string> {
    return parseArgument(*config, debugInfo, language, parser, argument);
  };
  return CommandDesc{std::move(run), std::nullopt, std::move(completer)};
}

// The descriptor of a "set" command: `valueParser` reads the value, which
// becomes `Set` of the `Parameter` that `alternative` makes of it. No
// formatter, no completer.
template <common::parse::ParserObject P, typename A>
CommandDesc settingCommandDesc(const DebuggerConfig& config, P valueParser, A alternative) {
  return argumentCommandDesc(
      config, common::parse::map(std::move(valueParser), [alternative](auto value) -> Command {
        return Set{Parameter{alternative(std::move(value))}};
      }));
}

// The descriptor of a character-set "set" command: parseEncoding reads the
// value under `config` (which must outlive the descriptor), and `make` turns
// it into the command. No formatter, no completer.
CommandDesc encodingCommandDesc(const DebuggerConfig& config,
                                std::function<Command(AutoWrapper<expression::Encoding>)> make);

// The descriptor as the command tree holds it.
CommandDescPtr sharedDesc(CommandDesc desc);

// Completes the last word before the cursor (words separated by blanks and
// tabs) with "on" and "off", in this order, those that begin with it, letter
// case counting; each whole and finished.
const CompletionFunction& onOffCompleter();

// The descriptor of a "set" command of a truth value (parseBool), completed
// with on and off.
template <typename A> CommandDescPtr onOffSetting(const DebuggerConfig& config, A alternative) {
  CommandDesc desc = settingCommandDesc(config, parseBool(), std::move(alternative));
  desc.cdCompleter = onOffCompleter();
  return sharedDesc(std::move(desc));
}

// Completes the last word before the cursor as a file name (the line
// editor's file-name completion).
const CompletionFunction& fileNameCompleter();

// The tree with the settings commands of logging, the program's terminal,
// page height, non-stop mode, pagination, the prompt, asynchronous mode,
// shared-library symbols and source directories inserted. The descriptors
// keep `config`, which must outlive them. A "show" command carries a
// placeholder value that names its setting.
ConsoleCommandTree insertSettingsCommands(const DebuggerConfig& config, ConsoleCommandTree tree);

// The tree with the settings commands of pending breakpoints, detaching on
// fork, printing, byte order, character sets, language, architecture, the
// source lines shown at a stop and Lua errors inserted. Values that are part
// of the name ("set endian big", "set lua errors log stream") are commands
// of their own. "show architecture" names the architecture of `config`; the
// descriptors keep `config`, which must outlive them.
ConsoleCommandTree insertTargetSettingsCommands(const DebuggerConfig& config,
                                                ConsoleCommandTree tree);

} // namespace vornale::debugger::kernel::interaction::interpreter::console
