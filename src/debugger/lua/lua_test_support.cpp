#include "debugger/lua/lua_test_support.hpp"

#include "common/enum.hpp"

#include <utility>

namespace vornale::debugger::lua::test {

namespace pl = platform::lua;

KeptLuaState scriptInstance(std::int64_t number) {
  KeptLuaState instance = newLuaState(LuaId{number});
  pl::openLibraries(instance.luaState.get());
  return instance;
}

std::string run(lua_State* state, const std::string& chunk) {
  const int before = pl::top(state);
  const bool succeeded = pl::loadText(state, chunk, "=test") && pl::protectedCall(state, 0, 1);
  std::string text =
      pl::toText(state, -1).value_or(std::string(common::enumName(pl::typeAt(state, -1))));
  pl::pop(state, pl::top(state) - before);
  return succeeded ? text : "error: " + text;
}

void define(lua_State* state, const char* name, pl::NativeFunction function) {
  pl::pushFunction(state, std::move(function));
  pl::setGlobal(state, name);
}

} // namespace vornale::debugger::lua::test
