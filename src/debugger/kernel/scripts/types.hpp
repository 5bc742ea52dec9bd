#pragma once
// The small Lua-side values that the kernel's commands carry: the number of a
// Lua instance, the instance itself, who owns a callback the kernel keeps,
// and the arguments of an added console command.

#include "debugger/locked_cell.hpp"

#include <atomic>
#include <compare>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

// The interpreter state of the Lua library; only the Lua scripting code
// includes its definition.
struct lua_State;

namespace vornale::debugger::lua {

struct LuaId {
  std::int64_t unLuaId = 0;
  friend constexpr auto operator<=>(const LuaId&, const LuaId&) = default;
};

// The number in decimal, never in parentheses.
inline void showsPrec(std::string& out, int, const LuaId& id) { out += std::to_string(id.unLuaId); }

// One Lua instance. Copies share the instance: its state, lock, stop flag
// and token numbers. Instances are the same, and ordered, by number alone.
struct KeptLuaState {
  // Closed when the last copy lets it go.
  std::shared_ptr<lua_State> luaState;
  LuaId luaId;
  // Held by whoever uses the Lua state, for the whole use.
  std::shared_ptr<std::mutex> luaLock;
  // Asks the instance's running script to stop; never set back.
  std::shared_ptr<std::atomic<bool>> luaStop;
  // The next number for a command that the instance submits; it has a lock
  // of its own, not `luaLock`.
  std::shared_ptr<LockedCell<std::int64_t>> luaTokenIds;

  friend bool operator==(const KeptLuaState& a, const KeptLuaState& b) {
    return a.luaId == b.luaId;
  }
  friend auto operator<=>(const KeptLuaState& a, const KeptLuaState& b) {
    return a.luaId <=> b.luaId;
  }
};

// A Lua function that the debugger calls back: references into the Lua
// registry of the instance, to the table that handed the function over (the
// `db` table or a context table) and to the function.
struct LuaCallBack {
  int cbDBRef = 0;
  int cbFunRef = 0;
  KeptLuaState cbLuaState;
};

// The callback belongs to this Lua instance (never null). Owners are the
// same when their instances have the same number.
struct LuaOwner {
  std::shared_ptr<const KeptLuaState> instance;
  friend bool operator==(const LuaOwner& a, const LuaOwner& b) {
    return a.instance->luaId == b.instance->luaId;
  }
};
// The callback belongs to the plug-in of this name.
struct PluginOwner {
  std::string name;
  friend bool operator==(const PluginOwner&, const PluginOwner&) = default;
};
using CallBackOwner = std::variant<LuaOwner, PluginOwner>;

// The instance's number, or the plug-in's name as it is.
inline void showsPrec(std::string& out, int prec, const CallBackOwner& owner) {
  if (const auto* lua = std::get_if<LuaOwner>(&owner))
    showsPrec(out, prec, lua->instance->luaId);
  else
    out += std::get<PluginOwner>(owner).name;
}

// A text argument: the bytes of a UTF-8 text.
struct ArgString {
  std::string bytes;
};
struct ArgInt {
  std::int64_t value = 0;
};
using CommandArgument = std::variant<ArgString, ArgInt>;

} // namespace vornale::debugger::lua
