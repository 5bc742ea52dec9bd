#include "debugger/target/stop_notification.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/expression/typing/expression_test_builders.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/display_expressions.hpp"
#include "debugger/target/lua_subscriptions.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::target {
namespace stop_notification_test {
namespace {

using namespace kernel::interaction;
using kernel::BPId;
using kernel::BPNo;
using kernel::Breakpoint;
using test_support::at;
using test_support::newCore;
using test_support::newDriver;
using test_support::numbers;
using test_support::onlyCore;

const TokenPlus runToken{numToken(5), nullptr, nullptr, std::nullopt};

std::string describe(const Command& command) {
  return std::visit(common::overloaded{
                        [](const Echo& c) { return c.text; },
                        [](const SilentStop&) { return std::string("silent"); },
                        [](const auto&) { return std::string("other"); },
                    },
                    command.command);
}

std::string describe(const std::vector<Command>& commands) {
  std::string text = "[";
  for (const Command& command : commands)
    text += (text.size() > 1 ? "," : "") + describe(command);
  return text + "]";
}

std::string describe(const StopReason& reason) {
  return std::visit(common::overloaded{
                        [](const EndSteppingRange&) { return std::string("EndSteppingRange"); },
                        [](const StopSignal& r) { return "StopSignal " + signalName(r.signal); },
                        [](const BreakpointHit& r) {
                          std::string text = "BreakpointHit [";
                          for (const BPId& id : r.breakpoints)
                            text += (text.back() == '[' ? "" : ",") + common::show(id);
                          return text + "]";
                        },
                        [](const auto&) { return std::string("other"); },
                    },
                    reason);
}

std::string describe(const Notification& notification);

// The displays' numbers, then the stop record they were handed over with,
// when it carries the running command's token.
std::string describe(const DisplayExpressions& displays) {
  std::string text = "DisplayExpressions [";
  for (const auto& [number, entry] : displays.expressions)
    text += (text.back() == '[' ? "" : ",") + std::to_string(number);
  text += "]";
  if (displays.heldStop)
    text += displays.heldStop->first == runToken.token
                ? " then " + describe(displays.heldStop->second)
                : " then a record under another token";
  return text;
}

// The record's reason, core, thread, stopped and all threads and address;
// the queued command's kind and what the tests look at.
std::string describe(const Notification& notification) {
  return std::visit(
      common::overloaded{
          [](const AsyncStopped& n) {
            return "AsyncStopped " + describe(n.reason) + " core " +
                   std::to_string(n.core.unCoreId) + " thread " +
                   std::to_string(n.stoppedBy.unThreadId) + " stopped " + numbers(n.stopped) +
                   " all " + numbers(n.all) + " at " +
                   std::to_string(n.location.locAdr._address._unAddress);
          },
          [](const EnqueueCommands& n) {
            return "EnqueueCommands " +
                   std::visit(common::overloaded{
                                  [](const DisplayExpressions& c) { return describe(c); },
                                  [](const BreakCommands& c) {
                                    std::string ids = "[";
                                    for (const BPId& id : c.breakpoints)
                                      ids += (ids.size() > 1 ? "," : "") + common::show(id);
                                    return "BreakCommands " + ids + "] " + describe(c.commands);
                                  },
                                  [](const StepCommands& c) {
                                    return "StepCommands " + describe(c.commands);
                                  },
                                  [](const auto&) { return std::string("other"); },
                              },
                              n.command.command);
          },
          [](const auto&) { return std::string("other"); },
      },
      notification.notification);
}

std::shared_ptr<const Command> echo(std::string text) {
  return std::make_shared<const Command>(Echo{std::move(text)});
}

std::shared_ptr<const expression::DisplayExpression> display(bool active) {
  return std::make_shared<const expression::DisplayExpression>(
      expression::DisplayExpression{active, expression::test::sym("x"), std::nullopt});
}

Breakpoint withCommands(std::int64_t number, std::vector<std::shared_ptr<const Command>> commands) {
  Breakpoint b;
  b.bpId = BPNo{number};
  b.bpActive = true;
  b.bpCommands = std::move(commands);
  return b;
}

// A program whose thread 1 runs on the only core, stopped at a breakpoint;
// stop records are announced under the token of the command that ran it.
class StopNotification : public testing::TestWithParam<Interpreter> {
protected:
  StopNotification() {
    setThreads({{ThreadId{1}, RunStateKind::HitBreakpoint}});
    const Core only = core();
    atomically([&](Transaction& tx) { only.coreThread->write(tx, ThreadId{1}); });
  }

  Core core() const {
    return atomically([&](Transaction& tx) { return getCores(tx, driver).at(onlyCore); });
  }

