#pragma once
// What the kernel sends back to the front ends: `Response`, the answer to
// one command, and `Notification`, an event that answers no command (the
// target started or stopped, threads came and went, output appeared,
// commands were added, logging started), with the small types they carry.
// Both carry data, not text; each front end renders them in its own way.
//
// Answers and events are immutable once written: their data are snapshots
// held by value or through shared pointers to const. Their function-valued
// fields are called by renderers on other threads than the kernel's, so they
// capture nothing that lives only on the kernel thread.

#include "common/address.hpp"
#include "common/enum.hpp"
#include "common/language.hpp"
#include "common/loc.hpp"
#include "common/persistent_map.hpp"
#include "common/tool.hpp"
#include "debugger/alternative.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/frame.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/interaction/arg_kind.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/interaction/stream.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/location.hpp"
#include "debugger/symbols/source_file.hpp"
#include "debugger/target/register.hpp"
#include "debugger/target/types.hpp"
#include "debugger/transaction.hpp"
#include "debugger/types.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::driver::gdb_server {
struct RemoteState; // the connection state of a remote target (remote_state.hpp)
} // namespace vornale::debugger::driver::gdb_server

// The variable objects' records (variable.hpp, which includes this header).
namespace vornale::debugger::expression {
struct Variable;            // a variable object
struct ChangedVariable;     // a variable object that changed, with what changed
struct VariableAttributes;  // the attributes of a variable object
struct VarNode;             // a node of the variable-object tree with its links
struct VarTree;             // the variable-object tree
struct ValueAssembleModule; // the target's value operations (expression/evaluate.hpp)
struct DisplayedValue;      // a value with its shown form (expression/value_display.hpp)
} // namespace vornale::debugger::expression

