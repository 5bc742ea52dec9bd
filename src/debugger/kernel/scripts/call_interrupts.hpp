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

// A user's interrupt (a Ctrl-C at the terminal, a client's SIGINT) from
// its signal on until the kernel has run the interrupt command it makes.
// A terminal's Ctrl-C reaches a script's child process too (the `sleep` of
// an `os.execute`), and the script would run on from that call before the
// kernel has ended it: a call that may wait outside Lua lets such an
// interrupt in as it returns (`awaitUserInterrupts`).
//
// While `pending` is set (by the front end that turns SIGINTs into
// interrupts, for as long as it does), it tells whether a SIGINT has come
// that it has not yet taken; null: none is watched.
void watchUserInterrupts(bool (*pending)());
// The front end takes a SIGINT, before its interrupt is made.
void userInterruptCome();
// The user's interrupts come so far: an interrupt command made now serves
// these (`Interrupt::userInterrupts`).
std::uint64_t userInterruptsCome();
// The kernel has run an interrupt that serves the first `served`.
void userInterruptsRun(std::uint64_t served);
// Waits while a user's interrupt is on its way (its SIGINT pending, or
// come and not yet run), until `ended` holds (the code must end anyway).
void awaitUserInterrupts(const std::function<bool()>& ended);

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
