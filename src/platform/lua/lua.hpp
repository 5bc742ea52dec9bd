#pragma once
// The Lua 5.3 layer: a thin facade over the parts of the C API that the
// debugger's scripting uses, so that only lua.cpp sees the Lua headers. The
// library is the C++ build of Lua: a Lua error is a C++ throw, and it unwinds
// the frames of native code it crosses with their destructors.
//
// Native functions that Lua calls are `NativeFunction`s. A `LuaException` or
// another `std::exception` that leaves one becomes a Lua error whose value is
// the exception's message, which a script may catch with `pcall`. An error
// raised outside every protected call (a push that runs out of memory, an
// index of a value that cannot be indexed) becomes a `LuaException` in the
// caller; it never ends the process.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct lua_State;

namespace vornale::platform::lua {

// The failure of Lua-facing native code, carrying one message.
class LuaException : public std::exception {
public:
  explicit LuaException(std::string message);
  const std::string& message() const { return message_; }
  // "Lua exception: " and the message.
  const char* what() const noexcept override { return shown_.c_str(); }

private:
  std::string message_;
  std::string shown_;
};

// The type of a value on the stack; `TypeNone` for a position above the top.
enum class LuaType : std::uint8_t {
  TypeNone,
  TypeNil,
  TypeBoolean,
  TypeLightUserdata,
  TypeNumber,
  TypeString,
  TypeTable,
  TypeFunction,
  TypeUserdata,
  TypeThread,
};

// A new state without the standard libraries, closed (lua_close) when the
// last copy of the handle lets it go.
std::shared_ptr<lua_State> newState();

// The standard libraries of Lua, as the stand-alone interpreter has them.
void openLibraries(lua_State* state);

// Positions count from 1 at the bottom; negative ones from -1 at the top.
int top(lua_State* state);
void pop(lua_State* state, int count);
// The position counted from the bottom.
int absoluteIndex(lua_State* state, int index);
// Whether the stack can grow by `slots` values (lua_checkstack).
bool checkStack(lua_State* state, int slots);
LuaType typeAt(lua_State* state, int index);

void pushNil(lua_State* state);
void pushBoolean(lua_State* state, bool value);
void pushInteger(lua_State* state, std::int64_t value);
// A float (lua_pushnumber).
void pushNumber(lua_State* state, double value);
void pushString(lua_State* state, std::string_view bytes);
// A copy of the value at the position.
void pushValue(lua_State* state, int index);

// A Lua function that calls `function` with the state; `function` reads its
// arguments from the stack and returns how many results it left on top.
using NativeFunction = std::function<int(lua_State*)>;
void pushFunction(lua_State* state, NativeFunction function);

// A new table with room reserved for `arraySlots` and `fieldSlots` entries.
void createTable(lua_State* state, int arraySlots, int fieldSlots);
// t[key] = the value on top (popped), t being the table at `index`;
// metamethods take part.
void setField(lua_State* state, int index, const char* key);
// t[key] = the value on top (popped), for an integer key.
void setIndex(lua_State* state, int index, std::int64_t key);
// The same without metamethods (lua_rawseti).
void rawSetIndex(lua_State* state, int index, std::int64_t key);
// Pushes t[key] for the table at `index` without metamethods (lua_rawgeti);
// the type of the pushed value.
LuaType rawGetIndex(lua_State* state, int index, std::int64_t key);
// t[k] = v, t being the table at `index`, k the value below the top and v
// the top (both popped); metamethods take part (lua_settable).
void setTable(lua_State* state, int index);
// Pushes t[key] for the table at `index`, metamethods taking part; the type
// of the pushed value.
LuaType getField(lua_State* state, int index, const char* key);
// The same lookup in protected mode: an error that a metamethod raises
// becomes a `LuaException` with the error value's text, and nothing is
// pushed then.
LuaType getFieldProtected(lua_State* state, int index, std::string_view key);
void setGlobal(lua_State* state, const char* name);
LuaType getGlobal(lua_State* state, const char* name);

// A reference in the registry to the value on top, which is popped
// (luaL_ref); the value stays alive until the state closes.
int reference(lua_State* state);
// Pushes the value of a registry reference.
void pushReference(lua_State* state, int reference);

// Whether the value is a number with an integer representation (an integer,
// not a float).
bool isInteger(lua_State* state, int index);
// The integer, or a float's value; only for a number.
std::int64_t toInteger(lua_State* state, int index);
double toFloat(lua_State* state, int index);
// The value as Lua converts it to an integer (lua_tointegerx): an integer,
// a float with an integral value in range, or a string Lua reads as one;
// nothing otherwise.
std::optional<std::int64_t> toIntegerExact(lua_State* state, int index);
// The bytes of a string; only for a string, whose bytes live as long as it
// stays on the stack.
std::string_view toStringBytes(lua_State* state, int index);
// The text of a string or a number (a number in Lua's own text form);
// nothing for any other value. The value itself is not changed.
std::optional<std::string> toText(lua_State* state, int index);
bool toBoolean(lua_State* state, int index);
// Lua's name of the type of the value at the position ("number", "no value",
// ...: lua_typename).
std::string typeName(lua_State* state, int index);
// The value as Lua's `tostring` writes it, "__tostring" and "__name"
// metamethods included (luaL_tolstring); the stack is left as it was.
std::string displayText(lua_State* state, int index);

// Calls the function below the top `arguments` values (lua_call): an error
// travels as a Lua error through the caller.
void call(lua_State* state, int arguments, int results);
// The same in protected mode without a message handler (lua_pcall):
// whether it succeeded. On failure the error value is on top.
bool protectedCall(lua_State* state, int arguments, int results);
// Loads the text as a chunk named `chunkName` (luaL_loadbufferx, text only):
// on success the function is on top, on failure the error message.
bool loadText(lua_State* state, std::string_view text, const char* chunkName);
// The same for source text or a precompiled chunk. Lua does not check
// precompiled code: load only chunks of a trusted origin.
bool loadChunk(lua_State* state, std::string_view bytes, const char* chunkName);

// Makes the state's standard output a writer of its own: `print`,
// `io.write` and the `io.stdout` handle, which becomes the default output,
// hand what they write to `write` at once, piece by piece, in the order
// written. The standard libraries must be open.
void redirectStandardOutput(lua_State* state, std::function<void(std::string_view)> write);

// While it lives, the Lua code that the state runs asks `check` every few
// thousand instructions (a count hook, on the thread that runs the code)
// whether it must end: a message fails that code with it as a Lua error, as
// `error` would, so that even a loop that calls nothing can be interrupted.
// The check in force before comes back when the value goes. Coroutines
// made before the value are not checked.
class InterruptCheck {
public:
  using Check = std::function<std::optional<std::string>()>;
  InterruptCheck(lua_State* state, Check check);
  ~InterruptCheck();
  InterruptCheck(const InterruptCheck&) = delete;
  InterruptCheck& operator=(const InterruptCheck&) = delete;

private:
  lua_State* state_;
  Check check_;
  void* previous_;
};

// What the check in force now says, asked at once: the message that would
// end the code, or none (also when no check is in force). A function that
// Lua calls asks it before it acts for code that must end.
std::optional<std::string> interruptInForce(lua_State* state);

// Makes `os.execute` run its command as the C library's `system` does
// (`/bin/sh -c COMMAND`, the caller's signal mask, SIGINT and SIGQUIT at
// their defaults unless this process ignores them, the results as Lua's
// own) without ignoring SIGINT and SIGQUIT in this process while the
// command runs, as `system` does: ignoring them drops a SIGINT that has
// come and that a process which blocks it (to take it from a signalfd)
// has not yet taken. The standard libraries must be open.
void executeKeepingSignals(lua_State* state);

// The C functions of the `io` and `os` libraries and the methods of their
// files, which may wait long outside Lua (a child process of
// `os.execute`, a read of a terminal or a pipe), made to ask the check in
// force as they return, before the next line runs: its message fails the
// code there, as the count hook would only later. A C function that one of
// them returns (the iterator of `io.lines`) asks it too. Those that wait
// for a child process or a read (`os.execute`, `read`, `lines` and `close`
// of `io` and of the files) run `settle` before they ask: what may yet
// reach the check after the wait (an interrupt on its way, whose signal
// ended the child) is let in there. The standard libraries must be open.
void checkAsWaitingCallsReturn(lua_State* state, std::function<void()> settle);

} // namespace vornale::platform::lua

namespace vornale::common {
template <> struct EnumInfo<platform::lua::LuaType> {
  static constexpr std::string_view typeName = "LuaType";
  static constexpr std::array<std::string_view, 10> names = {
      "TypeNone",   "TypeNil",   "TypeBoolean",  "TypeLightUserdata", "TypeNumber",
      "TypeString", "TypeTable", "TypeFunction", "TypeUserdata",      "TypeThread"};
};
} // namespace vornale::common
