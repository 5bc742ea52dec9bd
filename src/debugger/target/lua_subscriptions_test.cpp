/*
 * Exercises the subscriptions through a fresh driver per test, posting with `notify` and reading
 * back through collection, the table or the wake-up flag. The first group runs on one thread and
 * checks what is pending, replaced or removed. The second puts the deliverer's wait on a thread of
 * its own: a short wait that runs out shows it still blocked, a wait of up to ten seconds gives it
 * time to return.
 */
#include "debugger/target/lua_subscriptions.hpp"

#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_control.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace vornale::debugger::target {
namespace {

using namespace test_support;
using namespace std::chrono_literals;

// Each call makes a new mutex and flag, so two results for the same number share only that number.
// Tests that subscribe with one `instance(3)` and collect with another rely on the table going by
// `luaId`.
lua::KeptLuaState instance(std::int64_t id) {
  return lua::KeptLuaState{nullptr, lua::LuaId{id}, std::make_shared<std::mutex>(),
                           std::make_shared<std::atomic<bool>>(false), nullptr};
}

// Without a callback the subscription is only polled, and the deliverer never selects it.
lua::LuaNotifications everything() {
  return {[](const Notification&) { return true; }, std::nullopt, {}};
}

// The 2 comes back as `cbFunRef` when a test collects the callback.
lua::LuaNotifications calling(const lua::KeptLuaState& owner) {
  return {[](const Notification&) { return true; }, lua::LuaCallBack{1, 2, owner}, {}};
}

// One transaction per notification, so successive posts are separate wake-ups for a waiting
// deliverer.
void post(const Driver& driver, std::int64_t status) {
  atomically([&](Transaction& tx) { notify(tx, driver, noTokenPlus, Terminate{status}); });
}

std::vector<std::string> texts(const std::vector<Notification>& notifications) {
  std::vector<std::string> described;
  for (const Notification& notification : notifications)
    described.push_back(describe(notification));
  return described;
}

std::vector<std::int64_t> ids(const std::vector<lua::KeptLuaState>& instances) {
  std::vector<std::int64_t> numbers;
  for (const lua::KeptLuaState& each : instances)
    numbers.push_back(each.luaId.unLuaId);
  return numbers;
}

// Reads the flag without lowering it, so a test can look without disturbing the deliverer.
bool wakeUpRaised(const Driver& driver) {
  return atomically([&](Transaction& tx) { return driver.rendezvous->luaWakeUp.read(tx); });
}

TEST(LuaSubscriptions, CollectTakesThePendingNotificationsOnce) {
  const Driver driver = newDriver();
  const lua::KeptLuaState polling = instance(1);
  // An instance that never subscribed gets an empty result, not an error.
  EXPECT_TRUE(collectLuaNotifications(driver, polling).first.empty());
  enableLuaNotifications(driver, polling, everything());
  post(driver, 1);
  post(driver, 2);
  const auto [taken, callBack] = collectLuaNotifications(driver, polling);
  EXPECT_EQ(texts(taken), (std::vector<std::string>{"Terminate 1", "Terminate 2"}));
  EXPECT_FALSE(callBack);
  EXPECT_TRUE(collectLuaNotifications(driver, polling).first.empty());
  // The subscription outlives being emptied: 3 arrives alone, without 1 and 2.
  post(driver, 3);
  EXPECT_EQ(texts(collectLuaNotifications(driver, polling).first),
            std::vector<std::string>{"Terminate 3"});
}

TEST(LuaSubscriptions, EnablingAgainDropsWhatWasPending) {
  const Driver driver = newDriver();
  const lua::KeptLuaState script = instance(1);
  enableLuaNotifications(driver, script, everything());
  post(driver, 1);
  // The whole entry is replaced: the notification of the first subscription goes, and the callback
  // of the second is there.
  enableLuaNotifications(driver, script, calling(script));
  const auto [taken, callBack] = collectLuaNotifications(driver, script);
  EXPECT_TRUE(taken.empty());
  ASSERT_TRUE(callBack);
  EXPECT_EQ(callBack->cbFunRef, 2);
}

TEST(LuaSubscriptions, DisableAndDeleteRemoveByInstanceNumber) {
  const Driver driver = newDriver();
  for (const std::int64_t id : {1, 2, 3})
    enableLuaNotifications(driver, instance(id), everything());
  // An empty set, the unknown 8 and the unknown 5 change nothing. Only 2 and 3 go, which leaves 1.
  deleteLuaNotifications(driver, {});
  disableLuaNotifications(driver, instance(2));
  disableLuaNotifications(driver, instance(8));
  deleteLuaNotifications(driver, {lua::LuaId{3}, lua::LuaId{5}});
  const LuaSubscriptions left =
      atomically([&](Transaction& tx) { return driver.rendezvous->luaNotifications.read(tx); });
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->first, lua::LuaId{1});
}

