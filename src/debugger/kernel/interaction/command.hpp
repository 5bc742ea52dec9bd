#pragma once
// The one vocabulary of requests that the debugger kernel executes. Every
// front end (console, machine interface, Lua, the terminal, run control)
// turns its input into a `Command`, which names what to do and carries values
// that are already parsed. A command is an immutable value; function-valued
// fields are shared by every copy.

#include "common/enum.hpp"
#include "common/language.hpp"
#include "common/options/internal.hpp"
#include "debugger/alternative.hpp"
#include "debugger/expression/display/display_expression.hpp"
#include "debugger/expression/encoding.hpp"
#include "debugger/kernel/auto_wrapper.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/search_path.hpp"
#include "debugger/location.hpp"
#include "debugger/types.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::expression {
// The frame a variable object is evaluated in (variable.hpp, which includes
// this header).
struct EvalFrame;
} // namespace vornale::debugger::expression

namespace vornale::debugger::kernel::interaction {

// Flags, each its own type so that the Boolean arguments of one alternative
// cannot be swapped.
struct SkipUnavailable { // leave out values that are not available
  bool skipUnavailable = false;
};
struct FrameFilters { // apply frame filters
  bool frameFilters = false;
};
struct IncludeArguments { // list a function's arguments with its locals
  bool includeArguments = false;
};
struct Silent { // change the selected frame without reporting it
  bool silent = false;
};
struct Full { // the full form of a backtrace
  bool full = false;
};

// How much of a variable's value a listing reports.
enum class PrintValues : std::uint8_t { NoValues, AllValues, SimpleValues };

// The format of a file loaded into target memory.
enum class FileFormat : std::uint8_t { FF_Raw, FF_Auto };

// Picks a stack frame by number or by function; with neither it means the
// selected frame.
struct FrameSelectionSpec {
  std::optional<std::int64_t> selFrame;
  std::optional<std::string> selFunction;
};

inline const FrameSelectionSpec emptyFrameSelectionSpec{};

inline bool nullFrameSelectionSpec(const FrameSelectionSpec& spec) {
  return !spec.selFrame && !spec.selFunction;
}

// Where `TargetRemote` connects: a device, or a host and port.
struct RemoteDevice {
  std::string device;
};
struct RemoteHostAddress {
  std::optional<std::string> protocol;
  std::string host;
  std::int64_t port = 0;
};
using RemoteAddress = std::variant<RemoteDevice, RemoteHostAddress>;

// The device path unchanged, or [protocol ":"] host ":" port.
void showsPrec(std::string& out, int prec, const RemoteAddress& address);

// Where a wrapped command's answers and events go.
using ResponseSink = std::function<void(const TokenResponse&)>;
using NotificationSink = std::function<void(const TokenNotification&)>;

// A breakpoint's hit function: whether the hit stops the program. Its last
// argument tells whether a stop of the program has been asked for since:
// a function that runs long asks it now and then and ends early when so.
using HitFunction = std::function<bool(const target::Core&, const Location&, const BPId&,
                                       const std::function<bool()>&)>;

// What the callback of an added command yields: an error text or an answer.
using CallBackResult = std::expected<std::shared_ptr<const Response>, std::string>;

// The callback of an added command, called with the calling Lua instance
// (null when there is none), the session's directories, the arguments and
// a probe telling whether an interrupt waits behind the command: a handler
// that runs long asks it now and then and ends early when so, since the
// kernel takes that interrupt only once the handler has returned.
using CallBack = std::function<CallBackResult(
    const std::shared_ptr<const lua::KeptLuaState>&, const EnvironmentDirectories&,
    const std::vector<lua::CommandArgument>&, const std::function<bool()>&)>;

// Completes a partial console command line.
using Completer = std::function<std::vector<std::string>(const std::string&)>;

struct Command;

// Held types that are not yet defined are null when absent; where the
// vocabulary makes them mandatory a producer never leaves them null.
using Expression =
    std::shared_ptr<const expression::ParsedExpression<translator::target::nut::Reg>>;
using BreakpointIds = std::vector<BPId>;
using FrameRange = std::pair<std::int64_t, std::int64_t>;

struct Version {};
struct NullCommand {};
struct Quit {
  std::int64_t status = 0;
  // The front end's own quit (at the program's exit, at a batch's end):
  // it ends the session at once, where a line's quit first lets the
  // scripts that earlier lines sourced end.
  bool atOnce = false;
};
struct Interrupt {
  bool all = false;
  // A Ctrl-C at the prompt: a program that runs meanwhile (a script or a
  // breakpoint function ran it) stops; one at rest is no failure.
  bool quietWhenStopped = false;
  // A Ctrl-C while a script that the session started runs, whose own
  // answers go nowhere: when the script has ended before the interrupt
  // comes, the stop that it asks for is told as one that no command asked
  // for, not dropped with those answers.
  bool ofScripts = false;
  // The user's interrupts (Ctrl-Cs, SIGINTs) that this one serves: those
  // come when the front end made it (`userInterruptsCome`); 0 for any other.
  std::uint64_t userInterrupts = 0;
  // The gate let it go ahead of a session's `source` that waits for the
  // actions of a stop (`StopActionGate`): that script counts as running,
  // and ends as it starts.
  bool meetsWaitingScripts = false;
};
struct ProbeAccepting {
  // The answer waits until no script that the kernel started runs: the end
  // of a session's input so waits for the scripts that its lines started.
  bool afterScripts = false;
  // The probe after a Ctrl-C taken for the scripts: a stop that the
  // interrupt asked for, finding no script left to end, and that is still
  // on its way answers the probe, so that it shows before the next line;
  // otherwise the probe only asks, and a program that runs on runs on.
  bool takesStopOfNoOne = false;
};
struct ReconfigureMemory {
  std::shared_ptr<const target::AddressConversion> conversion;
};
struct Step {
  std::int64_t count = 0;
};
struct StepInstruction {
  std::int64_t count = 0;
};
struct Next {
  std::int64_t count = 0;
};
struct NextInstruction {
  std::int64_t count = 0;
};
struct Continue {
  bool all = false;
};
struct Run {
  std::string text;
  std::vector<std::string> arguments;
  bool all = false;
};
struct ProgramArguments {
  std::vector<std::string> arguments;
};
struct Abort {};
struct Registers {};
struct Print {
  DisplayFormatter format;
  Expression expression;
};
struct EvalExpr {
  Expression expression;
};
struct ReadMemoryUnits {
  std::variant<std::uint64_t, Expression> address;
  std::int64_t count = 0;
};
struct Break {
  std::vector<BreakpointCreateAttribute> attributes;
  std::shared_ptr<const LocationDesc> location;
  std::optional<std::pair<lua::CallBackOwner, HitFunction>> callBack;
};
struct Clear {
  std::shared_ptr<const LocationDesc> location;
};
// With refuseMissing, a number that names no breakpoint refuses the whole
// command and nothing changes, so that a client (the machine interface,
// Lua) reads the failure in the answer; without it, as at GDB's console,
// each such number is told and the others are acted on.
struct BreakDelete {
  BreakpointIds breakpoints;
  bool refuseMissing = false;
};
struct BreakEnable {
  bool enable = false;
  BreakpointIds breakpoints;
  bool refuseMissing = false;
};
struct Ignore {
  BPId breakpoint;
  std::int64_t count = 0;
};
// Without a condition, the breakpoint's is removed.
struct Condition {
  BPId breakpoint;
  std::optional<WrittenCondition> condition;
};
struct BreakCommands {
  std::vector<Command> commands;
  BreakpointIds breakpoints;
  // The line that each command was read from, as written: what a listing
  // of the breakpoint shows.
  std::vector<std::string> lines = {};
};
struct StepCommands {
  std::vector<Command> commands;
};
struct DisplayExpressions {
  std::map<std::int64_t, std::shared_ptr<const expression::DisplayExpression>> expressions;
  // The record of the stop whose displays these are, in an MI session, where
  // the displays come before it: posted as it stands once they are answered.
  std::shared_ptr<const TokenNotification> heldStop = nullptr;
};
struct DisplayInfo {};
struct DisplayExpressionDelete {
  std::vector<std::int64_t> numbers;
};
struct DisplayExpressionEnable {
  std::vector<std::int64_t> numbers;
};
struct DisplayExpressionDisable {
  std::vector<std::int64_t> numbers;
};
struct EndMarker {
  // Whether it ends a stop's command list, not a stop's displays.
  bool list = false;
};
struct SilentStop {};
struct Echo {
  std::string text;
};
struct Output {
  DisplayFormatter format;
  Expression expression;
};
struct Display {
  DisplayFormatter format;
  Expression expression;
};
struct BreakList {};
struct Set {
  Parameter parameter;
};
struct Show {
  Parameter parameter;
};
struct TargetRemote {
  RemoteAddress address;
};
struct ListRegisterNames {
  std::vector<std::int64_t> registers;
};
struct ListRegisterValues {
  DisplayFormatter format;
  std::vector<std::int64_t> registers;
};
struct ListChangedRegisters {};
struct DataReadMemory {
  std::optional<std::int64_t> byteOffset;
  Expression address;
  DisplayFormatter wordFormat;
  std::int64_t wordSize = 0;
  std::int64_t rows = 0;
  std::int64_t columns = 0;
  std::optional<char32_t> asChar;
};
struct DataReadMemoryBytes {
  std::optional<std::int64_t> offset;
  Expression address;
  std::int64_t count = 0;
};
struct ExecFile {
  bool withSymbols = false;
  std::optional<std::string> path;
};
struct ImageLoad {
  FileFormat format = FileFormat::FF_Raw;
  std::string path;
  Expression address;
};
struct FileListExecSourceFile {};
struct FileListExecSourceFiles {};
struct StackInfoDepth {
  std::optional<std::int64_t> maxDepth;
};
struct StackInfoFrame {
  FrameSelectionSpec frame;
};
struct StackListVariables {
  IncludeArguments includeArguments;
  PrintValues printValues = PrintValues::NoValues;
  SkipUnavailable skipUnavailable;
};
struct StackListArguments {
  PrintValues printValues = PrintValues::NoValues;
  SkipUnavailable skipUnavailable;
  std::optional<FrameRange> frames;
};
struct StackListFrames {
  Full full;
  std::optional<FrameRange> frames;
};
struct FrameMove {
  Silent silent;
  std::int64_t offset = 0;
};
struct SelectFrame {
  Silent silent;
  FrameSelectionSpec frame;
};
struct ThreadInfo {
  std::optional<ThreadId> thread;
};
struct ThreadSelect {
  ThreadId thread;
};
struct InterpreterExec {
  common::options::Interpreter interpreter = common::options::Interpreter::Console;
  std::string command;
};
struct EnablePrettyPrinting {};
// Which part of a stop's actions a command is, when the front end runs them
// for the kernel (an MI session's displays and command lists): until they
// have run, the kernel takes no later command.
enum class StopActionPart : std::uint8_t {
  None,
  // The displays of one stop.
  Displays,
  // A command of a list, or the front end's own command between two.
  ListCommand,
  // The first `WrapCommand::listsEnded` lists that the front end received
  // have ended (run, or dropped by a Ctrl-C): told when no list command is
  // left to run (then every list received), and as a list ends while a
  // later stop's list waits behind it. The kernel runs nothing for it.
  ListsEnded,
};
struct WrapCommand {
  common::options::Interpreter interpreter = common::options::Interpreter::Console;
  ResponseSink responses;
  NotificationSink notifications;
  std::shared_ptr<const Command> command;
  StopActionPart stopAction = StopActionPart::None;
  std::uint64_t listsEnded = 0;
};
struct DataDisassemble {
  std::shared_ptr<const disassembler::DisassembleRange> range;
  std::shared_ptr<const disassembler::DisassembleMode> mode;
};
struct EnvironmentDirectory {
  bool reset = false;
  SearchPath directories;
};
struct ListThreadGroups {
  bool available = false;
  std::optional<std::int64_t> recurse;
  std::vector<ThreadGroupId> groups;
};
struct VarCreate {
  std::optional<std::string> name;
  std::shared_ptr<const expression::EvalFrame> frame;
  std::pair<common::Language, Expression> expression;
};
struct VarDelete {
  bool childrenOnly = false;
  std::string name;
};
struct VarUpdate {
  PrintValues printValues = PrintValues::NoValues;
  std::optional<std::string> name;
};
struct VarAssign {
  std::string name;
  Expression expression;
};
struct VarInfoType {
  std::string name;
};
struct VarInfoNumChildren {
  std::string name;
};
struct VarSetFormat {
  std::string name;
  Format format;
};
struct VarShowFormat {
  std::string name;
};
struct VarSetFrozen {
  std::string name;
  bool frozen = false;
};
struct VarSetUpdateRange {
  std::string name;
  std::int64_t from = 0;
  std::int64_t to = 0;
};
struct VarEvalExpression {
  std::optional<Format> format;
  std::string name;
};
struct VarInfoExpression {
  std::string name;
};
struct VarInfoPathExpression {
  std::string name;
};
struct VarShowAttributes {
  std::string name;
};
struct VarListChildren {
  PrintValues printValues = PrintValues::NoValues;
  std::string name;
  std::optional<std::pair<std::int64_t, std::int64_t>> range;
};
struct ListFeatures {};
struct ListTargetFeatures {};
struct Source {
  // True when the terminal front end issues the command itself.
  bool fromTerminal = false;
  std::string path;
  std::vector<std::string> arguments;
  // An interrupt came while it waited for a stop's actions, before its
  // script began (`Interrupt::meetsWaitingScripts`): the script ends as it
  // starts, interrupted.
  bool interrupted = false;
};
struct SetCharset {
  AutoWrapper<expression::Encoding> charset;
};
struct ShowCharset {};
struct DoCallBack {
  CallBack callBack;
  std::vector<lua::CommandArgument> arguments;
};
struct LuaInstances {};
struct LuaRemoveInstance {
  lua::LuaId instance;
};
struct LuaScriptDone {
  std::shared_ptr<const lua::KeptLuaState> instance;
  CallBackResult result;
  // The flag of the `Source` command that started the script.
  bool fromTerminal = false;
};
struct PluginList {};
struct Activate {
  std::string plugin;
};
struct Deactivate {
  std::string plugin;
};
struct Complete {
  std::string text;
};
struct SetCompleter {
  Completer completer;
};
// Selects the native target: the simulator, the only target, which is
// always selected (a client's "-target-select native").
struct TargetSelectNative {};

// The alternatives in the order that numbers them: the number is the
// alternative's identity in the executor's dispatch.
// Copying, moving and destroying a command visit all its alternatives: those
// members are compiled once, in command.cpp, not in every source that holds
// a command.
struct Command {
  using Alternatives = std::variant<
      Version, NullCommand, Quit, Interrupt, ProbeAccepting, ReconfigureMemory, Step,
      StepInstruction, Next, NextInstruction, Continue, Run, ProgramArguments, Abort, Registers,
      Print, EvalExpr, ReadMemoryUnits, Break, Clear, BreakDelete, BreakEnable, Ignore, Condition,
      BreakCommands, StepCommands, DisplayExpressions, DisplayInfo, DisplayExpressionDelete,
      DisplayExpressionEnable, DisplayExpressionDisable, EndMarker, SilentStop, Echo, Output,
      Display, BreakList, Set, Show, TargetRemote, ListRegisterNames, ListRegisterValues,
      ListChangedRegisters, DataReadMemory, DataReadMemoryBytes, ExecFile, ImageLoad,
      FileListExecSourceFile, FileListExecSourceFiles, StackInfoDepth, StackInfoFrame,
      StackListVariables, StackListArguments, StackListFrames, FrameMove, SelectFrame, ThreadInfo,
      ThreadSelect, InterpreterExec, EnablePrettyPrinting, WrapCommand, DataDisassemble,
      EnvironmentDirectory, ListThreadGroups, VarCreate, VarDelete, VarUpdate, VarAssign,
      VarInfoType, VarInfoNumChildren, VarSetFormat, VarShowFormat, VarSetFrozen, VarSetUpdateRange,
      VarEvalExpression, VarInfoExpression, VarInfoPathExpression, VarShowAttributes,
      VarListChildren, ListFeatures, ListTargetFeatures, Source, SetCharset, ShowCharset,
      DoCallBack, LuaInstances, LuaRemoveInstance, LuaScriptDone, PluginList, Activate, Deactivate,
      Complete, SetCompleter, TargetSelectNative>;
  Alternatives command;
  // The run of the program whose stop's displays or command list this
  // command is a part of, as the kernel counts runs
  // (`target::StopActions::programRun`, `listProgramRun` for a list's
  // command): a user's kill or restart ends the run, and what is left of
  // its stops' actions then runs no more (an interrupt ends the lists).
  // Zero for every other command.
  std::uint64_t programRun = 0;

