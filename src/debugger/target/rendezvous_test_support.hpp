#pragma once
// For tests: a driver around a new rendezvous with one core, what its
// channels hold, notifications as short texts, and the program start that
// the simulator performs. Compiled once, in rendezvous_test_support.cpp.

#include "debugger/target/rendezvous.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::test_support {

using namespace kernel::interaction;

inline constexpr CoreId onlyCore{0};

Core newCore(CoreId id);

Driver newDriver(Interpreter interpreter = Interpreter::Console, std::string prompt = "(tavrel) ");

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

// The notifications and the responses posted so far, taken in the caller's
// transaction or in one of their own.
std::vector<TokenNotification> takeNotifications(Transaction& tx, const Driver& driver);
std::vector<TokenNotification> takeNotifications(const Driver& driver);
std::vector<TokenResponse> takeResponses(TChan<TokenResponse>& channel);

std::string numbers(const std::vector<ThreadId>& threads);
std::string groupText(const kernel::ThreadGroup& group);

// The alternative's name and the fields the tests look at.
std::string describe(const Notification& notification);
std::vector<std::string> describe(const std::vector<TokenNotification>& posted);

Location at(std::uint64_t address);

kernel::Thread thread(ThreadId id, RunState state = RunStateKind::Sleeping,
                      std::optional<ThreadGroupId> group = std::nullopt,
                      std::optional<CoreId> core = std::nullopt);

// The simulator's program start: one sleeping thread on the only core, its
// process, and its selection.
ThreadId startProgram(Transaction& tx, const Driver& driver);

// The core's executor serving its thread's request, as `runTarget` marks
// it: for the tests that call the parts of a run on their own.
void serveCoresThread(Transaction& tx, const Driver& driver, const Core& core);

} // namespace vornale::debugger::target::test_support