  void setThreads(const std::vector<std::pair<ThreadId, RunStateKind>>& threads) {
    kernel::Threads map;
    for (const auto& [id, state] : threads)
      map.emplace(id, test_support::thread(id, state, std::nullopt, onlyCore));
    atomically([&](Transaction& tx) { driver.rendezvous->threadMap.write(tx, map); });
  }

  void setBreakpoints(const std::vector<Breakpoint>& breakpoints) {
    BreakpointTable table;
    for (const Breakpoint& b : breakpoints)
      table.emplace(b.bpId, b);
    atomically([&](Transaction& tx) { driver.rendezvous->currentBreakpoints.write(tx, table); });
  }

  void setStepCommands(std::vector<Command> commands) {
    atomically([&](Transaction& tx) { driver.rendezvous->stepCommands.write(tx, commands); });
  }

  void stop(StopReason reason, ThreadId thread = ThreadId{1}) {
    stoppedNotification(driver, core(), thread, runToken, asyncStopped(std::move(reason)),
                        at(0x30));
  }

  // What the stop posted, in order, checking that it all went the one way
  // of the interpreter: notifications for the machine interface, answers to
  // the running command for the console.
  std::vector<std::string> announced() {
    const auto notifications = test_support::takeNotifications(driver);
    const auto responses = test_support::takeResponses(*driver.rendezvous->responseChannel);
    std::vector<std::string> texts;
    if (GetParam() == Interpreter::MI) {
      EXPECT_TRUE(responses.empty());
      for (const auto& [token, notification] : notifications) {
        EXPECT_EQ(token, runToken.token);
        texts.push_back(describe(notification));
      }
      return texts;
    }
    EXPECT_TRUE(notifications.empty());
    for (const auto& [token, response] : responses) {
      EXPECT_EQ(token, runToken.token);
      const auto* wrapped = std::get_if<WrappedNotification>(&response.response);
      if (!wrapped) {
        ADD_FAILURE() << "an answer other than a wrapped notification";
        continue;
      }
      texts.push_back(describe(wrapped->notification));
    }
    return texts;
  }

  // A stop's record and its displays in the interpreter's order: the
  // console's record comes first, the machine interface's comes after the
  // displays, handed over with them.
  std::vector<std::string> recordAndDisplays(const std::string& record,
                                             const std::string& displays) const {
    if (GetParam() == Interpreter::MI)
      return {displays + " then " + record};
    return {record, displays};
  }

  // What the kernel does once the displays that a stop's record waits for
  // are answered, the record's post left out.
  void answerDisplays() {
    atomically([&](Transaction& tx) { driver.rendezvous->heldStopRecord.write(tx, nullptr); });
  }

  // What a stop that a silent list silences posts before the list: the
  // console leaves its record out; an MI client, which learns of every stop
  // from its record, gets it all the same.
  std::vector<std::string> silenced(const std::string& record, const std::string& displays) const {
    if (GetParam() == Interpreter::MI)
      return recordAndDisplays(record, displays);
    return {displays};
  }

