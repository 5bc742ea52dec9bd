#include "debugger/terminal/notification_reader.hpp"

#include "debugger/transaction.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// The log is closed under the cell so that no other step writes to it
// meanwhile; the exit is asked for also when the close fails.
void terminate(const std::stop_token& stop, const NotificationReaderSetup& setup,
               std::int64_t status) {
  if (setup.awaitResponses)
    setup.awaitResponses(stop);
  try {
    lockedRead(setup.cState, [](const CmdState& state) {
      if (state._logHandle)
        state._logHandle->close();
    });
  } catch (const std::exception& failure) {
    reportThreadFailure(failure.what());
  }
  setup.gate.requestExit(processStatus(status));
}

void handle(const NotificationReaderSetup& setup, const Token& token,
            const Notification& notification) {
  if (const auto* wrapped = std::get_if<WrapNotify>(&notification.notification)) {
    deliverWrapped(token, *wrapped);
    return;
  }
  setup.notificationStep(token, notification);
}

} // namespace

void deliverWrapped(const Token& token, const WrapNotify& wrapped) {
  if (wrapped.writer && wrapped.notification)
    wrapped.writer({token, *wrapped.notification});
}

void notificationReader(const std::stop_token& stop, const NotificationReaderSetup& setup) {
  for (;;) {
    auto next = atomically(stop, [&](Transaction& tx) { return setup.channel.read(tx); });
    if (!next)
      return;
    const auto& [token, notification] = *next;
    if (const auto* end = std::get_if<Terminate>(&notification.notification)) {
      terminate(stop, setup, end->status);
      continue;
    }
    // A client reads a run's result record before its `*running` record,
    // as GDB writes them: the answer that started the run is queued before
    // the run's notification, so it is handled first.
    if (setup.awaitResponses && std::holds_alternative<AsyncRunning>(notification.notification))
      setup.awaitResponses(stop);
    try {
      handle(setup, token, notification);
    } catch (const std::exception& failure) {
      reportThreadFailure(failure.what());
    }
    std::fflush(stdout);
  }
}

void awaitNotificationsShown(target::NotificationChannel& channel, MainThreadGate& gate) {
  // A channel of its own, so that the main thread waits for the marker at
  // the gate, where a Ctrl-C still reaches it.
  auto shown = std::make_shared<TChan<bool>>();
  const NotificationSink signal = [shown](const TokenNotification&) {
    atomically([&](Transaction& tx) { shown->write(tx, true); });
  };
  atomically([&](Transaction& tx) {
    channel.write(tx, {noToken, WrapNotify{signal, std::make_shared<const Notification>()}});
  });
  gate.readChannel(*shown);
}

} // namespace vornale::debugger::kernel::interaction::terminal
