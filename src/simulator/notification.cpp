/*
 * Stores the callback and calls it straight through; notify throws std::bad_function_call when the
 * Notifier holds an empty function.
 */
#include "simulator/notification.hpp"

#include <utility>

namespace vornale::simulator {

Notifier newNotifier(std::function<void(const Notification&)> callback) {
  return Notifier{std::move(callback)};
}

void notify(const Notifier& notifier, const Notification& notification) {
  notifier.fun(notification);
}

void nonotify(const Notification&) {}

} // namespace vornale::simulator
