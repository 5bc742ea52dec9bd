#include "debugger/terminal/mi_notifications.hpp"

#include "debugger/terminal/state.hpp"
#include "debugger/terminal/stop_actions.hpp"
#include "debugger/terminal/submission.hpp"

#include <memory>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// The displays of a stop that a notification hands over, if it does.
const DisplayExpressions* stopDisplays(const Notification& notification) {
  const auto* enqueue = std::get_if<EnqueueCommands>(&notification.notification);
  return enqueue ? std::get_if<DisplayExpressions>(&enqueue->command.command) : nullptr;
}

// Whether the notification hands over the command list of a stop (a
// breakpoint's, the step commands).
bool isStopCommandList(const Notification& notification) {
  const auto* enqueue = std::get_if<EnqueueCommands>(&notification.notification);
  return enqueue && (std::holds_alternative<BreakCommands>(enqueue->command.command) ||
                     std::holds_alternative<StepCommands>(enqueue->command.command));
}

// The kernel waits for them: no later command comes between the stop and
// its displays.
void submitDisplays(const MINotificationSetup& setup, DisplayExpressions displays) {
  submitCommand(setup.handler.places.cState, setup.handler.places.commandChannel, noToken,
                WrapCommand{Interpreter::Console,
                            setup.streamAnswers,
                            {},
                            std::make_shared<const Command>(std::move(displays)),
                            StopActionPart::Displays});
}

// Before the displays of a stop of a console line's run, the stop's text:
// GDB's MI writes it, then the displays, then `*stopped`. The record that
// the displays hold is an MI command's, which the kernel posts after them.
void printStopTextBeforeDisplays(const MINotificationSetup& setup,
                                 const DisplayExpressions& displays) {
  if (!displays.heldStop)
    return;
  StateCell& cState = setup.handler.places.cState;
  printConsoleStreamMI(
      cState, setup.recordText,
      renderNotification(cState, setup.handler.rendering, displays.heldStop->second));
}

// The session runs a stop's command list after the stop's `*stopped`, its
// answers as console-stream records. A run that a list's command starts is
// told as a console line's is.
StopActionRunner stopActionRunnerMI(const MINotificationSetup& setup) {
  return {setup.handler.places.cState, setup.handler.places.commandChannel, setup.streamAnswers,
          printConsoleNotificationMI(setup), setup.gate};
}

} // namespace

void notificationCallbackMI(const MINotificationSetup& setup, const Notification& notification) {
  StateCell& cState = setup.handler.places.cState;
  const auto print = [&](const Notification& shown) {
    printNotificationMI(setup.consoleLock, cState, setup.recordText, shown);
  };
  if (std::holds_alternative<AsyncRunning>(notification.notification)) {
    storeAccepting(cState, false);
    handleMINotification(setup.handler, notification, print);
    return;
  }
  if (const auto* stop = std::get_if<AsyncStopped>(&notification.notification)) {
    storeAccepting(cState, true);
    quitOnProgramExit(setup.handler.rendering.options, cState, setup.handler.places.commandChannel,
                      *stop);
    print(notification);
    return;
  }
  if (const DisplayExpressions* displays = stopDisplays(notification)) {
    submitDisplays(setup, *displays);
    return;
  }
  if (isStopCommandList(notification)) {
    runStopActions(stopActionRunnerMI(setup),
                   std::get<EnqueueCommands>(notification.notification).command);
    return;
  }
  handleMINotification(setup.handler, notification, print);
}

NotificationSink notificationCallbackMI(const MINotificationSetup& setup) {
  return [setup](const TokenNotification& pair) { notificationCallbackMI(setup, pair.second); };
}

NotificationStep notificationStep(common::options::Interpreter interpreter,
                                  const MINotificationSetup& setup) {
  if (interpreter == common::options::Interpreter::Console)
    return [handler = setup.handler](const Token&, const Notification& notification) {
      consoleNotificationHandler(handler, notification);
    };
  return [setup](const Token&, const Notification& notification) {
    notificationCallbackMI(setup, notification);
  };
}

void printConsoleNotificationMI(const MINotificationSetup& setup, const Token& token,
                                const Notification& notification) {
  if (const auto* wrapped = std::get_if<WrapNotify>(&notification.notification)) {
    deliverWrapped(token, *wrapped);
    return;
  }
  if (const DisplayExpressions* displays = stopDisplays(notification)) {
    printStopTextBeforeDisplays(setup, *displays);
    submitDisplays(setup, *displays);
    return;
  }
  // A run and its stop are the session's whoever started the run: the
  // client learns of them from `*running` and `*stopped` only, and a stop
  // makes the session accept commands again.
  if (std::holds_alternative<AsyncRunning>(notification.notification) ||
      isStopCommandList(notification)) {
    notificationCallbackMI(setup, notification);
    return;
  }
  StateCell& cState = setup.handler.places.cState;
  printConsoleStreamMI(cState, setup.recordText,
                       renderNotification(cState, setup.handler.rendering, notification));
  if (std::holds_alternative<AsyncStopped>(notification.notification))
    notificationCallbackMI(setup, notification);
}

NotificationSink printConsoleNotificationMI(const MINotificationSetup& setup) {
  return [setup](const TokenNotification& pair) {
    printConsoleNotificationMI(setup, pair.first, pair.second);
  };
}

} // namespace vornale::debugger::kernel::interaction::terminal
