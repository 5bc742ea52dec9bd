#pragma once
// The console text of the kernel's notifications, and the renderers that
// the console's text of responses shares with it: the location line and
// stop-location block of a stop, disassembly lines, variables, the layout of
// the breakpoint table, the auto-display rows and the fixed texts. Every
// function is pure; lengths and paddings count Unicode code points.

#include "common/address.hpp"
#include "common/enum.hpp"
#include "common/loc.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/location.hpp"
#include "debugger/symbols/source_file.hpp"
#include "object/nut/options.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

// How a register of the target and an address are written.
using RegisterText = std::function<std::string(const translator::target::nut::Reg&)>;
using AddressText = std::function<std::string(const FullAddress&)>;

// ---- Answers -----------------------------------------------------------------------

// The console text of a kernel answer. `options` is null when there are
// none (a Lua script's console command); only a wrapped notification reads
// them. The configuration's address form is asked for only by the answers
// that show an address.
TextReturn responseConsole(const RegisterText& registerText,
                           const translator::target::nut::NutOptions* options,
                           const DebuggerConfig& config, const Response& response);

// The console form of an address: calls the configuration's address form
// when it is used, not before.
AddressText consoleAddressText(const DebuggerConfig& config);

// The texts of the answers that responseConsole writes as a line. Each is
// the text of one answer alone; the choices of the dispatch (no threads, no
// candidates) are not repeated here.
std::string versionText(const RespVersion& answer);
std::string newBreakpointText(const RespBreakpoint& answer);
std::string breakpointListText(const RegisterText& registerText, const AddressText& addressText,
                               const RespBreakList& answer);
std::string ignoreText(const RespIgnore& answer);
std::string unconditionalText(const RespUnconditional& answer);
// Nothing when no breakpoint was deleted.
TextReturn deletedText(const RespDeleted& answer);
std::string displayExpressionsText(const RegisterText& registerText, const AddressText& addressText,
                                   const RespDisplayExpressions& answer);
std::string infoDisplayExpressionsText(const RegisterText& registerText,
                                       const AddressText& addressText,
                                       const RespInfoDisplayExpressions& answer);
std::string valueText(const RespValue& answer);
std::string onlyValueText(const RespOnlyValue& answer);
// The text with its backslash escapes expanded.
std::string onlyText(const RespOnlyText& answer);
std::string registersText(const RegisterText& registerText, const RespInfoRegisters& answer);
std::string parameterText(const RespShowParameter& answer);
std::string sourceFilesText(const RespSourceFiles& answer);
std::string currentSourceFileText(const RespCurrentSourceFile& answer);
std::string variableValuesText(const RespVariableValues& answer);
std::string variablesText(const RespVariables& answer);
std::string infoFrameText(const DebuggerConfig& config, const AddressText& addressText,
                          const RespInfoFrame& answer);
std::string stackFramesText(const DebuggerConfig& config, const RespStackFrames& answer);
std::string atFrameText(const DebuggerConfig& config, const RespAtFrame& answer);
std::string threadsText(const DebuggerConfig& config, const RespThreadInfo& answer);
std::string threadSelectedText(const DebuggerConfig& config, const RespThreadSelected& answer);
std::string disassemblyText(const DebuggerConfig& config, const RespDisassembler& answer);
std::string charsetsText(const RespCharsets& answer);
std::string luaInstancesText(const RespLuaInstances& answer);
std::string pluginsText(const RespPlugins& answer);
std::string killedText(const RespKilled& answer);
std::string completionText(const RespComplete& answer);
std::string modulesText(const NutRespModules& answer);

// ---- Notifications and stop locations ----------------------------------------

// The console text of a notification; `options` is null when there are none.
// A `WrapNotify` is the front end's to unwrap: given one, an internal error.
TextReturn notificationConsole(const translator::target::nut::NutOptions* options,
                               const DebuggerConfig& config, const Notification& notification);

// The address as the console shows it, then " in " and the function's name
// with "()" when it is known, then " at ", the file and ":" and the line
// when the position is known.
std::string showLocationLine(const DebuggerConfig& config, const Location& location);

// The source lines, each followed by a line break; the disassembly lines,
// the first after "->  " and the others after four blanks, each followed by
// a line break; then `decoration` of the location line. No final line
// break.
std::string stopLocationText(const std::function<std::string(std::string)>& decoration,
                             const DebuggerConfig& config, const Location& location);

