#pragma once
// The order in which a machine-interface session prints what the kernel
// writes: its answers and its notifications come on two channels and are
// printed by two threads, yet a client must read them as the kernel wrote
// them (a line's records after the answers of the lines before it, a
// command's notifications before its own answer). Each thread takes the
// next element of its channel only once every element that the kernel
// wrote to the other channel before it has been handled.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <optional>
#include <stop_token>

namespace vornale::debugger::kernel::interaction::terminal {

class OutputOrder {
public:
  OutputOrder(target::ResponseChannel& responses, target::NotificationChannel& notifications)
      : responses_(responses), notifications_(notifications) {}
  OutputOrder(const OutputOrder&) = delete;
  OutputOrder& operator=(const OutputOrder&) = delete;

  // The next answer, once the notifications written before it have been
  // handled; it is in hand until `answerHandled`. None once `stop` is
  // requested.
  std::optional<TokenResponse> takeAnswer(const std::stop_token& stop);
  void answerHandled();

  // The next notification, once the answers written before it have been
  // handled; in hand until `notificationHandled`.
  std::optional<TokenNotification> takeNotification(const std::stop_token& stop);
  void notificationHandled();

private:
  target::ResponseChannel& responses_;
  target::NotificationChannel& notifications_;
  // The write order of the element that each thread handles; none between
  // elements.
  TVar<std::optional<std::uint64_t>> answerInHand_{std::nullopt};
  TVar<std::optional<std::uint64_t>> notificationInHand_{std::nullopt};
};

} // namespace vornale::debugger::kernel::interaction::terminal
