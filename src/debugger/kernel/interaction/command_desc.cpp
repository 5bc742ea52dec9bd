/*
 * Builds the descriptions that turn a command's argument text into a `Command`, and answers
 * questions about finished commands. A description carries a parser that owns its command or
 * callback, so it can be called again and again, yielding a fresh command or an error text.
 * Callback commands end up as a `DoCallBack`, whichever way their argument is read. The query
 * functions at the end choose by the alternative held and change nothing.
 */
#include "debugger/kernel/interaction/command_desc.hpp"

#include "common/overloaded.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"

#include <algorithm>

namespace vornale::debugger::kernel::interaction {

namespace {

// The text without the white space at its ends.
std::string_view trimmed(std::string_view text) {
  // These start values mean that no visible character was found: blank or empty text leaves
  // `first` at the size and `end` at 0, which the last line turns into an empty view.
  std::size_t first = text.size();
  std::size_t end = 0;
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t start = offset;
    // Decoding moves `offset` past the whole character, which is why the loop header has no
    // increment and `start` is saved beforehand.
    if (common::isSpaceChar(common::decodeUtf8At(text, offset)))
      continue;
    first = std::min(first, start);
    // The end lies after the character's last byte, so a multi-byte character is not cut. For "  a
    // b " the result runs from 2 to 5, "a b", with the inner space kept.
    end = offset;
  }
  return first < end ? text.substr(first, end - first) : std::string_view();
}

bool isBlank(std::string_view text) { return trimmed(text).empty(); }

// The command that calls back with the text as its one argument.
Command callBackWith(const CallBack& callBack, std::string_view argument) {
  // The text is copied into the command, which may outlive the line that the view points into.
  return DoCallBack{callBack, {lua::ArgString{std::string(argument)}}};
}

} // namespace

// The parser keeps the command and returns a copy for each blank argument; anything else is
// refused, quoted in the error as it was typed.
CommandDesc noArgs(Command command) {
  CommandParser parser = [command = std::move(command)](
                             const ProgramDebugInfo*, common::Language,
                             const std::optional<DisplayFormatter>&,
                             std::string_view argument) -> std::expected<Command, std::string> {
    if (isBlank(argument))
      return command;
    return std::unexpected("unexpected extra characters after command: " + std::string(argument));
  };
  return CommandDesc{std::move(parser), std::nullopt, std::nullopt};
}

// Without a kind the command refuses arguments; a raw kind takes the trimmed text, even when
// empty; every other kind is read as a file path, and only then is the completer used.
CommandDesc commandArgument(const DebuggerConfig& context, std::optional<ArgKind> kind,
                            CallBack callBack, CompletionFunction fileNameCompleter) {
  if (!kind)
    return noArgs(DoCallBack{std::move(callBack), {}});
  if (*kind == ArgKind::ArgKindRaw) {
    CommandParser parser = [callBack = std::move(callBack)](
                               const ProgramDebugInfo*, common::Language,
                               const std::optional<DisplayFormatter>&,
                               std::string_view argument) -> std::expected<Command, std::string> {
      return callBackWith(callBack, trimmed(argument));
    };
    return CommandDesc{std::move(parser), std::nullopt, std::nullopt};
  }
  // The configuration is held by pointer, so it must outlive the returned description; the
  // callback is owned.
  CommandParser parser = [config = &context, callBack = std::move(callBack)](
                             const ProgramDebugInfo* debugInfo, common::Language language,
                             const std::optional<DisplayFormatter>&, std::string_view argument) {
    const auto path =
        parseFilepath([&](const std::string& path) { return callBackWith(callBack, path); });
    return parseArgument(*config, debugInfo, language, path, argument);
  };
  return CommandDesc{std::move(parser), std::nullopt, std::move(fileNameCompleter)};
}

// Alternatives without a text of their own, `Next` among them, give an empty string.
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

// `Display` counts only when it carries an expression; a null one gives false. A `WrapCommand` is
// not looked into here.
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

// Looks through nested wrappers to the innermost command; a wrapper holding no command gives
// false. `ImageLoad` does not count, only `ExecFile`.
bool loadsProgram(const Command& command) {
  if (const auto* wrapped = std::get_if<WrapCommand>(&command.command))
    return wrapped->command && loadsProgram(*wrapped->command);
  return std::holds_alternative<ExecFile>(command.command);
}

} // namespace vornale::debugger::kernel::interaction
