#pragma once
// The notification subscription of one Lua instance: which notifications it
// wants, the Lua function to call for them, and those collected since the
// instance last took them. The rendezvous keeps one per instance, beside the
// instance, and every posted notification passes through them.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/scripts/types.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace vornale::debugger::lua {

struct LuaNotifications {
  std::function<bool(const kernel::interaction::Notification&)> lnFilter;
  // Absent: the notifications are only collected.
  std::optional<LuaCallBack> lnCallBack;
  // Oldest first.
  std::vector<kernel::interaction::Notification> lnNotifications;
};

// An instance with its subscription.
struct LuaSubscription {
  KeptLuaState instance;
  LuaNotifications notifications;
};

} // namespace vornale::debugger::lua
