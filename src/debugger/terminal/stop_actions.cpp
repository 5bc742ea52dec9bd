#include "debugger/terminal/stop_actions.hpp"

#include "debugger/terminal/interrupt.hpp"
#include "debugger/terminal/queues.hpp"
#include "debugger/terminal/submission.hpp"

#include <atomic>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

void runQueuedCommand(const StopActionRunner& runner, Command command);

void setQueuedScript(StateCell& cState, bool runs) {
  lockedUpdate(cState, [runs](const CmdState& state) {
    CmdState next = state;
    next._queuedScript = runs;
    return next;
  });
}

// Tells the kernel how many lists have ended, when the count grew, then
// sends the queued command taken, if one is.
void sendNext(const StopActionRunner& runner, NextQueued next) {
  if (next.listsEnded)
    submitCommand(runner.cState, runner.channel, noToken,
                  WrapCommand{Interpreter::Console,
                              [](const TokenResponse&) {},
                              {},
                              std::make_shared<const Command>(NullCommand{}),
                              StopActionPart::ListsEnded,
                              *next.listsEnded});
  if (next.command)
    runQueuedCommand(runner, std::move(*next.command));
}

// Sends the next queued command, or tells how many lists have run, once
// no Ctrl-C is on its way: the interrupt goes first and ends the list. A
// terminal's Ctrl-C reaches the whole process group, so a script's child
// process dies of it at once and the script's end, which lets the list go
// on, may come before the interrupt.
void runNextQueued(const StopActionRunner& runner) {
  const auto next = [runner] { sendNext(runner, nextCommandToRun(runner.cState)); };
  if (runner.gate)
    runner.gate->unlessInterruptComes(next, interruptSignalPending);
  else
    next();
}

// Sends a queued command and what sends the next once it is answered: a
// command that does nothing behind it, whose answer comes right after the
// command's own. A `source` is answered when its script has ended, as on a
// line of its own, and the list goes on from that answer.
void runQueuedCommand(const StopActionRunner& runner, Command command) {
  const bool displays = std::holds_alternative<DisplayExpressions>(command.command);
  ResponseSink answers = runner.answers;
  const bool source = std::holds_alternative<Source>(command.command);
  if (source) {
    setQueuedScript(runner.cState, true);
    answers = [runner,
               ended = std::make_shared<std::atomic<bool>>(false)](const TokenResponse& answer) {
      runner.answers(answer);
      if (!std::holds_alternative<AcceptingCommands>(answer.second.response) &&
          !ended->exchange(true)) {
        setQueuedScript(runner.cState, false);
        runNextQueued(runner);
      }
    };
  }
  submitCommand(runner.cState, runner.channel, noToken,
                WrapCommand{Interpreter::Console, std::move(answers),
                            displays ? NotificationSink{} : runner.notifications,
                            std::make_shared<const Command>(std::move(command)),
                            displays ? StopActionPart::Displays : StopActionPart::ListCommand});
  if (source)
    return;
  submitCommand(runner.cState, runner.channel, noToken,
                WrapCommand{Interpreter::Console,
                            [runner](const TokenResponse&) { runNextQueued(runner); },
                            {},
                            std::make_shared<const Command>(NullCommand{}),
                            StopActionPart::ListCommand});
}

} // namespace

void runStopActions(const StopActionRunner& runner, const Command& carried) {
  // A list that a Ctrl-C dropped still counts as run: with nothing else
  // queued, the kernel is told at once.
  if (std::optional<NextQueued> first = startQueuedCommands(runner.cState, carried))
    sendNext(runner, std::move(*first));
}

bool listScriptRuns(StateCell& cState) {
  return lockedRead(cState, [](const CmdState& state) { return state._queuedScript; });
}

} // namespace vornale::debugger::kernel::interaction::terminal
