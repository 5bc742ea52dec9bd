/*
 * Exercises the rendezvous through its free functions: construction, attaching, debug info,
 * location lookup, prompt, responding and notifying. The tests build a driver with one core,
 * change state inside atomically and then empty the channels in a separate transaction, so they
 * see what a commit published. Emptying a channel means that a second look shows just the later
 * posts. Lua subscriptions, in contrast, are read from the state and stay there.
 */
#include "debugger/target/rendezvous.hpp"

#include "debugger/target/rendezvous_test_support.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vornale::debugger::target {
namespace {

using namespace test_support;

TEST(NewRendezvous, StartsWithInferiorOneCurrentAndNothingElse) {
  // MI differs from newDriver's default, Console, so the check below fails if the argument gets
  // lost on the way.
  const Driver driver = newDriver(Interpreter::MI);
  const Rendezvous& r = *driver.rendezvous;
  EXPECT_EQ(r.activeInterpreter, Interpreter::MI);
  atomically([&](Transaction& tx) {
    EXPECT_TRUE(r.threadMap.read(tx).empty());
    EXPECT_TRUE(r.threadGroups.read(tx).empty());
    EXPECT_EQ(r.currentThread.read(tx), std::nullopt);
    EXPECT_FALSE(r.currentFrame.read(tx));
    const Inferiors inferiors = r.inferiors.read(tx);
    // ASSERT leaves just the lambda, not the test. It guards the at() below, which throws for a
    // missing key.
    ASSERT_EQ(inferiors.size(), 1u);
    const kernel::Inferior& first = inferiors.at(InferiorId{1});
    EXPECT_EQ(first.inferiorId, InferiorId{1});
    EXPECT_FALSE(first.inferiorThreadGroup);
    EXPECT_FALSE(first.inferiorProcess);
    EXPECT_FALSE(first.inferiorExecutable);
    EXPECT_EQ(r.currentInferior.read(tx), InferiorId{1});
    // Threads and groups count from 1. The inferior supply already stands at 2, since identifier 1
    // went to the inferior that exists from the start.
    EXPECT_EQ(r.nextThreadId.read(tx), 1);
    EXPECT_EQ(r.nextThreadGroupId.read(tx), 1);
    EXPECT_EQ(r.nextInferiorId.read(tx), 2);
    EXPECT_FALSE(std::get<0>(r.targetStop.read(tx)));
    EXPECT_TRUE(r.luaNotifications.read(tx).empty());
    EXPECT_FALSE(r.luaWakeUp.read(tx));
    EXPECT_FALSE(r.execControl.read(tx));
    EXPECT_EQ(r.cores.read(tx).size(), 1u);
    EXPECT_EQ(r.upgradeLocationSource.read(tx)(at(7)).locAdr, at(7).locAdr);
  });
  EXPECT_TRUE(takeNotifications(driver).empty());
}

// One row of the attach table. The threads are a vector, so a row can list them in another order
// than the map keeps.
struct AttachCase {
  std::string name;
  std::vector<std::pair<std::int64_t, RunState>> threads;
  std::vector<std::string> posted;
  bool accepting;
};

// Each thread yields one notification, false for a plain stop and true for the other states
// listed. In the mixed row thread 5 runs and thread 2 is stopped; the map orders them 2, 5, so
// false comes before true, and the one running thread is enough to refuse commands.
TEST(AttachToTarget, TellsWhichThreadsRunAndWhetherCommandsAreAccepted) {
  const std::vector<AttachCase> cases = {
      {"no threads", {}, {}, true},
      {"one stopped", {{1, RunStateKind::Stopped}}, {"AttachTarget false"}, true},
      {"stopped and running, in thread order",
       {{5, RunStateKind::Running}, {2, RunStateKind::Stopped}},
       {"AttachTarget false", "AttachTarget true"},
       false},
      {"a breakpoint hit is no stop",
       {{1, RunStateKind::HitBreakpoint}},
       {"AttachTarget true"},
       false},
      {"starting from a stop is no stop",
       {{1, Starting(RunStateKind::Stopped)}},
       {"AttachTarget true"},
       false},
  };
  for (const AttachCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Driver driver = newDriver();
    kernel::Threads threads;
    for (const auto& [id, state] : c.threads)
      threads.emplace(ThreadId{id}, thread(ThreadId{id}, state));
    TokenPlus token = noTokenPlus;
    token.token = numToken(3);
    atomically([&](Transaction& tx) {
      // Written first and in the same transaction, so that attachToTarget already reads these
      // threads.
      driver.rendezvous->threadMap.write(tx, threads);
      attachToTarget(tx, driver, token);
    });

    const std::vector<TokenNotification> posted = takeNotifications(driver);
    EXPECT_EQ(describe(posted), c.posted);
    for (const auto& [postedToken, notification] : posted)
      EXPECT_EQ(postedToken, numToken(3));
    const std::vector<TokenResponse> answers = takeResponses(*driver.rendezvous->responseChannel);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].first, numToken(3));
    EXPECT_EQ(std::get<AcceptingCommands>(answers[0].second.response).accepting, c.accepting);
  }
}

