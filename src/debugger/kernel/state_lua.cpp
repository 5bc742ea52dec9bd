// The session's Lua instances and plug-ins: numbering and listing the
// instances, pruning the finished ones that nothing refers to any more,
// removing one with everything it registered, and switching plug-ins on
// and off by name.

#include "common/show.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/lua_subscriptions.hpp"
#include "debugger/transaction.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {

namespace {

// The map is copied before erasing, so another session record that still holds the old map keeps
// its variables. A dropped id that has no entry is passed over.
std::map<lua::LuaId, Variables> withoutVariables(const std::map<lua::LuaId, Variables>& variables,
                                                 const std::set<lua::LuaId>& dropped) {
  auto kept = variables;
  std::erase_if(kept, [&](const auto& entry) { return dropped.contains(entry.first); });
  return kept;
}

// The instances that a callback subscription, a breakpoint's function or an
// added console command refers to.
std::set<lua::LuaId>
referencedInstances(const std::map<lua::LuaId, target::LuaSubscriber>& subscribers,
                    const interaction::BreakpointTable& breakpoints,
                    const ExtraConsoleCommands& commands) {
  std::set<lua::LuaId> referenced;
  const auto addOwner = [&](const lua::CallBackOwner& owner) {
    // An owner that is a plug-in yields null here and adds nothing: plug-ins are known by name,
    // not by a Lua number, so their callbacks keep no instance alive.
    if (const auto* lua = std::get_if<lua::LuaOwner>(&owner))
      referenced.insert(lua->instance->luaId);
  };
  // Being subscribed is not enough to count as a reference; the subscription must carry a
  // callback. One without it lets its finished instance be pruned.
  for (const auto& [id, subscriber] : subscribers)
    if (subscriber.callBackInstance)
      referenced.insert(subscriber.callBackInstance->luaId);
  for (const auto& [number, breakpoint] : breakpoints)
    if (breakpoint.bpCallBack)
      addOwner(breakpoint.bpCallBack->owner);
  for (const interaction::AddedCommand& command : commands)
    addOwner(command.owner);
  return referenced;
}

// "plug-in " and the name quoted with the escapes of text literals.
std::string pluginText(const std::string& name, const char* state) {
  return "plug-in " + common::show(name) + state;
}

} // namespace

// Takes the number from a counter in the session record, not from the table's size or highest key,
// so a removed instance's number is not handed out again: after 1 and 2 are added and 2 is
// removed, the next is 3. The caller must go on with the returned record, or the same number is
// given twice.
std::pair<lua::LuaId, KernelState> addLuaInstance(const std::string& scriptPath,
                                                  KernelState state) {
  const lua::LuaId number = state._nextLuaInstance.first();
  state._nextLuaInstance = state._nextLuaInstance.rest();
  state = modifyField<&KernelState::_luaInstances>(
      std::move(state), [&](const LuaInstances& instances) {
        auto added = instances;
        // The flag is true while the script still runs. It shields the entry from pruning until
        // scriptReady clears it.
        added.insert_or_assign(number, std::pair{scriptPath, true});
        return added;
      });
  return {number, std::move(state)};
}

// Clearing the flag does not remove the entry; it only lets the next currentLuaInstances drop it
// if nothing refers to it.
KernelState scriptReady(lua::LuaId instance, KernelState state) {
  // The instance may have been removed while its script ran. Without this check, the at() below
  // would throw for a number that has no entry.
  if (!state._luaInstances->contains(instance))
    return state;
  return modifyField<&KernelState::_luaInstances>(std::move(state),
                                                  [&](const LuaInstances& instances) {
                                                    auto marked = instances;
                                                    marked.at(instance).second = false;
                                                    return marked;
                                                  });
}

