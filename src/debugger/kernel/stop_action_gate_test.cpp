#include "debugger/kernel/stop_action_gate.hpp"

#include "debugger/channel.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/stop_notification.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel {
namespace stop_action_gate_test {
namespace {

using namespace interaction;
using target::test_support::newDriver;

TokenCommand line(std::int64_t number, Command command = NullCommand{}) {
  return {numToken(number), std::move(command)};
}

TokenCommand part(std::int64_t number, StopActionPart stopAction, std::uint64_t lists = 0) {
  WrapCommand wrap{interaction::Interpreter::Console,
                   {},
                   {},
                   std::make_shared<const Command>(NullCommand{}),
                   stopAction,
                   lists};
  return {numToken(number), std::move(wrap)};
}

class StopActionGateTest : public ::testing::Test {
protected:
  void post(std::uint64_t displays, std::uint64_t lists) {
    atomically([&](Transaction& tx) {
      driver_.rendezvous->stopActions.modify(tx, [&](target::StopActions actions) {
        actions.displaysPosted += displays;
        actions.listsPosted += lists;
        return actions;
      });
    });
  }

  // Whether a stop came since the command that runs now was taken.
  bool stopSinceTaken() const {
    return atomically(
        [&](Transaction& tx) { return driver_.rendezvous->stopActions.read(tx).stopSinceTaken(); });
  }

  // The token numbers of the commands that the gate let go, taken.
  std::vector<std::int64_t> releasedTokens() {
    std::vector<std::int64_t> numbers;
    while (const std::optional<TokenCommand> taken = gate_.released())
      numbers.push_back(*taken->first.tokenNumber);
    return numbers;
  }

