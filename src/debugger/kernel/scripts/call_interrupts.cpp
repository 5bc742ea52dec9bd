#include "debugger/kernel/scripts/call_interrupts.hpp"

#include "debugger/kernel/interaction/command.hpp"

#include <atomic>
#include <variant>

namespace vornale::debugger::kernel {

namespace {

std::atomic<std::uint64_t> interrupts{0};

} // namespace

void interruptLuaCalls() { interrupts.fetch_add(1); }

std::uint64_t luaCallInterrupts() { return interrupts.load(); }

bool endsKernelLuaCall(const interaction::Command& command) {
  if (const auto* wrapped = std::get_if<interaction::WrapCommand>(&command.command))
    return wrapped->command && endsKernelLuaCall(*wrapped->command);
  return std::holds_alternative<interaction::Interrupt>(command.command) ||
         std::holds_alternative<interaction::LuaRemoveInstance>(command.command);
}

} // namespace vornale::debugger::kernel
