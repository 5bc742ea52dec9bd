// The console front end's wait for the kernel's answers, on the real kernel
// with the simulator driver: a probe ends the wait for its own token, and a
// stop at a breakpoint reaches the console once, as an answer of the
// command that continued the program, never also as a notification.

#include "command_executor_session.hpp"

#include "debugger/location_desc.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/terminal/console_answers.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>

namespace vornale::e2e {
namespace console_answer_wait_test {
namespace {

namespace interaction = debugger::kernel::interaction;
namespace target = debugger::target;
namespace terminal = debugger::kernel::interaction::terminal;
using namespace std::chrono_literals;

class ConsoleAnswerWait : public CommandExecutor {
protected:
  void SetUp() override {
    startLoopProgram();
    setup_.emplace(terminal::ConsoleAnswerSetup{cell_,
                                                *kernel_->commandChannel,
                                                debugger::target::nut::testing::registerText,
                                                {&options_, kernel_->config},
                                                {}});
  }

  // Runs the front end's wait for `token` and gives what it printed; a
  // wait that lasts `limit` is ended as a Ctrl-C would end it, and fails.
  std::string awaitAccepting(const interaction::Token& token, std::chrono::seconds limit = 30s) {
    std::jthread watchdog([this, limit](std::stop_token stop) {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      wake.wait_for(lock, stop, limit, [] { return false; });
      if (!stop.stop_requested())
        gate_.raiseInterrupt();
    });
    ::testing::internal::CaptureStdout();
    try {
      terminal::awaitAccepting(*setup_, gate_, *kernel_->responseChannel, token);
    } catch (const terminal::UserInterrupt&) {
      ADD_FAILURE() << "the wait did not end";
    }
    return ::testing::internal::GetCapturedStdout();
  }

  terminal::CmdState state() {
    return terminal::lockedRead(cell_, [](const terminal::CmdState& s) { return s; });
  }

  // The stops posted as notifications so far.
  std::size_t postedStops() {
    std::size_t stops = 0;
    for (const auto& [token, notification] :
         target::test_support::takeNotifications(kernel_->driver))
      stops += std::holds_alternative<interaction::AsyncStopped>(notification.notification);
    return stops;
  }

  terminal::StateCell cell_{
      terminal::newCmdState(std::make_shared<const terminal::ConsoleCommandTree>(), {})};
  terminal::MainThreadGate gate_;
  std::optional<terminal::ConsoleAnswerSetup> setup_;
};

TEST_F(ConsoleAnswerWait, AProbeEndsTheWaitForItsToken) {
  interaction::Token first;
  first.tokenNumber = 1;
  kernel_->commandChannel->write({first, interaction::ProbeAccepting{}});
  EXPECT_EQ(awaitAccepting(first), "");
  EXPECT_TRUE(state()._accepting);
  EXPECT_EQ(state()._aToken.tokenNumber, 1);
}

// The started program runs into the breakpoint by itself, and again when
// it is continued.
TEST_F(ConsoleAnswerWait, AStopAtABreakpointReachesTheConsoleOnce) {
  const interaction::Token breakToken =
      send(interaction::Break{{},
                              std::make_shared<const debugger::LocationDesc>(debugger::LocationDesc{
                                  debugger::SymbolLocation{common::intern("LOOP")}}),
                              {}});
  EXPECT_EQ(awaitAccepting(breakToken), "breakpoint 1\n");

  const std::string ran = awaitAccepting(send(interaction::Run{"", {}, false}), 60s);
  EXPECT_EQ(occurrences(ran, "program hit breakpoint 1"), 1u) << ran;
  EXPECT_EQ(run(interaction::NullCommand{}), std::vector<std::string>{"Done"});
  EXPECT_EQ(postedStops(), 0u);

  const std::string continued = awaitAccepting(send(interaction::Continue{true}), 60s);
  EXPECT_EQ(occurrences(continued, "program hit breakpoint 1"), 1u) << continued;
  EXPECT_TRUE(state()._accepting);
  // Whatever the kernel posts for the stop has been posted by the time it
  // answers the next command.
  EXPECT_EQ(run(interaction::NullCommand{}), std::vector<std::string>{"Done"});
  EXPECT_EQ(postedStops(), 0u);
}

} // namespace
} // namespace console_answer_wait_test
} // namespace vornale::e2e