namespace vornale::debugger::kernel::interaction {

// ---------------------------------------------------------------------------
// The small types

// Why the target stopped.
struct EndSteppingRange {}; // a step or next finished
struct StopSignal {
  Signal signal;
};
struct BreakpointHit {
  std::vector<BPId> breakpoints;
};
struct ProgramExit {
  std::int64_t status = 0;
};
struct Assertion {
  // Null when the program named no file and line.
  std::shared_ptr<const target::AssertInfo> assertInfo;
};
using StopReason =
    std::variant<EndSteppingRange, StopSignal, BreakpointHit, ProgramExit, Assertion>;

// What a console renderer yields.
struct EmptyResult {}; // nothing to print
struct Text {          // print it followed by a line end
  std::string text;
};
struct TextNoNewline { // print it unchanged
  std::string text;
};
using TextReturn = std::variant<EmptyResult, Text, TextNoNewline>;

// Which variables of a frame a listing holds.
enum class VariablesKind : std::uint8_t { KindArgs, KindLocals, KindVariables };

// "stack-args", "locals" or "variables".
std::string_view variablesKindText(VariablesKind kind);

void showsPrec(std::string& out, int prec, VariablesKind kind);

// Asks for the full description of a frame.
struct Verbose {
  bool verbose = false;
};

using DebugInfoEntry = file::dwarf::XDIE<file::dwarf::RefDIE>;

// What the value printer of the variable objects needs.
struct VariableDisplay {
  std::function<DebugInfoEntry(const file::dwarf::RefDIE&)> safeLookupDIE;
  std::shared_ptr<const target::AddressConversion> addressConversion;
  CharMapping cconv;
  // Absent for the natural display.
  std::optional<WordFormatter> formatter;
  // Null when no program is loaded.
  std::shared_ptr<const ProgramDebugInfo> mDi;
  std::shared_ptr<const expression::ValueAssembleModule> vdvalueAssembleModule;
};

// A value with its display form; never null.
using ShownValuePair = std::shared_ptr<const expression::DisplayedValue>;

// Applied to a breakpoint's location before it is shown.
using LocationFunction = std::function<Location(const Location&)>;

// Persistent: a copy, which every answer that lists the table and every
// transaction that reads it makes, shares the records with the table it
// was made from and costs the same however many breakpoints are set; an
// edit copies a few records on the path to its own.
using BreakpointTable = common::PersistentMap<BPId, Breakpoint>;

// The C type of a variable's entry; null when it has none.
using VariableTypeFunction =
    std::function<std::shared_ptr<const expression::DQT>(const DebugInfoEntry&)>;

// A variable with its value, or with the text that says why the value is
// not available.
using VariableValue = std::pair<DebugInfoEntry, std::expected<ShownValuePair, std::string>>;

// A variable's C type and entry.
using VariableName = std::pair<std::shared_ptr<const expression::DQT>, DebugInfoEntry>;

using TargetRegisterDesc = target::Register<target::TargetRegister>;

// A command that a Lua instance or a plug-in added to the console: its
// owner, its name, the kind of its argument (absent: it takes none) and the
// handler that serves it.
struct AddedCommand {
  lua::CallBackOwner owner;
  std::string name;
  std::optional<ArgKind> kind;
  CallBack handler;
};

// Opens the log file (replacing or appending as the settings say) and
// yields its stream.
using OpenLogFile = std::function<std::shared_ptr<std::ostream>()>;

// ---------------------------------------------------------------------------
// Notifications

struct AttachTarget {
  // The target runs and must be interrupted before it accepts commands.
  bool running = false;
};
struct StreamOutput { // shown as a line
  Stream stream = Stream::ConsoleStream;
  std::string text;
};
struct StreamOutputOnlyText { // shown without a line end
  Stream stream = Stream::ConsoleStream;
  std::string text;
};
struct Reconnect {
  std::string text;
};
struct AsyncRunning {
  ThreadId resumed;
  std::vector<ThreadId> running;
  std::vector<ThreadId> all;
};
struct AsyncStopped {
  StopReason reason;
  CoreId core;
  ThreadId stoppedBy;
  std::vector<ThreadId> stopped;
  std::vector<ThreadId> all;
  Location location;
};
struct NotifyThreadGroupAdded {
  ThreadGroup group;
};
struct NotifyThreadGroupRemoved {
  ThreadGroup group;
};
struct NotifyThreadGroupStarted {
  ThreadGroup group;
};
struct NotifyThreadGroupExited {
  ThreadGroup group;
};
struct NotifyThreadCreated {
  ThreadGroupId group;
  ThreadId thread;
};
struct NotifyThreadExited {
  ThreadGroupId group;
  ThreadId thread;
};
struct NotifyThreadSelected {
  ThreadId thread;
  std::optional<Location> location;
};
struct Terminate {
  std::int64_t status = 0;
};
struct NotifyNewCommand {
  AddedCommand command;
};
struct NotifyReconfigureCommands {
  // Every added command; replaces the previous list.
  std::vector<AddedCommand> commands;
};
struct SetSourceLanguage {
  common::Language language = common::Language::C;
};
struct SetDebugInfo {
  // Null when none is loaded.
  std::shared_ptr<const ProgramDebugInfo> debugInfo;
};
struct Notification;
struct WrapNotify {
  NotificationSink writer;
  std::shared_ptr<const Notification> notification;
};
struct LuaLogError {
  Stream stream = Stream::ConsoleStream;
  lua::LuaId instance;
  std::string text;
};
struct NotifyStartLogging {
  std::string logFile;
  // Commands are logged as well as output.
  bool loggingCommands = false;
  // Yields the log: the kernel has opened it before it posts the
  // notification; the start-up's opens it when called.
  OpenLogFile openLogFile;
};
struct NotifyStopLogging {};
struct NotifyScriptStopped {
  // The flag of the `Source` command that started the script.
  bool fromTerminal = false;
};
struct EnqueueCommands {
  Command command;
};
struct RemoteTargetNotify {
  std::shared_ptr<const driver::gdb_server::RemoteState> state;
};
// A user breakpoint whose places a load changed: planted where it was
// pending, moved, or pending where its location no longer resolves.
struct NotifyBreakpointModified {
  Breakpoint breakpoint;
  // Completes the location of the breakpoint's address, as the session now
  // shows it.
  LocationFunction locationFunction;
};

// The alternatives in the order that numbers them. Copying, moving and
// destroying visit all alternatives: those members are compiled once, in
// response.cpp.
struct Notification {
  using Alternatives =
      std::variant<AttachTarget, StreamOutput, StreamOutputOnlyText, Reconnect, AsyncRunning,
                   AsyncStopped, NotifyThreadGroupAdded, NotifyThreadGroupRemoved,
                   NotifyThreadGroupStarted, NotifyThreadGroupExited, NotifyThreadCreated,
                   NotifyThreadExited, NotifyThreadSelected, Terminate, NotifyNewCommand,
                   NotifyReconfigureCommands, SetSourceLanguage, SetDebugInfo, WrapNotify,
                   LuaLogError, NotifyStartLogging, NotifyStopLogging, NotifyScriptStopped,
                   EnqueueCommands, RemoteTargetNotify, NotifyBreakpointModified>;
  Alternatives notification;