  target::Driver driver_ = newDriver(interaction::Interpreter::MI);
  Channel<TokenCommand> channel_;
  StopActionGate gate_{driver_, channel_};
};

TEST_F(StopActionGateTest, WithNothingDueEveryCommandRuns) {
  EXPECT_TRUE(gate_.admit(line(1)));
  EXPECT_TRUE(gate_.admit(line(2, Quit{})));
}

// A later line waits for the stop's displays, an interrupt does not; once
// the displays ran the waiting lines go back ahead of those written since.
TEST_F(StopActionGateTest, ALaterLineWaitsUntilTheDisplaysRan) {
  post(1, 0);
  EXPECT_FALSE(gate_.admit(line(1, Continue{})));
  EXPECT_FALSE(gate_.admit(line(2)));
  EXPECT_TRUE(gate_.admit(line(3, interaction::Interrupt{})));
  channel_.write(line(4));
  const TokenCommand displays = part(5, StopActionPart::Displays);
  ASSERT_TRUE(gate_.admit(displays));
  gate_.ran(displays, false);
  std::vector<std::int64_t> next;
  for (int taken = 0; taken < 3; ++taken)
    next.push_back(*gate_.next(std::stop_token{})->first.tokenNumber);
  EXPECT_EQ(next, (std::vector<std::int64_t>{1, 2, 4}));
}

// An interrupt that goes ahead of a `source` waiting for a stop's list meets
// that source's script: the interrupt runs marked so, and the source, let
// go once the list has run, starts its script interrupted; a second
// interrupt meets no script, a line that is no source is left as it is.
TEST_F(StopActionGateTest, AnInterruptAheadOfAWaitingSourceMeetsItsScript) {
  post(0, 1);
  const auto wrapped = [](const Command& inner) {
    return Command{
        WrapCommand{interaction::Interpreter::MI, {}, {}, std::make_shared<const Command>(inner)}};
  };
  EXPECT_FALSE(gate_.admit(line(1, wrapped(Source{.path = "spin.lua", .arguments = {}}))));
  EXPECT_FALSE(gate_.admit(line(2)));
  channel_.write(line(3, interaction::Interrupt{.all = true}));
  channel_.write(line(4, interaction::Interrupt{.all = true}));
  const auto meets = [](const TokenCommand& command) {
    return std::get<interaction::Interrupt>(command.second.command).meetsWaitingScripts;
  };
  EXPECT_TRUE(meets(*gate_.next(std::stop_token{})));
  EXPECT_FALSE(meets(*gate_.next(std::stop_token{})));
  channel_.write(part(5, StopActionPart::ListsEnded, 1));
  const std::optional<TokenCommand> source = gate_.next(std::stop_token{});
  ASSERT_TRUE(source);
  EXPECT_EQ(source->first, numToken(1));
  const auto& wrap = std::get<WrapCommand>(source->second.command);
  const auto& inner = std::get<Source>(wrap.command->command);
  EXPECT_TRUE(inner.interrupted);
  EXPECT_EQ(inner.path, "spin.lua");
  const std::optional<TokenCommand> other = gate_.next(std::stop_token{});
  ASSERT_TRUE(other);
  EXPECT_TRUE(std::holds_alternative<NullCommand>(other->second.command));
}

// The lists have run once the front end tells that every list it received
// has: a count behind the stops' keeps the lines waiting. The telling runs
// nothing; the lists' own commands pass.
TEST_F(StopActionGateTest, ALaterLineWaitsUntilEveryPostedListRan) {
  post(0, 2);
  EXPECT_FALSE(gate_.admit(line(1)));
  EXPECT_TRUE(gate_.admit(part(2, StopActionPart::ListCommand)));
  EXPECT_FALSE(gate_.admit(part(3, StopActionPart::ListsEnded, 1)));
  EXPECT_TRUE(releasedTokens().empty());
  EXPECT_FALSE(gate_.admit(line(4)));
  EXPECT_FALSE(gate_.admit(part(5, StopActionPart::ListsEnded, 2)));
  EXPECT_EQ(releasedTokens(), (std::vector<std::int64_t>{1, 4}));
  EXPECT_TRUE(gate_.admit(line(6)));
}

// A line waits for the actions of the stops that came before it, not for
// those of later ones: a list that resumes the program may reach the next
// stop before the front end tells that the list ended, and the lines would
// otherwise wait for as long as the program keeps stopping. A line let go
// is taken as of its coming: a stop came since, so a resume finds the
// program running. A line that came after that stop waits for its actions.
TEST_F(StopActionGateTest, ALineWaitsOnlyForTheStopsThatCameBeforeIt) {
  post(0, 1);
  EXPECT_FALSE(gate_.admit(line(1)));
  EXPECT_FALSE(gate_.admit(line(2)));
  post(0, 1);
  EXPECT_FALSE(gate_.admit(line(3)));
  channel_.write(line(4));
  EXPECT_FALSE(gate_.admit(part(5, StopActionPart::ListsEnded, 1)));
  for (const std::int64_t number : {1, 2}) {
    const std::optional<TokenCommand> let = gate_.released();
    ASSERT_TRUE(let);
    EXPECT_EQ(let->first, numToken(number));
    EXPECT_TRUE(stopSinceTaken());
  }
  EXPECT_EQ(gate_.released(), std::nullopt);
  EXPECT_FALSE(gate_.admit(channel_.read()));
  EXPECT_FALSE(gate_.admit(part(6, StopActionPart::ListsEnded, 2)));
  EXPECT_EQ(releasedTokens(), (std::vector<std::int64_t>{3, 4}));
}

// A later stop's displays may run before the list of the stop before has
// ended: an MI session runs them as the stop comes. They hold no line that
// waits for that list: it goes once the list has ended, taken as of its
// coming (a stop came since), however a log point's stops keep coming.
TEST_F(StopActionGateTest, ALaterStopsDisplaysHoldNoLineWaitingForTheListBefore) {
  post(0, 1);
  EXPECT_FALSE(gate_.admit(line(1)));
  post(1, 1);
  const TokenCommand displays = part(2, StopActionPart::Displays);
  ASSERT_TRUE(gate_.admit(displays));
  gate_.ran(displays, false);
  EXPECT_TRUE(releasedTokens().empty());
  EXPECT_FALSE(gate_.admit(part(3, StopActionPart::ListsEnded, 1)));
  const std::optional<TokenCommand> let = gate_.released();
  ASSERT_TRUE(let);
  EXPECT_EQ(let->first, numToken(1));
  EXPECT_TRUE(stopSinceTaken());
}

// A line's quit comes after the stop's actions, the front end's own goes at
// once.
TEST_F(StopActionGateTest, OnlyTheFrontEndsOwnQuitGoesAtOnce) {
  post(1, 0);
  EXPECT_FALSE(gate_.admit(line(1, Quit{})));
  EXPECT_TRUE(gate_.admit(line(2, Quit{.status = 0, .atOnce = true})));
}

// A kill or a restart taken while the program ran, after which a stop
// with a display and a list came, voids that stop's actions: the gate runs
// each of them as a command that does nothing, and a stop posted after the
// kill keeps its own. A kill taken after the stop (it waited for the
// actions) voids nothing.
TEST_F(StopActionGateTest, AKillTakenBeforeAStopVoidsThatStopsActions) {
  const auto echo = [](std::uint64_t run) {
    Command command = Echo{"listed"};
    command.programRun = run;
    return command;
  };
  const auto wrapped = [](const Command& command, StopActionPart stopAction) {
    return TokenCommand{noToken, WrapCommand{interaction::Interpreter::Console,
                                             {},
                                             {},
                                             std::make_shared<const Command>(command),
                                             stopAction,
                                             0}};
  };
  const auto runs = [&](const TokenCommand& command) {
    const TokenCommand run = gate_.asRun(command);
    const auto* wrap = std::get_if<WrapCommand>(&run.second.command);
    return wrap && !std::holds_alternative<NullCommand>(wrap->command->command);
  };
  const std::uint64_t before = atomically(
      [&](Transaction& tx) { return driver_.rendezvous->stopActions.read(tx).programRun; });
  // The kill is taken while the program runs; the stop comes after.
  ASSERT_TRUE(gate_.admit(line(1, interaction::Run{})));
  post(1, 1);
  atomically([&](Transaction& tx) { target::voidStopActions(tx, driver_); });
  EXPECT_FALSE(runs(wrapped(echo(before), StopActionPart::ListCommand)));
  EXPECT_FALSE(runs(wrapped(echo(before), StopActionPart::Displays)));
  EXPECT_TRUE(runs(wrapped(echo(before + 1), StopActionPart::ListCommand)));
  // A command that is no part of a stop's actions runs as it is.
  EXPECT_TRUE(runs(wrapped(echo(before), StopActionPart::None)));
  // Taken after that stop, a kill voids nothing more.
  atomically([&](Transaction& tx) {
    driver_.rendezvous->stopActions.modify(tx, [](target::StopActions actions) {
      actions.takenAfter = actions.posted();
      return actions;
    });
    target::voidStopActions(tx, driver_);
  });
  EXPECT_TRUE(runs(wrapped(echo(before + 1), StopActionPart::ListCommand)));
}

// A user's kill or restart comes from the moment the gate reads it, also
// while it waits for the actions of the stops before it, until it is
// carried out or has run without killing: meanwhile no stop of the program
// is told (`target::StopActions::killsComing`). A kill that a list's
// command makes does not count.
TEST_F(StopActionGateTest, AKillComesFromItsArrivalUntilItIsCarriedOut) {
  const auto coming = [&] {
    return atomically(
        [&](Transaction& tx) { return driver_.rendezvous->stopActions.read(tx).killsComing; });
  };
  post(0, 1);
  EXPECT_FALSE(gate_.admit(line(1, interaction::Run{})));
  EXPECT_EQ(coming(), 1u);
  const TokenCommand listsKill{noToken,
                               WrapCommand{interaction::Interpreter::Console,
                                           {},
                                           {},
                                           std::make_shared<const Command>(interaction::Abort{}),
                                           StopActionPart::ListCommand,
                                           0}};
  ASSERT_TRUE(gate_.admit(listsKill));
  EXPECT_EQ(coming(), 1u);
  gate_.ran(listsKill, false);
  EXPECT_EQ(coming(), 1u);
  EXPECT_FALSE(gate_.admit(part(2, StopActionPart::ListsEnded, 1)));
  const std::optional<TokenCommand> restart = gate_.released();
  ASSERT_TRUE(restart);
  EXPECT_EQ(coming(), 1u);
  atomically([&](Transaction& tx) { target::voidStopActions(tx, driver_); });
  EXPECT_EQ(coming(), 0u);
  gate_.ran(*restart, false);
  EXPECT_EQ(coming(), 0u);
  // A kill refused before it killed comes no more once it has run.
  const TokenCommand kill = line(3, interaction::Abort{});
  ASSERT_TRUE(gate_.admit(kill));
  EXPECT_EQ(coming(), 1u);
  gate_.ran(kill, false);
  EXPECT_EQ(coming(), 0u);
}

// An interrupt that found the program at rest while a stop's list was left
// to run waits for the list's resume; once the lists have all ended
// without one, the request is ended and its requester told that commands
// are accepted. A request whose thread runs then stays for its stop.
TEST_F(StopActionGateTest, AStopRequestedWhileAListWasLeftEndsWithTheListsWithoutAResume) {
  const TokenPlus requester{numToken(7), nullptr, nullptr, std::nullopt};
  for (const bool running : {false, true}) {
    SCOPED_TRACE(running ? "running" : "at rest");
    atomically([&](Transaction& tx) {
      driver_.rendezvous->threadMap.write(
          tx, {{ThreadId{1}, target::test_support::thread(
                                 ThreadId{1}, running ? target::RunStateKind::Running
                                                      : target::RunStateKind::Stopped)}});
      driver_.rendezvous->targetStop.write(tx, target::TargetStop{true, {ThreadId{1}}, requester});
    });
    post(0, 1);
    const std::uint64_t lists = atomically(
        [&](Transaction& tx) { return driver_.rendezvous->stopActions.read(tx).listsPosted; });
    EXPECT_FALSE(gate_.admit(part(1, StopActionPart::ListsEnded, lists)));
    const bool pending = std::get<0>(
        atomically([&](Transaction& tx) { return driver_.rendezvous->targetStop.read(tx); }));
    EXPECT_EQ(pending, running);
    std::vector<std::string> markers;
    for (const auto& [token, response] :
         target::test_support::takeResponses(*driver_.rendezvous->responseChannel))
      if (const auto* accepting = std::get_if<AcceptingCommands>(&response.response))
        markers.push_back(std::to_string(token.tokenNumber.value_or(0)) +
                          (accepting->accepting ? " accepting" : " busy"));
    EXPECT_EQ(markers,
              running ? std::vector<std::string>{} : std::vector<std::string>{"7 accepting"});
  }
}

} // namespace
} // namespace stop_action_gate_test
} // namespace vornale::debugger::kernel
