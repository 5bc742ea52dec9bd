/*
 * Turns notifications, stop locations, disassembly, variables and table rows into the text of the
 * console. notificationConsole chooses by the kind of notification and hands stops to stoppedText,
 * whose step, signal and breakpoint cases end in stopLocationText: source lines, then disassembly,
 * then the location line. The table functions build on one another, from textWidth through
 * justifyCell and tableRow to breakpointTableLine, so headings and rows share one layout. Nothing
 * here prints; callers receive strings or a TextReturn. The only state kept between calls is two
 * constant strings built on first use.
 */
#include "debugger/console/response.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"
#include "common/version.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/kernel/disassembler.hpp"
#include "debugger/kernel/interaction/remote_state.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/semihosting.hpp"
#include "object/symbol.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using common::overloaded;

// The count is unsigned, so callers compare before they subtract; a negative difference would wrap
// round to a huge length.
std::string blanks(std::size_t count) { return std::string(count, ' '); }

std::string consoleAddress(const DebuggerConfig& config, const FullAddress& address) {
  return config.showFullAddress(Interpreter::Console, address);
}

// Writes the address, the function's symbol if there is one, and the instructions from a common
// column on. A line without instructions gives an empty string, address included.
std::string disassemblyLine(const DebuggerConfig& config,
                            const disassembler::DisassemblerLine& line) {
  if (line.contents.empty())
    return {};
  const std::string address = consoleAddress(config, line.address);
  std::string text = address;
  if (line.function)
    text += " " + translator::showSymbol(line.function->first);
  // The column depends on the address alone, so lines with equally wide addresses align whatever
  // symbol they show. With a 10 character address it is 24: " main" brings the prefix to 15 and 9
  // blanks follow. A symbol of up to 12 characters fits; a longer one is followed by a single
  // blank and pushes the first instruction to the right.
  const std::size_t column = textWidth(address) + 14;
  const std::size_t prefix = textWidth(text);
  text += blanks(prefix < column ? column - prefix : 1);
  for (std::size_t i = 0; i < line.contents.size(); ++i) {
    const disassembler::DisassemblerItem& item = line.contents[i];
    // Further instructions of the same line go on lines of their own, indented to the column
    // computed above.
    if (i > 0)
      text += "\n" + blanks(column);
    text += disassembler::formatInstr(item.mnemonic, item.operands);
  }
  return text;
}

std::string stopText(const DebuggerConfig& config, const std::string& header,
                     const Location& location) {
  return header + "\n" + stopLocationText(std::identity{}, config, location);
}

// The singular form needs exactly one id, which also makes front() valid; an empty list takes the
// plural branch.
std::string breakpointHitText(const DebuggerConfig& config, const BreakpointHit& hit,
                              const Location& location) {
  std::vector<std::string> ids;
  for (const BPId& id : hit.breakpoints)
    ids.push_back(common::show(id));
  const std::string header = ids.size() == 1
                                 ? "program hit breakpoint " + ids.front()
                                 : "program hit breakpoints " + common::intercalateCommaAnd(ids);
  return stopText(config, header, location);
}

// A nonzero status is reported whatever the options say. A normal exit is passed over just when
// the options are present, verbosity is silent and the debugger is set to terminate on exit; null
// options count as not silent.
TextReturn exitText(const translator::target::nut::NutOptions* options, std::int64_t status) {
  if (status != 0)
    return Text{"program exited with code " + std::to_string(status)};
  if (options && options->_optVerbose == common::options::Verbosity::Silent &&
      options->_optTerminateOnExit)
    return EmptyResult{};
  return Text{"program exited normally"};
}

TextReturn stoppedText(const translator::target::nut::NutOptions* options,
                       const DebuggerConfig& config, const AsyncStopped& stop) {
  const Location& location = stop.location;
  // There is no catch-all case, so a new stop reason does not compile until it is handled here.
  // The lambdas name TextReturn as their result because std::visit needs the same type from every
  // alternative.
  return std::visit(overloaded{
                        [&](const EndSteppingRange&) -> TextReturn {
                          // The end of a step gets no header line, just the place reached.
                          return Text{stopLocationText(std::identity{}, config, location)};
                        },
                        [&](const StopSignal& s) -> TextReturn {
                          return Text{stopText(config,
                                               "program received signal " + signalName(s.signal) +
                                                   ", " + signalMeaning(s.signal),
                                               location)};
                        },
                        [&](const BreakpointHit& hit) -> TextReturn {
                          return Text{breakpointHitText(config, hit, location)};
                        },
                        [&](const ProgramExit& exit) { return exitText(options, exit.status); },
                        [&](const Assertion& assertion) -> TextReturn {
                          // The file and line of an assertion are optional. The stop location is
                          // not shown in either case.
                          if (!assertion.assertInfo)
                            return Text{"assertion hit"};
                          return Text{"assertion hit " + assertion.assertInfo->assertFilename +
                                      ":" + std::to_string(assertion.assertInfo->assertLine)};
                        },
                    },
                    stop.reason);
}

} // namespace

