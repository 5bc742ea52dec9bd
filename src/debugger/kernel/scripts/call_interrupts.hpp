#pragma once
// The interrupts that end the Lua calls running now. A Ctrl-C and an
// interrupt of the machine interface reach Lua code through this one count,
// whatever the session's kind and whichever thread runs the call: a
// breakpoint function on the run loop's thread, a notification function on
// the deliverer's, an added command's handler on the kernel's; and the
// commands that end a handler on the kernel's thread are named here too.

#include <cstdint>

namespace vornale::debugger::kernel {

namespace interaction {
struct Command;
} // namespace interaction

// Ends every Lua call that runs now, of whatever instance. A sourced
// script's main chunk is no such call: the interrupt removes its instance,
// which ends it.
void interruptLuaCalls();

// The number of `interruptLuaCalls` so far: a call that sees it change
// after it began ends.
std::uint64_t luaCallInterrupts();

// Whether `command`, waiting in the kernel's command channel, ends the Lua
// call that the kernel's thread runs (an added command's handler), which
// it would otherwise wait behind for ever: an interrupt (a Ctrl-C, an MI
// `-exec-interrupt`) or a `lua remove instance`, also wrapped for another
// interpreter.
bool endsKernelLuaCall(const interaction::Command& command);

} // namespace vornale::debugger::kernel
