#pragma once
// The interrupts that end the Lua calls running now. A Ctrl-C and an
// interrupt of the machine interface reach Lua code through this one count,
// whatever the session's kind and whichever thread runs the call: a
// breakpoint function on the run loop's thread, a notification function on
// the deliverer's, an added command's handler on the kernel's; and the
// commands that end a handler on the kernel's thread are named here too.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vornale::debugger::kernel {

namespace interaction {
struct Command;
struct Token;
} // namespace interaction

// Ends every Lua call that runs now, of whatever instance. A sourced
// script's main chunk is no such call: the interrupt removes its instance,
// which ends it.
void interruptLuaCalls();

// The number of `interruptLuaCalls` so far: a call that sees it change
// after it began ends.
std::uint64_t luaCallInterrupts();

// Runs `submission` with `luaCallInterrupts` and no `interruptLuaCalls`
// meanwhile. A Lua call that checks there that no interrupt has ended it and
// then submits a command is not interrupted between the two, and the count
// that it gives its command (`tokenLuaCallInterrupts`) is the one it began
// with.
void withLuaCallsUninterrupted(const std::function<void(std::uint64_t)>& submission);

// For a command of Lua code that an interrupt has ended since it submitted
// the command, the kernel's refusal ("interrupted Lua instance N"): the
// command may wait in the kernel's channel behind the interrupt, and a
// restart of the program that it asks for would undo the stop that ended
// the code.
std::optional<std::string> refusalAfterInterrupt(const interaction::Token& token);

// Whether `command`, waiting in the kernel's command channel, ends the Lua
// call that the kernel's thread runs (an added command's handler), which
// it would otherwise wait behind for ever: an interrupt (a Ctrl-C, an MI
// `-exec-interrupt`) or a `lua remove instance`, also wrapped for another
// interpreter.
bool endsKernelLuaCall(const interaction::Command& command);

} // namespace vornale::debugger::kernel