// `options` may be null; it is used just for the text of a program exit.
TextReturn notificationConsole(const translator::target::nut::NutOptions* options,
                               const DebuggerConfig& config, const Notification& notification) {
  // Overload resolution prefers the lambdas with a concrete type to the generic one at the end,
  // which gives an empty result for the kinds not named. A new kind of notification therefore
  // compiles and shows nothing until it gets a case of its own.
  return std::visit(
      overloaded{
          [](const AttachTarget& attach) -> TextReturn {
            if (!attach.running)
              return EmptyResult{};
            return Text{"target is running and needs to be interrupted to accept commands"};
          },
          [](const StreamOutput& output) -> TextReturn { return Text{output.text}; },
          [](const StreamOutputOnlyText& output) -> TextReturn {
            return TextNoNewline{output.text};
          },
          [](const Reconnect& reconnect) -> TextReturn { return Text{reconnect.text}; },
          [&](const AsyncStopped& stop) { return stoppedText(options, config, stop); },
          [](const LuaLogError& error) -> TextReturn { return Text{error.text}; },
          [](const RemoteTargetNotify& remote) -> TextReturn {
            // An absent state gives a Text with an empty string, not an EmptyResult. The explicit
            // std::string gives both branches of the conditional one type.
            return Text{remote.state ? common::show(*remote.state) : std::string()};
          },
          [](const WrapNotify&) -> TextReturn {
            // Without this case the generic one would swallow a WrapNotify silently. The lambda
            // has no return statement, so it relies on internalError not returning.
            common::internalError("not expecting WrapNotify in console Response");
          },
          [](const auto&) -> TextReturn { return EmptyResult{}; },
      },
      notification.notification);
}

// Function and source position are optional independently of each other. With both, the line has
// the form "<address> in main() at a.c:5"; with neither it is the address alone.
std::string showLocationLine(const DebuggerConfig& config, const Location& location) {
  std::string line = consoleAddress(config, location.locAdr);
  if (location.locFunction)
    line += " in " + location.locFunction->fiName + "()";
  if (location.locPos)
    line += " at " + location.locPos->posFile._sourceFilename + ":" +
            std::to_string(location.locPos->posLine);
  return line;
}

// Builds the block shown at a stop, without a newline at its end. `decoration` is applied to the
// closing location line alone, so source and disassembly stay plain.
std::string stopLocationText(const std::function<std::string(std::string)>& decoration,
                             const DebuggerConfig& config, const Location& location) {
  std::string block;
  for (const std::string& source : location.locSource)
    block += source + "\n";
  bool first = true;
  for (const disassembler::DisassemblerEntry& entry : location.locDisassembly) {
    // The arrow and the blanks are both four characters wide, which keeps the entries aligned. The
    // arrow goes to whichever entry comes first; no address is compared, so the order of
    // locDisassembly decides.
    block += (first ? "->  " : "    ") + disasm(config, entry) + "\n";
    first = false;
  }
  return block + decoration(showLocationLine(config, location));
}

std::string disasm(const DebuggerConfig& config, const disassembler::DisassemblerEntry& line) {
  return std::visit(overloaded{
                        [&](const disassembler::DisassemblerLine& plain) {
                          return disassemblyLine(config, plain);
                        },
                        [&](const disassembler::DisassemblerMixed& mixed) {
                          std::string text;
                          // The newline depends on the text so far, so lines that come out empty
                          // at the start leave no trace, while an empty one after some text adds a
                          // blank line.
                          for (const disassembler::DisassemblerLine& plain : mixed.lines)
                            text += (text.empty() ? "" : "\n") + disassemblyLine(config, plain);
                          return text;
                        },
                    },
                    line);
}