  Driver driver = newDriver(GetParam());
};

using Texts = std::vector<std::string>;

Texts joined(Texts first, const Texts& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

TEST_P(StopNotification, BreakpointHitQueuesTheDisplaysThenTheCommandsOfTheHitBreakpoints) {
  setBreakpoints({withCommands(1, {echo("one")}), withCommands(2, {echo("two")}),
                  withCommands(3, {echo("three"), echo("again")})});
  insertDisplayExpression(driver, display(true));
  stop(BreakpointHit{{BPNo{3}, BPNo{1}}});
  EXPECT_EQ(announced(),
            joined(recordAndDisplays("AsyncStopped BreakpointHit [3,1] core 0 thread 1 stopped [1] "
                                     "all [1] at 48",
                                     "EnqueueCommands DisplayExpressions [1]"),
                   {"EnqueueCommands BreakCommands [1,3] [one,three,again]"}));
}

TEST_P(StopNotification, SilentStopAmongBreakpointCommandsLeavesOutTheConsolesStopRecord) {
  setBreakpoints({withCommands(1, {echo("one")}),
                  withCommands(3, {std::make_shared<const Command>(SilentStop{}), echo("three")})});
  insertDisplayExpression(driver, display(true));
  stop(BreakpointHit{{BPNo{1}, BPNo{3}}});
  EXPECT_EQ(announced(),
            joined(silenced("AsyncStopped BreakpointHit [1,3] core 0 thread 1 stopped [1] all [1] "
                            "at 48",
                            "EnqueueCommands DisplayExpressions [1]"),
                   {"EnqueueCommands BreakCommands [1,3] [one,silent,three]"}));
}

TEST_P(StopNotification, HitsWithoutCommandsOrGoneFromTheTableQueueNoCommands) {
  setBreakpoints({withCommands(1, {})});
  insertDisplayExpression(driver, display(true));
  stop(BreakpointHit{{BPNo{1}, BPNo{4}}});
  EXPECT_EQ(announced(), recordAndDisplays("AsyncStopped BreakpointHit [1,4] core 0 thread 1 "
                                           "stopped [1] all [1] at 48",
                                           "EnqueueCommands DisplayExpressions [1]"));
}

TEST_P(StopNotification, EndOfStepQueuesTheStepCommands) {
  const std::string record =
      "AsyncStopped EndSteppingRange core 0 thread 1 stopped [1] all [1] at 48";
  const std::string displays = "EnqueueCommands DisplayExpressions [1]";
  const struct {
    std::vector<Command> stepCommands;
    Texts expected;
  } cases[] = {
      {{}, recordAndDisplays(record, displays)},
      {{Echo{"a"}, Echo{"b"}},
       joined(recordAndDisplays(record, displays), {"EnqueueCommands StepCommands [a,b]"})},
      {{Echo{"a"}, SilentStop{}},
       joined(silenced(record, displays), {"EnqueueCommands StepCommands [a,silent]"})},
  };
  insertDisplayExpression(driver, display(true));
  for (const auto& c : cases) {
    setStepCommands(c.stepCommands);
    stop(EndSteppingRange{});
    EXPECT_EQ(announced(), c.expected) << describe(c.stepCommands);
    answerDisplays();
  }
}

TEST_P(StopNotification, StepCommandsAndBreakpointCommandsBelongToTheirOwnStops) {
  setStepCommands({Echo{"step"}});
  setBreakpoints({withCommands(1, {echo("one")})});
  stop(StopSignal{kernel::Interrupt{}});
  EXPECT_EQ(announced(),
            (Texts{"AsyncStopped StopSignal SIGINT core 0 thread 1 stopped [1] all [1] at 48"}));
}

TEST_P(StopNotification, StoppingThreadComesFirstThenTheOthersUnderControl) {
  setThreads({{ThreadId{1}, RunStateKind::Stopped},
              {ThreadId{2}, RunStateKind::Running},
              {ThreadId{3}, RunStateKind::Running}});
  const Core only = core();
  atomically([&](Transaction& tx) { only.coreThread->write(tx, ThreadId{2}); });
  stop(EndSteppingRange{}, ThreadId{2});
  EXPECT_EQ(
      announced(),
      (Texts{"AsyncStopped EndSteppingRange core 0 thread 2 stopped [2,1] all [1,2,3] at 48"}));
}

TEST_P(StopNotification, ThreadMissingFromTheMapIsListedFirstButNotAmongAllThreads) {
  setThreads({{ThreadId{1}, RunStateKind::Stopped}, {ThreadId{3}, RunStateKind::IllegalInstr}});
  const Core only = core();
  atomically([&](Transaction& tx) { only.coreThread->write(tx, ThreadId{2}); });
  stop(EndSteppingRange{}, ThreadId{2});
  EXPECT_EQ(
      announced(),
      (Texts{"AsyncStopped EndSteppingRange core 0 thread 2 stopped [2,1,3] all [1,3] at 48"}));
}

// A client acting on the stop record at once must find the thread stopped:
// the record and the run state change in one transaction, which answers
// the console nothing beyond the stop.
TEST_P(StopNotification, TheStoppingThreadIsStoppedWhenTheStopIsPosted) {
  setThreads({{ThreadId{1}, RunStateKind::Running}, {ThreadId{2}, RunStateKind::Running}});
  stop(EndSteppingRange{});
  EXPECT_EQ(announced(),
            (Texts{"AsyncStopped EndSteppingRange core 0 thread 1 stopped [1] all [1,2] at 48"}));
  const auto stateOf = [&](ThreadId id) {
    return *atomically([&](Transaction& tx) { return getThread(tx, driver, id); })->threadRunState;
  };
  EXPECT_EQ(stateOf(ThreadId{1}), RunState{RunStateKind::Stopped});
  EXPECT_EQ(stateOf(ThreadId{2}), RunState{RunStateKind::Running});
}

// A command that judged the thread's registers moving answers before the
// stop's record: the stop waits until no command owes a read of its
// thread, whatever other threads are owed.
TEST_P(StopNotification, TheStopWaitsForTheCommandsThatJudgedItsRegistersMoving) {
  setThreads({{ThreadId{1}, RunStateKind::Running}});
  const auto owe = [&](std::multiset<ThreadId> owed) {
    atomically([&](Transaction& tx) { driver.rendezvous->registerReadsOwed.write(tx, owed); });
  };
  owe({ThreadId{1}, ThreadId{1}, ThreadId{2}});
  std::jthread stopping([&] { stop(EndSteppingRange{}); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  owe({ThreadId{1}, ThreadId{2}});
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(announced(), Texts{});
  owe({ThreadId{2}});
  stopping.join();
  EXPECT_EQ(announced(),
            (Texts{"AsyncStopped EndSteppingRange core 0 thread 1 stopped [1] all [1] at 48"}));
}

TEST_P(StopNotification, InactiveDisplayExpressionsAreNotQueued) {
  insertDisplayExpression(driver, display(false));
  stop(EndSteppingRange{});
  EXPECT_EQ(announced(),
            (Texts{"AsyncStopped EndSteppingRange core 0 thread 1 stopped [1] all [1] at 48"}));
}

TEST_P(StopNotification, StopRecordCarriesTheUpgradedLocationAlsoRecordedInTheThread) {
  atomically([&](Transaction& tx) {
    driver.rendezvous->upgradeLocationWithDisasm.write(
        tx, [](const Driver&, const Core&, const Location&) { return at(0x77); });
  });
  stop(EndSteppingRange{});
  EXPECT_EQ(announced(),
            (Texts{"AsyncStopped EndSteppingRange core 0 thread 1 stopped [1] all [1] at 119"}));
  const kernel::Thread recorded =
      *atomically([&](Transaction& tx) { return getThread(tx, driver, ThreadId{1}); });
  EXPECT_EQ(recorded.threadLocation->locAdr._address._unAddress, 0x77U);
}

INSTANTIATE_TEST_SUITE_P(BothInterpreters, StopNotification,
                         testing::Values(Interpreter::Console, Interpreter::MI),
                         [](const auto& info) { return std::string(interpreterText(info.param)); });

// Only an MI session holds a stop's record for its displays.
class MIStopNotification : public StopNotification {};

// A stop whose record still waits for its displays when the next stop
// comes is told first: no stop is lost or told out of order. The record
// that waits is the new one's, which its displays post (`postHeldStop`);
// the old one's displays post nothing more.
TEST_P(MIStopNotification, AStopRecordStillWaitingIsToldBeforeTheNextStop) {
  insertDisplayExpression(driver, display(true));
  const auto heldRecord = [&] {
    return atomically([&](Transaction& tx) { return driver.rendezvous->heldStopRecord.read(tx); });
  };
  stop(EndSteppingRange{});
  (void)announced();
  const auto first = heldRecord();
  ASSERT_NE(first, nullptr);
  stop(BreakpointHit{{BPNo{1}}});
  EXPECT_EQ(announced(),
            (Texts{"AsyncStopped EndSteppingRange core 0 thread 1 stopped [1] all [1] at 48",
                   "EnqueueCommands DisplayExpressions [1] then AsyncStopped BreakpointHit [1] "
                   "core 0 thread 1 stopped [1] all [1] at 48"}));
  const auto second = heldRecord();
  ASSERT_NE(second, nullptr);
  atomically([&](Transaction& tx) { postHeldStop(tx, driver, first); });
  EXPECT_EQ(announced(), Texts{});
  atomically([&](Transaction& tx) { postHeldStop(tx, driver, second); });
  EXPECT_EQ(announced(),
            Texts{"AsyncStopped BreakpointHit [1] core 0 thread 1 stopped [1] all [1] at 48"});
  EXPECT_EQ(heldRecord(), nullptr);
}

// An edit of the breakpoints that a client's line makes, taken by the
// kernel before a stop and carried out while the stop's record waits for
// its displays, tells the record first: the stop's list came from the table
// before the edit, so the client must read the stop before the edit's
// answer. Each edit in turn; a script's call leaves the record waiting.
TEST_P(MIStopNotification, AClientsEditOfTheBreakpointsTellsTheStopRecordThatWaitsFirst) {
  using Edit = std::function<void(Transaction&)>;
  const std::vector<std::pair<std::string, Edit>> edits{
      {"delete 1", [&](Transaction& tx) { (void)removeBreakpoint(tx, driver, BPNo{1}); }},
      {"delete", [&](Transaction& tx) { removeBreakpoints(tx, driver); }},
      {"commands 1",
       [&](Transaction& tx) {
         (void)updateBreakpoint(
             tx, [](const Breakpoint&) { return std::optional(withCommands(1, {echo("new")})); },
             driver, BPNo{1});
       }},
      {"disable", [&](Transaction& tx) {
         updateBreakpoints(
             tx,
             [](Breakpoint b) {
               b.bpActive = false;
               return b;
             },
             driver);
       }}};
  // What the kernel notes as it takes a line, before the stop comes.
  const auto take = [&](bool script) {
    atomically([&](Transaction& tx) {
      driver.rendezvous->stopActions.modify(tx, [&](StopActions actions) {
        actions.takenAfter = actions.posted();
        actions.takenFromScript = script;
        return actions;
      });
    });
  };
  insertDisplayExpression(driver, display(true));
  const std::string record =
      "AsyncStopped BreakpointHit [1] core 0 thread 1 stopped [1] all [1] at 48";
  const Texts stopPosts{"EnqueueCommands DisplayExpressions [1] then " + record,
                        "EnqueueCommands BreakCommands [1] [old]"};
  for (const bool script : {false, true})
    for (const auto& [name, edit] : edits) {
      SCOPED_TRACE(name + (script ? ", a script's call" : ", a client's line"));
      setBreakpoints({withCommands(1, {echo("old")})});
      take(script);
      stop(BreakpointHit{{BPNo{1}}});
      EXPECT_EQ(announced(), stopPosts);
      atomically(edit);
      EXPECT_EQ(announced(), script ? Texts{} : Texts{record});
      EXPECT_EQ((atomically([&](Transaction& tx) {
                   return driver.rendezvous->heldStopRecord.read(tx);
                 }) == nullptr),
                !script);
      answerDisplays();
    }
  // A line taken after the stop (the kernel takes none before the actions
  // have run) finds no record waiting, and tells nothing.
  take(false);
  atomically([&](Transaction& tx) { removeBreakpoints(tx, driver); });
  EXPECT_EQ(announced(), Texts{});
}

INSTANTIATE_TEST_SUITE_P(OnlyMI, MIStopNotification, testing::Values(Interpreter::MI),
                         [](const auto& info) { return std::string(interpreterText(info.param)); });

TEST(ConsoleStopNotification, AnswersOfATokenWithoutChannelGoToTheResponseChannel) {
  const Driver driver = newDriver(Interpreter::Console);
  const Core only = atomically([&](Transaction& tx) { return getCores(tx, driver).at(onlyCore); });
  // The core runs the thread: a core without one ran a killed program.
  atomically([&](Transaction& tx) { only.coreThread->write(tx, ThreadId{1}); });
  stoppedNotification(driver, only, ThreadId{1}, noTokenPlus, asyncStopped(EndSteppingRange{}),
                      at(0x30));
  const auto responses = test_support::takeResponses(*driver.rendezvous->responseChannel);
  ASSERT_EQ(responses.size(), 1U);
  EXPECT_EQ(responses[0].first, noToken);
  EXPECT_TRUE(std::holds_alternative<WrappedNotification>(responses[0].second.response));
  EXPECT_TRUE(test_support::takeNotifications(driver).empty());
}

// A restart killed the program between the core's stop and its telling:
// the thread is gone and the core has none yet, so nothing is told.
TEST(ConsoleStopNotification, TheStopOfAThreadThatAKillTookIsNotTold) {
  const Driver driver = newDriver(Interpreter::MI);
  const Core only = atomically([&](Transaction& tx) { return getCores(tx, driver).at(onlyCore); });
  atomically([&](Transaction& tx) { only.coreThread->write(tx, std::nullopt); });
  stoppedNotification(driver, only, ThreadId{1}, noTokenPlus, asyncStopped(EndSteppingRange{}),
                      at(0x30));
  EXPECT_TRUE(test_support::takeNotifications(driver).empty());
  EXPECT_TRUE(test_support::takeResponses(*driver.rendezvous->responseChannel).empty());
}

// A script's command carries the script's answer queue, which holds the
// answers to the script's own lines alone: the stop of its run is the
// console's notification, which the script's subscription takes too. The
// stop of a command without a queue stays the console's answer, and the
// subscription takes it as well.
TEST(ConsoleStopNotification,
     AStopOfAScriptsRunIsTheConsolesNotificationAndReachesItsSubscription) {
  for (const bool fromScript : {true, false}) {
    SCOPED_TRACE(fromScript ? "script" : "console");
    const Driver driver = newDriver(Interpreter::Console);
    const lua::KeptLuaState script{nullptr, lua::LuaId{1}, nullptr, nullptr, nullptr};
    enableLuaNotifications(driver, script,
                           {[](const Notification&) { return true; }, std::nullopt, {}});
    const auto queue = std::make_shared<TChan<TokenResponse>>();
    TokenPlus tp{numToken(4), nullptr, nullptr, std::nullopt};
    if (fromScript)
      tp.token.tokenResponseChannel = {queue, nullptr};
    const Core only =
        atomically([&](Transaction& tx) { return getCores(tx, driver).at(onlyCore); });
    atomically([&](Transaction& tx) { only.coreThread->write(tx, ThreadId{1}); });
    stoppedNotification(driver, only, ThreadId{1}, tp, asyncStopped(EndSteppingRange{}), at(0x30));
    // Whoever started the run, the stop reaches the subscription.
    const auto taken = collectLuaNotifications(driver, script).first;
    ASSERT_EQ(taken.size(), 1U);
    EXPECT_TRUE(std::holds_alternative<AsyncStopped>(taken[0].notification));
    EXPECT_TRUE(test_support::takeResponses(*queue).empty());
    EXPECT_EQ(test_support::takeResponses(*driver.rendezvous->responseChannel).size(),
              fromScript ? 0U : 1U);
    const auto shown = test_support::takeNotifications(driver);
    ASSERT_EQ(shown.size(), fromScript ? 1U : 0U);
    if (fromScript) {
      EXPECT_TRUE(std::holds_alternative<AsyncStopped>(shown[0].second.notification));
    }
  }
}

// A stop request of thread 1 (on the only core) and thread 2 (on core 1),
// asked for by the command with token 3; announced to the machine interface.
class RequestedStop : public testing::Test {
protected:
  explicit RequestedStop(Interpreter interpreter = Interpreter::MI)
      : driver(newDriver(interpreter)) {
    atomically([&](Transaction& tx) {
      Rendezvous& rendezvous = *driver.rendezvous;
      rendezvous.cores.modify(tx, [&](Cores cores) {
        cores.emplace(secondCore.coreId, secondCore);
        return cores;
      });
      getCores(tx, driver).at(onlyCore).coreThread->write(tx, ThreadId{1});
      secondCore.coreThread->write(tx, ThreadId{2});
      test_support::serveCoresThread(tx, driver, getCores(tx, driver).at(onlyCore));
      test_support::serveCoresThread(tx, driver, secondCore);
      kernel::Threads threads;
      for (const std::int64_t id : {1, 2, 3})
        threads.emplace(ThreadId{id}, test_support::thread(ThreadId{id}, RunStateKind::Running));
      rendezvous.threadMap.write(tx, threads);
    });
  }

  Core coreOf(CoreId id) const {
    return atomically([&](Transaction& tx) { return getCores(tx, driver).at(id); });
  }

  void request(std::set<ThreadId> threads) {
    atomically([&](Transaction& tx) {
      driver.rendezvous->targetStop.write(tx, TargetStop{true, std::move(threads), requester});
    });
  }

  // The flag, the pending threads and the token number of the request.
  std::string stopRequest() const {
    const auto [pending, threads, tp] =
        atomically([&](Transaction& tx) { return driver.rendezvous->targetStop.read(tx); });
    return std::string(pending ? "true " : "false ") +
           numbers(std::vector<ThreadId>(threads.begin(), threads.end())) + " " +
           (tp.token.tokenNumber ? std::to_string(*tp.token.tokenNumber) : "none");
  }

  std::vector<std::string> announced() {
    std::vector<std::string> texts;
    for (const auto& [token, notification] : test_support::takeNotifications(driver))
      texts.push_back((token.tokenNumber ? std::to_string(*token.tokenNumber) : "none") + ": " +
                      describe(notification));
    return texts;
  }

  Driver driver;
  Core secondCore = newCore(CoreId{1});
  TokenPlus requester{numToken(3), nullptr, nullptr, std::nullopt};
};

TEST_F(RequestedStop, EachNamedThreadIsAnnouncedToTheRequesterAndTheLastEndsTheRequest) {
  request({ThreadId{1}, ThreadId{2}});
  EXPECT_TRUE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), requester));
  EXPECT_EQ(stopRequest(), "true [2] 3");
  EXPECT_EQ(announced(), (Texts{"3: AsyncStopped StopSignal SIGINT core 0 thread 1 stopped [1] "
                                "all [1,2,3] at 16"}));

  // Thread 1 is stopped since its own announcement.
  EXPECT_TRUE(reportRequestedStop(driver, secondCore, at(0x11), requester));
  EXPECT_EQ(stopRequest(), "false [] none");
  EXPECT_EQ(announced(), (Texts{"3: AsyncStopped StopSignal SIGINT core 1 thread 2 stopped [2,1] "
                                "all [1,2,3] at 17"}));
}

TEST_F(RequestedStop, WithoutARequestForTheCoreThreadNothingHappens) {
  EXPECT_FALSE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), requester));
  EXPECT_EQ(stopRequest(), "false [] none");

  request({ThreadId{2}});
  EXPECT_FALSE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), requester));
  const Core threadless = newCore(CoreId{4});
  EXPECT_FALSE(reportRequestedStop(driver, threadless, at(0x10), requester));
  EXPECT_EQ(stopRequest(), "true [2] 3");
  EXPECT_TRUE(announced().empty());
}

