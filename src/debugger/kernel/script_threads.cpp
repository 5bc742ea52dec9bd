/*
 * Each started script gets one entry, kept by instance number until its reported end leads to a
 * join and the entry's removal.
 */
#include "debugger/kernel/script_threads.hpp"

#include "debugger/kernel/state.hpp"

#include <algorithm>

namespace vornale::debugger::kernel {

ScriptThreads::~ScriptThreads() {
  // All scripts are asked to stop before any thread is joined, so one slow script does not delay
  // the request to the others.
  for (auto& [id, script] : threads_)
    interruptLua(script.instance);
  for (auto& [id, script] : threads_)
    if (script.thread.joinable())
      script.thread.join();
}

void ScriptThreads::start(const lua::KeptLuaState& instance, std::function<void()> script,
                          bool ofList) {
  // Replacing an entry of the same number joins its old thread first if that is still joinable,
  // while the new one already runs.
  threads_.insert_or_assign(instance.luaId,
                            Running{instance, std::jthread(std::move(script)), ofList});
}

void ScriptThreads::finished(lua::LuaId instance) {
  const auto found = threads_.find(instance);
  if (found == threads_.end())
    return;
  if (found->second.thread.joinable())
    found->second.thread.join();
  threads_.erase(found);
}

bool ScriptThreads::sessionScriptsRun() const {
  return std::ranges::any_of(threads_, [](const auto& entry) { return !entry.second.ofList; });
}

} // namespace vornale::debugger::kernel
