// The console text of the kernel's answers: the dispatch over every answer,
// and the texts of breakpoint messages, display expressions, values, echo
// text, registers, settings and source files.

#include "debugger/console/response.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "common/util.hpp"
#include "debugger/expression/display/display_expression.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/target/description.hpp"
#include "object/char_escape.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using common::overloaded;
using translator::target::nut::Reg;

// The answers that the console shows nothing for: the machine interface's
// answers, and acknowledgements that the console leaves silent.
template <typename T>
inline constexpr bool silentAnswer =
    std::is_same_v<T, RespNoBreakpoint> || std::is_same_v<T, RespEnabled> ||
    std::is_same_v<T, RespAsValue> || std::is_same_v<T, RespAsValues> ||
    std::is_same_v<T, RespRegisterNames> || std::is_same_v<T, RespRegisterValues> ||
    std::is_same_v<T, RespChangedRegisters> || std::is_same_v<T, RespDone> ||
    std::is_same_v<T, RespInterruptDone> || std::is_same_v<T, RespExit> ||
    std::is_same_v<T, RespStepping> || std::is_same_v<T, AcceptingCommands> ||
    std::is_same_v<T, RespFrameVariableValues> || std::is_same_v<T, RespFrameVariables> ||
    std::is_same_v<T, RespThreadGroupInfo> || std::is_same_v<T, RespDepth> ||
    std::is_same_v<T, WrapResp> || std::is_same_v<T, RespVariable> ||
    std::is_same_v<T, RespVarDeleted> || std::is_same_v<T, RespVarAssign> ||
    std::is_same_v<T, RespVarInfoType> || std::is_same_v<T, RespVarInfoNumChildren> ||
    std::is_same_v<T, RespVarSetFormat> || std::is_same_v<T, RespVarShowFormat> ||
    std::is_same_v<T, RespChangeList> || std::is_same_v<T, RespVarEvalExpression> ||
    std::is_same_v<T, RespVarInfoExpression> || std::is_same_v<T, RespVarInfoPathExpression> ||
    std::is_same_v<T, RespVarShowAttributes> || std::is_same_v<T, RespVarListChildren> ||
    std::is_same_v<T, RespFeatures> || std::is_same_v<T, RespTargetFeatures> ||
    std::is_same_v<T, RespDataReadMemory> || std::is_same_v<T, RespDataReadMemoryBytes> ||
    std::is_same_v<T, RespConnected>;

// Adds one for each alternative of the variant that silentAnswer accepts. The pointer parameter is
// there only so that the alternatives can be deduced, so a null pointer is enough and is never
// dereferenced.
template <typename... T> constexpr std::size_t silentCount(const std::variant<T...>*) {
  return (std::size_t{silentAnswer<T>} + ...);
}
// Pins the number of silent answers that are really alternatives of the variant. If a listed type
// leaves the variant, or silentAnswer gains or loses an alternative, the build stops here. Whoever
// changes the list must then settle the new number on purpose.
static_assert(silentCount(static_cast<const Response::Alternatives*>(nullptr)) == 35);

// The one rendering of a value for the console, shared by the display list, the numbered values
// and the bare values, so that the same value reads alike in all of them. The pair is dereferenced
// without a test, so it has to hold a value.
std::string shownText(const ShownValuePair& value) {
  return expression::showIndentedMultiline(Interpreter::Console, false, value->shown);
}

// One row of the register listing, before it is laid out.
struct RegisterRow {
  // Points into the answer being rendered, so a row must not outlive that answer. The elements of
  // one register array share a single description and differ only in name and value.
  const TargetRegisterDesc* reg;
  std::string name;
  std::uint64_t value;
};

} // namespace

// The returned function keeps a reference to the configuration, not a copy, so it must not be used
// after the configuration is gone. responseConsole meets this by using it only within its own
// call.
AddressText consoleAddressText(const DebuggerConfig& config) {
  return [&config](const FullAddress& address) {
    return config.showFullAddress(Interpreter::Console, address);
  };
}