// Two stops' lists left to run when an interrupt came (a second stop was
// queued behind the first's list): the first list's resume is what the
// stop request stops, and that stop ends the list of the second, whose
// `continue` would otherwise run the program on after the interrupt's
// stop. The stops' displays still run.
TEST_F(RequestedStop, TheStopThatServesARequestEndsTheListsLeftToRun) {
  atomically([&](Transaction& tx) {
    driver.rendezvous->stopActions.modify(tx, [](StopActions actions) {
      actions.listsPosted = 2;
      actions.displaysPosted = 2;
      return actions;
    });
  });
  Command listResume = Continue{};
  listResume.programRun = 1;
  Command displays = DisplayExpressions{};
  displays.programRun = 1;
  const auto voided = [&](const Command& command) {
    return atomically([&](Transaction& tx) { return voidStopAction(tx, driver, command); });
  };
  ASSERT_FALSE(voided(listResume));

  request({ThreadId{1}});
  EXPECT_TRUE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), requester));
  EXPECT_TRUE(voided(listResume));
  EXPECT_FALSE(voided(displays));
}

// A restart binds the core to its new program's thread, then marks it
// starting, and the client may ask for its stop at any moment of that: the
// run that the restart killed must leave that request to the new run,
// whose start it would otherwise stop before it began.
TEST_F(RequestedStop, AThreadThatARestartIsStartingKeepsItsRequestForItsOwnRun) {
  for (const RunState& newThread :
       {RunState{RunStateKind::Running}, RunState{Starting(RunStateKind::Running)}}) {
    SCOPED_TRACE(common::show(newThread));
    atomically([&](Transaction& tx) {
      driver.rendezvous->threadMap.modify(tx, [&](kernel::Threads threads) {
        threads.erase(ThreadId{1});
        threads.insert_or_assign(ThreadId{4},
                                 test_support::thread(ThreadId{4}, newThread, {}, onlyCore));
        return threads;
      });
      getCores(tx, driver).at(onlyCore).coreThread->write(tx, ThreadId{4});
    });
    request({ThreadId{4}});
    EXPECT_FALSE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), requester));
    EXPECT_EQ(stopRequest(), "true [4] 3");
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(coreProgramKilled(driver, coreOf(onlyCore)));
  }
}

