#pragma once
// The session's one thread that hands notifications to the callbacks of
// subscribed Lua instances: each pass waits until it is woken and some
// callback subscription has notifications pending, then calls, in instance
// order, the callback of every such instance whose lock is free at once,
// with everything pending as one sequence of MI tables. A busy instance
// keeps its notifications for a later pass.

#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/locked_cell.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"

#include <memory>
#include <thread>

namespace vornale::debugger::lua {

// One delivery to an instance whose lock the caller holds: takes its
// pending notifications and calls its callback once with (db, {tables}).
// A failed call is reported, with "Lua call back error: ", to the reporter
// the cell holds now. Nothing is called when the subscription is gone or
// has no callback any more.
void deliverNotifications(const target::DebuggerConfig& config, const target::Driver& driver,
                          const KeptLuaState& instance,
                          const SharedCell<kernel::interaction::LogError>& logError);

// Starts the deliverer; it runs until its stop is requested.
std::jthread
startNotificationDeliverer(const target::DebuggerConfig& config, const target::Driver& driver,
                           std::shared_ptr<SharedCell<kernel::interaction::LogError>> logError);

} // namespace vornale::debugger::lua
