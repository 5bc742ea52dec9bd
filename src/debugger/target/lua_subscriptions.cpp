/*
 * Changes and reads the table of Lua subscriptions held in the rendezvous, keyed by instance
 * number. A change edits the map inside `amend` and returns a closure that puts the former entries
 * back if the transaction is undone. The selection for the deliverer reads the same table together
 * with the `luaWakeUp` flag, which it lowers once it has found instances to run.
 */
#include "debugger/target/lua_subscriptions.hpp"

#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

// Every change below is made where the subscriptions lie, as a post's
// append is: the pending lists of the other instances are never copied.

void enableLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance,
                            lua::LuaNotifications subscription) {
  // The template may arrive with notifications in its list; those must not count as pending.
  subscription.lnNotifications.clear();
  atomically([&](Transaction& tx) {
    driver.rendezvous->luaNotifications.amend(tx, [&](LuaSubscriptions& subscriptions) {
      // Lets the undo tell two cases apart: an instance that had a subscription gets it back, one
      // that had none is erased again. The moved-from entry lasts only until the assignment below
      // overwrites it.
      std::optional<lua::LuaSubscription> replaced;
      if (const auto found = subscriptions.find(instance.luaId); found != subscriptions.end())
        replaced = std::move(found->second);
      subscriptions.insert_or_assign(instance.luaId,
                                     lua::LuaSubscription{instance, std::move(subscription)});
      return
          [id = instance.luaId, replaced = std::move(replaced)](LuaSubscriptions& enabled) mutable {
            if (replaced)
              enabled.insert_or_assign(id, std::move(*replaced));
            else
              enabled.erase(id);
          };
    });
  });
}

void disableLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance) {
  deleteLuaNotifications(driver, {instance.luaId});
}

void deleteLuaNotifications(const Driver& driver, const std::set<lua::LuaId>& instances) {
  atomically([&](Transaction& tx) {
    driver.rendezvous->luaNotifications.amend(tx, [&](LuaSubscriptions& subscriptions) {
      // Extracted nodes carry key and subscription together, so the undo relinks them without a
      // copy. A number with no subscription yields an empty node and is skipped: deleting 3 and 5
      // from a table of 1 and 3 keeps one node.
      std::vector<LuaSubscriptions::node_type> deleted;
      for (const lua::LuaId id : instances)
        if (auto node = subscriptions.extract(id))
          deleted.push_back(std::move(node));
      return [deleted = std::move(deleted)](LuaSubscriptions& kept) mutable {
        for (LuaSubscriptions::node_type& node : deleted)
          kept.insert(std::move(node));
      };
    });
  });
}

std::pair<std::vector<kernel::interaction::Notification>, std::optional<lua::LuaCallBack>>
collectLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance) {
  using Taken =
      std::pair<std::vector<kernel::interaction::Notification>, std::optional<lua::LuaCallBack>>;
  return atomically([&](Transaction& tx) {
    TVar<LuaSubscriptions>& table = driver.rendezvous->luaNotifications;
    // `at` below throws for an absent number, so an unsubscribed instance has to leave here.
    if (!table.look(tx).contains(instance.luaId))
      return Taken{};
    auto taken = std::make_shared<Taken>();
    table.amend(tx, [&](LuaSubscriptions& subscriptions) {
      // The exchange leaves an empty list behind, while the callback is copied and so stays with
      // the subscription.
      lua::LuaNotifications& subscription = subscriptions.at(instance.luaId).notifications;
      *taken = Taken{std::exchange(subscription.lnNotifications, {}), subscription.lnCallBack};
      // Taken back, the transaction leaves them pending as they were.
      return [id = instance.luaId, taken](LuaSubscriptions& collected) {
        collected.at(id).notifications.lnNotifications = std::move(taken->first);
      };
    });
    return std::move(*taken);
  });
}

std::map<lua::LuaId, LuaSubscriber> luaSubscribers(Transaction& tx, const Driver& driver) {
  std::map<lua::LuaId, LuaSubscriber> subscribers;
  for (const auto& [id, subscription] : driver.rendezvous->luaNotifications.look(tx)) {
    const std::optional<lua::LuaCallBack>& callBack = subscription.notifications.lnCallBack;
    // Each number goes after the last when the table is walked in ascending order; the hint
    // affects speed, not the result.
    subscribers.emplace_hint(
        subscribers.end(), id,
        LuaSubscriber{subscription.instance,
                      callBack ? std::optional(callBack->cbLuaState) : std::nullopt});
  }
  return subscribers;
}

namespace {

// The selection of the deliverer, in the transaction `tx`.
std::vector<lua::KeptLuaState> selectCallBackInstances(const Driver& driver, Transaction& tx) {
  Rendezvous& rendezvous = *driver.rendezvous;
  if (!rendezvous.luaWakeUp.read(tx))
    retry(tx);
  // Two subscriptions whose callbacks run in the same instance put it here twice.
  std::vector<lua::KeptLuaState> ready;
  for (const auto& [id, subscription] : rendezvous.luaNotifications.look(tx)) {
    const lua::LuaNotifications& wanted = subscription.notifications;
    if (wanted.lnCallBack && !wanted.lnNotifications.empty())
      ready.push_back(wanted.lnCallBack->cbLuaState);
  }
  // This comes before the flag is lowered: when only polling subscriptions have something pending,
  // the wait goes on with the flag still raised.
  if (ready.empty())
    retry(tx);
  // Another call now waits until the flag is raised again, even if the lists are still full.
  rendezvous.luaWakeUp.write(tx, false);
  return ready;
}

} // namespace

std::vector<lua::KeptLuaState> getCallBackNotifications(const Driver& driver) {
  return atomically([&](Transaction& tx) { return selectCallBackInstances(driver, tx); });
}

std::optional<std::vector<lua::KeptLuaState>>
getCallBackNotifications(const Driver& driver, const std::stop_token& stop) {
  return atomically(stop, [&](Transaction& tx) { return selectCallBackInstances(driver, tx); });
}

} // namespace vornale::debugger::target