TEST(LuaSubscriptions, CallBacksComeBackInInstanceOrder) {
  const Driver driver = newDriver();
  // Subscribed as 7 then 3, so that the expected 3, 7 cannot come from the order of subscribing.
  // Instance 5 also has the notification pending but no callback, and is left out.
  for (const std::int64_t id : {7, 3})
    enableLuaNotifications(driver, instance(id), calling(instance(id)));
  enableLuaNotifications(driver, instance(5), everything());
  post(driver, 0);
  EXPECT_EQ(ids(getCallBackNotifications(driver)), (std::vector<std::int64_t>{3, 7}));
  EXPECT_FALSE(wakeUpRaised(driver));
  // Selecting 3 did not take its notification.
  EXPECT_EQ(collectLuaNotifications(driver, instance(3)).first.size(), 1u);
}

// The deliverer thread blocked in `getCallBackNotifications`, with what it
// returns once woken.
struct Deliverer {
  // The thread holds the driver by reference, so the driver must be declared before the deliverer.
  // The destructor of a future from `std::async` waits for its thread, so a test has to wake the
  // deliverer before it ends.
  explicit Deliverer(const Driver& driver)
      : result(std::async(std::launch::async,
                          [&driver] { return ids(getCallBackNotifications(driver)); })) {}
  bool returnsWithin(std::chrono::milliseconds wait) {
    return result.wait_for(wait) == std::future_status::ready;
  }
  std::future<std::vector<std::int64_t>> result;
};

TEST(LuaDeliverer, IsWokenByANotificationFromAnotherThread) {
  const Driver driver = newDriver();
  enableLuaNotifications(driver, instance(4), calling(instance(4)));
  Deliverer deliverer(driver);
  // The callback subscription exists, but nothing has been posted yet.
  EXPECT_FALSE(deliverer.returnsWithin(50ms));
  std::jthread poster([&] { post(driver, 1); });
  ASSERT_TRUE(deliverer.returnsWithin(10s));
  EXPECT_EQ(deliverer.result.get(), std::vector<std::int64_t>{4});
}

TEST(LuaDeliverer, SleepsWhileOnlyPollingSubscriptionsHaveNotifications) {
  const Driver driver = newDriver();
  enableLuaNotifications(driver, instance(1), everything());
  Deliverer deliverer(driver);
  post(driver, 1);
  post(driver, 2);
  EXPECT_FALSE(deliverer.returnsWithin(100ms));
  // The selection found no callback to run and went back to waiting before it could lower the
  // flag.
  EXPECT_TRUE(wakeUpRaised(driver));
  // A callback subscription with something pending ends the wait.
  enableLuaNotifications(driver, instance(2), calling(instance(2)));
  // Posts 1 and 2 came before instance 2 subscribed, so its list is empty and it is not ready.
  // Post 3 fills it, and only 2 is returned although 1 has three pending.
  EXPECT_FALSE(deliverer.returnsWithin(50ms));
  post(driver, 3);
  ASSERT_TRUE(deliverer.returnsWithin(10s));
  EXPECT_EQ(deliverer.result.get(), std::vector<std::int64_t>{2});
}

TEST(LuaDeliverer, ComesBackAtOnceWhenAScriptIsReady) {
  const Driver driver = newDriver();
  enableLuaNotifications(driver, instance(6), calling(instance(6)));
  post(driver, 1);
  EXPECT_EQ(ids(getCallBackNotifications(driver)), std::vector<std::int64_t>{6});
  // The notification is still pending, but nothing woke the deliverer since.
  Deliverer deliverer(driver);
  // The earlier call lowered the flag, and a list that is still full does not end the wait by
  // itself.
  EXPECT_FALSE(deliverer.returnsWithin(50ms));
  // Nothing new is posted here: the wake-up alone makes the deliverer look again and find the
  // notification of the first post.
  atomically([&](Transaction& tx) { someScriptReady(tx, driver); });
  ASSERT_TRUE(deliverer.returnsWithin(10s));
  EXPECT_EQ(deliverer.result.get(), std::vector<std::int64_t>{6});
}

} // namespace
} // namespace vornale::debugger::target
