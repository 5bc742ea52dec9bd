/*
 * Checks the session's handling of Lua instances and plug-ins, and along the way the closing of
 * the program's terminal and the register snapshot. The tests build a fresh session record, pass
 * it through the kernel functions and go on with the record they return. Subscriptions,
 * breakpoints and added commands sit in cells behind the record's handles, so a write through one
 * record shows in the records derived from it. The helpers fill these cells directly, and no Lua
 * script is run: an instance counts as running by its table flag alone. Tests that count
 * notifications empty the queue first.
 */
#include "debugger/kernel/state.hpp"

#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"
#include "platform/host_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

using target::test_support::newDriver;
using target::test_support::takeNotifications;

// The record of a new session whose dormant plug-ins are `plugins`.
KernelState sessionWith(std::vector<lua::DormantPlugin> plugins = {},
                        target::HostHandle terminal = nullptr) {
  target::Driver driver = newDriver();
  // Both channels are copied out before the driver is moved into the start record; taken
  // afterwards, they would be read from a moved-from object.
  auto responses = driver.rendezvous->responseChannel;
  auto notifications = driver.rendezvous->notificationChannel;
  return newKernelState(KernelStart{std::make_shared<CommandChannel>(), std::move(driver),
                                    std::move(responses), std::move(notifications), Parameters{},
                                    terminal, "/home/u", std::move(plugins),
                                    target::AddressConversion{},
                                    std::make_shared<LockedCell<target::SemiHostingState>>(
                                        target::SemiHostingState{terminal, {}})});
}

// Holds its own handle to the driver, because the record is moved into the same call that receives
// a reference to that driver.
std::pair<LuaInstances, KernelState> listing(KernelState state) {
  const auto driver = state._driver;
  return currentLuaInstances(*driver, std::move(state));
}

const target::Rendezvous& rendezvousOf(const KernelState& state) {
  return *state._driver->rendezvous;
}

// Lists the numbers in the table's own order, which the expectations below take to be ascending.
std::vector<std::int64_t> numbersOf(const LuaInstances& instances) {
  std::vector<std::int64_t> numbers;
  for (const auto& [id, entry] : instances)
    numbers.push_back(id.unLuaId);
  return numbers;
}

// Writes the subscription straight into the rendezvous. Subscribing the same instance again
// replaces the entry, which is how a test takes the callback away and leaves the bare
// subscription.
void subscribe(const KernelState& state, const lua::KeptLuaState& instance, bool withCallBack) {
  std::optional<lua::LuaCallBack> callBack;
  if (withCallBack)
    callBack = lua::LuaCallBack{0, 0, instance};
  atomically([&](Transaction& tx) {
    state._driver->rendezvous->luaNotifications.modify(tx, [&](target::LuaSubscriptions all) {
      all.insert_or_assign(instance.luaId,
                           lua::LuaSubscription{instance, {{}, std::move(callBack), {}}});
      return all;
    });
  });
}

// Reads the raw table, so it also shows subscriptions that carry no callback.
std::vector<std::int64_t> subscribers(const KernelState& state) {
  std::vector<std::int64_t> numbers;
  for (const auto& [id, subscription] : atomically(
           [&](Transaction& tx) { return state._driver->rendezvous->luaNotifications.read(tx); }))
    numbers.push_back(id.unLuaId);
  return numbers;
}

interaction::AddedCommand commandOf(const lua::CallBackOwner& owner, std::string name) {
  return {owner, std::move(name), std::nullopt, {}};
}

// The owner holds its own copy of the instance handle, so a command or breakpoint built with it
// keeps the Lua state open, as a registered function does.
lua::CallBackOwner ownerOf(const lua::KeptLuaState& instance) {
  return lua::LuaOwner{std::make_shared<const lua::KeptLuaState>(instance)};
}

// A session with instances 1 and 2 of `path`, both still running.
KernelState twoInstances() {
  // Only the table entries exist afterwards. No Lua state is created and _runningScripts stays
  // empty, so tests add the handles they need.
  KernelState state = sessionWith();
  state = addLuaInstance("/s/a.lua", std::move(state)).second;
  return addLuaInstance("/s/b.lua", std::move(state)).second;
}

