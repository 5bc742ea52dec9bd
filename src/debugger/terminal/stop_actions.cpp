#include "debugger/terminal/stop_actions.hpp"

#include "debugger/terminal/queues.hpp"
#include "debugger/terminal/submission.hpp"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// Sends a queued command, with a command that does nothing behind it,
// whose answer sends the next.
void runQueuedCommand(const StopActionRunner& runner, Command command) {
  const bool displays = std::holds_alternative<DisplayExpressions>(command.command);
  submitCommand(runner.cState, runner.channel, noToken,
                WrapCommand{Interpreter::Console, runner.answers,
                            displays ? NotificationSink{} : runner.notifications,
                            std::make_shared<const Command>(std::move(command)),
                            displays ? StopActionPart::Displays : StopActionPart::ListCommand});
  const ResponseSink goOn = [runner](const TokenResponse&) {
    NextQueued next = nextCommandToRun(runner.cState);
    if (next.command) {
      runQueuedCommand(runner, std::move(*next.command));
      return;
    }
    submitCommand(runner.cState, runner.channel, noToken,
                  WrapCommand{Interpreter::Console,
                              [](const TokenResponse&) {},
                              {},
                              std::make_shared<const Command>(NullCommand{}),
                              StopActionPart::ListsEnded,
                              next.listsReceived});
  };
  submitCommand(runner.cState, runner.channel, noToken,
                WrapCommand{Interpreter::Console,
                            goOn,
                            {},
                            std::make_shared<const Command>(NullCommand{}),
                            StopActionPart::ListCommand});
}

} // namespace

void runStopActions(const StopActionRunner& runner, const Command& carried) {
  if (std::optional<Command> first = startQueuedCommands(runner.cState, carried))
    runQueuedCommand(runner, std::move(*first));
}

} // namespace vornale::debugger::kernel::interaction::terminal
