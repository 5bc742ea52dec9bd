#include "debugger/terminal/notification_reader.hpp"

#include "debugger/terminal/output_order.hpp"
#include "debugger/transaction.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

// The log is closed under the cell so that no other step writes to it
// meanwhile; the exit is asked for also when the close fails.
void terminate(const NotificationReaderSetup& setup, std::int64_t status) {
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

// Puts a marker on `channel` whose handling by the reader calls `shown`:
// every notification posted before it has been shown by then.
void postMarker(target::NotificationChannel& channel, std::function<void(Transaction&)> shown) {
  const NotificationSink signal = [shown = std::move(shown)](const TokenNotification&) {
    atomically([&](Transaction& tx) { shown(tx); });
  };
  atomically([&](Transaction& tx) {
    channel.write(tx, {noToken, WrapNotify{signal, std::make_shared<const Notification>()}});
  });
}

// The next notification: in its turn among the answers when the session
// orders them.
std::optional<TokenNotification> nextNotification(const std::stop_token& stop,
                                                  const NotificationReaderSetup& setup) {
  if (setup.order != nullptr)
    return setup.order->takeNotification(stop);
  return atomically(stop, [&](Transaction& tx) { return setup.channel.read(tx); });
}

void handleOne(const NotificationReaderSetup& setup, const TokenNotification& next) {
  const auto& [token, notification] = next;
  if (const auto* end = std::get_if<Terminate>(&notification.notification)) {
    terminate(setup, end->status);
    return;
  }
  try {
    handle(setup, token, notification);
  } catch (const std::exception& failure) {
    reportThreadFailure(failure.what());
  }
  std::fflush(stdout);
}

} // namespace

void deliverWrapped(const Token& token, const WrapNotify& wrapped) {
  if (wrapped.writer && wrapped.notification)
    wrapped.writer({token, *wrapped.notification});
}

void notificationReader(const std::stop_token& stop, const NotificationReaderSetup& setup) {
  for (;;) {
    const std::optional<TokenNotification> next = nextNotification(stop, setup);
    if (!next)
      return;
    handleOne(setup, *next);
    if (setup.order != nullptr)
      setup.order->notificationHandled();
  }
}

void awaitNotificationsShown(target::NotificationChannel& channel, MainThreadGate& gate) {
  // A channel of its own, so that the main thread waits for the marker at
  // the gate, where a Ctrl-C still reaches it.
  auto shown = std::make_shared<TChan<bool>>();
  postMarker(channel, [shown](Transaction& tx) { shown->write(tx, true); });
  gate.readChannel(*shown);
}

void awaitNotificationsHandled(target::NotificationChannel& channel) {
  auto shown = std::make_shared<TChan<bool>>();
  postMarker(channel, [shown](Transaction& tx) { shown->write(tx, true); });
  atomically([&](Transaction& tx) { return shown->read(tx); });
}

} // namespace vornale::debugger::kernel::interaction::terminal
