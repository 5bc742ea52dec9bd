/*
 * Turns commands into one line of text, so that tests can compare a parsed command with an
 * expected string. The entry point takes the name from the variant index and then visits the
 * command, appending its fields in a fixed order; small helpers render the nested expressions,
 * locations, parameters, frames and breakpoint attributes. Fields without a readable value, such
 * as callbacks, are reduced to whether they are present. Expected strings in tests depend on this
 * exact wording and spacing, so a change here changes them too.
 */
#include "debugger/kernel/interaction/command_test_support.hpp"

#include "common/enum.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/variables/variable.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction::testing {

// A null expression becomes the bare word null, without quotes, so it cannot be confused with an
// expression whose text happens to be "null".
std::string describeExpression(const Expression& expression) {
  if (!expression)
    return "null";
  std::string out;
  // The text is written as a string literal, so quotes inside an expression are escaped and its
  // end stays visible among the other fields.
  common::showStringLiteral(out, expression::test::text(expression));
  return out;
}

// The condition as written, then as parsed.
std::string describeCondition(const WrittenCondition& condition) {
  // Keeps both forms, because a condition can have a text and no parsed expression. With the text
  // x and a null expression the result is "x" null, where only the first part is quoted.
  std::string out;
  common::showStringLiteral(out, condition.text);
  return out + ' ' + describeExpression(condition.parsed);
}

std::string describeLocation(const LocationDesc& location) {
  std::string out;
  // The named cases win over the generic lambda because a non-template overload is preferred when
  // both match equally well. A kind of location without its own case still compiles and shows as
  // (other location).
  std::visit(common::overloaded{
                 [&](const FileLocation& l) {
                   // The 11 is the precedence of a constructor's argument, so the location comes
                   // out in parentheses; the cases written by hand below add theirs to match.
                   common::showConstructor(out, 11, "FileLocation", l.fileName, l.line);
                 },
                 [&](const SymbolLocation& l) {
                   common::showConstructor(out, 11, "SymbolLocation", l.symbol);
                 },
                 [&](const AddressLocation& l) {
                   // The context is reported only as present or absent, so two addresses that
                   // differ just in their context give the same text.
                   out = "(AddressLocation " + describeExpression(l.address) +
                         (l.context ? " (Just context))" : " Nothing)");
                 },
                 [&](const BreakHere& l) {
                   // Shows whether an address was given, not which one, so a test that cares about
                   // the value has to look at the field itself.
                   out = l.address ? "(BreakHere (Just address))" : "(BreakHere Nothing)";
                 },
                 [&](const auto&) { out += "(other location)"; },
             },
             location.desc);
  return out;
}

// An encoding by its name; other wrapped values by their text form.
std::string describeWrapped(const expression::Encoding& encoding) {
  std::string out;
  // The name is written as a quoted literal, which sets it apart from the bare enumerator names
  // used for other settings.
  common::showStringLiteral(out, encoding.encodingName);
  return out;
}

