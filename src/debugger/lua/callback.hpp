#pragma once
// Calling back, from the debugger's own threads, the Lua functions that
// scripts handed over: the function of a breakpoint, whose answer decides
// whether a hit counts, and the handler of a console command that a script
// added. Each call enters the instance that owns the function and leaves
// its Lua stack as deep as it found it.

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/target/description.hpp"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vornale::debugger::lua {

// Pushes the function and then the table kept with it onto the owner's
// stack; takes no lock.
void prepareCallBack(const LuaCallBack& callBack);

// Under the owner's lock, waiting for it: calls the function with the kept
// table and {number = n, location = the stop location with addresses in
// their MI form}, one result. The hit counts unless the function answers
// the boolean false. A failed call counts too: it is reported through the
// reporter that `logError` holds at that moment as "Lua call error: " and
// the message, so that no script error ends the evaluation of the hit. The
// function is interrupted ("interrupted Lua instance N", a failure) once
// `stopAsked` holds, as a script is once its instance is stopped: a
// function that never returns cannot hold the program for ever. The core
// is not used. An identity other than a numbered breakpoint is an internal
// error.
bool callBackLuaBreakpoint(
    const target::DebuggerConfig& config, const LuaCallBack& callBack,
    const std::shared_ptr<SharedCell<kernel::interaction::LogError>>& logError,
    const target::Core& core, const Location& location, const kernel::BPId& id,
    const std::function<bool()>& stopAsked);

// The callback of `Break` for a script's function: owned by the instance,
// calling `callBackLuaBreakpoint` with the configuration, the kept function
// and the reporter cell.
std::pair<CallBackOwner, kernel::interaction::HitFunction>
luaBreakpointCallBack(const target::DebuggerConfig& config, const LuaCallBack& callBack,
                      std::shared_ptr<SharedCell<kernel::interaction::LogError>> logError);

// Calls the handler of an added command with the kept table and the
// arguments (a text as a string of its bytes, an integer as an integer),
// no results. On the kernel thread: the issuer's own instance is entered
// without its lock, which the issuer's waiting script holds; another
// instance only when its lock is free ("Lua instance N is busy"). The plain
// "done" answer on success; otherwise the error's text ("out of Lua stack"
// when the arguments do not fit, "interrupted Lua instance N" once the
// instance is stopped or `interruptWaiting` holds, as a breakpoint function
// is interrupted: a handler that never returns cannot hold the kernel for
// ever). The directories are not used.
kernel::interaction::CallBackResult callBackLua(const LuaCallBack& callBack,
                                                const std::shared_ptr<const KeptLuaState>& issuer,
                                                const kernel::EnvironmentDirectories& directories,
                                                const std::vector<CommandArgument>& arguments,
                                                const std::function<bool()>& interruptWaiting);

} // namespace vornale::debugger::lua
