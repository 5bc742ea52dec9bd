/*
 * Sends one notification of each kind through a Notifier and checks what the callback saw, and on
 * which thread.
 */
#include "simulator/notification.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vornale::simulator {
namespace {

const Notification everyKind[] = {NotifyRunning{}, NotifyLightSleep{}, NotifyDeepSleep{},
                                  NotifyHardware{{Hardware::HW_TIMER, Hardware::HW_Printer}}};

TEST(Notifier, NotifyRunsTheCallbackInTheCallersThread) {
  std::vector<Notification> seen;
  std::vector<std::thread::id> threads;
  const Notifier notifier = newNotifier([&](const Notification& n) {
    seen.push_back(n);
    threads.push_back(std::this_thread::get_id());
  });
  std::thread::id caller;
  // The calls come from a second thread, so a callback run on the test's own thread would show up
  // as a different id. The join ends that thread before the expectations read what it wrote.
  std::thread([&] {
    caller = std::this_thread::get_id();
    for (const Notification& n : everyKind)
      notify(notifier, n);
  }).join();
  EXPECT_EQ(seen, std::vector<Notification>(std::begin(everyKind), std::end(everyKind)));
  EXPECT_EQ(threads, std::vector<std::thread::id>(std::size(everyKind), caller));
}

TEST(Notifier, NonotifyAcceptsEveryNotification) {
  const Notifier notifier = newNotifier(nonotify);
  for (const Notification& n : everyKind)
    EXPECT_NO_THROW(notify(notifier, n));
}

} // namespace
} // namespace vornale::simulator