// The highest number is removed before the third is added. Numbering by the largest remaining key
// would give 2 again; the counter gives 3.
TEST(LuaInstances, AreNumberedFromOneAndNeverReuseANumber) {
  KernelState state = sessionWith();
  // The record is passed on from step to step, since the advanced counter lives in the returned
  // one.
  auto [first, one] = addLuaInstance("/s/a.lua", state);
  auto [second, two] = addLuaInstance("/s/b.lua", one);
  const KernelState removed =
      removeLuaInstance(*two._notificationChannel, second, *two._driver, two);
  const auto [third, three] = addLuaInstance("/s/c.lua", removed);
  EXPECT_EQ(first, lua::LuaId{1});
  EXPECT_EQ(second, lua::LuaId{2});
  EXPECT_EQ(third, lua::LuaId{3});
  EXPECT_EQ(numbersOf(*three._luaInstances), (std::vector<std::int64_t>{1, 3}));
  // A new entry carries its path and starts out flagged as running.
  EXPECT_EQ(three._luaInstances->at(lua::LuaId{3}),
            (std::pair<std::string, bool>{"/s/c.lua", true}));
}

TEST(LuaInstances, ScriptReadyMarksOnlyItsEntry) {
  const KernelState state = scriptReady(lua::LuaId{2}, twoInstances());
  EXPECT_TRUE(state._luaInstances->at(lua::LuaId{1}).second);
  EXPECT_FALSE(state._luaInstances->at(lua::LuaId{2}).second);
  // Number 9 has no entry, so the call has to return the table unchanged and not throw.
  const KernelState unknown = scriptReady(lua::LuaId{9}, state);
  EXPECT_EQ(unknown._luaInstances, state._luaInstances);
}

