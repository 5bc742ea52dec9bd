#pragma once
// What the simulator tells its owner (running, asleep, the hardware of the
// plugged-in modules) and the outlet it tells it through.

#include "simulator/types.hpp"

#include <functional>
#include <variant>
#include <vector>

namespace vornale::simulator {

// The calculator is running.
struct NotifyRunning {
  friend bool operator==(const NotifyRunning&, const NotifyRunning&) = default;
};
// The calculator went to sleep with its display on.
struct NotifyLightSleep {
  friend bool operator==(const NotifyLightSleep&, const NotifyLightSleep&) = default;
};
// The calculator went to sleep with its display off, or was switched off.
struct NotifyDeepSleep {
  friend bool operator==(const NotifyDeepSleep&, const NotifyDeepSleep&) = default;
};
// The hardware kinds of the plugged-in modules in plug-in order, HW_None
// left out; never empty.
struct NotifyHardware {
  std::vector<Hardware> hardware;
  friend bool operator==(const NotifyHardware&, const NotifyHardware&) = default;
};

using Notification = std::variant<NotifyRunning, NotifyLightSleep, NotifyDeepSleep, NotifyHardware>;

// Made once, before the simulator, and kept for its whole life.
struct Notifier {
  std::function<void(const Notification&)> fun;
};

Notifier newNotifier(std::function<void(const Notification&)> callback);

// Runs the callback in the caller's thread and returns when it returns; a
// callback that touches shared data synchronises itself.
void notify(const Notifier& notifier, const Notification& notification);

// The callback that ignores every notification.
void nonotify(const Notification& notification);

} // namespace vornale::simulator
