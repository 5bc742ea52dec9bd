#include "debugger/kernel/scripts/call_interrupts.hpp"

#include <atomic>

namespace vornale::debugger::kernel {

namespace {

std::atomic<std::uint64_t> interrupts{0};

} // namespace

void interruptLuaCalls() { interrupts.fetch_add(1); }

std::uint64_t luaCallInterrupts() { return interrupts.load(); }

} // namespace vornale::debugger::kernel