  Command();
  template <AlternativeOf<Alternatives> Alternative>
  Command(Alternative&& alternative)
      : command(std::in_place_type<std::remove_cvref_t<Alternative>>,
                std::forward<Alternative>(alternative)) {}
  Command(const Command& other);
  Command(Command&& other) noexcept;
  Command& operator=(const Command& other);
  Command& operator=(Command&& other) noexcept;
  ~Command();

  std::size_t index() const { return command.index(); }
};

inline constexpr std::size_t commandCount = std::variant_size_v<Command::Alternatives>;
static_assert(commandCount == 94);

// The name of the alternative with this number, for internal-error texts.
std::string_view commandName(std::size_t index);

} // namespace vornale::debugger::kernel::interaction

template <> struct vornale::common::EnumInfo<vornale::debugger::kernel::interaction::PrintValues> {
  static constexpr std::string_view typeName = "PrintValues";
  static constexpr std::array<std::string_view, 3> names = {"NoValues", "AllValues",
                                                            "SimpleValues"};
  static constexpr bool textForm = false;
};

template <> struct vornale::common::EnumInfo<vornale::debugger::kernel::interaction::FileFormat> {
  static constexpr std::string_view typeName = "FileFormat";
  static constexpr std::array<std::string_view, 2> names = {"FF_Raw", "FF_Auto"};
  static constexpr bool textForm = false;
};
