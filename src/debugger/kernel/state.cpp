/*
 * Builds a session's first record from what start-up supplies, and holds small operations that
 * read a record, derive a new one or signal other threads. An operation that changes the record
 * takes it by value, edits that copy and returns it, so the caller must go on with the result.
 * Effects on other threads go through shared objects instead: a transaction, a locked cell or a
 * stop flag.
 */
#include "debugger/kernel/state.hpp"

#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <atomic>
#include <utility>

namespace vornale::debugger::kernel {

using interaction::Stream;

KernelState::KernelState() noexcept = default;
KernelState::KernelState(const KernelState& other) = default;
// A moved-from record is left with null shared pointers, so getParameters and the history
// functions, which dereference them unchecked, must not be given one.
KernelState::KernelState(KernelState&& other) noexcept = default;
KernelState& KernelState::operator=(const KernelState& other) = default;
KernelState& KernelState::operator=(KernelState&& other) noexcept = default;
KernelState::~KernelState() = default;

KernelState newKernelState(KernelStart start) {
  // Looked up before start.parameters is moved into the record below. A missing entry counts as no
  // stream.
  const auto luaErrors = lookupParameter(LuaErrors{}, start.parameters);
  const std::optional<Stream> luaErrorStream =
      luaErrors ? std::get<LuaErrors>(*luaErrors).value : std::nullopt;
  auto driver = std::make_shared<const target::Driver>(std::move(start.driver));
  // The fields not set here start as the record's defaults: no remote
  // address, the supplies at 1, no breakpoints made, no program loaded.
  KernelState state;
  state._commandChannel = std::move(start.commandChannel);
  state._driver = std::move(driver);
  state._responseChannel = std::move(start.responseChannel);
  // Copied, not moved, because the Lua error logger below needs the channel too.
  state._notificationChannel = start.notificationChannel;
  state._valueHistory = std::make_shared<const ValueHistory>(noValueHistory);
  state._programArguments = std::make_shared<const std::vector<std::string>>();
  state._parameters = std::make_shared<const Parameters>(std::move(start.parameters));
  state._inferiorTTY = std::move(start.inferiorTTY);
  state._latestRegisterValues = std::make_shared<const RegisterValues>();
  state._variables = std::make_shared<const Variables>(newVariables);
  state._luaVariables = std::make_shared<const std::map<lua::LuaId, Variables>>();
  state._homeDir = std::move(start.homeDir);
  state._luaPlugin = lua::newLuaPlugin;
  state._runningScripts = std::make_shared<const std::vector<lua::KeptLuaState>>();
  state._heldUntilScriptsEnd = std::make_shared<const std::vector<interaction::TokenCommand>>();
  state._luaLogError = std::make_shared<SharedCell<interaction::LogError>>(
      luaErrorLogger(start.notificationChannel, luaErrorStream));
  state._luaInstances = std::make_shared<const LuaInstances>();
  state._extraConsoleCommands =
      std::make_shared<SharedCell<ExtraConsoleCommands>>(ExtraConsoleCommands{});
  state._dormantPlugins = std::make_shared<const std::map<std::string, lua::DormantPlugin>>(
      dormantPluginTable(start.dormantPlugins));
  state._activePlugins = std::make_shared<const std::map<std::string, lua::Plugin>>();
  state._addressConversion = std::move(start.addressConversion);
  // A real function rather than an empty std::function, which would throw when called.
  state._completerFunction = noCompletions;
  state._semiHostingState = std::move(start.semiHostingState);
  return state;
}

std::vector<std::string> noCompletions(const std::string&) { return {}; }

common::Symbol stubExitSymbol() {
  static const common::Symbol symbol = common::intern("_Stub_exit");
  return symbol;
}

common::Symbol debugBreakSymbol() {
  static const common::Symbol symbol = common::intern("_DebugBreak");
  return symbol;
}

// When two plug-ins share a name, the later one in the list wins.
std::map<std::string, lua::DormantPlugin>
dormantPluginTable(const std::vector<lua::DormantPlugin>& plugins) {
  std::map<std::string, lua::DormantPlugin> table;
  for (const lua::DormantPlugin& plugin : plugins)
    table.insert_or_assign(plugin.dpluginName, plugin);
  return table;
}

void postLuaLogError(target::NotificationChannel& channel, std::optional<Stream> stream,
                     lua::LuaId instance, const std::string& text) {
  if (!stream)
    return;
  atomically([&](Transaction& tx) {
    channel.write(tx, {interaction::noToken, interaction::LuaLogError{*stream, instance, text}});
  });
}

// Without a stream the result is a function that does nothing, so callers can call it unchecked.
// Otherwise the logger shares ownership of the channel and keeps the stream it was made with;
// another stream needs a new logger.
interaction::LogError luaErrorLogger(std::shared_ptr<target::NotificationChannel> channel,
                                     std::optional<Stream> stream) {
  if (!stream)
    return [](lua::LuaId, const std::string&) {};
  return [channel = std::move(channel), stream](lua::LuaId instance, const std::string& text) {
    postLuaLogError(*channel, stream, instance, text);
  };
}

void setStepCommands(const target::Driver& driver, std::vector<interaction::Command> commands) {
  atomically(
      [&](Transaction& tx) { driver.rendezvous->stepCommands.write(tx, std::move(commands)); });
}

KernelState setTargetDevice(KernelState state, interaction::RemoteAddress address) {
  return withField<&KernelState::_remoteAddress>(std::move(state), std::move(address));
}

// The reference is valid only while some record still holds this settings map.
const Parameters& getParameters(const KernelState& state) { return *state._parameters; }

void closeSemiHostedFiles(const KernelState& state) {
  target::raiseSemiHostingInterrupt(*state._driver);
  // The interrupt is cleared only once the cell is held. Cleared earlier, a terminal read could go
  // on waiting with the cell and block this call. It is also cleared before the closing, so a
  // failed close does not leave it raised.
  state._semiHostingState->modify([&](const target::SemiHostingState& semihosting) {
    // With the cell held no read waits: the next may wait again.
    target::clearSemiHostingInterrupt(*state._driver);
    return target::closeAllOpenHostedFiles(semihosting);
  });
}

// The flag is set before the wake-up; in the other order a waiter could wake, find it unset and
// wait again.
void interruptLua(const lua::KeptLuaState& instance) {
  instance.luaStop->store(true);
  wakeEveryWaiter();
}

// With the supply at 3, the value is stored under 3 and the supply moves on to 4. Numbers start at
// 1, so the 0 given for MI cannot be mistaken for an entry. The history is extended in a copy,
// leaving other records that share the old one unchanged.
std::pair<std::int64_t, KernelState>
addValueToHistory(KernelState state, HistoryValue value,
                  std::optional<interaction::Interpreter> interpreter) {
  const interaction::Interpreter effective =
      interpreter.value_or(state._driver->rendezvous->activeInterpreter);
  if (effective == interaction::Interpreter::MI)
    return {0, std::move(state)};
  const std::int64_t number = state._valueCounter.first();
  state._valueCounter = state._valueCounter.rest();
  state =
      modifyField<&KernelState::_valueHistory>(std::move(state), [&](const ValueHistory& history) {
        ValueHistory extended = history;
        extended.insert_or_assign(number, std::move(value));
        return extended;
      });
  return {number, std::move(state)};
}

std::optional<std::pair<std::int64_t, HistoryValue>>
latestValueInHistory(const KernelState& state) {
  // The supply and the history advance together, so the latest entry is one below the next number.
  // A fresh supply gives 1 - 1 = 0, which is never stored, hence no value.
  const std::int64_t latest = state._valueCounter.first() - 1;
  const HistoryValue* found = state._valueHistory->find(latest);
  if (found == nullptr)
    return std::nullopt;
  return std::pair{latest, *found};
}

// With only thread 1 in the map, a token naming threads 1 and 9 gives 9. Each lookup is a
// transaction of its own, so the answer holds only for the moment of the check.
std::optional<ThreadId> unknownThread(const interaction::Token& token,
                                      const target::Driver* driver) {
  for (const ThreadContext& context : token.tokenThreadContext) {
    const auto* named = std::get_if<ThreadIdContext>(&context);
    if (named && (driver == nullptr || !atomically([&](Transaction& tx) {
                    return driver->rendezvous->threadMap.read(tx).contains(named->thread);
                  })))
      return named->thread;
  }
  return std::nullopt;
}

} // namespace vornale::debugger::kernel
