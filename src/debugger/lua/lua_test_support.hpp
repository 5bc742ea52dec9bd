#pragma once
// A Lua instance with the standard libraries for the Lua tests, and running
// chunks in it.

#include "debugger/lua/instance.hpp"
#include "platform/lua/lua.hpp"

#include <string>

namespace vornale::debugger::lua::test {

// A new instance of that number with the standard libraries open.
KeptLuaState scriptInstance(std::int64_t number = 1);

// Runs the chunk in protected mode and gives its one result as text (a
// value that is no text by its Lua type name), or "error: " and the error
// value; the stack is left as it was.
std::string run(lua_State* state, const std::string& chunk);

// Makes the native function the global of that name.
void define(lua_State* state, const char* name, platform::lua::NativeFunction function);

} // namespace vornale::debugger::lua::test