// While a user's kill or restart comes (read by the kernel, neither carried
// out nor answered without killing), the program's run is held where it
// stands: it serves no stop and tells none. A kill answered without
// killing (refused, failed) lets it go on, and it serves the request; one
// that takes the thread ends it untold, and so does the session's end,
// which gives up the execution. With no execution (no run at all) nothing
// is held: the run reads as killed.
TEST_F(RequestedStop, WhileAKillComesTheRunIsHeldUntilTheKillIsAnswered) {
  const auto coming = [&](std::uint64_t kills) {
    atomically([&](Transaction& tx) {
      driver.rendezvous->stopActions.modify(tx, [&](StopActions actions) {
        actions.killsComing = kills;
        return actions;
      });
    });
  };
  const auto execution = [&](bool given) {
    atomically([&](Transaction& tx) {
      driver.rendezvous->execControl.write(
          tx, given ? std::optional<ExecutionHandle>(std::make_shared<std::jthread>())
                    : std::nullopt);
    });
  };
  const struct {
    std::string what;
    std::function<void()> answer;
    bool served;
  } rows[] = {
      {"refused", [&] { coming(0); }, true},
      {"carried out",
       [&] {
         atomically([&](Transaction& tx) {
           getCores(tx, driver).at(onlyCore).coreThread->write(tx, std::nullopt);
         });
       },
       false},
      {"the session's end", [&] { execution(false); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    atomically([&](Transaction& tx) {
      getCores(tx, driver).at(onlyCore).coreThread->write(tx, ThreadId{1});
    });
    execution(true);
    coming(1);
    request({ThreadId{1}});
    auto served = std::async(std::launch::async, [&] {
      return reportRequestedStop(driver, coreOf(onlyCore), at(0x10), requester);
    });
    EXPECT_EQ(served.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_TRUE(announced().empty());
    row.answer();
    ASSERT_EQ(served.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(served.get(), row.served);
    EXPECT_EQ(announced().size(), row.served ? 1u : 0u);
    coming(0);
  }
  execution(false);
  coming(1);
  EXPECT_TRUE(coreProgramKilled(driver, coreOf(onlyCore)));
}

// A restart that gave its new program's thread the number of the one it
// killed leaves the old run nothing of it: the new thread, in a group of
// its own, is not the run's, and no stop of the run goes to it.
TEST_F(RequestedStop, TheNewThreadOfTheSameNumberIsNotTheRunsThread) {
  atomically([&](Transaction& tx) {
    driver.rendezvous->threadMap.modify(tx, [&](kernel::Threads threads) {
      threads.insert_or_assign(
          ThreadId{1}, test_support::thread(ThreadId{1}, RunStateKind::Running, ThreadGroupId{9}));
      return threads;
    });
  });
  request({ThreadId{1}});
  EXPECT_FALSE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), requester));
  EXPECT_TRUE(coreProgramKilled(driver, coreOf(onlyCore)));
  stoppedNotification(driver, coreOf(onlyCore), ThreadId{1}, requester,
                      asyncStopped(EndSteppingRange{}), at(0x30));
  EXPECT_TRUE(announced().empty());
  EXPECT_EQ(stopRequest(), "true [1] 3");
}

// A console command that stops a script's run, or a run that no line
// started (a stop's list resumed the program), hears no end of that run:
// its own wait ends with the stop. Any other run's end answers the
// requester itself (a Ctrl-C of it) or its own command.
struct ConsoleRequestedStop : RequestedStop {
  ConsoleRequestedStop() : RequestedStop(Interpreter::Console) {}
};

TEST_F(ConsoleRequestedStop, ARequesterThatIsNotTheRunsCommandIsToldThatCommandsAreAccepted) {
  const auto acceptingAnswers = [&] {
    Texts texts;
    for (const auto& [token, response] :
         test_support::takeResponses(*driver.rendezvous->responseChannel))
      if (const auto* accepting = std::get_if<AcceptingCommands>(&response.response))
        texts.push_back((token.tokenNumber ? std::to_string(*token.tokenNumber) : "none") +
                        (accepting->accepting ? ": accepting" : ": busy"));
    return texts;
  };
  request({ThreadId{1}});
  EXPECT_TRUE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), requester));
  EXPECT_TRUE(acceptingAnswers().empty());
  request({ThreadId{1}});
  const TokenPlus otherRun{numToken(5), nullptr, nullptr, std::nullopt};
  EXPECT_TRUE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), otherRun));
  EXPECT_TRUE(acceptingAnswers().empty());
  request({ThreadId{1}});
  TokenPlus scriptRun = otherRun;
  scriptRun.token.tokenResponseChannel.emplace(std::make_shared<TChan<TokenResponse>>(), nullptr);
  EXPECT_TRUE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), scriptRun));
  EXPECT_EQ(acceptingAnswers(), Texts{"3: accepting"});
  request({ThreadId{1}});
  EXPECT_TRUE(reportRequestedStop(driver, coreOf(onlyCore), at(0x10), noTokenPlus));
  EXPECT_EQ(acceptingAnswers(), Texts{"3: accepting"});
}

