#pragma once
// The record of one debugging session, `KernelState`: the channels between
// the front ends and the kernel thread, the target's driver, the value
// history and the number supplies, the loaded program, the settings, the Lua
// instances and plug-ins and the semihosting state; with the operations that
// read and derive records, the value history, and the settings as the rest
// of the kernel reads them (state_parameters.cpp).
//
// The kernel thread alone holds records. An operation that changes the
// session returns a new record; every map or list is held through a shared
// pointer to const, so that a record derived by replacing one field shares
// all others with its source. The channels and the three cells are shared by
// every record of the session and by the threads they connect.

#include "common/clang/endian.hpp"
#include "common/exception.hpp"
#include "common/language.hpp"
#include "common/symbol.hpp"
#include "debugger/channel.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/expression/scope_context.hpp"
#include "debugger/expression/typing/value_history.hpp"
#include "debugger/frame.hpp"
#include "debugger/kernel/auto_wrapper.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/disassembler.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/stream.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/scripts/plugin.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/search_path.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/symbols/source_file.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/types.hpp"
#include "debugger/variables/variable.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vornale::debugger::info {
struct SourceLineInfo; // the address-to-line matrix of a program (info/line_number.hpp)
} // namespace vornale::debugger::info

namespace vornale::debugger::lua {
struct BreakpointCallBack; // lua/breakpoint_callback.hpp
} // namespace vornale::debugger::lua

namespace vornale::debugger::kernel {

// The numbers 1, 2, 3, ... up to the largest signed 64-bit integer, as
// values of N (built from the number), handed out from the front: a number
// handed out is never handed out again.
template <typename N> class NumberSupply {
public:
  NumberSupply() = default;
  // The numbers from `next` on.
  explicit NumberSupply(std::int64_t next) : next_(next) {}

  // The next number; taking from an exhausted supply is an internal error.
  N first() const;
  // The supply without its first number.
  NumberSupply rest() const;

  friend bool operator==(const NumberSupply&, const NumberSupply&) = default;

private:
  // Absent once the largest number has been handed out.
  std::optional<std::int64_t> next_{1};
};

template <typename N> N NumberSupply<N>::first() const {
  if (!next_)
    common::internalError("NumberSupply: every number up to 9223372036854775807 is handed out");
  return N{*next_};
}

template <typename N> NumberSupply<N> NumberSupply<N>::rest() const {
  first();
  NumberSupply rest;
  rest.next_ = *next_ == std::numeric_limits<std::int64_t>::max()
                   ? std::nullopt
                   : std::optional<std::int64_t>(*next_ + 1);
  return rest;
}

// A value of the value history, with its type.
using RecordedValue = expression::Value<target::TargetRegister, expression::DQT>;
// The value-history numbers and their values ("$1", "$2", ...).
using HistoryValue = std::shared_ptr<const RecordedValue>;
using ValueHistory = expression::PersistentNumberMap<HistoryValue>;

// The history before any value was recorded.
inline const ValueHistory noValueHistory{};

// Register number to the value of the previous register listing.
using RegisterValues = std::map<std::int64_t, target::UBaseVal>;
// A Lua instance's script path and whether its script still runs.
using LuaInstances = std::map<lua::LuaId, std::pair<std::string, bool>>;
// The completion candidates for the text typed so far.
using CompleterFunction = std::function<std::vector<std::string>(const std::string&)>;
using CommandChannel = Channel<interaction::TokenCommand>;
using ExtraConsoleCommands = std::vector<interaction::AddedCommand>;
// Why the session's log may not be the file `log`: it names one of the
// files that the session reads or keeps (the programs that `driver` has
// loaded, its module files, its state file); nothing when it names none.
using LogFileRefusal =
    std::function<std::optional<std::string>(const target::Driver& driver, const std::string& log)>;

struct KernelState {
  // Front ends write commands here; the kernel thread alone reads them.
  std::shared_ptr<CommandChannel> _commandChannel;
  std::optional<interaction::RemoteAddress> _remoteAddress;
  std::shared_ptr<const target::Driver> _driver;
  // The same channels as the rendezvous's.
  std::shared_ptr<target::ResponseChannel> _responseChannel;
  std::shared_ptr<target::NotificationChannel> _notificationChannel;
  NumberSupply<std::int64_t> _valueCounter;
  std::shared_ptr<const ValueHistory> _valueHistory;
  NumberSupply<BPNo> _breakpointCounter;
  // The breakpoints the latest break command made; null before one.
  std::shared_ptr<const std::vector<BPId>> _lastDefinedBreakpoints;
  // Null when no program with debug information is loaded.
  std::shared_ptr<const ProgramDebugInfo> _debugInfo;
  // Null when no program is loaded.
  std::shared_ptr<const target::ExecutableHandle> _executable;
  std::shared_ptr<const std::vector<std::string>> _programArguments;
  // One entry per setting.
  std::shared_ptr<const Parameters> _parameters;
  // The terminal of the program under test; null when it has none.
  target::HostHandle _inferiorTTY;
  std::shared_ptr<const RegisterValues> _latestRegisterValues;
  std::shared_ptr<const Variables> _variables;
  std::shared_ptr<const std::map<lua::LuaId, Variables>> _luaVariables;
  std::string _homeDir;
  lua::LuaPlugin _luaPlugin;
  std::shared_ptr<const std::vector<lua::KeptLuaState>> _runningScripts;
  // The commands held until the running scripts have ended, in order.
  std::shared_ptr<const std::vector<interaction::TokenCommand>> _heldUntilScriptsEnd;
  // Called by the threads that run Lua code for every Lua error.
  std::shared_ptr<SharedCell<interaction::LogError>> _luaLogError;
  std::shared_ptr<const LuaInstances> _luaInstances;
  NumberSupply<lua::LuaId> _nextLuaInstance;
  // The console commands added at run time, newest first.
  std::shared_ptr<SharedCell<ExtraConsoleCommands>> _extraConsoleCommands;
  std::shared_ptr<const std::map<std::string, lua::DormantPlugin>> _dormantPlugins;
  std::shared_ptr<const std::map<std::string, lua::Plugin>> _activePlugins;
  target::AddressConversion _addressConversion;
  CompleterFunction _completerFunction;
  std::shared_ptr<LockedCell<target::SemiHostingState>> _semiHostingState;
  // Empty: any file may be the log.
  LogFileRefusal _logFileRefusal;

