/*
 * Takes out of a session what owners rejected by a predicate have added to it. The plugin entry
 * point builds that predicate from one plugin name and has the shared cells edited first: the
 * added console commands, then the breakpoints that carry a callback. After that it drops the name
 * from the active plugins of the state it returns.
 */
#include "debugger/kernel/state.hpp"

#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

void removeInstance(target::NotificationChannel& notifications, const KeepOwner& keep,
                    const target::Driver& driver, SharedCell<ExtraConsoleCommands>& commands) {
  ExtraConsoleCommands kept;
  commands.modify([&](const ExtraConsoleCommands& added) {
    // Emptying the list first keeps a repeated run of this function from adding the same commands
    // twice.
    kept.clear();
    std::copy_if(added.begin(), added.end(), std::back_inserter(kept),
                 [&](const interaction::AddedCommand& command) { return keep(command.owner); });
    return kept;
  });
  // The new command list and the breakpoint edit go into one transaction.
  atomically([&](Transaction& tx) {
    notifications.write(tx, {interaction::noToken, interaction::NotifyReconfigureCommands{kept}});
    driver.rendezvous->currentBreakpoints.modify(tx, [&](interaction::BreakpointTable table) {
      // The ids are gathered before erasing, because erasing inside the range loop would
      // invalidate its iterator. Breakpoints without a callback stay whatever the predicate says.
      std::vector<BPId> owned;
      for (const auto& [id, breakpoint] : table)
        if (breakpoint.bpCallBack && !keep(breakpoint.bpCallBack->owner))
          owned.push_back(id);
      for (const BPId& id : owned)
        table.erase(id);
      return table;
    });
    target::breakpointsEdited(tx, driver);
  });
}

KernelState removePluginInstance(target::NotificationChannel& notifications,
                                 const std::string& name, const target::Driver& driver,
                                 KernelState state) {
  const KeepOwner keep = [&name](const lua::CallBackOwner& owner) {
    const auto* plugin = std::get_if<lua::PluginOwner>(&owner);
    // Owners that are not plugins are kept too.
    return plugin == nullptr || plugin->name != name;
  };
  removeInstance(notifications, keep, driver, *state._extraConsoleCommands);
  return modifyField<&KernelState::_activePlugins>(
      std::move(state), [&](const std::map<std::string, lua::Plugin>& active) {
        auto remaining = active;
        remaining.erase(name);
        return remaining;
      });
}

} // namespace vornale::debugger::kernel
