#pragma once
// For tests: a driver around a new rendezvous with one core, what its
// channels hold, notifications as short texts, and the program start that
// the simulator performs.

#include "common/overloaded.hpp"
#include "debugger/target/rendezvous.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::test_support {

using namespace kernel::interaction;

inline constexpr CoreId onlyCore{0};

inline Core newCore(CoreId id) {
  return Core{id, std::make_shared<LockedCell<CoreState>>(CoreState{}),
              std::make_shared<TChan<CoreCommand>>(),
              std::make_shared<TVar<std::optional<ThreadId>>>(std::nullopt)};
}

inline Driver newDriver(Interpreter interpreter = Interpreter::Console,
                        std::string prompt = "(tavrel) ") {
  Driver driver;
  driver.rendezvous = atomically([&](Transaction& tx) {
    return newRendezvous(tx, std::make_shared<NotificationChannel>(),
                         std::make_shared<ResponseChannel>(), std::move(prompt),
                         makeCores({newCore(onlyCore)}), interpreter);
  });
  return driver;
}

// A non-null handle of a type that is only declared; never dereferenced.
template <typename T> std::shared_ptr<const T> placeholder() {
  const auto owner = std::make_shared<int>(0);
  return std::shared_ptr<const T>(owner, reinterpret_cast<const T*>(owner.get()));
}

// Everything the channel holds, taken in the caller's transaction: a marker
// written behind the elements ends the taking.
template <typename Payload>
std::vector<std::pair<Token, Payload>>
takeAll(Transaction& tx, TChan<std::pair<Token, Payload>>& channel, Payload filler) {
  constexpr std::int64_t marker = -1;
  channel.write(tx, {numToken(marker), std::move(filler)});
  std::vector<std::pair<Token, Payload>> taken;
  for (auto element = channel.read(tx); element.first != numToken(marker);
       element = channel.read(tx))
    taken.push_back(std::move(element));
  return taken;
}

inline std::vector<TokenNotification> takeNotifications(Transaction& tx, const Driver& driver) {
  return takeAll<Notification>(tx, *driver.rendezvous->notificationChannel, NotifyStopLogging{});
}

inline std::vector<TokenNotification> takeNotifications(const Driver& driver) {
  return atomically([&](Transaction& tx) { return takeNotifications(tx, driver); });
}

inline std::vector<TokenResponse> takeResponses(TChan<TokenResponse>& channel) {
  return atomically([&](Transaction& tx) { return takeAll<Response>(tx, channel, RespDone{}); });
}

inline std::string numbers(const std::vector<ThreadId>& threads) {
  std::string text = "[";
  for (const ThreadId thread : threads)
    text += (text.size() > 1 ? "," : "") + std::to_string(thread.unThreadId);
  return text + "]";
}

inline std::string groupText(const kernel::ThreadGroup& group) {
  return std::to_string(group.threadGroupId.unThreadGroupId) + " " +
         numbers(group.threadGroupThreads);
}

// The alternative's name and the fields the tests look at.
inline std::string describe(const Notification& notification) {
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

inline std::vector<std::string> describe(const std::vector<TokenNotification>& posted) {
  std::vector<std::string> texts;
  for (const auto& [token, notification] : posted)
    texts.push_back(describe(notification));
  return texts;
}

inline Location at(std::uint64_t address) { return basicLocation(FullAddress{{address}, {}, {}}); }

inline kernel::Thread thread(ThreadId id, RunState state = RunStateKind::Sleeping,
                             std::optional<ThreadGroupId> group = std::nullopt,
                             std::optional<CoreId> core = std::nullopt) {
  return kernel::Thread{std::nullopt,
                        std::make_shared<const RunState>(state),
                        nullptr,
                        std::nullopt,
                        group,
                        core,
                        id};
}

// The simulator's program start: one sleeping thread on the only core, its
// process, and its selection.
inline ThreadId startProgram(Transaction& tx, const Driver& driver) {
  const kernel::Thread started = newThread(
      tx, driver, [](ThreadId id) { return thread(id, RunStateKind::Sleeping, {}, onlyCore); });
  getCores(tx, driver).at(onlyCore).coreThread->write(tx, started.threadId);
  newThreadGroupProcess(tx, driver, {started.threadId}, "HP-41 Nut");
  setThreadContext(tx, driver, started.threadId, true);
  return started.threadId;
}

} // namespace vornale::debugger::target::test_support