// Neither instance has a subscription, breakpoint or command, so the running flag is all that can
// keep them in the listing.
TEST(LuaInstances, ARunningScriptSurvivesTheListingUnreferenced) {
  const KernelState running = twoInstances();
  const auto [listed, state] = currentLuaInstances(*running._driver, running);
  EXPECT_EQ(numbersOf(listed), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(numbersOf(*state._luaInstances), (std::vector<std::int64_t>{1, 2}));
}

// Instance 1's script has ended; a callback subscription or an added command
// keeps it, and once both are gone the next listing drops it with its
// remaining subscription and its variables.
TEST(LuaInstances, AFinishedInstanceLivesWhileSomethingRefersToIt) {
  KernelState state = scriptReady(lua::LuaId{1}, twoInstances());
  // Created apart from the table; the number 1 is what ties this state to the entry added by
  // twoInstances.
  const lua::KeptLuaState instance = lua::newLuaState(lua::LuaId{1});
  subscribe(state, instance, true);
  state._extraConsoleCommands->write({commandOf(ownerOf(instance), "mine")});
  // Gives instance 1 a set of variables, so that the end of the test can tell whether pruning
  // removes them as well.
  state = modifyField<&KernelState::_luaVariables>(std::move(state), [](const auto&) {
    return std::map<lua::LuaId, Variables>{{lua::LuaId{1}, newVariables}};
  });

  state = listing(std::move(state)).second;
  EXPECT_EQ(numbersOf(*state._luaInstances), (std::vector<std::int64_t>{1, 2}));

  // Empties the command list, leaving the subscription's callback as the last reference.
  state._extraConsoleCommands->write({});
  state = listing(std::move(state)).second;
  EXPECT_EQ(numbersOf(*state._luaInstances), (std::vector<std::int64_t>{1, 2}))
      << "the callback subscription alone keeps it";

  // Replaces the subscription by one without a callback. It still holds the Lua state but no
  // longer counts as a reference, so this listing drops instance 1.
  subscribe(state, instance, false);
  const auto [listed, pruned] = listing(std::move(state));
  EXPECT_EQ(numbersOf(listed), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(numbersOf(*pruned._luaInstances), (std::vector<std::int64_t>{2}));
  EXPECT_TRUE(subscribers(pruned).empty());
  EXPECT_TRUE(pruned._luaVariables->empty());
  // The stop flag is shared between copies of the handle, so the interrupt sent to the
  // subscription's copy can be seen on this one.
  EXPECT_TRUE(instance.luaStop->load());
}

// Isolates the command as the single reference: first owned by instance 1, which keeps it, then
// replaced by one of a plug-in, which does not.
TEST(LuaInstances, AnAddedCommandAloneKeepsAFinishedInstance) {
  KernelState state = scriptReady(lua::LuaId{1}, twoInstances());
  state._extraConsoleCommands->write({commandOf(ownerOf(lua::newLuaState(lua::LuaId{1})), "mine")});
  state = listing(std::move(state)).second;
  EXPECT_EQ(numbersOf(*state._luaInstances), (std::vector<std::int64_t>{1, 2}));
  state._extraConsoleCommands->write({commandOf(lua::PluginOwner{"p"}, "theirs")});
  state = listing(std::move(state)).second;
  EXPECT_EQ(numbersOf(*state._luaInstances), (std::vector<std::int64_t>{2}))
      << "a plug-in's command keeps no Lua instance";
}

TEST(LuaInstances, ABreakpointFunctionAloneKeepsAFinishedInstance) {
  KernelState state = scriptReady(lua::LuaId{1}, twoInstances());
  // Builds a table with the single breakpoint 1, whose callback has the given owner and an empty
  // function. Only the owner matters here, as the callback is not called.
  const auto ownedBy = [](lua::CallBackOwner owner) {
    Breakpoint breakpoint{};
    breakpoint.bpId = BPNo{1};
    breakpoint.bpCallBack =
        std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{owner, {}});
    return interaction::BreakpointTable{{BPNo{1}, breakpoint}};
  };
  const auto table = [&](const interaction::BreakpointTable& breakpoints) {
    atomically([&](Transaction& tx) {
      state._driver->rendezvous->currentBreakpoints.write(tx, breakpoints);
    });
  };
  table(ownedBy(ownerOf(lua::newLuaState(lua::LuaId{1}))));
  state = listing(std::move(state)).second;
  EXPECT_EQ(numbersOf(*state._luaInstances), (std::vector<std::int64_t>{1, 2}));
  // The breakpoint itself stays and just its owner changes, so the drop that follows is due to the
  // owner's kind and not to a missing breakpoint.
  table(ownedBy(lua::PluginOwner{"p"}));
  state = listing(std::move(state)).second;
  EXPECT_EQ(numbersOf(*state._luaInstances), (std::vector<std::int64_t>{2}))
      << "a plug-in's breakpoint function keeps no Lua instance";
}

TEST(LuaInstances, TheStateOfADroppedInstanceClosesWithItsLastHolder) {
  KernelState state = scriptReady(lua::LuaId{1}, twoInstances());
  // A weak pointer watches the Lua state without holding it, so the test does not itself keep it
  // open.
  std::weak_ptr<lua_State> luaState;
  {
    // The local handle lives in an inner scope. Once it ends, the subscription in the rendezvous
    // is the last holder.
    const lua::KeptLuaState instance = lua::newLuaState(lua::LuaId{1});
    luaState = instance.luaState;
    subscribe(state, instance, false);
  }
  EXPECT_FALSE(luaState.expired());
  state = listing(std::move(state)).second;
  EXPECT_EQ(numbersOf(*state._luaInstances), (std::vector<std::int64_t>{2}))
      << "a subscription without a callback keeps nothing alive";
  // Besides the subscription, the listing's own snapshot of the subscribers has to be gone by now;
  // a copy left anywhere would keep the state open.
  EXPECT_TRUE(luaState.expired());
}

// Instance 1 added two commands and owns breakpoint 1; instance 2 and the
// plug-in own the rest.
TEST(LuaInstances, RemovingOneTakesEverythingItRegisteredAndStopsItsScript) {
  KernelState state = twoInstances();
  const lua::KeptLuaState one = lua::newLuaState(lua::LuaId{1});
  const lua::KeptLuaState two = lua::newLuaState(lua::LuaId{2});
  // Both scripts are entered as running, so the removal has one to interrupt and one to leave
  // alone.
  state = withField<&KernelState::_runningScripts>(std::move(state),
                                                   std::vector<lua::KeptLuaState>{one, two});
  // The commands of instance 1 stand first and last, so the check on the names also shows that the
  // remaining ones keep their order: a, b, c, d becomes b, c.
  state._extraConsoleCommands->write({commandOf(ownerOf(one), "a"), commandOf(ownerOf(two), "b"),
                                      commandOf(lua::PluginOwner{"p"}, "c"),
                                      commandOf(ownerOf(one), "d")});
  const auto owned = [](std::int64_t number, lua::CallBackOwner owner) {
    Breakpoint breakpoint{};
    breakpoint.bpId = BPNo{number};
    breakpoint.bpCallBack =
        std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{owner, {}});
    return std::pair<const BPId, Breakpoint>{BPNo{number}, breakpoint};
  };
  atomically([&](Transaction& tx) {
    state._driver->rendezvous->currentBreakpoints.write(
        tx, {owned(1, ownerOf(one)), owned(2, ownerOf(two)), owned(3, lua::PluginOwner{"p"})});
    // Cleared beforehand, so that finding it true later proves the removal set it.
    state._driver->rendezvous->breakpointsUpdated.write(tx, false);
  });
  subscribe(state, one, true);
  subscribe(state, two, true);
  // Empties the queue, so the count of posted notifications below covers the removal alone.
  takeNotifications(*state._driver);

  const KernelState after =
      removeLuaInstance(*state._notificationChannel, lua::LuaId{1}, *state._driver, state);

  std::vector<std::string> names;
  for (const auto& command : after._extraConsoleCommands->read())
    names.push_back(command.name);
  EXPECT_EQ(names, (std::vector<std::string>{"b", "c"}));
  const auto posted = takeNotifications(*state._driver);
  // The whole removal posts one notification, which carries the remaining two commands and not the
  // removed ones.
  ASSERT_EQ(posted.size(), 1u);
  const auto* reconfigured =
      std::get_if<interaction::NotifyReconfigureCommands>(&posted[0].second.notification);
  ASSERT_TRUE(reconfigured);
  EXPECT_EQ(reconfigured->commands.size(), 2u);
  const auto [breakpoints, updated] = atomically([&](Transaction& tx) {
    return std::pair{rendezvousOf(after).currentBreakpoints.read(tx),
                     rendezvousOf(after).breakpointsUpdated.read(tx)};
  });
  std::vector<BPId> kept;
  for (const auto& [id, breakpoint] : breakpoints)
    kept.push_back(id);
  // Breakpoint 1 goes with the instance that owned its callback, while those of instance 2 and the
  // plug-in stay.
  EXPECT_EQ(kept, (std::vector<BPId>{BPNo{2}, BPNo{3}}));
  EXPECT_TRUE(updated);
  EXPECT_EQ(subscribers(after), (std::vector<std::int64_t>{2}));
  EXPECT_TRUE(one.luaStop->load());
  // Instance 2 was subscribed and running too, so a stop request sent to more than the chosen
  // instance would show here.
  EXPECT_FALSE(two.luaStop->load());
  ASSERT_EQ(after._runningScripts->size(), 1u);
  EXPECT_EQ(after._runningScripts->front().luaId, lua::LuaId{2});
  EXPECT_EQ(numbersOf(*after._luaInstances), (std::vector<std::int64_t>{2}));
}