// Picks the text by the type of the answer. A handler written for one type wins over the generic
// one, which takes the rest. Since std::visit needs one result type from all handlers, those that
// build a result other than through `line` name TextReturn explicitly or call a function that
// returns it.
TextReturn responseConsole(const RegisterText& registerText,
                           const translator::target::nut::NutOptions* options,
                           const DebuggerConfig& config, const Response& response) {
  const AddressText addressText = consoleAddressText(config);
  // Wraps a finished string as Text. Handlers for answers that may show nothing, or that must not
  // end the line, bypass it and choose EmptyResult or TextNoNewline themselves.
  const auto line = [](std::string text) -> TextReturn { return Text{std::move(text)}; };
  return std::visit(
      overloaded{
          []<typename T>(const T&) -> TextReturn {
            // Depends on T, so it is checked for each type that falls through to this handler. A
            // new answer with neither a handler of its own nor a place in silentAnswer fails to
            // compile instead of silently printing nothing.
            static_assert(silentAnswer<T>, "an answer with no console text of its own");
            return EmptyResult{};
          },
          [&](const RespVersion& r) { return line(versionText(r)); },
          [&](const RespBreakpoint& r) { return line(newBreakpointText(r)); },
          [&](const RespBreakList& r) {
            return line(breakpointListText(registerText, addressText, r));
          },
          [&](const RespIgnore& r) { return line(ignoreText(r)); },
          [&](const RespUnconditional& r) { return line(unconditionalText(r)); },
          [&](const RespDeleted& r) { return deletedText(r); },
          [&](const RespDisplayExpressions& r) {
            return line(displayExpressionsText(registerText, addressText, r));
          },
          [&](const RespInfoDisplayExpressions& r) {
            return line(infoDisplayExpressionsText(registerText, addressText, r));
          },
          [&](const RespValue& r) { return line(valueText(r)); },
          [&](const RespOnlyValue& r) -> TextReturn { return TextNoNewline{onlyValueText(r)}; },
          [&](const RespOnlyText& r) -> TextReturn { return TextNoNewline{onlyText(r)}; },
          [&](const RespInfoRegisters& r) { return line(registersText(registerText, r)); },
          [&](const RespRunning&) { return line(std::string(runningText)); },
          [&](const ErrorMessage& r) { return line(r.message); },
          [&](const RespShowParameter& r) { return line(parameterText(r)); },
          [&](const RespSourceFiles& r) { return line(sourceFilesText(r)); },
          [&](const RespCurrentSourceFile& r) { return line(currentSourceFileText(r)); },
          [&](const RespVariableValues& r) { return line(variableValuesText(r)); },
          [&](const RespVariables& r) { return line(variablesText(r)); },
          [&](const RespInfoFrame& r) { return line(infoFrameText(config, addressText, r)); },
          [&](const RespStackFrames& r) { return line(stackFramesText(config, r)); },
          [&](const RespAtFrame& r) { return line(atFrameText(config, r)); },
          [&](const RespThreadInfo& r) {
            // The empty list is caught here because threadsText has no wording for it and would
            // give an empty string.
            return line(r.threads.empty() ? "no threads" : threadsText(config, r));
          },
          [&](const RespThreadSelected& r) { return line(threadSelectedText(config, r)); },
          [&](const RespDisassembler& r) { return line(disassemblyText(config, r)); },
          [&](const RespCharsets& r) { return line(charsetsText(r)); },
          [&](const WrappedNotification& r) {
            // The only handler that passes `options` on, so a null pointer has no effect on the
            // other answers.
            return notificationConsole(options, config, r.notification);
          },
          [&](const RespLuaInstances& r) { return line(luaInstancesText(r)); },
          [&](const RespPlugins& r) { return line(pluginsText(r)); },
          [&](const RespKilled& r) { return line(killedText(r)); },
          [&](const RespComplete& r) -> TextReturn {
            // No candidates gives no result at all, rather than a Text holding an empty string.
            if (r.candidates.empty())
              return EmptyResult{};
            return Text{completionText(r)};
          },
          [&](const NutRespModules& r) { return line(modulesText(r)); },
      },
      response.response);
}

// ---- Breakpoint messages ----------------------------------------------------------

