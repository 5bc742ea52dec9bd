#pragma once
// The Lua side of running a command: the wait for the machine-interface
// record of the answer to a command that a `db` function submitted, and the
// check that the calling thread may wait for the kernel at all.

#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/mi/render.hpp"
#include "debugger/target/description.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <functional>
#include <optional>

struct lua_State;

namespace vornale::debugger::lua {

// The answers of the kernel to the commands of one `db` library.
using ResponseQueue = TChan<kernel::interaction::TokenResponse>;

// Refuses, with the Lua error "cannot wait for the kernel's answer in a
// console-command callback", on a kernel thread: a command submitted there
// waits for the very thread that would answer it. Every `db` function that
// waits for an answer calls it before it submits anything.
void mayWaitForKernel();

// Runs `submit` unless the interrupt check in force says the code ends (an
// interrupted breakpoint or notification function, say), which it then
// refuses with that message, so that code that must end submits nothing
// more: its restart of the program would undo the stop that ended it. No
// interrupt comes between the check and the submission, and the token gets
// the count of interrupts, by which the kernel refuses the command after a
// later one.
void submitUninterrupted(lua_State* state, kernel::interaction::Token& token,
                         const std::function<void()>& submit);

// Takes answers from the queue, one transaction each, and renders each as
// an MI line; answers without a line and answers to other numbers are
// dropped for good. Gives the line of the first answer whose token number
// equals `expected` (two absent numbers are equal); later answers stay
// queued. A command none of whose answers renders as a line would leave the
// wait without an end: every MI command answers with a record. When
// `waiter` is given, its stop flag, seen when whoever sets it wakes the
// waits (`wakeEveryWaiter`), ends the wait with "interrupted Lua instance
// N", since the kernel may never answer then.
kernel::interaction::interpreter::mi::MiOutput
getResponse(const kernel::interaction::interpreter::mi::ExpressionDisplayContext& registerText,
            std::optional<std::int64_t> expected, const target::DebuggerConfig& config,
            ResponseQueue& responses, const KeptLuaState* waiter = nullptr);

} // namespace vornale::debugger::lua