// Listing also prunes, so the caller has to keep the returned record. The returned table and the
// record's table are equal.
std::pair<LuaInstances, KernelState> currentLuaInstances(const target::Driver& driver,
                                                         KernelState state) {
  // Both tables are read in one transaction, so they belong to the same moment and a reference
  // moving between them is not missed.
  const auto [subscribers, breakpoints] = atomically([&](Transaction& tx) {
    return std::pair{target::luaSubscribers(tx, driver),
                     driver.rendezvous->currentBreakpoints.read(tx)};
  });
  const std::set<lua::LuaId> referenced =
      referencedInstances(subscribers, breakpoints, state._extraConsoleCommands->read());
  LuaInstances kept;
  std::set<lua::LuaId> dropped;
  for (const auto& [number, entry] : *state._luaInstances) {
    // An entry stays if its script runs or something refers to it. With 1 finished and
    // unreferenced and 2 still running, kept becomes {2} and dropped {1}.
    if (entry.second || referenced.contains(number))
      kept.emplace(number, entry);
    else
      dropped.insert(number);
  }
  // The dropped instances' scripts have ended; the flag stops any Lua code
  // still reaching them before their states close with the last holder.
  for (const auto& [id, subscriber] : subscribers)
    if (dropped.contains(id))
      interruptLua(subscriber.instance);
  // Runs after the interrupts, which work from the snapshot taken above. Dropping the
  // subscriptions gives up the rendezvous's hold on those Lua states.
  target::deleteLuaNotifications(driver, dropped);
  // The table is copied into the record here, because the return statement still needs it and
  // moves it out.
  state = withField<&KernelState::_luaInstances>(std::move(state), kept);
  state = modifyField<&KernelState::_luaVariables>(std::move(state), [&](const auto& variables) {
    return withoutVariables(variables, dropped);
  });
  return {std::move(kept), std::move(state)};
}

// Looks through the holders of a Lua state in turn: running scripts, subscriptions, breakpoint
// callbacks, added commands. The instance table is not consulted, since it stores just a path and
// a flag. The result is a further holder, so the Lua state stays open while the caller keeps it.
std::optional<lua::KeptLuaState> liveLuaInstance(lua::LuaId instance, const target::Driver& driver,
                                                 const KernelState& state) {
  for (const lua::KeptLuaState& running : *state._runningScripts)
    if (running.luaId == instance)
      return running;
  const auto [subscribers, breakpoints] = atomically([&](Transaction& tx) {
    return std::pair{target::luaSubscribers(tx, driver),
                     driver.rendezvous->currentBreakpoints.read(tx)};
  });
  // Unlike in referencedInstances, a subscription without a callback is enough here, because it
  // holds the Lua state all the same.
  if (const auto subscribed = subscribers.find(instance); subscribed != subscribers.end())
    return subscribed->second.instance;
  const auto ownedBy = [&](const lua::CallBackOwner& owner) -> std::optional<lua::KeptLuaState> {
    const auto* lua = std::get_if<lua::LuaOwner>(&owner);
    if (lua == nullptr || lua->instance->luaId != instance)
      return std::nullopt;
    return *lua->instance;
  };
  for (const auto& [number, breakpoint] : breakpoints)
    if (breakpoint.bpCallBack)
      if (auto owned = ownedBy(breakpoint.bpCallBack->owner))
        return owned;
  for (const interaction::AddedCommand& command : state._extraConsoleCommands->read())
    if (auto owned = ownedBy(command.owner))
      return owned;
  return std::nullopt;
}

