#include "debugger/target/lua_subscriptions.hpp"

#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

namespace vornale::debugger::target {

void enableLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance,
                            lua::LuaNotifications subscription) {
  subscription.lnNotifications.clear();
  atomically([&](Transaction& tx) {
    driver.rendezvous->luaNotifications.modify(tx, [&](LuaSubscriptions subscriptions) {
      subscriptions.insert_or_assign(instance.luaId,
                                     lua::LuaSubscription{instance, std::move(subscription)});
      return subscriptions;
    });
  });
}

void disableLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance) {
  deleteLuaNotifications(driver, {instance.luaId});
}

void deleteLuaNotifications(const Driver& driver, const std::set<lua::LuaId>& instances) {
  atomically([&](Transaction& tx) {
    driver.rendezvous->luaNotifications.modify(tx, [&](LuaSubscriptions subscriptions) {
      std::erase_if(subscriptions,
                    [&](const auto& entry) { return instances.contains(entry.first); });
      return subscriptions;
    });
  });
}

std::pair<std::vector<kernel::interaction::Notification>, std::optional<lua::LuaCallBack>>
collectLuaNotifications(const Driver& driver, const lua::KeptLuaState& instance) {
  return atomically([&](Transaction& tx) {
    LuaSubscriptions subscriptions = driver.rendezvous->luaNotifications.read(tx);
    const auto found = subscriptions.find(instance.luaId);
    if (found == subscriptions.end())
      return std::pair<std::vector<kernel::interaction::Notification>,
                       std::optional<lua::LuaCallBack>>{};
    lua::LuaNotifications& subscription = found->second.notifications;
    auto taken =
        std::pair{std::exchange(subscription.lnNotifications, {}), subscription.lnCallBack};
    driver.rendezvous->luaNotifications.write(tx, std::move(subscriptions));
    return taken;
  });
}

namespace {

// The selection of the deliverer, in the transaction `tx`.
std::vector<lua::KeptLuaState> selectCallBackInstances(const Driver& driver, Transaction& tx) {
  Rendezvous& rendezvous = *driver.rendezvous;
  if (!rendezvous.luaWakeUp.read(tx))
    retry(tx);
  std::vector<lua::KeptLuaState> ready;
  for (const auto& [id, subscription] : rendezvous.luaNotifications.read(tx)) {
    const lua::LuaNotifications& wanted = subscription.notifications;
    if (wanted.lnCallBack && !wanted.lnNotifications.empty())
      ready.push_back(wanted.lnCallBack->cbLuaState);
  }
  if (ready.empty())
    retry(tx);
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
