#include "debugger/terminal/notification_reader.hpp"

#include "debugger/transaction.hpp"

#include <cstdio>
#include <exception>
#include <memory>
#include <variant>

namespace vornale::debugger::kernel::interaction::terminal {

namespace {

void setAwaiting(const NotificationReaderSetup& setup, bool awaiting) {
  if (setup.awaitingResponses != nullptr)
    atomically([&](Transaction& tx) { setup.awaitingResponses->write(tx, awaiting); });
}

// Lets the response thread handle the answers queued so far, saying
// meanwhile that the reader waits.
void awaitResponses(const std::stop_token& stop, const NotificationReaderSetup& setup) {
  setAwaiting(setup, true);
  try {
    setup.awaitResponses(stop);
  } catch (...) {
    setAwaiting(setup, false);
    throw;
  }
  setAwaiting(setup, false);
}

// The log is closed under the cell so that no other step writes to it
// meanwhile; the exit is asked for also when the close fails.
void terminate(const std::stop_token& stop, const NotificationReaderSetup& setup,
               std::int64_t status) {
  if (setup.awaitResponses)
    awaitResponses(stop, setup);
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
      awaitResponses(stop, setup);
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
  postMarker(channel, [shown](Transaction& tx) { shown->write(tx, true); });
  gate.readChannel(*shown);
}

void awaitNotificationsBeforeAnswer(target::NotificationChannel& channel,
                                    TVar<bool>& awaitingResponses, const std::stop_token& stop) {
  auto shown = std::make_shared<TVar<bool>>(false);
  postMarker(channel, [shown](Transaction& tx) { shown->write(tx, true); });
  atomically(stop, [&](Transaction& tx) {
    if (!shown->read(tx) && !awaitingResponses.read(tx))
      retry(tx);
    return true;
  });
}

} // namespace vornale::debugger::kernel::interaction::terminal
