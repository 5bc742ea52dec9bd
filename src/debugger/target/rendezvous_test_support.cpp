/*
 * Builds what the rendezvous tests stand on: a driver whose rendezvous has one core without a
 * thread, and threads and locations with few fields filled in. It also empties the channels and
 * turns notifications into short texts for comparison. The functions that take a Transaction join
 * the caller's, so their effects commit or vanish with it; newDriver and the takers without that
 * parameter open one of their own.
 */
#include "debugger/target/rendezvous_test_support.hpp"

#include "common/overloaded.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::debugger::target::test_support {

Core newCore(CoreId id) {
  // The cell, the channel and the thread variable sit behind shared pointers, so copies of a Core
  // act on the same ones. An empty thread variable means that the core has no thread.
  return Core{id, std::make_shared<LockedCell<CoreState>>(CoreState{}),
              std::make_shared<TChan<CoreCommand>>(),
              std::make_shared<TVar<std::optional<ThreadId>>>(std::nullopt)};
}

Driver newDriver(Interpreter interpreter, std::string prompt) {
  Driver driver;
  driver.rendezvous = atomically([&](Transaction& tx) {
    return newRendezvous(tx, std::make_shared<NotificationChannel>(),
                         std::make_shared<ResponseChannel>(), std::move(prompt),
                         makeCores({newCore(onlyCore)}), interpreter);
  });
  return driver;
}

std::vector<TokenNotification> takeNotifications(Transaction& tx, const Driver& driver) {
  // The filler just completes the marker element; takeAll recognises the marker by token number -1
  // and leaves it out. A test must therefore not post with that number.
  return takeAll<Notification>(tx, *driver.rendezvous->notificationChannel, NotifyStopLogging{});
}

std::vector<TokenNotification> takeNotifications(const Driver& driver) {
  return atomically([&](Transaction& tx) { return takeNotifications(tx, driver); });
}

std::vector<TokenResponse> takeResponses(TChan<TokenResponse>& channel) {
  return atomically([&](Transaction& tx) { return takeAll<Response>(tx, channel, RespDone{}); });
}

// The opening bracket has length 1, so the first number gets no comma: threads 1 and 2 give [1,2],
// and no threads give [].
std::string numbers(const std::vector<ThreadId>& threads) {
  std::string text = "[";
  for (const ThreadId thread : threads)
    text += (text.size() > 1 ? "," : "") + std::to_string(thread.unThreadId);
  return text + "]";
}

std::string groupText(const kernel::ThreadGroup& group) {
  return std::to_string(group.threadGroupId.unThreadGroupId) + " " +
         numbers(group.threadGroupThreads);
}

// An alternative without a case of its own becomes "other", so a new one compiles but cannot be
// told apart in a test until it gets a case here.
std::string describe(const Notification& notification) {
  return std::visit(
      common::overloaded{
          [](const AttachTarget& n) {
            return "AttachTarget " + std::string(n.running ? "true" : "false");
          },
          [](const SetDebugInfo& n) {
            return "SetDebugInfo " + std::string(n.debugInfo ? "some" : "none");
          },
          [](const NotifyThreadGroupAdded& n) {
            return "NotifyThreadGroupAdded " + groupText(n.group);
          },
          [](const NotifyThreadGroupStarted& n) {
            return "NotifyThreadGroupStarted " + groupText(n.group);
          },
          [](const NotifyThreadGroupExited& n) {
            return "NotifyThreadGroupExited " + groupText(n.group);
          },
          [](const NotifyThreadGroupRemoved& n) {
            return "NotifyThreadGroupRemoved " + groupText(n.group);
          },
          [](const NotifyThreadCreated& n) {
            return "NotifyThreadCreated (" + std::to_string(n.group.unThreadGroupId) + ", " +
                   std::to_string(n.thread.unThreadId) + ")";
          },
          [](const NotifyThreadExited& n) {
            return "NotifyThreadExited (" + std::to_string(n.group.unThreadGroupId) + ", " +
                   std::to_string(n.thread.unThreadId) + ")";
          },
          [](const NotifyThreadSelected& n) {
            // The address is printed in decimal: thread 1 at 0x10 reads (1, 16), and without a
            // location (1, none).
            return "NotifyThreadSelected (" + std::to_string(n.thread.unThreadId) + ", " +
                   (n.location ? std::to_string(n.location->locAdr._address._unAddress)
                               : std::string("none")) +
                   ")";
          },
          [](const Terminate& n) { return "Terminate " + std::to_string(n.status); },
          [](const auto&) { return std::string("other"); },
      },
      notification.notification);
}

// Keeps the order of posting and drops the tokens; a test that cares about them has to check them
// separately.
std::vector<std::string> describe(const std::vector<TokenNotification>& posted) {
  std::vector<std::string> texts;
  for (const auto& [token, notification] : posted)
    texts.push_back(describe(notification));
  return texts;
}

Location at(std::uint64_t address) { return basicLocation(FullAddress{{address}, {}, {}}); }

kernel::Thread thread(ThreadId id, RunState state, std::optional<ThreadGroupId> group,
                      std::optional<CoreId> core) {
  return kernel::Thread{std::nullopt,
                        std::make_shared<const RunState>(state),
                        nullptr,
                        std::nullopt,
                        group,
                        core,
                        id};
}

// The thread must be in the map before newThreadGroupProcess can enter the group in its record. On
// a new driver this posts group 1 [1] as added and started, thread (1, 1) as created, and thread
// (1, none) as selected.
ThreadId startProgram(Transaction& tx, const Driver& driver) {
  const kernel::Thread started = newThread(
      tx, driver, [](ThreadId id) { return thread(id, RunStateKind::Sleeping, {}, onlyCore); });
  getCores(tx, driver).at(onlyCore).coreThread->write(tx, started.threadId);
  newThreadGroupProcess(tx, driver, {started.threadId}, "HP-41 Nut");
  setThreadContext(tx, driver, started.threadId, true);
  return started.threadId;
}

// A core without a thread leaves the map as it was. A thread missing from the thread map is still
// marked, just without a group.
void serveCoresThread(Transaction& tx, const Driver& driver, const Core& core) {
  const std::optional<ThreadId> thread = core.coreThread->read(tx);
  const std::optional<kernel::Thread> record = thread ? getThread(tx, driver, *thread) : std::nullopt;
  driver.rendezvous->servedThreads.modify(tx, [&](std::map<CoreId, RunThread> served) {
    if (thread)
      served.insert_or_assign(core.coreId,
                              RunThread{*thread, record ? record->groupMember : std::nullopt});
    return served;
  });
}

} // namespace vornale::debugger::target::test_support
