// The auto-display after a stop, on a program that the simulator runs: the
// stop announcement queues the active entries, and the kernel shows them
// when the command comes back.

#include "command_executor_session.hpp"

#include "debugger/expression/display/value_display.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornale::e2e {
namespace display_after_stop_test {
namespace {

namespace interaction = debugger::kernel::interaction;
using namespace std::chrono_literals;
using debugger::expression::test::parsedText;
using interaction::Command;
using interaction::Response;

// Runs a small linked program on the simulator, interrupts it, and checks which display entries a
// single step brings back. The fixture's wait turns a missing answer into a test failure but still
// hands over what arrived. Commands that came with the stop are picked out of those answers, and
// the display command among them is sent back wrapped, as a front end would do. Each wait has to
// end before the next command goes out, because the steps build on the state reached.
class DisplayAfterStop : public CommandExecutor {
protected:
  // The answers until one passes the test; a test failure when it does
  // not come within 10 s.
  std::vector<Response> answersUntil(const std::function<bool(const Response&)>& last) {
    std::vector<Response> answers = CommandExecutor::answersUntil(last);
    // The empty check comes first because back() on an empty vector is undefined.
    if (answers.empty() || !last(answers.back())) {
      std::string seen;
      for (const Response& answer : answers)
        seen += " " + std::to_string(answer.index());
      // ADD_FAILURE does not leave the function, so callers still get the list and must check its
      // last answer before relying on it.
      ADD_FAILURE() << "the awaited answer did not come; answers:" << seen;
    }
    return answers;
  }
};

// The commands queued with a stop that the console received as answers.
std::vector<Command> queuedCommands(const std::vector<Response>& answers) {
  std::vector<Command> commands;
  for (const Response& answer : answers)
    if (const auto* wrapped = std::get_if<interaction::WrappedNotification>(&answer.response))
      if (const auto* queued =
              std::get_if<interaction::EnqueueCommands>(&wrapped->notification.notification))
        commands.push_back(queued->command);
  return commands;
}

TEST_F(DisplayAfterStop, AStepQueuesTheActiveEntriesAndTheKernelShowsThem) {
  // The one instruction in Code1 targets its own label, so the program keeps running until the
  // interrupt.
  linkOnePageProgram(dir_, "        .section HEADER1\n        .con 7\n        .con 0\n"
                           "        .section Code1\nSTART:  gonc START\n");
  executable_ = (dir_ / "prog.elf").string();
  start(true, false);
  // Compares only which alternative the answer holds, so the contents of a RespRunning do not
  // matter.
  const auto is = [](std::size_t index) {
    return [index](const Response& answer) { return answer.index() == index; };
  };
  // The marker can also carry false; only a true one ends the wait.
  const auto accepting = [](const Response& answer) {
    const auto* marker = std::get_if<interaction::AcceptingCommands>(&answer.response);
    return marker && marker->accepting;
  };
  send(interaction::Run{"", {}, false});
  answersUntil(is(Response(interaction::RespRunning{}).index()));
  // The running answer alone is not enough: the interrupt is sent only once the state has left its
  // starting phase.
  awaitRunState(
      [](const debugger::target::RunState& state) { return !debugger::target::isStarting(state); });
  send(interaction::Interrupt{true});
  answersUntil(accepting);
  awaitRunState([](const debugger::target::RunState& state) {
    return state == debugger::target::RunState(debugger::target::RunStateKind::Stopped);
  });
  // The entries get the numbers 1 to 3 in this order, so disabling 2 leaves 11 and 33.
  for (const char* text : {"11", "22", "33"})
    answerOf(interaction::Display{{}, parsedText(text)});
  EXPECT_EQ(run(interaction::DisplayExpressionDisable{{2}}), std::vector<std::string>{"Done"});

  send(interaction::StepInstruction{1});
  const std::vector<Command> queued = queuedCommands(answersUntil(accepting));
  std::optional<interaction::DisplayExpressions> shown;
  // If several display commands were queued, the last one is kept.
  for (const Command& command : queued)
    if (const auto* displays = std::get_if<interaction::DisplayExpressions>(&command.command))
      shown = *displays;
  ASSERT_TRUE(shown);
  std::vector<std::int64_t> numbers;
  for (const auto& [number, entry] : shown->expressions)
    numbers.push_back(number);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 3}));

  // The front end runs them for the kernel as the stop's displays; the
  // kernel holds any other command until they have run.
  const auto displayed = [](const Response& answer) {
    // The display response sits inside a wrapper, so both layers are tested.
    const auto* wrapped = std::get_if<interaction::WrapResp>(&answer.response);
    return wrapped &&
           std::holds_alternative<interaction::RespDisplayExpressions>(wrapped->response->response);
  };
  // Sends the very command the kernel queued, marked as the displays part of the stop's actions.
  send(interaction::WrapCommand{interaction::Interpreter::Console,
                                [](const interaction::TokenResponse&) {},
                                {},
                                std::make_shared<const Command>(*shown),
                                interaction::StopActionPart::Displays});
  const std::vector<Response> answers = answersUntil(displayed);
  ASSERT_FALSE(answers.empty());
  // Needed before std::get below, which throws if the last answer is of another kind.
  ASSERT_TRUE(displayed(answers.back()));
  const auto* values = std::get_if<interaction::RespDisplayExpressions>(
      &std::get<interaction::WrapResp>(answers.back().response).response->response);
  ASSERT_NE(values, nullptr);
  std::vector<std::string> texts;
  for (const auto& [number, expression, value] : values->expressions) {
    // The error is checked before the value is dereferenced; entry 3 then gives "3 33".
    ASSERT_TRUE(value) << value.error();
    texts.push_back(std::to_string(number) + " " +
                    debugger::expression::showIndentedMultiline(interaction::Interpreter::Console,
                                                                false, (*value)->shown));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"1 11", "3 33"}));
}

} // namespace
} // namespace display_after_stop_test
} // namespace vornale::e2e
