#include "debugger/lua/notification_deliverer.hpp"

#include "debugger/lua/callback.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/notification_functions.hpp"
#include "debugger/target/lua_subscriptions.hpp"

#include <exception>
#include <utility>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using namespace kernel::interaction;

namespace {

// Leaves the stack as the delivery found it and reports the failure.
void report(const SharedCell<LogError>& logError, const KeptLuaState& instance,
            std::string_view message, lua_State* state, int height) {
  pl::pop(state, pl::top(state) - height);
  if (const LogError reporter = logError.read())
    reporter(instance.luaId, prependCallBackError(message));
}

} // namespace

void deliverNotifications(const target::DebuggerConfig& config, const target::Driver& driver,
                          const KeptLuaState& instance, const SharedCell<LogError>& logError) {
  auto [notifications, callBack] = target::collectLuaNotifications(driver, instance);
  // The subscription changed after the selection: nobody to call.
  if (!callBack)
    return;
  lua_State* state = instance.luaState.get();
  const int height = pl::top(state);
  try {
    const pl::InterruptCheck check = interruptibleCall(instance, state);
    prepareCallBack(*callBack);
    pushNotificationTables(config, notifications, state);
    // A failed call takes its error value off the stack.
    callLuaFun(2, 0, state);
  } catch (const LuaException& failure) {
    report(logError, instance, failure.message(), state, height);
  } catch (const std::exception& failure) {
    report(logError, instance, failure.what(), state, height);
  }
}

std::jthread startNotificationDeliverer(const target::DebuggerConfig& config,
                                        const target::Driver& driver,
                                        std::shared_ptr<SharedCell<LogError>> logError) {
  return std::jthread([config, driver, logError = std::move(logError)](std::stop_token stop) {
    while (const auto ready = target::getCallBackNotifications(driver, stop))
      for (const KeptLuaState& instance : *ready)
        withKeptLuaStateTry(instance, [&](lua_State*) {
          deliverNotifications(config, driver, instance, *logError);
          return true;
        });
  });
}

} // namespace vornale::debugger::lua
