#pragma once
// Running a debugger command from Lua: a `db` function that stands for a
// command builds it from the call's arguments, submits it under a fresh
// token of the instance whose answers come back on the library's response
// channel, waits for the answer to that token and gives it to the script.

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/lua/response_wait.hpp"
#include "debugger/lua/target_function.hpp"
#include "debugger/mi/render.hpp"

#include <functional>
#include <memory>
#include <string_view>

namespace vornale::debugger::lua {

using CommandSubmitter = std::function<void(kernel::interaction::TokenCommand)>;

// Refuses on a kernel thread (`mayWaitForKernel`), checks the call
// (`inspectArguments`); nothing is submitted and no token number is used
// when either fails, nor when an interrupt has ended the calling code
// (`submitUninterrupted`). Then submits the command, waits for the MI record of
// its answer (`getResponse`, `registerText` naming registers in it) and
// pushes the record's results (`miTableValue`): an error record with one
// message raises it. The instance's stop flag, seen when whoever sets it
// wakes the waits, ends the wait with "interrupted Lua instance N". One
// result.
int adaptedCommand(
    std::string_view name, const SignatureMap<kernel::interaction::Command>& signatures,
    const CommandSubmitter& submit, const std::shared_ptr<ResponseQueue>& responses,
    const kernel::interaction::interpreter::mi::ExpressionDisplayContext& registerText,
    const LuaCommandContext& context, lua_State* state);

} // namespace vornale::debugger::lua
