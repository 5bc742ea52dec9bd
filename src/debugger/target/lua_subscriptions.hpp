#pragma once
// The Lua instances' subscriptions to the notifications that run control
// posts: at most one per instance, kept in the rendezvous. `notify` fills
// the pending lists; a script polls its own, or the deliverer thread waits
// here for instances with a callback and something pending. Each operation
// runs one transaction of its own.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/scripts/notifications.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/transaction.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

// Subscribes the instance with the filter and callback of the template and
// nothing pending, replacing a subscription it had.
void enableLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance,
                            lua::LuaNotifications subscription);

void disableLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance);

// Drops the subscriptions of these instances.
void deleteLuaNotifications(const Driver& driver, const std::set<lua::LuaId>& instances);

// Takes the instance's pending notifications, oldest first, with its
// callback; the subscription stays. Nothing for an instance without one.
std::pair<std::vector<kernel::interaction::Notification>, std::optional<lua::LuaCallBack>>
collectLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance);

// A subscribed instance, with the instance that its callback runs in when
// it has one: what the bookkeeping of instances needs, without the
// notifications that wait.
struct LuaSubscriber {
  lua::KeptLuaState instance;
  std::optional<lua::KeptLuaState> callBackInstance;
};

// The subscribed instances by number, in the transaction `tx`.
std::map<lua::LuaId, LuaSubscriber> luaSubscribers(Transaction& tx, const Driver& driver);

// Waits until the deliverer has been woken and some callback subscription
// has notifications pending; yields those callbacks' instances in instance
// order and clears the wake-up. The notifications stay pending.
std::vector<lua::KeptLuaState> getCallBackNotifications(const Driver& driver);
// The same, or nothing once a stop is requested while it waits.
std::optional<std::vector<lua::KeptLuaState>> getCallBackNotifications(const Driver& driver,
                                                                       const std::stop_token& stop);

} // namespace vornale::debugger::target