// Each place that keeps an instance alive finds it: its running script,
// its subscription, a breakpoint callback and an added command; a number
// that none of them holds finds nothing.
TEST(LuaInstances, ALiveInstanceIsFoundWhereverItIsKept) {
  // Four separate instances, each placed with a single holder, so each lookup can succeed in just
  // one place.
  const lua::KeptLuaState running = lua::newLuaState(lua::LuaId{1});
  const lua::KeptLuaState subscribed = lua::newLuaState(lua::LuaId{2});
  const lua::KeptLuaState breakpointOwner = lua::newLuaState(lua::LuaId{3});
  const lua::KeptLuaState commandOwner = lua::newLuaState(lua::LuaId{4});
  // The table knows only 1 and 2. That 3 and 4 are found as well shows the lookup goes by the
  // holders and not by the table.
  KernelState state = withField<&KernelState::_runningScripts>(
      twoInstances(), std::vector<lua::KeptLuaState>{running});
  subscribe(state, subscribed, true);
  Breakpoint breakpoint{};
  breakpoint.bpId = BPNo{1};
  breakpoint.bpCallBack = std::make_shared<const lua::BreakpointCallBack>(
      lua::BreakpointCallBack{ownerOf(breakpointOwner), {}});
  atomically([&](Transaction& tx) {
    state._driver->rendezvous->currentBreakpoints.write(tx, {{BPNo{1}, breakpoint}});
  });
  state._extraConsoleCommands->write({commandOf(ownerOf(commandOwner), "c")});
  for (const lua::KeptLuaState& kept : {running, subscribed, breakpointOwner, commandOwner}) {
    const auto found = liveLuaInstance(kept.luaId, *state._driver, state);
    ASSERT_TRUE(found) << kept.luaId.unLuaId;
    // Comparing the stop flags' handles proves that the very same instance came back, not merely
    // one with the same number.
    EXPECT_EQ(found->luaStop, kept.luaStop) << kept.luaId.unLuaId;
  }
  EXPECT_FALSE(liveLuaInstance(lua::LuaId{5}, *state._driver, state));
}