// Both calls share one transaction, yet two notifications arrive: the changes are not merged into
// the last one.
TEST(SetRendezvousDebugInfo, NoneEmptiesItAndIsStillAnnounced) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    setRendezvousDebugInfo(tx, driver, placeholder<kernel::ProgramDebugInfo>());
    EXPECT_TRUE(driver.rendezvous->debugInfo.read(tx));
    setRendezvousDebugInfo(tx, driver, nullptr);
    EXPECT_FALSE(driver.rendezvous->debugInfo.read(tx));
  });
  EXPECT_EQ(describe(takeNotifications(driver)),
            (std::vector<std::string>{"SetDebugInfo some", "SetDebugInfo none"}));
}

// The lookups return the fixed addresses 1 and 2, whatever they are asked. Asking with 9 therefore
// tells the installed functions from ones that hand back their input, and from each other.
TEST(SetSourceLocationLookup, SetsBothCompletions) {
  const Driver driver = newDriver();
  const Core core = newCore(onlyCore);
  atomically([&](Transaction& tx) {
    setSourceLocationLookup(
        tx, driver, [](const Location&) { return at(1); },
        [](const Driver&, const Core&, const Location&) { return at(2); });
    EXPECT_EQ(driver.rendezvous->upgradeLocationSource.read(tx)(at(9)).locAdr, at(1).locAdr);
    EXPECT_EQ(driver.rendezvous->upgradeLocationWithDisasm.read(tx)(driver, core, at(9)).locAdr,
              at(2).locAdr);
  });
  EXPECT_EQ(noUpgradeWithDisasm(driver, core, at(4)).locAdr, at(4).locAdr);
}

// The trailing space belongs to the prompt, and the driver hands the text back unchanged.
TEST(GetCurrentPrompt, IsTheDebuggersToolNameInParentheses) {
  const std::string prompt = debuggerPrompt(translator::target::nut::toolsNut().debuggerTool);
  EXPECT_EQ(prompt, "(tavrel) ");
  EXPECT_EQ(getCurrentPrompt(newDriver(Interpreter::Console, prompt)), "(tavrel) ");
}

// Answers wrapped as an error text that names the original alternative.
TokenPlus rewritingToken(Token token) {
  TokenPlus plus = noTokenPlus;
  plus.token = std::move(token);
  plus.wrapr = [](std::shared_ptr<const Response> response) {
    return std::make_shared<const Response>(
        ErrorMessage{"wrapped " + std::to_string(response->index())});
  };
  // The notification passed in is ignored, so each one posted with this token comes out as
  // Terminate 9.
  plus.wrapn = [](std::shared_ptr<const Notification>) {
    return std::make_shared<const Notification>(Terminate{9});
  };
  return plus;
}

// Sends the same answer down both routes. A token with a channel of its own must leave the common
// channel empty, and the reverse; on both routes the wrapper is applied and token number 5 is
// kept.
TEST(Respond, AnswersOnTheTokensOwnChannelOrElseOnTheCommonOne) {
  struct Case {
    std::string name;
    bool ownChannel;
  };
  for (const Case& c : {Case{"common channel", false}, Case{"own channel", true}}) {
    SCOPED_TRACE(c.name);
    const Driver driver = newDriver();
    auto own = std::make_shared<ResponseChannel>();
    Token token = numToken(5);
    if (c.ownChannel)
      token.tokenResponseChannel.emplace(own, nullptr);
    atomically([&](Transaction& tx) { respond(tx, driver, rewritingToken(token), RespDone{}); });

    std::vector<TokenResponse> onOwn = takeResponses(*own);
    std::vector<TokenResponse> onCommon = takeResponses(*driver.rendezvous->responseChannel);
    // After the swap onCommon holds the content of whichever channel should have the answer, so
    // one set of checks serves both cases.
    if (c.ownChannel)
      std::swap(onOwn, onCommon);
    EXPECT_TRUE(onOwn.empty());
    ASSERT_EQ(onCommon.size(), 1u);
    EXPECT_EQ(onCommon[0].first, numToken(5));
    // The expected number comes from a bare RespDone, so a match shows that the wrapper was given
    // the response as it was before rewriting.
    EXPECT_EQ(std::get<ErrorMessage>(onCommon[0].second.response).message,
              "wrapped " + std::to_string(Response(RespDone{}).index()));
  }
}

// The filter gives the same verdict for each notification, so a test can set a subscription that
// takes everything beside one that takes nothing.
lua::LuaSubscription subscription(std::int64_t id, bool wantsAll) {
  return {lua::KeptLuaState{nullptr, lua::LuaId{id}, nullptr, nullptr, nullptr},
          {[wantsAll](const Notification&) { return wantsAll; }, std::nullopt, {}}};
}