namespace {

// The stream by its name, which its text form is not.
std::string describeLuaErrors(const LuaErrors& errors) {
  // The stream is optional and must be tested before it is dereferenced; without one the text is
  // (LuaErrors Nothing).
  if (!errors.value)
    return "(LuaErrors Nothing)";
  return "(LuaErrors (Just " + std::string(common::enumName(*errors.value)) + "))";
}

std::string describeParameter(const Parameter& parameter) {
  // The local helpers below capture this string by reference and append to it, so the branch
  // chosen by the visit leaves its result here.
  std::string out;
  // For values that can be shown directly. The precedence 11 puts the parameter in parentheses, as
  // it is printed behind the name of the Set or Show command.
  const auto field = [&](std::string_view name, const auto& value) {
    common::showConstructor(out, 11, name, value);
  };
  // For values that sit in a wrapper and need describeWrapper. The parentheses are written by hand
  // so that the result has the same shape as one from the field helper.
  const auto wrapped = [&](std::string_view name, const auto& wrapper) {
    out += '(' + std::string(name) + ' ' + describeWrapper(wrapper) + ')';
  };
  // Takes the directories out of the search path and shows that list, so the path type itself does
  // not appear in the text.
  const auto list = [&](std::string_view name, const SearchPath& path) {
    field(name, path.directories);
  };
  using MixedLines = StopLineMixedDisassembly;
  // A parameter without a case of its own becomes (other parameter), so two such parameters look
  // alike in a comparison. Give a parameter its own line here before a test relies on its value.
  std::visit(common::overloaded{
                 [&](const kernel::Interpreter& p) {
                   out += "(Interpreter " + std::string(common::enumName(p.value)) + ')';
                 },
                 [&](const WorkingDirectory& p) { field("WorkingDirectory", p.value); },
                 [&](const LogFile& p) { field("LogFile", p.value); },
                 [&](const InferiorTTY& p) { field("InferiorTTY", p.value); },
                 [&](const PageHeight& p) { field("PageHeight", p.value); },
                 [&](const NonStop& p) { field("NonStop", p.value); },
                 [&](const Pagination& p) { field("Pagination", p.value); },
                 [&](const Prompt& p) { field("Prompt", p.value); },
                 [&](const MIAsync& p) { field("MIAsync", p.value); },
                 [&](const AutoSOLibAdd& p) { field("AutoSOLibAdd", p.value); },
                 [&](const Directories& p) { list("Directories", p.value); },
                 [&](const SharedLibraryPaths& p) { list("SharedLibraryPaths", p.value); },
                 [&](const StopOnSOLibEvents& p) { field("StopOnSOLibEvents", p.value); },
                 [&](const PythonPrintStack& p) { field("PythonPrintStack", p.value); },
                 [&](const Logging& p) { field("Logging", p.value); },
                 [&](const LoggingOverwrite& p) { field("LoggingOverwrite", p.value); },
                 [&](const LoggingCommands& p) { field("LoggingCommands", p.value); },
                 [&](const Architecture& p) { wrapped("Architecture", p.value); },
                 [&](const Endian& p) { wrapped("Endian", p.value); },
                 [&](const HostCharset& p) { wrapped("HostCharset", p.value); },
                 [&](const TargetCharset& p) { wrapped("TargetCharset", p.value); },
                 [&](const TargetWideCharset& p) { wrapped("TargetWideCharset", p.value); },
                 [&](const ParamLanguage& p) { wrapped("ParamLanguage", p.value); },
                 [&](const BreakpointPending& p) { field("BreakpointPending", p.value); },
                 [&](const DetachOnFork& p) { field("DetachOnFork", p.value); },
                 [&](const PrintObject& p) { field("PrintObject", p.value); },
                 [&](const SevenbitStrings& p) { field("SevenbitStrings", p.value); },
                 [&](const StopLineCountBefore& p) { field("StopLineCountBefore", p.value); },
                 [&](const StopLineCountAfter& p) { field("StopLineCountAfter", p.value); },
                 [&](const MixedLines& p) { field("StopLineMixedDisassembly", p.value); },
                 [&](const LuaErrors& p) { out += describeLuaErrors(p); },
                 [&](const auto&) { out += "(other parameter)"; },
             },
             parameter);
  return out;
}

// A string argument is shown byte by byte, with bytes outside ASCII as decimal escapes: U+2028
// becomes \226\128\168. That keeps the exact bytes visible that a callback receives.
std::string describeArgument(const lua::CommandArgument& argument) {
  std::string out;
  // There is no generic case, so a further kind of argument has to be given its own branch here.
  std::visit(common::overloaded{
                 [&](const lua::ArgString& a) { common::showBytesLiteral(out, a.bytes); },
                 [&](const lua::ArgInt& a) { common::shows(out, 0, a.value); },
             },
             argument);
  return out;
}

// Writes both optional fields, the frame number first and the function second, even when they are
// absent. The position therefore tells which one is set. Precedence 11 keeps a present value
// together as one unit.
std::string describeFrame(const FrameSelectionSpec& spec) {
  std::string out;
  common::shows(out, 11, spec.selFrame);
  out += ' ';
  common::shows(out, 11, spec.selFunction);
  return out;
}

std::string describeEvalFrame(const expression::EvalFrame& frame) {
  // The frame is visited through a reference to its underlying std::variant, which makes no copy.
  // With no generic case, a new kind of frame needs a branch here.
  return std::visit(
      common::overloaded{
          [](const expression::Fixed&) { return std::string("Fixed"); },
          [](const expression::Floating&) { return std::string("Floating"); },
          [](const expression::FrameAddr& f) {
            // The address is printed in decimal, so a test that builds the frame from a
            // hexadecimal constant must expect the decimal digits.
            return "(FrameAddr " + std::to_string(f.frameAddress) + ")";
          },
          [](const expression::FixedFrame&) { return std::string("FixedFrame"); },
      },
      static_cast<const std::variant<expression::Fixed, expression::Floating, expression::FrameAddr,
                                     expression::FixedFrame>&>(frame));
}

std::string describeAttribute(const BreakpointCreateAttribute& attribute) {
  // The condition is handled before the visit. The visit must still accept that alternative in
  // order to compile, and the generic lambda at its end takes care of that.
  if (const auto* condition = std::get_if<BreakpointCondition>(&attribute))
    return "BreakpointCondition " + describeCondition(condition->condition);
  // The attributes that carry no data are reduced to their names; the ignore count and the thread
  // number follow theirs in decimal.
  return std::visit(
      common::overloaded{
          [](TemporaryBreakpoint) { return std::string("TemporaryBreakpoint"); },
          [](HardwareBreakpoint) { return std::string("HardwareBreakpoint"); },
          [](AllowPendingBreakpoint) { return std::string("AllowPendingBreakpoint"); },
          [](DisabledBreakpoint) { return std::string("DisabledBreakpoint"); },
          [](TracePoint) { return std::string("TracePoint"); },
          [](const BreakpointIgnore& i) {
            return "BreakpointIgnore " + std::to_string(i.ignoreCount);
          },
          [](const BreakpointSpecificThread& t) {
            return "BreakpointSpecificThread " + std::to_string(t.thread);
          },
          [](const auto&) { return std::string("(other attribute)"); },
      },
      attribute);
}

// The format a formatter chose, or Nothing for an empty one.
std::string describeFormat(const DisplayFormatter& format) {
  // Tested first because calling an empty std::function throws std::bad_function_call.
  if (!format)
    return "Nothing";
  // A formatter is a function and cannot be compared, so it is called with a mapping that returns
  // each character unchanged, and only the format field of the result is read. Formatters that
  // differ in other ways but report the same format give the same text.
  return std::string(common::enumName(format([](char32_t c) { return c; }).format));
}

} // namespace