  // Made, copied and destroyed in its .cpp, not in every source that uses it.
  KernelState() noexcept;
  KernelState(const KernelState& other);
  KernelState(KernelState&& other) noexcept;
  KernelState& operator=(const KernelState& other);
  KernelState& operator=(KernelState&& other) noexcept;
  ~KernelState();
};

// What kernel creation has made before it builds the first record.
struct KernelStart {
  std::shared_ptr<CommandChannel> commandChannel;
  target::Driver driver;
  std::shared_ptr<target::ResponseChannel> responseChannel;
  std::shared_ptr<target::NotificationChannel> notificationChannel;
  Parameters parameters;
  // Null when no terminal was opened.
  target::HostHandle inferiorTTY;
  std::string homeDir;
  std::vector<lua::DormantPlugin> dormantPlugins;
  target::AddressConversion addressConversion;
  // Holds the semihosting state built with the terminal.
  std::shared_ptr<LockedCell<target::SemiHostingState>> semiHostingState;
};

// The session's first record: every collection empty, every optional field
// absent, the supplies at 1, no completions, and the Lua error logger that
// the `LuaErrors` entry of the settings asks for.
KernelState newKernelState(KernelStart start);

// ---------------------------------------------------------------------------
// Deriving records

template <typename T> struct SharedConst : std::false_type {};
template <typename T> struct SharedConst<std::shared_ptr<const T>> : std::true_type {
  using Element = T;
};

// The record with one field replaced. A field held through a shared pointer
// to const may be given its element.
template <auto Field, typename V> KernelState withField(KernelState state, V&& value) {
  using FieldType = std::remove_cvref_t<decltype(state.*Field)>;
  if constexpr (std::is_assignable_v<FieldType&, V&&>)
    state.*Field = std::forward<V>(value);
  else
    state.*Field =
        std::make_shared<const typename SharedConst<FieldType>::Element>(std::forward<V>(value));
  return state;
}

// The record with one field replaced by f(field). A field held through a
// shared pointer to const is given to f as its element, and f's result
// becomes the new element.
template <auto Field, typename F> KernelState modifyField(KernelState state, F&& f) {
  using FieldType = std::remove_cvref_t<decltype(state.*Field)>;
  if constexpr (SharedConst<FieldType>::value)
    state.*Field = std::make_shared<const typename SharedConst<FieldType>::Element>(
        std::invoke(std::forward<F>(f), std::as_const(*(state.*Field))));
  else
    state.*Field = std::invoke(std::forward<F>(f), std::as_const(state.*Field));
  return state;
}

// ---------------------------------------------------------------------------
// Start-up values and small utilities (state.cpp)

// The completer that offers nothing.
std::vector<std::string> noCompletions(const std::string& typed);

// The program's symbols that executable loading looks for.
common::Symbol stubExitSymbol();   // "_Stub_exit"
common::Symbol debugBreakSymbol(); // "_DebugBreak"

// The plug-ins by name.
std::map<std::string, lua::DormantPlugin>
dormantPluginTable(const std::vector<lua::DormantPlugin>& plugins);

// Posts (`noToken`, `LuaLogError`) with the stream, the instance and the
// text in one transaction; nothing without a stream.
void postLuaLogError(target::NotificationChannel& channel,
                     std::optional<interaction::Stream> stream, lua::LuaId instance,
                     const std::string& text);

// The Lua error logger for the value of the `LuaErrors` setting.
interaction::LogError luaErrorLogger(std::shared_ptr<target::NotificationChannel> channel,
                                     std::optional<interaction::Stream> stream);

// Replaces the commands attached to the current step, in one transaction.
void setStepCommands(const target::Driver& driver, std::vector<interaction::Command> commands);

KernelState setTargetDevice(KernelState state, interaction::RemoteAddress address);

const Parameters& getParameters(const KernelState& state);

// Closes every host file the program opened, in the semihosting state's
// cell: raises the semihosting interrupt first, so that a terminal read
// holding the cell gives it up. When closing fails other than by a host
// I/O failure, the cell keeps its old content and the failure passes on.
void closeSemiHostedFiles(const KernelState& state);

// Asks the instance's running script to stop; its code that waits for an
// answer of the kernel wakes to see it. Never inside a transaction.
void interruptLua(const lua::KeptLuaState& instance);

// ---------------------------------------------------------------------------
// Removing what an owner registered (state_owners.cpp)

// Whether a callback owner keeps what it registered.
using KeepOwner = std::function<bool(const lua::CallBackOwner&)>;

// Keeps in the cell only the added console commands whose owner passes the
// test (atomically with respect to other writers of the cell); then, in one
// transaction, announces the kept list with `NotifyReconfigureCommands`,
// keeps only the breakpoints without a callback or whose callback's owner
// passes, as a user's edit of the breakpoints (`target::breakpointsEdited`).
// The announcement and the edit are made even when nothing was removed.
void removeInstance(target::NotificationChannel& notifications, const KeepOwner& keep,
                    const target::Driver& driver, SharedCell<ExtraConsoleCommands>& commands);

// Removes the plug-in's added commands and breakpoint callbacks (Lua
// instances' stay, whatever their names) and gives the state without the
// plug-in among the active ones.
KernelState removePluginInstance(target::NotificationChannel& notifications,
                                 const std::string& name, const target::Driver& driver,
                                 KernelState state);

// ---------------------------------------------------------------------------
// Lua instances and plug-ins (state_lua.cpp)

// The next instance number, with the script's entry recorded as running
// under it. The caller builds the instance with that number.
std::pair<lua::LuaId, KernelState> addLuaInstance(const std::string& scriptPath, KernelState state);

// Marks the instance's script as ended; a number without an entry changes
// nothing.
KernelState scriptReady(lua::LuaId instance, KernelState state);

// Drops the instances whose script has ended and that no subscription with
// a callback, breakpoint function or added console command refers to
// (with their remaining subscriptions and variables), and gives the
// instances that stay. A dropped instance's Lua state closes when its last
// holder lets it go.
std::pair<LuaInstances, KernelState> currentLuaInstances(const target::Driver& driver,
                                                         KernelState state);

// The instance of that number that still runs or that something it
// registered refers to: a running script, a subscription, a breakpoint
// callback or an added command; nothing when there is none.
std::optional<lua::KeptLuaState> liveLuaInstance(lua::LuaId instance, const target::Driver& driver,
                                                 const KernelState& state);

// Asks the instance's Lua code to stop (`interruptLua`), wakes it where it
// waits for the kernel, and waits up to `wait` for the code to let the
// instance's lock go: whether it did. Code blocked in a call outside Lua
// (a file that does not open, a command that does not end) sees the flag
// only once that call returns.
bool endLuaCode(const lua::KeptLuaState& instance, std::chrono::milliseconds wait);

// Removes the instance with what it registered: its added commands and
// breakpoint callbacks (`removeInstance`), its subscription and variables;
// its running script is asked to stop and leaves the running list. The
// announcement and the breakpoints' mark are made even for an unknown
// number.
KernelState removeLuaInstance(target::NotificationChannel& notifications, lua::LuaId instance,
                              const target::Driver& driver, KernelState state);

// Success or the refusal's text, with the state to continue with.
using PluginResult = std::pair<std::expected<void, std::string>, KernelState>;

// Runs the dormant plug-in's activation with the three values and records
// the plug-in it yields as active under `name`. Refuses an unknown name and
// an active plug-in without running anything; a failing activation gives
// its text and the state it left, the plug-in not active.
PluginResult activatePlugin(const DebuggerConfig& config, const lua::ContextProvider& context,
                            const std::string& name,
                            const interaction::ExternalInteraction& external, KernelState state);

// Runs the active plug-in's deactivation, which takes it off the active
// ones; refuses a name that is not active.
PluginResult deactivatePlugin(const std::string& name, KernelState state);

// ---------------------------------------------------------------------------
// The program's terminal and the register snapshot (state_parameter_effects.cpp)

// Closes the program's terminal and drops it, from the semihosting state
// too, so that a later semihosted write cannot reach whatever file reuses
// the descriptor. Without a terminal nothing happens. A failing close
// propagates.
KernelState closeInferiorTTY(KernelState state);

// The state with the register values of the latest listing.
KernelState setLatestRegisterValues(KernelState state, RegisterValues values);

// ---------------------------------------------------------------------------
// Value history (state.cpp)

// Records the value for the console (the given interpreter, else the
// session's): its number and the new record. For the machine interface
// nothing is recorded: 0 and the record unchanged.
std::pair<std::int64_t, KernelState>
addValueToHistory(KernelState state, HistoryValue value,
                  std::optional<interaction::Interpreter> interpreter);

// The latest recorded value with its number; nothing before the first.
std::optional<std::pair<std::int64_t, HistoryValue>> latestValueInHistory(const KernelState& state);

// ---------------------------------------------------------------------------
// Settings (state_parameters.cpp). Kernel creation stores every setting and
// only replacements follow, so a missing entry that a derived setting needs
// is an internal error.

// The entry of the query's alternative; the query's value plays no part.
// `Logging` answers `ShowLogging` of the four logging entries when all four
// are there, and the `Logging` entry alone when one of the other three is
// missing.
std::optional<Parameter> lookupParameter(const Parameter& query, const Parameters& parameters);

std::optional<Parameter> getParameter(const Parameter& query, const KernelState& state);

interaction::Interpreter interpreter(const KernelState& state);

// The byte order in force, chosen automatically or not.
translator::clang::Endian currentEndian(const KernelState& state);

// The host, target and target wide character sets as stored.
std::tuple<HostCharset, TargetCharset, TargetWideCharset>
characterEncodings(const KernelState& state);

EnvironmentDirectories environmentDirectories(const KernelState& state);

// The loaded program's source language; C without a program. The language
// setting plays no part.
common::Language currentLanguage(const KernelState& state);

// The path made absolute against the working directory, "~/" expanded to the
// home directory, "." and ".." removed by text alone.
std::string canonicalPath(const KernelState& state, std::string_view path);

// The source lines shown before and after (with) the current location, and
// the disassembly lines after it in mixed mode.
std::tuple<std::int64_t, std::int64_t, std::int64_t> sourceLineCounts(const KernelState& state);

// ---------------------------------------------------------------------------
// Stop locations with disassembly (state_stop_location.cpp)

using DisassemblerLines = std::vector<disassembler::DisassemblerEntry>;
using DisassembleStopRange = std::function<DisassemblerLines(
    const DebuggerConfig&, const target::Driver&, const target::Core&, const ProgramDebugInfo*,
    const FullAddress&, const FullAddress&)>;
using WithoutStopBreakpoints = std::function<DisassemblerLines(
    const DebuggerConfig&, const target::Driver&, const target::Core&,
    const std::function<DisassemblerLines()>&)>;

// The run of an action on the target's memory with the breakpoint opcodes
// taken out (and written back after it), for the stop display.
DisassemblerLines withoutBreakpointsForStop(const DebuggerConfig& config,
                                            const target::Driver& driver, const target::Core& core,
                                            const std::function<DisassemblerLines()>& action);

// How a stop location reaches the target's code: the disassembly of the
// addresses from the start through the end, both included, and the run of
// an action with the breakpoint opcodes lifted. By default the target's
// own disassembler and breakpoint lifting; tests put their own in.
struct StopDisassembly {
  DisassembleStopRange disassembleRange = disassembler::disassembleRange;
  WithoutStopBreakpoints withoutBreakpoints = withoutBreakpointsForStop;
};

// The words after a stop address that its disassembly covers.
inline constexpr std::uint64_t stopDisassemblyWindow = 18;

// The location of an address with its source position (and `before` lines
// above to `after` - 1 below it) and its function; when it has no source
// position, or `lines` is above 0, also its first `lines` disassembled lines
// from the 18 words after the address, read with the program's own words
// where breakpoints are written.
target::DisassemblyUpgrade
locationWithDisassembly(StopDisassembly disassembly, std::int64_t before, std::int64_t after,
                        std::int64_t lines, DebuggerConfig config,
                        std::shared_ptr<const ProgramDebugInfo> debugInfo,
                        std::shared_ptr<const info::SourceLineInfo> lineInfo);

// The source-only and the mixed upgrade of stop locations for the counts
// (before, after, mixed). The debug information must carry line
// information.
std::pair<target::SourceUpgrade, target::DisassemblyUpgrade>
stopLocationUpgrades(const StopDisassembly& disassembly, const DebuggerConfig& config,
                     std::shared_ptr<const ProgramDebugInfo> debugInfo,
                     std::tuple<std::int64_t, std::int64_t, std::int64_t> counts);

// The same two upgrades written into the rendezvous in one transaction.
void installStopLocationUpgrades(const target::Driver& driver, const StopDisassembly& disassembly,
                                 const DebuggerConfig& config,
                                 std::shared_ptr<const ProgramDebugInfo> debugInfo,
                                 std::tuple<std::int64_t, std::int64_t, std::int64_t> counts);

// ---------------------------------------------------------------------------
// Acting on existing breakpoints (state_breakpoints.cpp). The breakpoints
// live in the rendezvous's map; every change below raises
// `breakpointsUpdated` in the transaction that makes it (clearing aside),
// so that the target side sees the map and the flag change together.

// One breakpoint's step: its identity as the value when it was in the map,
// as the error when not.
using BreakpointStep =
    std::function<target::BreakpointFound(Transaction&, const target::Driver&, const BPId&)>;
using AllBreakpointsStep = std::function<void(Transaction&, const target::Driver&)>;

// Without identities, the step for all breakpoints and an empty answer;
// otherwise the step of each identity in order, all in one transaction, and
// the identities that were missing, in the order given, repeats kept. With
// refuseMissing, the identities not in the map when the transaction starts,
// and no step runs unless there are none.
interaction::RespNoBreakpoint manipBreakpoints(const target::Driver& driver,
                                               const std::vector<BPId>& identities,
                                               const BreakpointStep& step,
                                               const AllBreakpointsStep& allStep,
                                               bool refuseMissing = false);

// Enables (flag true) or disables the breakpoints; without identities
// every one in the map, internal ones included.
interaction::RespNoBreakpoint enableBreakpoints(const target::Driver& driver,
                                                const std::vector<BPId>& identities, bool flag,
                                                bool refuseMissing = false);

// Deletes the breakpoints; without identities every one in the map.
interaction::RespNoBreakpoint deleteBreakpoints(const target::Driver& driver,
                                                const std::vector<BPId>& identities,
                                                bool refuseMissing = false);

using LocationDescEquality = std::function<bool(const LocationDesc&, const LocationDesc&)>;
using ValueText = std::function<std::string(const translator::target::nut::Reg&)>;

// Removes, in the caller's transaction, every breakpoint set at the
// location (as the equality judges its original location), and yields
// their identities in ascending order; breakpoints not set from a location
// stay. Nothing removed: "no breakpoint at " and the location in its
// console text. Leaves `breakpointsUpdated` alone.
std::expected<std::vector<BPId>, std::string>
clearBreakpoints(Transaction& tx, const ValueText& valueText, const LocationDescEquality& equal,
                 const DebuggerConfig& config, const target::Driver& driver,
                 const LocationDesc& location);

// Removes, in the caller's transaction, every breakpoint set from a
// location whose place is one of the addresses' (both as the stops name
// places, see target::breakpointPlace) or that `setThere` takes for the
// place (a pending one, which has none yet), and yields their identities in
// ascending order. Nothing removed: "no breakpoint at " and `shown`. Leaves
// `breakpointsUpdated` alone.
std::expected<std::vector<BPId>, std::string>
clearBreakpointsAt(Transaction& tx, const target::Driver& driver,
                   const target::BankAtAddress& bankAt, const std::vector<FullAddress>& addresses,
                   const std::function<bool(const LocationDesc&)>& setThere,
                   const std::string& shown);

// The source upgrade and the breakpoint map, read in one transaction.
std::pair<target::SourceUpgrade, interaction::BreakpointTable>
breakpoints(const target::Driver& driver);

// The first thread that the token's `--thread` names and the program (none
// without a driver) does not have: as GDB does, a line that names it is
// refused before it runs.
std::optional<ThreadId> unknownThread(const interaction::Token& token,
                                      const target::Driver* driver);

using BreakpointCommands = std::vector<std::shared_ptr<const interaction::Command>>;

// Attaches the commands (none: detaches them) and the lines they were read
// from to the breakpoints, or to those the latest break command made when
// no identity is given, in one transaction, and tells each changed
// breakpoint as modified. A missing breakpoint is reported ("breakpoint 5
// does not exist", "breakpoints 5, 6 and 7 does not exist"); the others
// keep their new commands all the same.
std::expected<void, std::string> setBreakCommands(const target::Driver& driver,
                                                  const BreakpointCommands& commands,
                                                  const std::vector<std::string>& lines,
                                                  const std::vector<BPId>& identities,
                                                  const KernelState& state);

// The answer of a breakpoint change and the changed record, or why the
// change is refused.
using BreakpointUpdate =
    std::function<std::expected<std::pair<interaction::Response, Breakpoint>, std::string>(
        const Breakpoint&)>;

// Applies the update to user breakpoint n in one transaction: on success
// the record is replaced, as a user's edit (`target::breakpointsEdited`); a
// refusal, or "no breakpoint number n", changes nothing. Any identity other
// than a user number is an internal error.
std::expected<interaction::Response, std::string>
withBreakpoint(const target::Driver& driver, const BPId& identity, const BreakpointUpdate& update);

// Sets the ignore count, unchecked: `RespIgnore`.
std::expected<interaction::Response, std::string>
setIgnore(const BPId& identity, std::int64_t count, const target::Driver& driver);

// Without a condition the breakpoint becomes unconditional
// (`RespUnconditional`). A pending breakpoint keeps the condition in its
// attributes, with the context function for the address it resolves to,
// to be checked then; one with an address gets the condition type-checked
// in the scope there, or answers the checker's text (`RespDone` on
// success).
std::expected<interaction::Response, std::string>
setCondition(const DebuggerConfig& config, const KernelState& state, const BPId& identity,
             const std::optional<WrittenCondition>& condition, const target::Driver& driver);

// ---------------------------------------------------------------------------
// Display expressions and evaluation contexts (state_context.cpp)

// Registers an active display expression and yields the number the
// rendezvous gives it.
std::int64_t
addDisplayExpression(const std::optional<interaction::DisplayFormatter>& formatter,
                     const expression::ExpressionPtr<translator::target::nut::Reg>& expression,
                     const target::Driver& driver);

// The context of an expression at a code address: the session's value
// history and debug information, and the variables' scope there (the
// global scope without debug information).
ConditionEvalContext locationEvalContext(const KernelState& state, const FullAddress& address);

// locationEvalContext of the state at each address given, holding only the
// value history and the debug information of the state (so that a
// breakpoint that keeps it keeps no session record alive).
std::function<ConditionEvalContext(FullAddress)> locationEvalContextOf(const KernelState& state);

// The hook for converting text between host and target: the text as given.
std::string charConverter(const interaction::CharMapping& mapping, std::string text);

// ---------------------------------------------------------------------------
// Creating breakpoints (state_break.cpp)

// What the target description supplies for expressions: whether two
// break-command options are the same, the target's registers in
// enumeration order, the name of each, and the rest of the description.
struct TargetFacilities {
  std::function<bool(const BreakpointCreateAttribute&, const BreakpointCreateAttribute&)>
      optionEqual;
  std::vector<translator::target::nut::Reg> registers;
  std::function<std::string(const translator::target::nut::Reg&)> registerName;
  DebuggerConfig config;
};

// The Nut's facilities over the configuration: options equal when of one
// kind with equal payloads, every register, its name as the debugger writes
// it.
TargetFacilities nutTargetFacilities(const DebuggerConfig& config);

// What a created breakpoint leaves: the breakpoint map as read after the
// creation, the source upgrade in force and the new breakpoint.
struct CreatedBreakpoint {
  interaction::BreakpointTable breakpoints;
  target::SourceUpgrade upgradeLocationSource;
  Breakpoint breakpoint;
};

using CreationResult = std::pair<std::expected<CreatedBreakpoint, std::string>, KernelState>;

// Finds the thread and core a command addresses, given the state to go on
// with.
using ContextStep = std::function<std::pair<interaction::CommandContext, KernelState>(KernelState)>;

using BreakpointCallBackPtr = std::shared_ptr<const lua::BreakpointCallBack>;

// The break command: refuses repeated conditions, ignore counts or threads
// and tracepoints or hardware breakpoints ("multiple -c options", ...);
// otherwise creates the breakpoint at the location (addBreakpoint). When the
// location does not resolve, or the condition does not check there, and
// the options allow it, and the `BreakpointPending` setting is not off, the
// breakpoint is created pending: with no address, enabled, kept after a
// hit, its ignore count, thread and condition waiting in its attributes.
// An address that holds an RPN program's steps is refused, never pending:
// no program loaded later makes a breakpoint there reachable, nor does a
// location whose registers are refused. An address expression reads the
// registers of `registers`, the view of the frame the command works in
// (none: the target's).
CreationResult setBreakpoint(const TargetFacilities& facilities, const ContextStep& contextStep,
                             const std::vector<BreakpointCreateAttribute>& options,
                             const LocationDesc& location, const BreakpointCallBackPtr& callBack,
                             KernelState state,
                             const std::optional<frame::ViewFunction>& registers = std::nullopt);

// Runs the context step, resolves the location to one code address and
// creates the breakpoint there; or answers why the location does not
// resolve, or why a breakpoint there would never be reached.
CreationResult addBreakpoint(const TargetFacilities& facilities, const ContextStep& contextStep,
                             const LocationDesc& location, const BreakpointCallBackPtr& callBack,
                             const std::vector<BreakpointCreateAttribute>& options,
                             KernelState state,
                             const std::optional<frame::ViewFunction>& registers = std::nullopt);

// The code address that a break or clear location's address expression
// names, evaluated as break evaluates it: in the global scope, with the
// registers of `registers` (none: the target's view), on the context's
// core; or the type checker's or the evaluator's text, or "requires
// address expression argument".
std::expected<FullAddress, std::string>
addressLocationAddress(const TargetFacilities& facilities,
                       const interaction::CommandContext& context, const KernelState& state,
                       const expression::ParsedExpression<translator::target::nut::Reg>& address,
                       const std::optional<frame::ViewFunction>& registers = std::nullopt);

// The addresses of the line of the file, or of the next line with code, one
// for each file of the name; or why there is none.
std::expected<std::vector<FullAddress>, std::string>
sourceLineAddress(const ProgramDebugInfo* debugInfo, const std::string& file, std::int64_t line);

// Where a breakpoint on the symbol goes: every function of that name, in
// address order, where several objects have one (a local label of one name
// in each); otherwise the one symbol of the name. None without debug
// information or symbol.
std::vector<FullAddress> symbolBreakpointAddresses(const ProgramDebugInfo* debugInfo,
                                                   const common::Symbol& symbol);

// The places that a location names, as a breakpoint set there would have
// them: a symbol's, a line's (of the current source file without a file),
// an address's. None for a symbol or a line that the loaded program lacks;
// an address expression that does not evaluate (with the registers of
// `registers`, as addressLocationAddress evaluates it) is refused.
std::expected<std::vector<FullAddress>, std::string>
locationPlaces(const TargetFacilities& facilities, const interaction::CommandContext& context,
               const KernelState& state, const LocationDesc& location,
               const std::optional<frame::ViewFunction>& registers = std::nullopt);

// ---------------------------------------------------------------------------
// Where the current thread stands, and the contexts of expressions there
// (state_context.cpp)

// The location of the thread's selected frame when it keeps that frame,
// else the thread's own location (null when it has none).
const Location* selectedLocation(const Thread& thread);

// The source position of the current thread's selected location; none
// without a current thread, location or position.
std::optional<common::Pos<info::SourceFileInfo>> currentSourceLocation(const KernelState& state);

// The variables' scope at the location; the global scope without debug
// information or without a location.
expression::ScopeContext locationLexicalScopeContext(const KernelState& state,
                                                     const std::optional<Location>& location);

// The value history, the debug information and the scope at the location.
ConditionEvalContext evalContextThread(const KernelState& state,
                                       const std::optional<Location>& location);

// The entry the reference names; the placeholder entry without debug
// information or for a reference to nothing.
file::dwarf::XDIE<file::dwarf::RefDIE> ksafeLookupDIE(const KernelState& state,
                                                      const file::dwarf::RefDIE& reference);

// The loaded program's source files; null without debug information.
std::shared_ptr<const info::SourceFiles> debugSourceFiles(const KernelState& state);

// ---------------------------------------------------------------------------
// Frames of a thread (state_frames.cpp). A thread's unwound frames are kept
// in its record in the rendezvous's thread map until run control records a
// new location for it; without debug information or an unwinder a thread
// has its location as its only frame, and nothing is kept.

// The frame a selection names: with a function name, the lowest-numbered
// frame executing that function (exactly that name), whatever the number
// says; otherwise the number given, else the default, unchecked.
std::expected<std::int64_t, std::string> selectFrame(std::int64_t defaultFrame,
                                                     std::optional<std::int64_t> frame,
                                                     const std::optional<std::string>& function,
                                                     const std::map<FrameId, Frame>& frames);

// What the frame operations work on: the thread (its kept frames and its
// identifier are read), its core and its current location.
struct ThreadFrames {
  const Thread& thread;
  const target::Core& core;
  const Location& location;
};

// The kept frames of the thread; otherwise its stack unwound by the
// rendezvous's unwinder and kept, in one transaction; or why it cannot be
// unwound.
std::expected<FrameContext, std::string> determineFrameContext(const DebuggerConfig& config,
                                                               const target::Driver& driver,
                                                               const KernelState& state,
                                                               const ThreadFrames& frames);

// A frame number with its frame and the frames it was chosen from.
using MovedFrame = std::tuple<FrameId, Frame, std::map<FrameId, Frame>>;

// Moves the selected frame by the step (positive toward the callers),
// stopping at the outermost and the innermost frame; a step of 0 stays.
// A step toward the callers from the outermost frame, or toward the
// innermost from frame 0, moves nothing and says so ("initial frame
// selected; you cannot go up", "bottom (innermost) frame selected; you
// cannot go down").
std::expected<MovedFrame, std::string> moveInFrames(const DebuggerConfig& config,
                                                    const target::Driver& driver,
                                                    const KernelState& state,
                                                    const ThreadFrames& frames, std::int64_t step);

// Selects the frame the selection names (frame 0 when it names none); a
// number the thread lacks ("no such frame: 7") or a function that no
// frame executes (selectFrame's text) selects nothing.
std::expected<MovedFrame, std::string>
moveToFrame(const DebuggerConfig& config, const target::Driver& driver, const KernelState& state,
            const ThreadFrames& frames, const interaction::FrameSelectionSpec& selection);

// Records the thread's location afresh at the address, completed as a
// stop's, and drops its kept frames, to be unwound from the target's state
// when next asked for: where a register write moved a stopped thread, or
// where a load gave its place the new program's names. The frame that was
// selected stays selected while the new stack still has it, as a user who
// wrote a caller's register still works in that caller; else frame 0 is.
void relocateThread(const DebuggerConfig& config, const target::Driver& driver,
                    const KernelState& state, const target::Core& core, ThreadId id,
                    const FullAddress& address, FrameId selected);

// The frame the selection names (the selected one without a selection),
// leaving the selection as it is; "no such frame: n" for a number the
// thread lacks.
std::expected<std::pair<FrameId, Frame>, std::string>
readFrame(const DebuggerConfig& config, const target::Driver& driver, const KernelState& state,
          const ThreadFrames& frames, const interaction::FrameSelectionSpec& selection);

// ---------------------------------------------------------------------------
// Changing settings (state_set_parameter.cpp, state_parameter_effects.cpp)

using SetParameterResult = std::pair<std::expected<void, std::string>, KernelState>;

// Changes one setting with its effect on the session: the process's working
// directory, the prompt, the program's terminal, logging, the Lua error log
// and the stop-location displays. A refusal or an I/O failure gives its text
// and the state passed in; other failures propagate.
SetParameterResult setParameter(const DebuggerConfig& config, const StopDisassembly& disassembly,
                                const Parameter& parameter, KernelState state);

// The state with an automatic byte order following the program just loaded;
// an explicit one stays.
KernelState autoEndianness(const ProgramDebugInfo* debugInfo, KernelState state);

// Opens the log file `path`, truncated when it is to be overwritten and
// appended to otherwise; raises IOFailure when it cannot.
interaction::OpenLogFile logFileOpener(std::string path, bool overwrite);

} // namespace vornale::debugger::kernel
