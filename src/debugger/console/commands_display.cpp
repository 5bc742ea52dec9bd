// Showing values and text: the display list, registers, printing,
// disassembling, output and echo.

#include "debugger/console/commands.hpp"

#include "debugger/console/settings_commands.hpp"
#include "debugger/kernel/interaction/format.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using common::parse::many;
using common::parse::map;
using common::parse::option;

// Binds `formatf` to the console interpreter, which gives it the one-argument form that a
// descriptor's formatter needs. A modifier that can't be read comes back as the error text.
std::expected<DisplayFormatter, std::string> consoleFormatter(std::string_view modifier) {
  return formatf(Interpreter::Console, modifier);
}

// The descriptor of a command that reads a modifier with the console
// formatter and an expression with `expression`; `make` turns both into the
// command (the formatter is empty without a modifier).
template <typename P, typename F>
CommandDescPtr formattedDesc(const DebuggerConfig& config, P expression, F make) {
  // The parser keeps the address of `config`, not a copy, so each call parses under the settings
  // as they are at that moment. `expression` and `make` are moved in and belong to the descriptor.
  CommandParser run =
      [config = &config, expression = std::move(expression),
       make = std::move(make)](const ProgramDebugInfo* debugInfo, common::Language language,
                               const std::optional<DisplayFormatter>& formatter,
                               std::string_view argument) -> std::expected<Command, std::string> {
    // A failed parse returns its message unchanged, and `make` is never called without an
    // expression.
    auto read = parseArgument(*config, debugInfo, language, expression, argument);
    if (!read)
      return std::unexpected(std::move(read.error()));
    return make(formatter.value_or(DisplayFormatter{}), std::move(*read));
  };
  // Built by hand because the formatter has to reach `make` together with the expression. The last
  // field is empty: these commands offer no completion.
  return sharedDesc(CommandDesc{std::move(run), consoleFormatter, std::nullopt});
}

// An expression, or null when none starts here.
ArgParser<Expression> optionalExpression(const TargetRegisters& registers) {
  // "display" and "print" use this, so both accept an empty argument. "output" uses `parseExprHis`
  // directly and has no such fallback.
  return option(Expression{}, parseExprHis(registers));
}

// The descriptor of a command of any number of display numbers (decimal, as
// breakpoint numbers are); none means every display.
template <typename A> CommandDescPtr displayNumbersDesc(const DebuggerConfig& config) {
  // `many` also succeeds with no number at all, so an empty argument gives `A` with an empty list,
  // while the numbers 3 and 5 give `A{{3, 5}}`. `A` must be constructible from the vector and
  // convertible to `Command`.
  return sharedDesc(argumentCommandDesc(
      config, map(many(decimalNumber("number")), [](std::vector<std::int64_t> numbers) -> Command {
        return A{std::move(numbers)};
      })));
}

CommandDescPtr printDesc(const DebuggerConfig& config, const TargetRegisters& registers) {
  return formattedDesc(config, optionalExpression(registers),
                       [](DisplayFormatter format, Expression expression) -> Command {
                         return Print{std::move(format), std::move(expression)};
                       });
}

// "disassemble" without an argument names the forms that it takes.
CommandDescPtr disassembleDesc(const DebuggerConfig& config, const TargetRegisters& registers) {
  CommandDesc desc = argumentCommandDesc(config, disassemblerArgument(registers));
  // The original parser is moved into the capture before the new lambda is assigned over it, so
  // the wrapper owns the parser it replaces. The descriptor's other fields stay as
  // `argumentCommandDesc` set them.
  desc.cdParser = [parse = std::move(desc.cdParser)](
                      const ProgramDebugInfo* debugInfo, common::Language language,
                      const std::optional<DisplayFormatter>& formatter,
                      std::string_view argument) -> std::expected<Command, std::string> {
    // True for an empty argument as well as for one of blanks and tabs only. The check has to come
    // before the parser runs, so that the user sees the list of forms and not a parse error.
    if (argument.find_first_not_of(" \t") == std::string_view::npos)
      return std::unexpected(
          std::string("disassemble needs ADDRESS, FUNCTION, START,END or START,+LENGTH"));
    // Everything else is handed on untouched, leading blanks included.
    return parse(debugInfo, language, formatter, argument);
  };
  return sharedDesc(std::move(desc));
}

} // namespace

CommandEntries displayCommands(const DebuggerConfig& config, const TargetRegisters& registers) {
  // One descriptor serves both register names, so "info registers" and "info all-registers" yield
  // the same command.
  const CommandDescPtr registersDesc = sharedDesc(noArgs(Registers{}));
  // A name of several words becomes a path in the tree: "delete display" sits below "delete" and
  // does the same as "undisplay". The breakpoint commands later add their own descriptors to the
  // upper nodes.
  return {
      {"display", formattedDesc(config, optionalExpression(registers),
                                [](DisplayFormatter format, Expression expression) -> Command {
                                  return Display{std::move(format), std::move(expression)};
                                })},
      {"undisplay", displayNumbersDesc<DisplayExpressionDelete>(config)},
      {"delete display", displayNumbersDesc<DisplayExpressionDelete>(config)},
      {"disable display", displayNumbersDesc<DisplayExpressionDisable>(config)},
      {"enable display", displayNumbersDesc<DisplayExpressionEnable>(config)},
      {"info display", sharedDesc(noArgs(DisplayInfo{}))},
      {"info registers", registersDesc},
      {"info all-registers", registersDesc},
  };
}

// "p" and "print" get separate but equal descriptors, so a change to `printDesc` reaches both.
CommandEntries printCommands(const DebuggerConfig& config, const TargetRegisters& registers) {
  return {
      {"p", printDesc(config, registers)},
      {"print", printDesc(config, registers)},
      {"disassemble", disassembleDesc(config, registers)},
  };
}

CommandEntries outputCommands(const DebuggerConfig& config, const TargetRegisters& registers) {
  // Unlike "print", "output" needs an expression. "echo" takes no modifier and passes on the text
  // that `parseStringSpace` yields.
  return {
      {"output", formattedDesc(config, parseExprHis(registers),
                               [](DisplayFormatter format, Expression expression) -> Command {
                                 return Output{std::move(format), std::move(expression)};
                               })},
      {"echo", sharedDesc(argumentCommandDesc(config, map(parseStringSpace(),
                                                          [](std::string text) -> Command {
                                                            return Echo{std::move(text)};
                                                          })))},
  };
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
