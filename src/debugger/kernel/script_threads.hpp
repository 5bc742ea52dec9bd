#pragma once
// The threads of the Lua scripts that the kernel's `Source` starts, which
// the session keeps until their scripts end.

#include "debugger/kernel/scripts/types.hpp"

#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace vornale::debugger::kernel {

// The threads of the scripts that run, by instance. Only the kernel thread
// uses it. Its end asks every script still running to stop (waking those
// that wait for an answer of the kernel) and joins its thread; a script
// that never calls the `db` library again holds it up.
class ScriptThreads {
public:
  ScriptThreads() = default;
  ScriptThreads(const ScriptThreads&) = delete;
  ScriptThreads& operator=(const ScriptThreads&) = delete;
  ~ScriptThreads();

  // Runs the script on a thread of its own; `ofList` when a stop's list
  // sourced it.
  void start(const lua::KeptLuaState& instance, std::function<void()> script, bool ofList);
  // Joins the thread of the instance, whose script has reported its end.
  void finished(lua::LuaId instance);
  // Whether a script that no stop's list sourced has not yet reported its
  // end, also one whose instance was removed. A list's script ends with its
  // list, which the lines behind it wait for anyway: the lines that wait
  // for the session's scripts wait for these alone, however a log point's
  // list sources scripts again and again.
  bool sessionScriptsRun() const;

private:
  struct Running {
    lua::KeptLuaState instance;
    std::jthread thread;
    bool ofList = false;
  };
  std::map<lua::LuaId, Running> threads_;
};

} // namespace vornale::debugger::kernel