// Requests the stop first, then polls the instance's lock until it is free or the wait is over.
// True means the lock was free at that moment; it is released again at once and not kept for the
// caller. The calling thread must not hold the lock itself, or the attempt tells nothing about
// other threads.
bool endLuaCode(const lua::KeptLuaState& instance, std::chrono::milliseconds wait) {
  interruptLua(instance);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  const auto poll = std::chrono::milliseconds(10);
  for (;;) {
    // The lock is tried before the deadline is checked, so a wait of 0 ms still makes one attempt.
    // With 50 ms there are about five pauses of 10 ms before giving up.
    if (instance.luaLock->try_lock()) {
      instance.luaLock->unlock();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(poll);
  }
}

// Undoes all that the instance registered, whether or not its script has ended: commands and
// breakpoint functions first, then its subscription, running script, table entry and variables. An
// unknown number changes no table, but removeInstance is still called.
KernelState removeLuaInstance(target::NotificationChannel& notifications, lua::LuaId instance,
                              const target::Driver& driver, KernelState state) {
  // Says what stays: everything owned by a plug-in and everything owned by another Lua instance.
  const KeepOwner keep = [instance](const lua::CallBackOwner& owner) {
    const auto* lua = std::get_if<lua::LuaOwner>(&owner);
    return lua == nullptr || lua->instance->luaId != instance;
  };
  removeInstance(notifications, keep, driver, *state._extraConsoleCommands);
  // A notification function of the instance that runs on ends, as its
  // script does.
  const auto subscribers =
      atomically([&](Transaction& tx) { return target::luaSubscribers(tx, driver); });
  if (const auto subscribed = subscribers.find(instance); subscribed != subscribers.end())
    interruptLua(subscribed->second.instance);
  // The subscription has to be looked up and interrupted before this, as its handle can no longer
  // be found in the table afterwards.
  target::deleteLuaNotifications(driver, {instance});
  std::vector<lua::KeptLuaState> others;
  for (const lua::KeptLuaState& running : *state._runningScripts) {
    if (running.luaId == instance)
      interruptLua(running);
    else
      others.push_back(running);
  }
  state = withField<&KernelState::_runningScripts>(std::move(state), std::move(others));
  state = modifyField<&KernelState::_luaInstances>(std::move(state),
                                                   [&](const LuaInstances& instances) {
                                                     auto remaining = instances;
                                                     remaining.erase(instance);
                                                     return remaining;
                                                   });
  return modifyField<&KernelState::_luaVariables>(std::move(state), [&](const auto& variables) {
    return withoutVariables(variables, {instance});
  });
}

// Runs the plug-in's activation on the session record and enters the result among the active
// plug-ins. The dormant entry stays, so the plug-in can be activated again after it was switched
// off.
PluginResult activatePlugin(const DebuggerConfig& config, const lua::ContextProvider& context,
                            const std::string& name,
                            const interaction::ExternalInteraction& external, KernelState state) {
  const auto dormant = state._dormantPlugins->find(name);
  if (dormant == state._dormantPlugins->end())
    return {std::unexpected("unknown plug-in: " + name), std::move(state)};
  // Checked before the activation runs, so a second request has no side effects.
  if (state._activePlugins->contains(name))
    return {std::unexpected(pluginText(name, " is already active")), std::move(state)};
  // The activation returns its own version of the record. From here on that one is passed back,
  // even on failure, so what the activation changed before it failed is kept.
  auto [plugin, changed] = dormant->second.dpluginActivate(config, context, external, state);
  if (!plugin)
    return {std::unexpected(std::move(plugin.error())), std::move(changed)};
  changed = modifyField<&KernelState::_activePlugins>(
      std::move(changed), [&](const std::map<std::string, lua::Plugin>& active) {
        auto added = active;
        added.insert_or_assign(name, std::move(*plugin));
        return added;
      });
  return {{}, std::move(changed)};
}

// The entry in _activePlugins is not erased here; that is left to the plug-in's pluginDeactivate,
// whose record is returned as it is. A callback that leaves the entry in place makes the next
// activation fail as already active.
PluginResult deactivatePlugin(const std::string& name, KernelState state) {
  const auto active = state._activePlugins->find(name);
  if (active == state._activePlugins->end())
    return {std::unexpected(pluginText(name, " is not active")), std::move(state)};
  const lua::Plugin plugin = active->second;
  return {{}, plugin.pluginDeactivate(state)};
}

} // namespace vornale::debugger::kernel