// Ending an instance's code asks it to stop either way; it has ended when
// its lock is free, and not while another thread holds the lock all along.
TEST(LuaInstances, EndingLuaCodeWaitsForItsLock) {
  const lua::KeptLuaState idle = lua::newLuaState(lua::LuaId{1});
  // With no time to wait, the single attempt on the free lock has to be enough.
  EXPECT_TRUE(endLuaCode(idle, std::chrono::milliseconds(0)));
  EXPECT_TRUE(idle.luaStop->load());

  const lua::KeptLuaState blocked = lua::newLuaState(lua::LuaId{2});
  // Held by the test's thread until the end of the test, so the lock cannot become free during the
  // wait.
  const std::lock_guard held(*blocked.luaLock);
  std::optional<bool> ended;
  // The call runs on a second thread because this one owns the lock, and an attempt by the owner
  // would not meet a lock held elsewhere. Joining at once makes it sound to read the result on the
  // next line.
  std::jthread([&] { ended = endLuaCode(blocked, std::chrono::milliseconds(50)); }).join();
  EXPECT_EQ(ended, false);
  // The stop request goes out before the wait, so it stands even when the wait fails.
  EXPECT_TRUE(blocked.luaStop->load());
}

// Nothing belongs to number 9, yet the command list is announced and the breakpoints are marked as
// updated: both happen without regard to whether something was removed.
TEST(LuaInstances, RemovingAnUnknownNumberStillAnnouncesAndMarks) {
  const KernelState state = twoInstances();
  takeNotifications(*state._driver);
  const KernelState after =
      removeLuaInstance(*state._notificationChannel, lua::LuaId{9}, *state._driver, state);
  EXPECT_EQ(numbersOf(*after._luaInstances), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(takeNotifications(*state._driver).size(), 1u);
  EXPECT_TRUE(
      atomically([&](Transaction& tx) { return rendezvousOf(after).breakpointsUpdated.read(tx); }));
}

// A plug-in whose activation counts its runs in the value history's counter
// (so that a changed state shows) and fails when `fails` is set.
struct TestPlugin {
  // Shared with the activation function, which captures the pointer, so the test reads the count
  // from its own object after the plug-in has been copied into the session.
  std::shared_ptr<int> activations = std::make_shared<int>(0);
  bool fails = false;

  // The values are captured by copy, so the activation does not depend on this object still
  // existing. Set `fails` before calling this; a later change has no effect.
  lua::DormantPlugin dormant(std::string name) const {
    return {name, [name, activations = activations, fails = fails](
                      const DebuggerConfig&, const lua::ContextProvider&,
                      const interaction::ExternalInteraction&, const KernelState& state) {
              ++*activations;
              // The given record is left as it is and a changed copy is returned, in success and
              // failure alike, so a caller that drops the changes can be told apart.
              KernelState changed = state;
              changed._valueCounter = changed._valueCounter.rest();
              if (fails)
                return std::pair{
                    std::expected<lua::Plugin, std::string>(std::unexpected("activation failed")),
                    changed};
              // Switching off goes through removePluginInstance, which takes the name out of the
              // active plug-ins; deactivatePlugin relies on the plug-in for that.
              lua::Plugin plugin{name, [name](const KernelState& active) {
                                   return removePluginInstance(*active._notificationChannel, name,
                                                               *active._driver, active);
                                 }};
              return std::pair{std::expected<lua::Plugin, std::string>(plugin), changed};
            }};
  }
};

// The configuration, context and interaction are left empty, as the test plug-in ignores them.
PluginResult activate(const std::string& name, const KernelState& state) {
  return activatePlugin(DebuggerConfig{}, {}, name, interaction::ExternalInteraction{}, state);
}

// This message carries the name bare, whereas those about a known plug-in's activity put it in
// quotes.
TEST(Plugins, AnUnknownNameIsRefusedAsGiven) {
  const auto [result, state] = activate("x", sessionWith());
  EXPECT_EQ(result.error(), "unknown plug-in: x");
}

TEST(Plugins, ASecondActivationIsRefusedWithoutRunningTheActivation) {
  const TestPlugin plugin;
  const auto [first, active] =
      activate("branch-coverage", sessionWith({plugin.dormant("branch-coverage")}));
  ASSERT_TRUE(first);
  // Starts from the record the first activation returned; with the original one, the plug-in would
  // still count as inactive.
  const auto [second, after] = activate("branch-coverage", active);
  EXPECT_EQ(second.error(), R"(plug-in "branch-coverage" is already active)");
  // The count stays at 1, so the refusal came before the activation function was called.
  EXPECT_EQ(*plugin.activations, 1);
  EXPECT_EQ(after._activePlugins, active._activePlugins);
}

TEST(Plugins, ActivationAfterDeactivationRunsTheActivationAgain) {
  const TestPlugin plugin;
  KernelState state = sessionWith({plugin.dormant("p")});
  state = activate("p", std::move(state)).second;
  EXPECT_TRUE(state._activePlugins->contains("p"));
  auto [deactivated, off] = deactivatePlugin("p", std::move(state));
  ASSERT_TRUE(deactivated);
  EXPECT_TRUE(off._activePlugins->empty());
  // Deactivation leaves the dormant entry alone, and it is what the second activation looks up.
  EXPECT_TRUE(off._dormantPlugins->contains("p"));
  const auto [again, on] = activate("p", std::move(off));
  EXPECT_TRUE(again);
  EXPECT_TRUE(on._activePlugins->contains("p"));
  // One run for each activation: the plug-in record from the first is not stored and used again.
  EXPECT_EQ(*plugin.activations, 2);
}

TEST(Plugins, AFailingActivationKeepsItsChangesButLeavesThePluginInactive) {
  TestPlugin plugin;
  plugin.fails = true;
  const auto [result, state] = activate("p", sessionWith({plugin.dormant("p")}));
  EXPECT_EQ(result.error(), "activation failed");
  EXPECT_TRUE(state._activePlugins->empty());
  // The counter of a new session stands at 1 and the activation moves it on by one before failing,
  // so 2 shows that the changed record was returned.
  EXPECT_EQ(state._valueCounter.first(), 2) << "the activation's change stays";
}

TEST(Plugins, DeactivatingAnInactiveNameQuotesItWithEscapes) {
  const TestPlugin plugin;
  const KernelState state = sessionWith({plugin.dormant("branch-coverage")});
  EXPECT_EQ(deactivatePlugin("branch-coverage", state).first.error(),
            R"(plug-in "branch-coverage" is not active)");
  // A quote inside the name comes out with a backslash, so it cannot be taken for the end of the
  // name. The name is not a dormant plug-in either, but deactivation looks only at the active ones
  // and gives the same message.
  EXPECT_EQ(deactivatePlugin("a\"b", state).first.error(), R"(plug-in "a\"b" is not active)");
}

// The functions are left empty, so the name is all that differs between the records compared.
TEST(Plugins, RecordsAreTheSameAndOrderedByName) {
  EXPECT_EQ((lua::Plugin{"a", {}}), (lua::Plugin{"a", {}}));
  EXPECT_LT((lua::Plugin{"a", {}}), (lua::Plugin{"b", {}}));
  EXPECT_LT((lua::DormantPlugin{"a", {}}), (lua::DormantPlugin{"b", {}}));
}

// The secondary side of a new pseudo terminal, opened as the program's
// terminal; the primary side stays open in `primary`.
target::HostHandle openPty(int& primary) {
  // O_NOCTTY keeps the new terminal from becoming the test process's controlling terminal; the
  // secondary side is opened with it for the same reason.
  primary = posix_openpt(O_RDWR | O_NOCTTY);
  // The order matters: the secondary side can be opened only after access to it was granted and it
  // was unlocked. A failure at any step gives a null handle, which the test asserts against.
  if (primary < 0 || grantpt(primary) != 0 || unlockpt(primary) != 0)
    return nullptr;
  return platform::HostFile::open(ptsname(primary), O_RDWR | O_NOCTTY);
}

// Copies the handle out from under the cell's lock, so the caller compares its own copy.
target::HostHandle semihostingTerminal(const KernelState& state) {
  return state._semiHostingState->with([](const target::SemiHostingState& s) { return s.mTty; });
}

TEST(InferiorTerminal, ClosingTwiceClosesOnceAndTakesItFromSemihosting) {
  int primary = -1;
  const target::HostHandle terminal = openPty(primary);
  ASSERT_TRUE(terminal);
  KernelState state = sessionWith({}, terminal);
  // Makes sure that semihosting starts out with the same terminal; otherwise, finding none after
  // the close would prove nothing.
  ASSERT_EQ(semihostingTerminal(state), terminal);

  state = closeInferiorTTY(std::move(state));
  // The test's own handle still refers to the file, so it can see that the file was really closed
  // and not just dropped from the record.
  EXPECT_FALSE(terminal->isOpen());
  EXPECT_FALSE(state._inferiorTTY);
  EXPECT_FALSE(semihostingTerminal(state));
  // The record has no terminal any more, so the second call has nothing to close and must leave it
  // that way.
  const KernelState again = closeInferiorTTY(state);
  EXPECT_FALSE(again._inferiorTTY);
  // The primary side is a plain descriptor that no handle owns, so the test closes it itself.
  close(primary);
}

TEST(RegisterSnapshot, ReplacesOnlyItsField) {
  KernelState state = sessionWith();
  state = setLatestRegisterValues(std::move(state), {{1, 5}});
  // Works on a copy of the record, so the earlier one must still show the value 5 for register 1
  // afterwards.
  const KernelState emptied = setLatestRegisterValues(state, {});
  EXPECT_TRUE(emptied._latestRegisterValues->empty());
  EXPECT_EQ(state._latestRegisterValues->at(1), 5u);
  // Fields that have nothing to do with registers must come through the replacement unchanged.
  EXPECT_EQ(emptied._parameters, state._parameters);
  EXPECT_EQ(emptied._luaInstances, state._luaInstances);
  EXPECT_EQ(emptied._valueHistory, state._valueHistory);
}

} // namespace
} // namespace vornale::debugger::kernel