// Shows a value as "(type) name = value", or the reason why there is none. `entry` must be a
// variable's entry; another kind is an internal error. On success the type is taken from the value
// itself, and `lookup` is asked just when the value is missing.
std::string showVariable(const VariableTypeFunction& lookup, const DebugInfoEntry& entry,
                         const std::expected<ShownValuePair, std::string>& result) {
  const auto* variable = std::get_if<file::dwarf::DIE_Variable<file::dwarf::RefDIE>>(&entry);
  if (!variable)
    common::internalError("showVariable: not a variable's entry");
  const std::string name = variable->_variable_name.value_or("???");
  if (result) {
    const expression::NutShownValue& shown = (*result)->shown;
    return "(" + common::show(expression::shownType(shown)) + ") " + name + " = " +
           expression::showIndentedMultiline(Interpreter::Console, false, shown);
  }
  const std::string unavailable = name + " - value not available, reason: " + result.error();
  // The type may be unknown as well; the text then starts with the name.
  if (const auto type = lookup(entry))
    return "(" + common::show(*type) + ") " + unavailable;
  return unavailable;
}

std::string showVariableEntry(const VariableTypeFunction& lookup, const VariableValue& variable) {
  return showVariable(lookup, variable.first, variable.second);
}

// Counts decoded characters, not bytes, so that padding lines up for non-ASCII text: "é" takes two
// bytes in UTF-8 but counts as one.
std::size_t textWidth(std::string_view text) { return common::decodeUtf8(text).size(); }

// The separator depends on the index and not on the text so far, so empty lines at the start are
// kept: {"", "a"} gives "\na". No newline follows the last line.
std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    text += (i == 0 ? "" : "\n") + lines[i];
  return text;
}

// Pads to `width` characters but does not cut: "main" at width 6 gets two blanks, and a text of 9
// characters is returned whole and shifts what follows it.
std::string justifyCell(Justify justify, std::size_t width, std::string_view text) {
  const std::size_t length = textWidth(text);
  const std::string padding = blanks(length < width ? width - length : 0);
  return justify == Justify::LeftJustify ? std::string(text) + padding
                                         : padding + std::string(text);
}

std::vector<std::string> tableRow(std::span<const ColumnHeader> columns,
                                  const std::vector<std::string>& cells) {
  std::vector<std::string> row;
  // Stops at the shorter of the two lists, so surplus cells or columns are dropped without an
  // error.
  for (std::size_t i = 0; i < std::min(columns.size(), cells.size()); ++i) {
    // The width is signed, and a negative one would turn into a huge unsigned number in the cast,
    // so it is raised to 0 first.
    const auto width = static_cast<std::size_t>(std::max<std::int64_t>(columns[i].columnWidth, 0));
    row.push_back(justifyCell(Justify::LeftJustify, width + 1, cells[i]));
  }
  return row;
}

std::string breakpointTableLine(const std::vector<std::string>& cells) {
  std::string line;
  // Even a zero-width column gives a cell of one blank, so `line` is empty just before the first
  // cell. With the separator, a column of width 3 takes 5 characters as long as its text fits.
  for (const std::string& cell : tableRow(breakpointColumns, cells))
    line += (line.empty() ? "" : " ") + cell;
  return line;
}

// The headings pass through the same function as the rows, which keeps them above their columns.
// The static is initialized once, even with several threads, and the returned reference stays
// valid until the program ends.
const std::string& breakpointTableHeader() {
  static const std::string header = [] {
    std::vector<std::string> headings;
    for (const ColumnHeader& column : breakpointColumns)
      headings.push_back(column.columnHeader);
    return breakpointTableLine(headings);
  }();
  return header;
}

// Puts the note in the second of six cells. The count is written out by hand, so it has to be kept
// in step with breakpointColumns.
std::vector<std::string> tableNoteRow(std::string text) {
  return {"", std::move(text), "", "", "", ""};
}

// The width comes from the register's description and not from its value, so small and large
// values of one register get the same width.
int registerNibbleWidth(const std::pair<TargetRegisterDesc, std::uint64_t>& value) {
  return common::nibbleWidth(static_cast<int>(value.first.regWidth));
}

// Adds an empty optional text beside the description, for use where a register value may carry
// such a text; the number itself is unchanged.
std::pair<std::pair<TargetRegisterDesc, std::optional<std::string>>, std::uint64_t>
plainRegisterValue(const std::pair<TargetRegisterDesc, std::uint64_t>& value) {
  return {{value.first, std::nullopt}, value.second};
}

// The number is right-aligned in five places, so displayRow(3, true, "a+b") gives "    3:   y
// a+b". A longer number is not cut and moves the rest to the right.
std::string displayRow(std::int64_t number, bool enabled, std::string_view expression) {
  return fmt::format("{:5}:   {}  {}", number, enabled ? 'y' : 'n', expression);
}

// The blank in front lets the text be appended directly to a name. It is built on the first call,
// and later calls return the same string.
const std::string& spacedVersion() {
  static const std::string text = " " + std::string(common::version);
  return text;
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
