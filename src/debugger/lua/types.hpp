#pragma once
// The small Lua-side values that the kernel's commands carry: the number of a
// Lua instance, who owns a callback the kernel keeps, and the arguments of an
// added console command.

#include "debugger/kernel/pending_types.hpp"

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace vornale::debugger::lua {

struct LuaId {
  std::int64_t unLuaId = 0;
  friend constexpr auto operator<=>(const LuaId&, const LuaId&) = default;
};

// The callback belongs to this Lua instance.
struct LuaOwner {
  std::shared_ptr<const KeptLuaState> instance;
};
// The callback belongs to the plug-in of this name.
struct PluginOwner {
  std::string name;
};
using CallBackOwner = std::variant<LuaOwner, PluginOwner>;

// A text argument: the bytes of a UTF-8 text.
struct ArgString {
  std::string bytes;
};
struct ArgInt {
  std::int64_t value = 0;
};
using CommandArgument = std::variant<ArgString, ArgInt>;

} // namespace vornale::debugger::lua