TEST(AllThreadsStopped, OnlyWhenEveryThreadIsStopped) {
  const auto map = [](const std::vector<RunStateKind>& states) {
    kernel::Threads threads;
    std::int64_t id = 1;
    for (const RunStateKind state : states) {
      threads.emplace(ThreadId{id}, test_support::thread(ThreadId{id}, state));
      ++id;
    }
    return threads;
  };
  EXPECT_TRUE(allThreadsStopped(map({})));
  EXPECT_TRUE(allThreadsStopped(map({RunStateKind::Stopped, RunStateKind::Stopped})));
  EXPECT_FALSE(allThreadsStopped(map({RunStateKind::Stopped, RunStateKind::HitBreakpoint})));
  EXPECT_FALSE(allThreadsStopped(map({RunStateKind::HitBreakpoint})));
}

TEST(FaultSignal, NamesTheSignalOfEachFaultState) {
  const struct {
    RunState state;
    std::optional<kernel::Signal> signal;
  } cases[] = {
      {RunStateKind::IllegalInstr, kernel::IllegalInstructionSignal{}},
      {RunStateKind::StopInstr, kernel::StopInstructionSignal{}},
      {RunStateKind::BusError, kernel::BusErrorSignal{}},
      {RunStateKind::SegmentationFault, kernel::SegmentationViolation{}},
      {RunStateKind::Stopped, std::nullopt},
      {RunStateKind::HitBreakpoint, std::nullopt},
      {Starting(RunStateKind::IllegalInstr), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(faultSignal(c.state) == c.signal) << common::show(c.state);
}

} // namespace
} // namespace stop_notification_test
} // namespace vornale::debugger::target
