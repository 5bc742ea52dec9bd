#include "debugger/kernel/stop_action_gate.hpp"

#include "debugger/channel.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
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

  // The token numbers that the channel holds, taken.
  std::vector<std::int64_t> channelTokens() {
    std::vector<std::int64_t> numbers;
    channel_.write(line(-1));
    for (TokenCommand taken = channel_.read(); taken.first != numToken(-1); taken = channel_.read())
      numbers.push_back(*taken.first.tokenNumber);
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
  EXPECT_EQ(channelTokens(), (std::vector<std::int64_t>{1, 2, 4}));
}

// The lists have run once the front end tells that every list it received
// has: a count behind the stops' keeps the lines waiting. The telling runs
// nothing; the lists' own commands pass.
TEST_F(StopActionGateTest, ALaterLineWaitsUntilEveryPostedListRan) {
  post(0, 2);
  EXPECT_FALSE(gate_.admit(line(1)));
  EXPECT_TRUE(gate_.admit(part(2, StopActionPart::ListCommand)));
  EXPECT_FALSE(gate_.admit(part(3, StopActionPart::ListsEnded, 1)));
  EXPECT_TRUE(channelTokens().empty());
  EXPECT_FALSE(gate_.admit(line(4)));
  EXPECT_FALSE(gate_.admit(part(5, StopActionPart::ListsEnded, 2)));
  EXPECT_EQ(channelTokens(), (std::vector<std::int64_t>{1, 4}));
  EXPECT_TRUE(gate_.admit(line(6)));
}

// A line's quit comes after the stop's actions, the front end's own goes at
// once.
TEST_F(StopActionGateTest, OnlyTheFrontEndsOwnQuitGoesAtOnce) {
  post(1, 0);
  EXPECT_FALSE(gate_.admit(line(1, Quit{})));
  EXPECT_TRUE(gate_.admit(line(2, Quit{.status = 0, .atOnce = true})));
}

} // namespace
} // namespace stop_action_gate_test
} // namespace vornale::debugger::kernel
