#include "debugger/terminal/mi_notifications.hpp"

#include "debugger/terminal/state.hpp"
#include "debugger/terminal/submission.hpp"

#include <memory>

#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// The displays of a stop that a notification hands over, if it does.
const Command* stopDisplays(const Notification& notification) {
  const auto* enqueue = std::get_if<EnqueueCommands>(&notification.notification);
  if (enqueue && std::holds_alternative<DisplayExpressions>(enqueue->command.command))
    return &enqueue->command;
  return nullptr;
}

void submitDisplays(const MINotificationSetup& setup, const Command& displays) {
  submitCommand(setup.handler.places.cState, setup.handler.places.commandChannel, noToken,
                WrapCommand{Interpreter::Console,
                            setup.displayAnswers,
                            {},
                            std::make_shared<const Command>(displays)});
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
  if (const Command* displays = stopDisplays(notification)) {
    submitDisplays(setup, *displays);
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
  // A run and its stop are the session's whoever started the run: the
  // client learns of them from `*running` and `*stopped` only, and a stop
  // makes the session accept commands again.
  if (std::holds_alternative<AsyncRunning>(notification.notification) ||
      stopDisplays(notification)) {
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
