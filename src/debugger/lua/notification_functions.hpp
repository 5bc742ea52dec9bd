#pragma once
// The notification subscription of a script: `db:enableNotifications(flag
// or function)` subscribes the instance (collecting, or handing them to a
// callback through the deliverer thread) or ends its subscription;
// `db:collectNotifications()` takes what is pending as a sequence of MI
// tables.

#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "platform/lua/lua.hpp"

namespace vornale::debugger::lua {

// Exactly two arguments: (db, boolean) or (db, function); others are
// refused. No results.
int enableNotifications(const target::Driver& driver, const KeptLuaState& instance,
                        lua_State* state);

// Takes the table of a method call or nothing, and refuses more; examines
// no argument. One result: the pending notifications that have an
// MI form, keys 1..n in posting order; those without one are dropped.
int collectNotifications(const target::DebuggerConfig& config, const target::Driver& driver,
                         const KeptLuaState& instance, lua_State* state);

// Pushes a new sequence of the MI tables of those notifications that have
// an MI form, oldest first.
void pushNotificationTables(const target::DebuggerConfig& config,
                            const std::vector<kernel::interaction::Notification>& notifications,
                            lua_State* state);

} // namespace vornale::debugger::lua
