#pragma once
// The handlers of the feature lists, Lua scripts and instances, added
// commands' callbacks and plug-ins.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

// Enters the handlers of `ListFeatures`, `ListTargetFeatures`, `Source`,
// `LuaScriptDone`, `DoCallBack`, `LuaInstances`, `LuaRemoveInstance`,
// `PluginList`, `Activate` and `Deactivate`.
void addScriptAndPluginHandlers(DispatchTable& table);

// While a script that a line's `Source` started has not reported its end
// (`ScriptThreads::sessionScriptsRun`: a stop's list's scripts do not
// count), keeps the command being run and true: the command comes back to
// the front of the command channel once the last of them has ended, so that
// its answer comes after theirs and before those of commands sent after it.
// False, and nothing kept, when none runs or a Lua instance issued the
// command (it would wait for itself).
bool holdUntilScriptsEnd(const CommandRun& run, KernelState& state);

} // namespace vornale::debugger::kernel