// ---- Disassembly and variables -------------------------------------------------

// One disassembled address: its text, a blank and the enclosing function's
// name as source would write it (when known), then the instruction at
// column K (the address text's length plus 14), or a blank after a longer
// prefix. Each further instruction goes on a line of its own after K
// blanks. No instructions: the empty text. The plain lines of a function's
// group are rendered in order, joined by line breaks.
std::string disasm(const DebuggerConfig& config, const disassembler::DisassemblerEntry& line);

// "(type) name = value", or "(type) name - value not available, reason: R"
// and without "(type) " when `lookup` knows no type; "???" for a variable
// without a name. `entry` is a variable's entry.
std::string showVariable(const VariableTypeFunction& lookup, const DebugInfoEntry& entry,
                         const std::expected<ShownValuePair, std::string>& result);
std::string showVariableEntry(const VariableTypeFunction& lookup, const VariableValue& variable);

// ---- Tables ----------------------------------------------------------------------

// The width of a text in a column: its count of code points.
std::size_t textWidth(std::string_view text);

// The lines separated by line feeds, with none after the last.
std::string joinLines(const std::vector<std::string>& lines);

// Where a cell's text sits in its column.
enum class Justify : std::uint8_t { LeftJustify, RightJustify };

// The text with blanks after it (LeftJustify) or before it (RightJustify) up
// to the width; a longer text is neither padded nor cut.
std::string justifyCell(Justify justify, std::size_t width, std::string_view text);

// Each cell padded with blanks to its column's width plus one (a cell as
// wide or wider gets none, and is not cut); as many texts as the shorter of
// the two lists.
std::vector<std::string> tableRow(std::span<const ColumnHeader> columns,
                                  const std::vector<std::string>& cells);

// The cells laid out in the breakpoint table's columns by tableRow and
// joined by blanks.
std::string breakpointTableLine(const std::vector<std::string>& cells);

// The headings of the breakpoint table's columns as a line of the table.
const std::string& breakpointTableHeader();

// A note under a breakpoint row, in the table's second column.
std::vector<std::string> tableNoteRow(std::string text);

// The hexadecimal digits a register's value takes.
int registerNibbleWidth(const std::pair<TargetRegisterDesc, std::uint64_t>& value);

// The register with no note, for listings whose registers may carry one.
std::pair<std::pair<TargetRegisterDesc, std::optional<std::string>>, std::uint64_t>
plainRegisterValue(const std::pair<TargetRegisterDesc, std::uint64_t>& value);

// One row of the auto-display list: the number right-aligned in five
// columns, ":", three blanks, 'y' or 'n', two blanks and the expression.
std::string displayRow(std::int64_t number, bool enabled, std::string_view expression);

// ---- Fixed texts -------------------------------------------------------------------

// " " and the tool version.
const std::string& spacedVersion();
inline constexpr std::string_view singleSpace = " ";

inline constexpr std::string_view runningText = "running";
inline constexpr std::string_view breakpointText = "breakpoint";
inline constexpr std::string_view enabledText = "y";
inline constexpr std::string_view disabledText = "n";
inline constexpr std::string_view noText = "no";
inline constexpr std::string_view pendingText = "<PENDING>";
inline constexpr std::string_view multipleText = "<MULTIPLE>";
inline constexpr std::string_view hitOnceText = "breakpoint already hit 1 time";
inline constexpr std::string_view ignoreNextHitText = "ignore next hit";
inline constexpr std::string_view noBreakpointsText = "no breakpoints";
inline constexpr std::string_view noActiveDisplaysText = "no active auto-display expressions";
inline constexpr std::string_view noDisplaysText = "no auto-display expressions";
inline constexpr std::string_view displayListHeading = "Number  Enb Expression";
inline constexpr std::string_view undefinedText = "undefined";
inline constexpr std::string_view noDebugInfoText = "no debugging information loaded";

} // namespace vornale::debugger::kernel::interaction::interpreter::console

template <>
struct vornale::common::EnumInfo<
    vornale::debugger::kernel::interaction::interpreter::console::Justify> {
  static constexpr std::string_view typeName = "Justify";
  static constexpr std::array<std::string_view, 2> names = {"LeftJustify", "RightJustify"};
};
