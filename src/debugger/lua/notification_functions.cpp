#include "debugger/lua/notification_functions.hpp"

#include "debugger/lua/instance.hpp"
#include "debugger/lua/mi_table.hpp"
#include "debugger/lua/target_function.hpp"
#include "debugger/mi/notification.hpp"
#include "debugger/target/lua_subscriptions.hpp"

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using namespace kernel::interaction;

namespace {

LuaNotifications subscription(std::optional<LuaCallBack> callBack) {
  return LuaNotifications{[](const Notification&) { return true; }, std::move(callBack), {}};
}

} // namespace

int enableNotifications(const target::Driver& driver, const KeptLuaState& instance,
                        lua_State* state) {
  if (pl::top(state) != 2)
    signatureMismatch("enableNotifications");
  switch (pl::typeAt(state, 2)) {
  case pl::LuaType::TypeBoolean:
    if (pl::toBoolean(state, 2))
      target::enableLuaNotifications(driver, instance, subscription(std::nullopt));
    else
      target::disableLuaNotifications(driver, instance);
    return 0;
  case pl::LuaType::TypeFunction: {
    const CallBackMaker callBack = addFunctionPointer(2, state);
    target::enableLuaNotifications(driver, instance, subscription(callBack(instance)));
    return 0;
  }
  default:
    throw LuaException(
        "expecting a boolean or a function as second argument to enableNotifications");
  }
}

void pushNotificationTables(const target::DebuggerConfig& config,
                            const std::vector<Notification>& notifications, lua_State* state) {
  pl::createTable(state, 0, 0);
  std::int64_t key = 0;
  for (const Notification& notification : notifications)
    if (const auto record = interpreter::mi::notificationMI(config, notification)) {
      miTable(state, *record);
      pl::rawSetIndex(state, -2, ++key);
    }
}

int collectNotifications(const target::DebuggerConfig& config, const target::Driver& driver,
                         const KeptLuaState& instance, lua_State* state) {
  // The table of a method call, or nothing.
  if (pl::top(state) > 1)
    signatureMismatch("collectNotifications");
  pushNotificationTables(config, target::collectLuaNotifications(driver, instance).first, state);
  return 1;
}

} // namespace vornale::debugger::lua
