#pragma once
// The `db` library of the scripts: installing its loader into a Lua
// instance, the loader that builds the `db` table when a script requires
// "db" (setting "arg" to the script's path and arguments), and the wrapper
// through which every function of the table is entered.
//
// Every failure that leaves a `db` function reaches the script as a Lua
// error whose message is "Error during function call: " and the failure's
// text; the wrapper of `setDbFunction` is the one place that makes it.

#include "common/language.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/driver.hpp"
#include "platform/lua/lua.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::lua {

// The prefix of every failure of a `db` function.
inline constexpr std::string_view dbFailurePrefix = "Error during function call: ";

// The body of a `db` function, given the instance it belongs to; it reads
// its arguments from the stack and gives the number of results it pushed.
using DbFunction = std::function<int(const KeptLuaState&, lua_State*)>;

// Stores under `key`, in the table on top of the stack, a function that runs
// the instance's guard (`ensureStack`) and then `body`, raising the failures
// of both with the prefix. The function does not keep the instance's Lua
// state alive (the state holds the function). The store runs in protected
// mode; its failure raises `LuaException`. The stack is as before.
void setDbFunction(lua_State* state, const KeptLuaState& instance, const std::string& key,
                   DbFunction body);

// Installs the library into the instance's Lua state, which has the
// standard libraries: the global "_db_loadDebuggerServices" (the loader)
// and `package.preload.db`, which calls it. `argv` is the script's path and
// its arguments, for "arg". The caller holds the instance's lock; a failure
// raises `LuaException`. The stack is as before.
void registerLibrary(const target::DebuggerConfig& config, const target::Driver& driver,
                     const KeptLuaState& instance, common::Language language,
                     std::vector<std::string> argv,
                     const kernel::interaction::ExternalInteraction& interaction);

} // namespace vornale::debugger::lua