  Notification();
  template <AlternativeOf<Alternatives> Alternative>
  Notification(Alternative&& alternative)
      : notification(std::in_place_type<std::remove_cvref_t<Alternative>>,
                     std::forward<Alternative>(alternative)) {}
  Notification(const Notification& other);
  Notification(Notification&& other) noexcept;
  Notification& operator=(const Notification& other);
  Notification& operator=(Notification&& other) noexcept;
  ~Notification();

  std::size_t index() const { return notification.index(); }
};

inline constexpr std::size_t notificationCount = std::variant_size_v<Notification::Alternatives>;
static_assert(notificationCount == 26);

// ---------------------------------------------------------------------------
// Responses

struct RespVersion {
  common::ToolArch tool;
};
struct RespBreakpoint {
  BreakpointTable breakpoints;
  LocationFunction locationFunction;
  Breakpoint breakpoint; // the one just set
};
struct RespBreakList {
  LocationFunction locationFunction;
  BreakpointTable breakpoints;
};
struct RespIgnore {
  BPId breakpoint;
  std::int64_t count = 0; // 0: stop next time
};
struct RespUnconditional {
  BPId breakpoint;
};
struct RespNoBreakpoint {
  std::vector<BPId> breakpoints;
};
struct RespEnabled {
  bool enabled = false;
};
struct RespDeleted {
  BreakpointTable breakpoints;
  std::vector<BPId> deleted;
};
struct RespDisplayExpressions {
  // Display number, expression, and its value or why it has none at this
  // stop (the evaluator's text, such as "division by zero").
  std::vector<std::tuple<std::int64_t, Expression, std::expected<ShownValuePair, std::string>>>
      expressions;
  // The display just made, number and expression, when it has no value
  // before the program runs.
  std::optional<std::pair<std::int64_t, Expression>> waiting = std::nullopt;
};
struct RespInfoDisplayExpressions {
  std::vector<std::pair<std::int64_t, std::shared_ptr<const expression::DisplayExpression>>>
      expressions;
};
struct RespValue {
  std::int64_t historyNumber = 0;
  ShownValuePair value;
};
struct RespOnlyValue {
  ShownValuePair value;
};
struct RespOnlyText {
  std::string text;
};
struct RespAsValue {
  ShownValuePair value;
};
struct RespAsValues {
  std::vector<std::uint64_t> units;
};
struct RespRegisterNames {
  std::vector<std::string> names; // in register-number order
};
struct RespRegisterValues {
  WordFormatter formatter;
  // Register number, the register with the element suffix of an array
  // register, and the raw value.
  std::vector<
      std::pair<std::int64_t, std::pair<std::pair<TargetRegisterDesc, std::optional<std::string>>,
                                        std::uint64_t>>>
      registers;
};
struct RespChangedRegisters {
  std::vector<std::int64_t> registers;
};
struct RespInfoRegisters {
  std::vector<std::pair<TargetRegisterDesc, std::uint64_t>> registers;
  std::vector<target::RegisterArray<target::TargetRegister, std::uint64_t>> arrays;
};
struct RespDone {};
struct RespInterruptDone {};
struct RespExit {
  std::int64_t status = 0;
};
struct RespRunning {};
struct RespStepping {};
struct AcceptingCommands {
  bool accepting = false;
};
struct ErrorMessage {
  std::string message; // the complete message
};
struct RespShowParameter {
  std::optional<Parameter> parameter;
};
struct RespSourceFiles {
  // Null without debug information.
  std::shared_ptr<const info::SourceFiles> sourceFiles;
};
struct RespCurrentSourceFile {
  std::shared_ptr<const common::Pos<info::SourceFileInfo>> position;
};
struct RespVariableValues {
  VariableTypeFunction varTypeDIE;
  std::vector<VariableValue> variables;
  VariablesKind kind = VariablesKind::KindArgs;
};
struct RespFrameVariableValues {
  VariableTypeFunction varTypeDIE;
  std::map<FrameId, std::vector<VariableValue>> frames;
  VariablesKind kind = VariablesKind::KindArgs;
};
struct RespVariables {
  std::vector<VariableName> variables;
  VariablesKind kind = VariablesKind::KindArgs;
};
struct RespFrameVariables {
  std::map<FrameId, std::vector<VariableName>> frames;
  VariablesKind kind = VariablesKind::KindArgs;
};
struct RespInfoFrame {
  Verbose verbose;
  FrameId frameId;
  Frame frame;
};
struct RespStackFrames {
  FrameContext frameContext;
  // Each frame with its arguments.
  std::map<FrameId, std::tuple<VariableTypeFunction, std::vector<VariableValue>, VariablesKind>>
      frames;
};
struct RespAtFrame {
  FrameId frameId;
  Location location;
};
struct RespThreadInfo {
  ThreadGroups groups;
  std::vector<Thread> threads; // the threads to show
  std::optional<ThreadId> current;
};
struct RespThreadGroupInfo {
  std::vector<std::pair<ThreadGroup, std::vector<Thread>>> listed;
  ThreadGroups groups;
  Threads threads;
  // Inferiors listed without a process: not started, or it has gone.
  std::vector<InferiorId> unstarted = {};
};
struct RespThreadSelected {
  Thread thread;
};
struct RespDepth {
  std::int64_t depth = 0;
};
struct Response;
struct WrapResp {
  // Takes the inner answer to the interpreter that wrapped the command.
  ResponseSink writer;
  std::shared_ptr<const Response> response;
};
struct RespDisassembler {
  std::shared_ptr<const disassembler::DisassembleMode> mode;
  // Only `DisassemblerLine`s: the disassembler builds no mixed block.
  std::vector<std::shared_ptr<const disassembler::DisassemblerEntry>> lines;
};
struct RespVariable {
  std::shared_ptr<const expression::Variable> variable;
  std::int64_t number = 0;
};
struct RespVarDeleted {
  std::int64_t count = 0;
};
struct RespVarAssign {
  std::shared_ptr<const expression::Variable> variable;
};
struct RespVarInfoType {
  std::shared_ptr<const expression::DQT> type;
};
struct RespVarInfoNumChildren {
  std::int64_t count = 0;
};
struct RespVarSetFormat {
  std::shared_ptr<const expression::Variable> variable;
};
struct RespVarShowFormat {
  std::shared_ptr<const expression::Variable> variable;
};
struct RespChangeList {
  PrintValues printValues = PrintValues::NoValues;
  std::vector<std::shared_ptr<const expression::ChangedVariable>> changed;
};
struct RespVarEvalExpression {
  std::shared_ptr<const expression::Variable> variable;
  std::optional<Format> format;
};
struct RespVarInfoExpression {
  std::shared_ptr<const expression::Variable> variable;
};
struct RespVarInfoPathExpression {
  std::shared_ptr<const expression::Variable> variable;
};
struct RespVarShowAttributes {
  std::shared_ptr<const expression::Variable> variable;
  std::shared_ptr<const expression::VariableAttributes> attributes;
};
struct RespVarListChildren {
  PrintValues printValues = PrintValues::NoValues;
  std::shared_ptr<const expression::VarNode> parent;
  std::shared_ptr<const expression::VarTree> tree;
  std::optional<std::pair<std::int64_t, std::int64_t>> range; // from, to
};
struct RespFeatures {
  std::vector<std::string> features;
};
struct RespTargetFeatures {
  std::vector<std::string> features;
};
struct RespDataReadMemory {
  FullAddress start;
  WordFormatter wordFormat;
  std::int64_t rows = 0;
  std::int64_t columns = 0;
  // Shown for non-printable bytes in the text column, when one was asked for.
  std::optional<char32_t> asChar;
  // Each of wordSize memory units (a data unit's low 8 bits, a code word
  // whole) joined in the session's byte order.
  std::vector<std::uint64_t> words;
  std::int64_t wordSize = 1;
};
struct RespDataReadMemoryBytes {
  // Start address, offset from the requested start, units.
  std::vector<std::tuple<FullAddress, std::uint64_t, std::vector<std::uint64_t>>> blocks;
};
struct RespCharsets {
  Parameter host;
  Parameter target;
  Parameter targetWide;
};
struct WrappedNotification {
  Notification notification;
};
struct RespLuaInstances {
  std::vector<std::pair<lua::LuaId, std::pair<std::string, bool>>> instances;
};
struct RespPlugins {
  std::vector<std::string> active;
  std::vector<std::string> dormant;
};
struct RespKilled {
  std::vector<ProcessId> processes;
};
struct RespComplete {
  std::vector<std::string> candidates;
};
// The native target is selected.
struct RespConnected {};
struct NutRespModules {
  // Module name and the pages it occupies.
  std::vector<std::pair<std::string, std::vector<std::int64_t>>> modules;
};

// The alternatives in the order that numbers them: renderers dispatch on the
// number. Copying, moving and destroying are compiled once, in response.cpp.
struct Response {
  using Alternatives = std::variant<
      RespVersion, RespBreakpoint, RespBreakList, RespIgnore, RespUnconditional, RespNoBreakpoint,
      RespEnabled, RespDeleted, RespDisplayExpressions, RespInfoDisplayExpressions, RespValue,
      RespOnlyValue, RespOnlyText, RespAsValue, RespAsValues, RespRegisterNames, RespRegisterValues,
      RespChangedRegisters, RespInfoRegisters, RespDone, RespInterruptDone, RespExit, RespRunning,
      RespStepping, AcceptingCommands, ErrorMessage, RespShowParameter, RespSourceFiles,
      RespCurrentSourceFile, RespVariableValues, RespFrameVariableValues, RespVariables,
      RespFrameVariables, RespInfoFrame, RespStackFrames, RespAtFrame, RespThreadInfo,
      RespThreadGroupInfo, RespThreadSelected, RespDepth, WrapResp, RespDisassembler, RespVariable,
      RespVarDeleted, RespVarAssign, RespVarInfoType, RespVarInfoNumChildren, RespVarSetFormat,
      RespVarShowFormat, RespChangeList, RespVarEvalExpression, RespVarInfoExpression,
      RespVarInfoPathExpression, RespVarShowAttributes, RespVarListChildren, RespFeatures,
      RespTargetFeatures, RespDataReadMemory, RespDataReadMemoryBytes, RespCharsets,
      WrappedNotification, RespLuaInstances, RespPlugins, RespKilled, RespComplete, NutRespModules,
      RespConnected>;
  Alternatives response;

