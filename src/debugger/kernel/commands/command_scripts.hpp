#pragma once
// The handlers of the feature lists, Lua scripts and instances, added
// commands' callbacks and plug-ins.

#include "debugger/kernel/commands/command_dispatch.hpp"

namespace vornale::debugger::kernel {

// Enters the handlers of `ListFeatures`, `ListTargetFeatures`, `Source`,
// `LuaScriptDone`, `DoCallBack`, `LuaInstances`, `LuaRemoveInstance`,
// `PluginList`, `Activate` and `Deactivate`.
void addScriptAndPluginHandlers(DispatchTable& table);

} // namespace vornale::debugger::kernel
