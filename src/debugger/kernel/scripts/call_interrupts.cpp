#include "debugger/kernel/scripts/call_interrupts.hpp"

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"

#include <atomic>
#include <mutex>
#include <variant>

namespace vornale::debugger::kernel {

namespace {

std::atomic<std::uint64_t> interrupts{0};
std::mutex submissions;

} // namespace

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
  if (const auto* wrapped = std::get_if<interaction::WrapCommand>(&command.command))
    return wrapped->command && endsKernelLuaCall(*wrapped->command);
  return std::holds_alternative<interaction::Interrupt>(command.command) ||
         std::holds_alternative<interaction::LuaRemoveInstance>(command.command);
}

} // namespace vornale::debugger::kernel
