#include "debugger/kernel/script_threads.hpp"

#include "debugger/kernel/state.hpp"

namespace vornale::debugger::kernel {

ScriptThreads::~ScriptThreads() {
  for (auto& [id, script] : threads_)
    interruptLua(script.first);
  for (auto& [id, script] : threads_)
    if (script.second.joinable())
      script.second.join();
}

void ScriptThreads::start(const lua::KeptLuaState& instance, std::function<void()> script) {
  threads_.insert_or_assign(instance.luaId, std::pair{instance, std::jthread(std::move(script))});
}

void ScriptThreads::finished(lua::LuaId instance) {
  const auto found = threads_.find(instance);
  if (found == threads_.end())
    return;
  if (found->second.second.joinable())
    found->second.second.join();
  threads_.erase(found);
}

} // namespace vornale::debugger::kernel