// Copies the subscriptions out in a transaction of its own and reads one queue without emptying
// it. An unknown id makes at() throw, which fails the test.
std::vector<std::string> pending(const Driver& driver, std::int64_t id) {
  const LuaSubscriptions subscriptions =
      atomically([&](Transaction& tx) { return driver.rendezvous->luaNotifications.read(tx); });
  std::vector<std::string> texts;
  for (const Notification& n : subscriptions.at(lua::LuaId{id}).notifications.lnNotifications)
    texts.push_back(describe(n));
  return texts;
}

// AttachTarget goes out with a rewriting token: the channel shows Terminate 9 in its place, while
// subscription 1 queues AttachTarget true. SetDebugInfo goes out with noTokenPlus and looks the
// same on both paths.
TEST(Notify, TheChannelGetsTheRewrittenNotificationTheLuaSubscriptionsTheOneAsPosted) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    driver.rendezvous->luaNotifications.write(
        tx, {{lua::LuaId{1}, subscription(1, true)}, {lua::LuaId{2}, subscription(2, false)}});
    notify(tx, driver, rewritingToken(numToken(8)), AttachTarget{true});
    notify(tx, driver, noTokenPlus, SetDebugInfo{});
  });

  const std::vector<TokenNotification> posted = takeNotifications(driver);
  EXPECT_EQ(describe(posted), (std::vector<std::string>{"Terminate 9", "SetDebugInfo none"}));
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[0].first, numToken(8));
  EXPECT_EQ(posted[1].first, noToken);
  EXPECT_EQ(pending(driver, 1),
            (std::vector<std::string>{"AttachTarget true", "SetDebugInfo none"}));
  EXPECT_TRUE(pending(driver, 2).empty());
  EXPECT_TRUE(atomically([&](Transaction& tx) { return driver.rendezvous->luaWakeUp.read(tx); }));
}

// The flag is raised though no subscription exists to take the notification, so a woken deliverer
// may find nothing to do.
TEST(Notify, WakesTheLuaDelivererEvenWithoutSubscriptions) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) { notify(tx, driver, noTokenPlus, AttachTarget{}); });
  EXPECT_TRUE(atomically([&](Transaction& tx) { return driver.rendezvous->luaWakeUp.read(tx); }));
}

// The exception leaves atomically, which drops the writes to both channels, the subscription's
// queue and the wake-up flag together. The subscription itself was committed earlier and survives,
// which lets pending find id 1.
TEST(NotifyAndRespond, AnAbandonedTransactionLeavesNothingBehind) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    driver.rendezvous->luaNotifications.write(tx, {{lua::LuaId{1}, subscription(1, true)}});
  });
  EXPECT_THROW(atomically([&](Transaction& tx) {
                 notify(tx, driver, noTokenPlus, AttachTarget{});
                 respond(tx, driver, noTokenPlus, RespDone{});
                 throw std::runtime_error("abandoned");
               }),
               std::runtime_error);
  EXPECT_TRUE(takeNotifications(driver).empty());
  EXPECT_TRUE(takeResponses(*driver.rendezvous->responseChannel).empty());
  EXPECT_TRUE(pending(driver, 1).empty());
  EXPECT_FALSE(atomically([&](Transaction& tx) { return driver.rendezvous->luaWakeUp.read(tx); }));
}

// Subscription 1 holds one committed entry when the abandoned transaction adds two more; just
// those two must vanish. The later post checks that the queue still grows after the rollback: it
// becomes the second entry, directly behind the first.
TEST(Notify, AnAbandonedTransactionTakesBackOnlyItsOwnPosts) {
  const Driver driver = newDriver();
  atomically([&](Transaction& tx) {
    driver.rendezvous->luaNotifications.write(
        tx, {{lua::LuaId{1}, subscription(1, true)}, {lua::LuaId{2}, subscription(2, false)}});
    notify(tx, driver, noTokenPlus, AttachTarget{true});
  });
  EXPECT_THROW(atomically([&](Transaction& tx) {
                 notify(tx, driver, noTokenPlus, AttachTarget{});
                 notify(tx, driver, noTokenPlus, SetDebugInfo{});
                 throw std::runtime_error("abandoned");
               }),
               std::runtime_error);
  EXPECT_EQ(pending(driver, 1), std::vector<std::string>{"AttachTarget true"});
  EXPECT_TRUE(pending(driver, 2).empty());
  atomically([&](Transaction& tx) { notify(tx, driver, noTokenPlus, SetDebugInfo{}); });
  EXPECT_EQ(pending(driver, 1),
            (std::vector<std::string>{"AttachTarget true", "SetDebugInfo none"}));
}

} // namespace
} // namespace vornale::debugger::target
