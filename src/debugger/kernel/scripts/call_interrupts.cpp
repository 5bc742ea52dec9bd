/*
 * Two sets of counters track interrupts. One count rises with each interrupt of Lua calls, and a
 * command that carries an older value is refused. The other pair, interrupts come and interrupts
 * served, lets a caller wait until the served count has caught up.
 */
#include "debugger/kernel/scripts/call_interrupts.hpp"

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <variant>

namespace vornale::debugger::kernel {

namespace {

std::atomic<std::uint64_t> interrupts{0};
// Keeps the count fixed while a submission runs. It is not recursive, so a submission must not
// itself call `interruptLuaCalls` or `withLuaCallsUninterrupted`.
std::mutex submissions;

std::atomic<bool (*)()> userSignalPending{nullptr};
std::atomic<std::uint64_t> userInterruptsCount{0};
std::atomic<std::uint64_t> userInterruptsServed{0};

} // namespace

void watchUserInterrupts(bool (*pending)()) { userSignalPending.store(pending); }

void userInterruptCome() { userInterruptsCount.fetch_add(1); }

std::uint64_t userInterruptsCome() { return userInterruptsCount.load(); }

void userInterruptsRun(std::uint64_t served) {
  std::uint64_t before = userInterruptsServed.load();
  // The served count only rises: with 3 stored, a late report of 2 changes nothing. A failed
  // exchange reloads `before`, so the comparison is made afresh.
  while (before < served && !userInterruptsServed.compare_exchange_weak(before, served)) {
  }
}

void awaitUserInterrupts(const std::function<bool()>& ended) {
  // Only a SIGINT that has just come, or an interrupt on its way through
  // the front end and the kernel, holds the caller: a short wait.
  const auto onItsWay = [] {
    // Loaded once, so that the pointer tested for null is the one called, even if another thread
    // resets it in between.
    bool (*const pending)() = userSignalPending.load();
    return (pending != nullptr && pending()) ||
           userInterruptsServed.load() < userInterruptsCount.load();
  };
  while (onItsWay() && !ended())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void interruptLuaCalls() {
  const std::scoped_lock lock(submissions);
  interrupts.fetch_add(1);
}

std::uint64_t luaCallInterrupts() { return interrupts.load(); }

void withLuaCallsUninterrupted(const std::function<void(std::uint64_t)>& submission) {
  const std::scoped_lock lock(submissions);
  submission(interrupts.load());
}

std::optional<std::string> refusalAfterInterrupt(const interaction::Token& token) {
  if (!token.tokenLuaCallInterrupts || *token.tokenLuaCallInterrupts == interrupts.load() ||
      !token.tokenResponseChannel)
    return std::nullopt;
  return "interrupted Lua instance " +
         std::to_string(token.tokenResponseChannel->second->luaId.unLuaId);
}

bool endsKernelLuaCall(const interaction::Command& command) {
  // Wrappers may be nested, so the innermost command decides; a wrapper without a command ends
  // nothing.
  if (const auto* wrapped = std::get_if<interaction::WrapCommand>(&command.command))
    return wrapped->command && endsKernelLuaCall(*wrapped->command);
  return std::holds_alternative<interaction::Interrupt>(command.command) ||
         std::holds_alternative<interaction::LuaRemoveInstance>(command.command);
}

} // namespace vornale::debugger::kernel