std::string ignoreText(const RespIgnore& answer) {
  // The count selects the wording: 0 means the breakpoint stops at its next hit, 1 takes the
  // singular, and a larger count is written out. For breakpoint 2 and a count of 3 the text is
  // "will ignore next 3 crossings of breakpoint 2".
  const std::string id = common::show(answer.breakpoint);
  if (answer.count == 0)
    return "will stop next time breakpoint " + id + " is reached";
  if (answer.count == 1)
    return "will ignore next crossing of breakpoint " + id;
  return "will ignore next " + std::to_string(answer.count) + " crossings of breakpoint " + id;
}

std::string unconditionalText(const RespUnconditional& answer) {
  return "breakpoint " + common::show(answer.breakpoint) + " is now unconditional";
}

// Returns a TextReturn instead of a string, because an empty deletion must give EmptyResult. The
// dispatch therefore passes this result through without `line`.
TextReturn deletedText(const RespDeleted& answer) {
  if (answer.deleted.empty())
    return EmptyResult{};
  // A single identifier is handled apart so that the noun stays singular. From two on, the
  // identifiers are collected in the answer's order and joined as a phrase.
  if (answer.deleted.size() == 1)
    return Text{"deleted breakpoint " + common::show(answer.deleted.front())};
  std::vector<std::string> ids;
  for (const BPId& id : answer.deleted)
    ids.push_back(common::show(id));
  return Text{"deleted breakpoints " + common::intercalateCommaAnd(ids)};
}

// ---- Display expressions and values ---------------------------------------------------

std::string displayExpressionsText(const RegisterText& registerText, const AddressText& addressText,
                                   const RespDisplayExpressions& answer) {
  // A display that is still waiting for the program takes precedence: only its number and
  // expression are shown, and the list of evaluated expressions is not looked at.
  if (const auto& waiting = answer.waiting)
    return "display " + std::to_string(waiting->first) + ": " +
           expression::showExpr<Reg>(registerText, addressText, *waiting->second) +
           ", shown at each stop once the program runs";
  if (answer.expressions.empty())
    return std::string(noActiveDisplaysText);
  // One entry per expression, such as "2: x = 5". A failed evaluation only replaces the part after
  // the equals sign, so the remaining expressions are still listed.
  std::vector<std::string> entries;
  // An expression that cannot be evaluated here shows why in place of
  // its value.
  for (const auto& [number, expression, value] : answer.expressions)
    entries.push_back(std::to_string(number) + ": " +
                      expression::showExpr<Reg>(registerText, addressText, *expression) + " = " +
                      (value ? shownText(*value) : "<error: " + value.error() + ">"));
  return joinLines(entries);
}

std::string infoDisplayExpressionsText(const RegisterText& registerText,
                                       const AddressText& addressText,
                                       const RespInfoDisplayExpressions& answer) {
  if (answer.expressions.empty())
    return std::string(noDisplaysText);
  // Starts with the heading and puts the line feed before each row, so the text does not end in
  // one. Display 3, enabled, for the expression x gives the row "    3:   y  x", which places the
  // expression under its heading.
  std::string text(displayListHeading);
  for (const auto& [number, display] : answer.expressions)
    text += "\n" + displayRow(number, display->deActive,
                              expression::showExpr<Reg>(registerText, addressText,
                                                        *display->deParsedExpr));
  return text;
}

// The type comes first in parentheses, then the number in the value history, then the value: an
// int 42 stored as number 3 reads "(int) $3 = 42".
std::string valueText(const RespValue& answer) {
  return "(" + common::show(expression::shownType(answer.value->shown)) + ") $" +
         std::to_string(answer.historyNumber) + " = " + shownText(answer.value);
}

std::string onlyValueText(const RespOnlyValue& answer) { return shownText(answer.value); }

// The expansion happens here and not in the dispatch, so callers must hand over the text with its
// escapes still in place. Expanding it twice would change a text that contains an escaped
// backslash.
std::string onlyText(const RespOnlyText& answer) {
  return translator::expandControlSequence(answer.text);
}

// ---- Registers ---------------------------------------------------------------------------

