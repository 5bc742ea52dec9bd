#pragma once
// Console commands that scripts add: `db:addCommand(name, [kind,] f)`
// registers with the kernel a command owned by the calling instance, whose
// runs call f back in that instance with the `db` table and the command's
// argument.

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "platform/lua/lua.hpp"

namespace vornale::debugger::lua {

// The callback that the kernel runs for the command: `callBackLua` with the
// kept function, the issuing instance and the arguments.
kernel::interaction::CallBack addedCommandCallBack(LuaCallBack callBack);

// db:addCommand(name, f) adds a command without argument, db:addCommand(name,
// kind, f) one whose argument is "raw" text or a "filename" (in any letter
// case). Other counts and an unknown kind are refused. The function and
// the table are kept before the name is read, and stay kept when the name
// fails; a name without a word is refused, and so is "quit", which keeps
// its meaning. No results.
int addCommand(const kernel::interaction::ExternalInteraction& interaction,
               const KeptLuaState& instance, lua_State* state);

} // namespace vornale::debugger::lua
