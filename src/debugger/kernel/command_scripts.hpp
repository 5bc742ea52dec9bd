#pragma once
// The handlers of the feature lists, Lua scripts and instances, added
// commands' callbacks and plug-ins; and the script threads that `Source`
// starts, which the session keeps until their scripts end.

#include "debugger/kernel/command_dispatch.hpp"
#include "debugger/lua/types.hpp"

#include <functional>
#include <map>
#include <thread>

namespace vornale::debugger::kernel {

// The threads of the scripts that run, by instance. Only the kernel thread
// uses it. Its end asks every script still running to stop and joins its
// thread.
class ScriptThreads {
public:
  ScriptThreads() = default;
  ScriptThreads(const ScriptThreads&) = delete;
  ScriptThreads& operator=(const ScriptThreads&) = delete;
  ~ScriptThreads();

  // Runs the script on a thread of its own.
  void start(const lua::KeptLuaState& instance, std::function<void()> script);
  // Joins the thread of the instance, whose script has reported its end.
  void finished(lua::LuaId instance);

private:
  std::map<lua::LuaId, std::pair<lua::KeptLuaState, std::jthread>> threads_;
};

// Whether the path's final component ends in ".lua", in any letter case
// (".lua" alone counts).
bool hasLuaExtension(std::string_view path);

// Enters the handlers of `ListFeatures`, `ListTargetFeatures`, `Source`,
// `LuaScriptDone`, `DoCallBack`, `LuaInstances`, `LuaRemoveInstance`,
// `PluginList`, `Activate` and `Deactivate`.
void addScriptAndPluginHandlers(DispatchTable& table);

} // namespace vornale::debugger::kernel