// Commands that differ only in something the text leaves out get equal descriptions, so a match
// proves equality only for the fields printed below.
std::string describe(const Command& command) {
  // The name follows from the variant index, so a branch never spells it out and a renamed command
  // needs no change here.
  const std::string name(commandName(command.index()));
  // Starts empty, which the branches rely on: showConstructor appends to it, while others assign
  // the name first.
  std::string out;
  // A command without its own branch ends in the generic case and shows only its name. This holds
  // for WrapCommand, StepCommands and SetCompleter, for example, so their contents have to be
  // checked by going through the fields.
  std::visit(
      common::overloaded{
          [&](const SelectFrame& c) {
            // The constructor part holds only the silent flag. The frame follows by hand because
            // it needs its own helper, with a blank added between the two.
            common::showConstructor(out, 0, name, c.silent.silent);
            out += ' ' + describeFrame(c.frame);
          },
          [&](const StackInfoFrame& c) { out = name + ' ' + describeFrame(c.frame); },
          [&](const Clear& c) {
            // A missing location gives the word null, the same word that Break uses below.
            out = name + ' ' + (c.location ? describeLocation(*c.location) : "null");
          },
          [&](const ExecFile& c) { common::showConstructor(out, 0, name, c.withSymbols, c.path); },
          [&](const Set& c) { out = name + ' ' + describeParameter(c.parameter); },
          [&](const Show& c) { out = name + ' ' + describeParameter(c.parameter); },
          [&](const SetCharset& c) { out = name + ' ' + describeWrapper(c.charset); },
          [&](const Quit& c) {
            common::showConstructor(out, 0, name, c.status);
            // The suffix appears only when the flag is set, so the text of an ordinary quit stays
            // short and existing expectations hold.
            if (c.atOnce)
              out += " (at once)";
          },
          [&](const LuaRemoveInstance& c) {
            // The number is taken out of its id type, so the text shows just the number.
            common::showConstructor(out, 0, name, c.instance.unLuaId);
          },
          [&](const InterpreterExec& c) {
            common::showConstructor(out, 0, name, c.interpreter, c.command);
          },
          [&](const Complete& c) { common::showConstructor(out, 0, name, c.text); },
          [&](const Activate& c) { common::showConstructor(out, 0, name, c.plugin); },
          [&](const Deactivate& c) { common::showConstructor(out, 0, name, c.plugin); },
          [&](const Source& c) {
            common::showConstructor(out, 0, name, c.fromTerminal, c.path, c.arguments);
          },
          [&](const Run& c) { common::showConstructor(out, 0, name, c.text, c.arguments, c.all); },
          [&](const EnvironmentDirectory& c) {
            common::showConstructor(out, 0, name, c.reset, c.directories.directories);
          },
          [&](const StackListFrames& c) {
            common::showConstructor(out, 0, name, c.full.full, c.frames);
          },
          [&](const DoCallBack& c) {
            out = name + " [";
            // The separator goes in front of each argument but the first and has no blank after
            // it. Two strings x and y give DoCallBack ["x","y"], and no arguments give DoCallBack
            // [].
            for (std::size_t i = 0; i < c.arguments.size(); ++i)
              out += (i > 0 ? "," : "") + describeArgument(c.arguments[i]);
            out += ']';
          },
          [&](const Break& c) {
            // The attributes come in the order they are stored, then the location, then whether
            // there is a callback. With no attributes, no location and a callback the text is
            // Break [] null (Just callback).
            out = name + " [";
            for (std::size_t i = 0; i < c.attributes.size(); ++i)
              out += (i > 0 ? "," : "") + describeAttribute(c.attributes[i]);
            out += "] " + (c.location ? describeLocation(*c.location) : "null") +
                   (c.callBack ? " (Just callback)" : " Nothing");
          },
          [&](const Condition& c) {
            // An absent condition is Nothing. A present one is wrapped in (Just ...) and contains
            // both the text as written and the parsed form.
            out = name + " (BPNo " + common::show(c.breakpoint) + ") " +
                  (c.condition ? "(Just " + describeCondition(*c.condition) + ")" : "Nothing");
          },
          [&](const DataDisassemble& c) {
            out = name + ' ' + describeExpression(c.range->disStart) + ' ' +
                  describeExpression(c.range->disEnd);
            // An end address is the plain case and goes unmarked; for another kind of end the kind
            // is added, since the second expression then has a different meaning.
            if (c.range->disEndKind != disassembler::DisassembleEnd::EndAddress)
              out += ' ' + common::show(c.range->disEndKind);
            // The empty name makes this call append only the two mode fields to what is already
            // there.
            common::showConstructor(out, 0, "", c.mode->disModeSource, c.mode->disModeRawOpcodes);
          },
          [&](const Step& c) { common::showConstructor(out, 0, name, c.count); },
          [&](const StepInstruction& c) { common::showConstructor(out, 0, name, c.count); },
          [&](const Next& c) { common::showConstructor(out, 0, name, c.count); },
          [&](const NextInstruction& c) { common::showConstructor(out, 0, name, c.count); },
          [&](const Interrupt& c) {
            common::showConstructor(out, 0, name, c.all);
            // Added only for an interrupt that is marked quiet, so that the ordinary one reads as
            // name and flag.
            if (c.quietWhenStopped)
              out += " (quiet)";
          },
          [&](const Continue& c) { common::showConstructor(out, 0, name, c.all); },
          [&](const ProgramArguments& c) { common::showConstructor(out, 0, name, c.arguments); },
          [&](const ThreadInfo& c) {
            // The thread is optional and its id is unwrapped to a number, so thread 1 gives
            // ThreadInfo (Just 1).
            out = name +
                  (c.thread ? " (Just " + std::to_string(c.thread->value()) + ")" : " Nothing");
          },
          [&](const ThreadSelect& c) { common::showConstructor(out, 0, name, c.thread.value()); },
          [&](const StackListVariables& c) {
            // Order matters to the expected strings: the include-arguments flag, the print mode by
            // its enumerator name, then the skip-unavailable flag. The two flags look alike in the
            // text and are told apart by their position only.
            out = name + ' ' + common::show(c.includeArguments.includeArguments) + ' ' +
                  std::string(common::enumName(c.printValues)) + ' ' +
                  common::show(c.skipUnavailable.skipUnavailable);
          },
          [&](const StackListArguments& c) {
            out = name + ' ' + std::string(common::enumName(c.printValues)) + ' ' +
                  common::show(c.skipUnavailable.skipUnavailable) + ' ';
            // Shown as a constructor argument, so that a present range stays one unit at the end
            // of the line.
            common::shows(out, 11, c.frames);
          },
          [&](const FrameMove& c) {
            common::showConstructor(out, 0, name, c.silent.silent, c.offset);
          },
          [&](const VarCreate& c) {
            // The fields follow as name, frame, language and expression. An absent name gives
            // Nothing, which sets it apart from a variable whose name is an empty string.
            out = name + ' ' + (c.name ? "(Just " + common::show(*c.name) + ")" : "Nothing") + ' ' +
                  describeEvalFrame(*c.frame) + ' ' +
                  std::string(common::enumName(c.expression.first)) + ' ' +
                  describeExpression(c.expression.second);
          },
          [&](const VarAssign& c) {
            common::showConstructor(out, 0, name, c.name);
            out += ' ' + describeExpression(c.expression);
          },
          [&](const ListRegisterValues& c) {
            out = name + ' ' + describeFormat(c.format) + ' ' + common::show(c.registers);
          },
          [&](const DataReadMemory& c) {
            // Built in stages because the expression and the format need their own helpers: the
            // byte offset first, then address and word format, then the three sizes through a call
            // with an empty name, and the character last.
            common::showConstructor(out, 0, name, c.byteOffset);
            out += ' ' + describeExpression(c.address) + ' ' + describeFormat(c.wordFormat);
            common::showConstructor(out, 0, "", c.wordSize, c.rows, c.columns);
            // The code point is cast to a single char to form a one-character string, which keeps
            // an ASCII character such as U'.' as it is.
            out += c.asChar ? " (Just " +
                                  common::show(std::string(1, static_cast<char>(*c.asChar))) + ")"
                            : " Nothing";
          },
          [&](const DataReadMemoryBytes& c) {
            common::showConstructor(out, 0, name, c.offset);
            out += ' ' + describeExpression(c.address);
            common::showConstructor(out, 0, "", c.count);
          },
          [&](const VarDelete& c) {
            common::showConstructor(out, 0, name, c.childrenOnly, c.name);
          },
          [&](const VarEvalExpression& c) {
            // The optional format is placed before the name, as Nothing or as (Just ...) with the
            // enumerator name.
            out = name + (c.format ? " (Just " + std::string(common::enumName(*c.format)) + ")"
                                   : " Nothing");
            common::showConstructor(out, 0, "", c.name);
          },
          [&](const VarSetFormat& c) {
            common::showConstructor(out, 0, name, c.name);
            out += ' ' + std::string(common::enumName(c.format));
          },
          [&](const VarSetFrozen& c) { common::showConstructor(out, 0, name, c.name, c.frozen); },
          [&](const VarListChildren& c) {
            out = name + ' ' + std::string(common::enumName(c.printValues));
            common::showConstructor(out, 0, "", c.name);
            out += ' ';
            // The range is optional and is written even when absent, so the text has the same
            // number of parts either way.
            common::shows(out, 11, c.range);
          },
          [&](const VarUpdate& c) {
            out = name + ' ' + std::string(common::enumName(c.printValues));
            common::showConstructor(out, 0, "", c.name);
          },
          [&](const VarInfoType& c) { common::showConstructor(out, 0, name, c.name); },
          [&](const VarInfoNumChildren& c) { common::showConstructor(out, 0, name, c.name); },
          [&](const VarShowFormat& c) { common::showConstructor(out, 0, name, c.name); },
          [&](const VarInfoExpression& c) { common::showConstructor(out, 0, name, c.name); },
          [&](const VarInfoPathExpression& c) { common::showConstructor(out, 0, name, c.name); },
          [&](const VarShowAttributes& c) { common::showConstructor(out, 0, name, c.name); },
          [&](const BreakDelete& c) {
            // The suffix marks a command that refuses missing breakpoints; without the flag
            // nothing is added. BreakEnable below follows the same form.
            out = name + ' ' + common::show(c.breakpoints) + (c.refuseMissing ? " refusing" : "");
          },
          [&](const BreakEnable& c) {
            common::showConstructor(out, 0, name, c.enable);
            out += ' ' + common::show(c.breakpoints) + (c.refuseMissing ? " refusing" : "");
          },
          [&](const Ignore& c) {
            out = name + ' ' + common::show(c.breakpoint) + ' ' + std::to_string(c.count);
          },
          [&](const BreakCommands& c) {
            // Only the number of commands is given, not their contents, so a test of the list
            // itself has to read the field. One command gives the part (1 commands).
            out = name + " (" + std::to_string(c.commands.size()) + " commands) " +
                  common::show(c.breakpoints);
          },
          [&](const Print& c) {
            // An empty formatter and a null expression give Print Nothing null; Output and Display
            // below use the same layout.
            out = name + ' ' + describeFormat(c.format) + ' ' + describeExpression(c.expression);
          },
          [&](const Output& c) {
            out = name + ' ' + describeFormat(c.format) + ' ' + describeExpression(c.expression);
          },
          [&](const Display& c) {
            out = name + ' ' + describeFormat(c.format) + ' ' + describeExpression(c.expression);
          },
          [&](const Echo& c) { common::showConstructor(out, 0, name, c.text); },
          [&](const DisplayExpressionDelete& c) {
            common::showConstructor(out, 0, name, c.numbers);
          },
          [&](const DisplayExpressionEnable& c) {
            common::showConstructor(out, 0, name, c.numbers);
          },
          [&](const DisplayExpressionDisable& c) {
            common::showConstructor(out, 0, name, c.numbers);
          },
          [&](const ImageLoad& c) {
            out = name + ' ' + std::string(common::enumName(c.format)) + ' ';
            common::showStringLiteral(out, c.path);
            out += ' ' + describeExpression(c.address);
          },
          [&](const ListThreadGroups& c) {
            // The ids are unwrapped into plain integers first, so that the list is shown as
            // numbers.
            std::vector<std::int64_t> groups;
            for (const ThreadGroupId& group : c.groups)
              groups.push_back(group.value());
            common::showConstructor(out, 0, name, c.available, c.recurse, groups);
          },
          [&](const StackInfoDepth& c) { common::showConstructor(out, 0, name, c.maxDepth); },
          [&](const EvalExpr& c) { out = name + ' ' + describeExpression(c.expression); },
          [&](const ReadMemoryUnits& c) {
            out = name + ' ';
            // The address is either a plain number or an expression. A number is printed in
            // decimal: address 0x100 with count 4 gives ReadMemoryUnits 256 4.
            if (const auto* number = std::get_if<std::uint64_t>(&c.address))
              out += std::to_string(*number);
            else
              out += describeExpression(std::get<Expression>(c.address));
            out += ' ' + std::to_string(c.count);
          },
          [&](const VarSetUpdateRange& c) {
            common::showConstructor(out, 0, name, c.name, c.from, c.to);
          },
          [&](const TargetRemote& c) {
            // Each branch sets the whole text itself, name included, because the two kinds of
            // address differ in their fields and in how they are quoted.
            std::visit(common::overloaded{
                           [&](const RemoteDevice& a) {
                             out = name + " (RemoteDevice ";
                             common::showStringLiteral(out, a.device);
                             out += ')';
                           },
                           [&](const RemoteHostAddress& a) {
                             // Ends without a blank, unlike the device case, because the call that
                             // follows puts one before each field it appends.
                             out = name + " (RemoteHostAddress";
                             common::showConstructor(out, 0, "", a.protocol, a.host, a.port);
                             out += ')';
                           },
                       },
                       c.address);
          },
          [&](const ListRegisterNames& c) { common::showConstructor(out, 0, name, c.registers); },
          [&](const auto&) { out = name; },
      },
      command.command);
  return out;
}

} // namespace vornale::debugger::kernel::interaction::testing
