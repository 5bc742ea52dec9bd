// The console text of the kernel's answers about the program's state and the
// debugger's inventories: frames, threads, disassembly, variables, the
// breakpoint table, the version, character sets, killed processes,
// completions, Lua instances, plug-ins and inserted modules.

#include "debugger/console/response.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "common/tool.hpp"
#include "common/util.hpp"
#include "common/version.hpp"
#include "debugger/expression/display/value_display.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/location_desc.hpp"
#include "file/dwarf/die_property.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <variant>

namespace vornale::debugger::kernel::interaction::interpreter::console {

namespace {

using translator::target::nut::Reg;

// The wording for an empty list of variables. Both variable listings use it, so they name the kind
// in the same way.
std::string noneOf(VariablesKind kind) { return "no " + std::string(variablesKindText(kind)); }

// Where one place of a breakpoint is: "in clear at one.s:10", either part
// alone, or nothing when neither is known.
std::string placeText(const Location& location) {
  std::string text;
  if (location.locFunction)
    text = "in " + location.locFunction->fiName;
  // The blank before "at" is needed only when the function part has been written. Without it the
  // text starts directly with "at", for example "at one.s:10".
  if (location.locPos)
    text += (text.empty() ? "at " : " at ") + location.locPos->posFile._sourceFilename + ":" +
            std::to_string(location.locPos->posLine);
  return text;
}

// The main row of a user breakpoint and its notes: the condition, the hits
// so far and the hits still to ignore; then, for a breakpoint of several
// places, a row for each, numbered after the breakpoint ("1.1", "1.2").
std::vector<std::string> breakpointLines(const RegisterText& registerText,
                                         const AddressText& addressText,
                                         const LocationFunction& resolve, std::int64_t number,
                                         const Breakpoint& breakpoint) {
  const std::string owner =
      breakpoint.bpCallBack ? common::show(breakpoint.bpCallBack->owner) : std::string(noText);
  // bpMoreAddresses holds the places beyond the first, so a single extra address already makes
  // this a breakpoint of several places.
  const bool several = !breakpoint.bpMoreAddresses.empty();
  // The order of the tests matters: several places win over the first address, which is then shown
  // in the rows below instead. Only a breakpoint with no address at all is pending.
  const std::string address = several                ? std::string(multipleText)
                              : breakpoint.bpAddress ? addressText(*breakpoint.bpAddress)
                                                     : std::string(pendingText);
  const std::string what =
      breakpoint.bpOriginalLocation
          ? showLocationDesc(registerText, addressText, *breakpoint.bpOriginalLocation)
          : std::string();
  // Cells are matched to the table's columns by position, so their order here must follow the
  // column order. A cell with nothing to show still has to be present as an empty string, or the
  // later ones would move to the left.
  std::vector<std::string> lines = {breakpointTableLine({
      std::to_string(number),
      std::string(breakpointText),
      common::show(breakpoint.bpKeepStatus),
      std::string(breakpoint.bpActive ? enabledText : disabledText),
      owner,
      address,
      what,
  })};
  const auto note = [&](std::string text) {
    lines.push_back(breakpointTableLine(tableNoteRow(std::move(text))));
  };
  if (breakpoint.bpCondition)
    note("stop only if " + breakpoint.bpCondition->text);
  // Zero hits leave no note, one hit uses the fixed singular text, and larger counts are written
  // out. The ignore count below follows the same scheme.
  if (breakpoint.bpHitCount == 1)
    note(std::string(hitOnceText));
  else if (breakpoint.bpHitCount != 0)
    note("breakpoint already hit " + std::to_string(breakpoint.bpHitCount) + " times");
  if (breakpoint.bpIgnoreCount == 1)
    note(std::string(ignoreNextHitText));
  else if (breakpoint.bpIgnoreCount != 0)
    note("ignore next " + std::to_string(breakpoint.bpIgnoreCount) + " hits");
  // The attached commands come after the condition and the counters, each as a note of its own
  // without any label.
  for (const std::string& command : breakpoint.bpCommandLines)
    note(command);
  // With one place the main row already shows the address, so separate rows would only repeat it.
  if (several) {
    const std::vector<FullAddress> places = breakpointAddresses(breakpoint);
    // Places count from 1 in the text and from 0 in the vector. They have no enabled state of
    // their own here, so every row repeats that of the breakpoint. The address is resolved to a
    // location first, as placeText needs the function and the position.
    for (std::size_t k = 0; k < places.size(); ++k)
      lines.push_back(breakpointTableLine({
          std::to_string(number) + "." + std::to_string(k + 1),
          "",
          "",
          std::string(breakpoint.bpActive ? enabledText : disabledText),
          "",
          addressText(places[k]),
          placeText(resolve(basicLocation(places[k]))),
      }));
  }
  return lines;
}

// A title line, then each name on a line of its own after four blanks, or
// "<none>" there when there are no names.
std::string pluginBlock(std::string_view title, const std::vector<std::string>& names) {
  std::string block(title);
  if (names.empty())
    return block + "\n    <none>";
  for (const std::string& name : names)
    block += "\n    " + name;
  return block;
}

} // namespace

// ---- Frames and threads ------------------------------------------------------------

std::string infoFrameText(const DebuggerConfig& config, const AddressText& addressText,
                          const RespInfoFrame& answer) {
  std::string stackLine = "stack level " + common::show(answer.frameId);
  // Without the verbose setting the level is the whole answer, and neither the frame address nor
  // the location is used.
  if (!answer.verbose.verbose)
    return stackLine;
  if (answer.frame.frameCFA)
    stackLine += ", CFA is " + addressText(*answer.frame.frameCFA);
  // The decoration ignores the location line it is given and returns the stack line instead. The
  // source and disassembly lines above it are still produced by stopLocationText.
  return stopLocationText([&](const std::string&) { return stackLine; }, config,
                          answer.frame.frameLocation);
}

std::string atFrameText(const DebuggerConfig& config, const RespAtFrame& answer) {
  return stopLocationText(
      [&](std::string line) {
        // The innermost frame keeps the plain location line. Another frame is marked with its
        // level, so frame 2 starts with "#2 ".
        return answer.frameId.value() == 0 ? line : "#" + common::show(answer.frameId) + " " + line;
      },
      config, answer.location);
}

std::string stackFramesText(const DebuggerConfig& config, const RespStackFrames& answer) {
  std::vector<std::string> lines;
  for (const auto& [id, frame] : answer.frameContext._frames) {
    lines.push_back("#" + common::show(id) + " " + showLocationLine(config, frame.frameLocation));
    // Variables are stored apart from the frames and may be absent for some of them. Such a frame
    // contributes its location line alone.
    const auto variables = answer.frames.find(id);
    if (variables == answer.frames.end())
      continue;
    // Each frame brings its own type lookup, which must be used with the values of that same
    // frame.
    const auto& [lookup, values, kind] = variables->second;
    for (const VariableValue& value : values)
      lines.push_back("    " + showVariableEntry(lookup, value));
  }
  return joinLines(lines);
}

std::string threadsText(const DebuggerConfig& config, const RespThreadInfo& answer) {
  std::vector<std::string> lines;
  for (const Thread& thread : answer.threads) {
    std::string line = answer.current == thread.threadId ? "* " : "  ";
    line += common::show(thread.threadId);
    // A thread with a stop location shows it, and one that is executing is marked as running. In
    // any other state the line ends after the identifier.
    if (const Location* location = stoppedLocation(thread))
      line += " " + showLocationLine(config, *location);
    else if (executesNow(thread))
      line += " (running)";
    lines.push_back(std::move(line));
  }
  return joinLines(lines);
}

std::string threadSelectedText(const DebuggerConfig& config, const RespThreadSelected& answer) {
  // The line feed is added before it is known whether a location follows, so for a thread with no
  // stop location the text ends with it.
  std::string text = "switching to thread " + common::show(answer.thread.threadId) + "\n";
  if (const Location* location = stoppedLocation(answer.thread))
    text += showLocationLine(config, *location);
  return text;
}

// ---- Disassembly, variables and short lists ------------------------------------------

std::string disassemblyText(const DebuggerConfig& config, const RespDisassembler& answer) {
  std::vector<std::string> lines;
  // One entry can yield several lines, since disasm puts further instructions of the same address
  // on lines of their own.
  for (const auto& line : answer.lines)
    lines.push_back(disasm(config, *line));
  return joinLines(lines);
}

std::string variableValuesText(const RespVariableValues& answer) {
  if (answer.variables.empty())
    return noneOf(answer.kind);
  std::vector<std::string> lines;
  for (const VariableValue& variable : answer.variables)
    lines.push_back(showVariableEntry(answer.varTypeDIE, variable));
  return joinLines(lines);
}

std::string variablesText(const RespVariables& answer) {
  if (answer.variables.empty())
    return noneOf(answer.kind);
  std::vector<std::string> lines;
  for (const auto& [type, entry] : answer.variables) {
    if (!type)
      common::internalError("variablesText: a variable without type");
    lines.push_back("(" + common::show(*type) + ") " + file::dwarf::name(entry).value_or("???"));
  }
  return joinLines(lines);
}

std::string charsetsText(const RespCharsets& answer) {
  // The lines carry no labels, so their order is the only thing that tells them apart: host,
  // target, wide target.
  return joinLines({prettyParameterValue(answer.host), prettyParameterValue(answer.target),
                    prettyParameterValue(answer.targetWide)});
}

std::string killedText(const RespKilled& answer) {
  std::vector<std::string> numbers;
  for (const ProcessId& process : answer.processes)
    numbers.push_back(common::show(process));
  return "killed " + common::intercalateCommaAnd(numbers);
}

std::string completionText(const RespComplete& answer) { return joinLines(answer.candidates); }

// ---- Breakpoints and inventories -----------------------------------------------------

std::string versionText(const RespVersion& answer) {
  // No separator is needed here, as spacedVersion brings its own leading blank.
  return common::toolNameLong(answer.tool) + spacedVersion();
}

std::string newBreakpointText(const RespBreakpoint& answer) {
  std::string text = std::string(breakpointText) + " " + common::show(answer.breakpoint.bpId);
  // The stored addresses exclude the first place, hence the plus one: with 2 more addresses the
  // text adds " (3 locations)". A breakpoint with a single place or none gets no addition.
  if (const std::size_t more = answer.breakpoint.bpMoreAddresses.size(); more > 0)
    text += " (" + std::to_string(more + 1) + " locations)";
  return text;
}

std::string breakpointListText(const RegisterText& registerText, const AddressText& addressText,
                               const RespBreakList& answer) {
  if (answer.breakpoints.empty())
    return std::string(noBreakpointsText);
  std::vector<std::string> lines = {breakpointTableHeader()};
  for (const auto& [id, breakpoint] : answer.breakpoints)
    if (const auto* number = std::get_if<BPNo>(&id))
      std::ranges::move(breakpointLines(registerText, addressText, answer.locationFunction,
                                        number->number, breakpoint),
                        std::back_inserter(lines));
  return joinLines(lines);
}

std::string luaInstancesText(const RespLuaInstances& answer) {
  if (answer.instances.empty())
    return "no Lua instances";
  // Sorted as a copy because the answer is const. The stable sort keeps instances with equal
  // identifiers in the order they arrived.
  auto instances = answer.instances;
  std::ranges::stable_sort(instances, {}, [](const auto& instance) { return instance.first; });
  std::vector<std::string> lines;
  // The identifier is padded to two columns, so 7 and 12 line up; a longer one pushes its
  // description to the right.
  for (const auto& [id, described] : instances)
    lines.push_back(fmt::format("{:2}  {}", id.unLuaId, described.first));
  return joinLines(lines);
}

std::string pluginsText(const RespPlugins& answer) {
  return pluginBlock("active plug-ins:", answer.active) + "\n" +
         pluginBlock("dormant plug-ins:", answer.dormant);
}

std::string modulesText(const NutRespModules& answer) {
  const std::string_view heading = "inserted modules";
  // The heading takes part in the measurement, so short module names cannot make the column
  // narrower than its title. It has 16 characters, so after the two blanks of spacing the pages
  // start at column 18 or further right.
  std::size_t width = textWidth(heading);
  for (const auto& [name, pages] : answer.modules)
    width = std::max(width, textWidth(name));
  width += 2;
  std::vector<std::string> lines = {justifyCell(Justify::LeftJustify, width, heading) + "pages"};
  for (const auto& [name, pages] : answer.modules) {
    std::string line = justifyCell(Justify::LeftJustify, width, name);
    // Pages are separated by single blanks with none before the first. A module without pages
    // leaves just its padded name.
    for (std::size_t i = 0; i < pages.size(); ++i)
      line += (i == 0 ? "" : " ") + std::to_string(pages[i]);
    lines.push_back(std::move(line));
  }
  return joinLines(lines);
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
