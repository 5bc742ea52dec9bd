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

// Tells the front end that the `source` being run starts no script (it is
// refused): the front end counted the script as started when it sent the
// line, and counts it as ended before the line's answer, as at a script's
// end; a session that waits for its scripts would otherwise wait for ever.
// Nothing for any other command.
void tellNoScriptStarted(const CommandRun& run);

} // namespace vornale::debugger::kernel