std::string registersText(const RegisterText& registerText, const RespInfoRegisters& answer) {
  // Works in three passes: collect the rows, measure them, then write them. The padding of the
  // first row depends on the longest name and the widest register, which are known only after all
  // rows have been seen.
  std::vector<RegisterRow> rows;
  // Array elements come before the single registers. Each element is named by the array's register
  // text followed by the suffix for its index, so the rows of one array stay distinguishable.
  for (const auto& array : answer.arrays)
    for (const auto& [index, value] : array._valueArray)
      rows.push_back({&array._arrayRegister,
                      registerText(array._arrayRegister.treg) + array._suffixPrinter(index),
                      value});
  for (const auto& [reg, value] : answer.registers)
    rows.push_back({&reg, registerText(reg.treg), value});

  std::size_t nameWidth = rows.empty() ? 2 : 0;
  int digits = rows.empty() ? 4 : 0;
  // Names are measured in code points, to agree with the padding of justifyCell. The digit count
  // comes from the declared width of the register and not from its value, so the columns stay put
  // when only the contents change between two listings.
  for (const RegisterRow& row : rows) {
    nameWidth = std::max(nameWidth, textWidth(row.name));
    digits = std::max(digits, common::nibbleWidth(static_cast<int>(row.reg->regWidth)));
  }
  std::vector<std::string> lines;
  for (const RegisterRow& row : rows) {
    // Formatted for this register's own width, not for the widest one. The padding added below
    // then fills the column, so a narrow register is not shown with digits it does not have.
    const std::string value =
        common::hex(common::nibbleWidth(static_cast<int>(row.reg->regWidth)), row.value);
    // The readable form is optional. Without a printer this is empty, and the row ends with the
    // blank that follows the value.
    const std::string pretty =
        row.reg->regPrettyPrint ? row.reg->regPrettyPrint->first(row.value) : std::string();
    lines.push_back(justifyCell(Justify::LeftJustify, nameWidth, row.name) + " " +
                    justifyCell(Justify::RightJustify, static_cast<std::size_t>(digits), value) +
                    " " + pretty);
  }
  return joinLines(lines);
}

// ---- Settings and source files ---------------------------------------------------------

std::string parameterText(const RespShowParameter& answer) {
  return answer.parameter ? prettyParameterValue(*answer.parameter) : std::string(undefinedText);
}

std::string sourceFilesText(const RespSourceFiles& answer) {
  // Missing debugging information is told apart from information that names no files: the first
  // gives a fixed text, the second still gives the title line.
  if (!answer.sourceFiles)
    return std::string(noDebugInfoText);
  const auto& files = answer.sourceFiles->_fileInfo;
  std::size_t column = files.empty() ? 14 : 0;
  // The column for the located paths starts two blanks after the longest name. With "a.s" and
  // "main.s" it is 8, so the first name is followed by 5 blanks and the second by 2.
  for (const auto& [key, file] : files)
    column = std::max(column, textWidth(file._sourceFilename) + 2);
  std::string text = "source files referred to in debugging information:";
  bool someNotLocated = false;
  for (const auto& [key, file] : files) {
    text += "\n" + file._sourceFilename;
    // Padding an empty cell yields just the blanks between the name and the path. A file with no
    // located path gets neither blanks nor parentheses, and its presence calls for the closing
    // remark.
    if (file._rootedFilename)
      text += justifyCell(Justify::LeftJustify,
                          std::max<std::size_t>(column - textWidth(file._sourceFilename), 2), "") +
              "(" + *file._rootedFilename + ")";
    else
      someNotLocated = true;
  }
  // Explains why some rows lack a path, so it appears only when at least one file has none.
  if (someNotLocated)
    text += "\n(showing full path to those that have been located)";
  return text;
}

std::string currentSourceFileText(const RespCurrentSourceFile& answer) {
  // The answer has to carry a position. A missing one counts as an internal error and not as
  // something to tell the user.
  if (!answer.position)
    common::internalError("currentSourceFileText: no position");
  const std::string& path = info::fullFilename(answer.position->posFile);
  // Takes what follows the last slash: "/src/one.s" gives "one.s". A path without a slash is its
  // own file name, which is why npos needs a case of its own.
  const std::size_t slash = path.rfind('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  return "Current source file is " + file + "\nLocated in " + path +
         "\nDoes not include preprocessor macro info.";
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
