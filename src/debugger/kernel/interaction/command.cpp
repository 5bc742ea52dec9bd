/*
 * Keeps the copy, move and destroy members of `Command` in one source file and turns two of the
 * vocabulary's values into text. A command's index selects its name from a fixed table, so the
 * table and the variant `Command::Alternatives` must change together. A remote address is appended
 * to a string that the caller owns.
 */
#include "debugger/kernel/interaction/command.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

#include <string>

namespace vornale::debugger::kernel::interaction {

// A default-built command holds the first alternative, `Version`, with `programRun` 0.
Command::Command() = default;
Command::Command(const Command& other) = default;
// Being noexcept lets a growing `std::vector<Command>`, such as a breakpoint's command list, move
// its elements instead of copying them.
Command::Command(Command&& other) noexcept = default;
Command& Command::operator=(const Command& other) = default;
Command& Command::operator=(Command&& other) noexcept = default;
Command::~Command() = default;

namespace {

// The position is the variant index: entry 2, "Quit", names the third alternative. The array size
// rejects a surplus name, but a missing one leaves an empty last entry and a swapped pair compiles
// unnoticed, so insert a name exactly where its type stands in the variant.
constexpr std::array<std::string_view, commandCount> commandNames = {
    "Version",
    "NullCommand",
    "Quit",
    "Interrupt",
    "ProbeAccepting",
    "ReconfigureMemory",
    "Step",
    "StepInstruction",
    "Next",
    "NextInstruction",
    "Continue",
    "Run",
    "ProgramArguments",
    "Abort",
    "Registers",
    "Print",
    "EvalExpr",
    "ReadMemoryUnits",
    "Break",
    "Clear",
    "BreakDelete",
    "BreakEnable",
    "Ignore",
    "Condition",
    "BreakCommands",
    "StepCommands",
    "DisplayExpressions",
    "DisplayInfo",
    "DisplayExpressionDelete",
    "DisplayExpressionEnable",
    "DisplayExpressionDisable",
    "EndMarker",
    "SilentStop",
    "Echo",
    "Output",
    "Display",
    "BreakList",
    "Set",
    "Show",
    "TargetRemote",
    "ListRegisterNames",
    "ListRegisterValues",
    "ListChangedRegisters",
    "DataReadMemory",
    "DataReadMemoryBytes",
    "ExecFile",
    "ImageLoad",
    "FileListExecSourceFile",
    "FileListExecSourceFiles",
    "StackInfoDepth",
    "StackInfoFrame",
    "StackListVariables",
    "StackListArguments",
    "StackListFrames",
    "FrameMove",
    "SelectFrame",
    "ThreadInfo",
    "ThreadSelect",
    "InterpreterExec",
    "EnablePrettyPrinting",
    "WrapCommand",
    "DataDisassemble",
    "EnvironmentDirectory",
    "ListThreadGroups",
    "VarCreate",
    "VarDelete",
    "VarUpdate",
    "VarAssign",
    "VarInfoType",
    "VarInfoNumChildren",
    "VarSetFormat",
    "VarShowFormat",
    "VarSetFrozen",
    "VarSetUpdateRange",
    "VarEvalExpression",
    "VarInfoExpression",
    "VarInfoPathExpression",
    "VarShowAttributes",
    "VarListChildren",
    "ListFeatures",
    "ListTargetFeatures",
    "Source",
    "SetCharset",
    "ShowCharset",
    "DoCallBack",
    "LuaInstances",
    "LuaRemoveInstance",
    "LuaScriptDone",
    "PluginList",
    "Activate",
    "Deactivate",
    "Complete",
    "SetCompleter",
    "TargetSelectNative",
};

} // namespace

std::string_view commandName(std::size_t index) {
  // This also catches a variant left valueless by an exception, whose index is
  // `std::variant_npos`, the largest `std::size_t`.
  if (index >= commandNames.size())
    common::internalError("commandName: no command alternative " + std::to_string(index));
  return commandNames[index];
}

// Appends to `out` and keeps what is there; the precedence is ignored, as no form is put in
// parentheses.
void showsPrec(std::string& out, int, const RemoteAddress& address) {
  // With no catch-all handler, a new kind of address fails to compile until it is given a text
  // here.
  std::visit(common::overloaded{
                 [&](const RemoteDevice& a) { out += a.device; },
                 [&](const RemoteHostAddress& a) {
                   // Protocol "tcp", host "localhost" and port 1234 give "tcp:localhost:1234";
                   // without a protocol the text starts at the host.
                   if (a.protocol)
                     out += *a.protocol + ":";
                   out += a.host + ":" + std::to_string(a.port);
                 },
             },
             address);
}

} // namespace vornale::debugger::kernel::interaction