  Response();
  template <AlternativeOf<Alternatives> Alternative>
  Response(Alternative&& alternative)
      : response(std::in_place_type<std::remove_cvref_t<Alternative>>,
                 std::forward<Alternative>(alternative)) {}
  Response(const Response& other);
  Response(Response&& other) noexcept;
  Response& operator=(const Response& other);
  Response& operator=(Response&& other) noexcept;
  ~Response();

  std::size_t index() const { return response.index(); }
};

inline constexpr std::size_t responseCount = std::variant_size_v<Response::Alternatives>;
static_assert(responseCount == 67);

// ---------------------------------------------------------------------------
// Delivery

// Writes one answer of the command with this token, as one channel write:
// to the token's own answer channel when it carries one, otherwise to the
// kernel's common answer channel with the token's channel field cleared.
void routeAnswer(Transaction& tx, TChan<TokenResponse>& kernelResponses, const Token& token,
                 Response answer);

} // namespace vornale::debugger::kernel::interaction

template <>
struct vornale::common::EnumInfo<vornale::debugger::kernel::interaction::VariablesKind> {
  static constexpr std::string_view typeName = "VariablesKind";
  static constexpr std::array<std::string_view, 3> names = {"KindArgs", "KindLocals",
                                                            "KindVariables"};
  // The text form is the listing's word (variablesKindText), not the name.
  static constexpr bool textForm = false;
};
