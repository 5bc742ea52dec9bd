#pragma once
// Lua instances and the primitives of all Lua-facing code: creating an
// instance, entering it under its lock, calling Lua in protected mode, the
// guard at the start of every function a script calls, keeping a function
// that a script hands over, and the Lua forms of 64-bit integers, addresses
// and code locations.
//
// A script error is a `LuaException`; leaving a native function that Lua
// called, it becomes a Lua error whose value is its message.

#include "common/address.hpp"
#include "common/integer.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "platform/lua/lua.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vornale::debugger {
struct Location;
} // namespace vornale::debugger

namespace vornale::debugger::expression {
struct DQT;
} // namespace vornale::debugger::expression

namespace vornale::debugger::lua {

using platform::lua::LuaException;

// A new instance: a Lua state without libraries, a free lock, the stop flag
// down and token numbers from 0.
KeptLuaState newLuaState(LuaId id);

// Runs the action on the instance's Lua state under its lock, waiting for
// the lock; the lock is released however the action ends.
template <typename Action>
auto withKeptLuaState(const KeptLuaState& instance, Action&& action)
    -> std::invoke_result_t<Action, lua_State*> {
  const std::lock_guard lock(*instance.luaLock);
  return std::invoke(std::forward<Action>(action), instance.luaState.get());
}

// The same, but without touching the lock when `current` (the instance on
// whose behalf the calling thread works, null for none) is the instance
// itself: its own thread holds the lock and waits for this thread.
template <typename Action>
auto withKeptLuaStatePrime(const KeptLuaState& instance,
                           const std::shared_ptr<const KeptLuaState>& current, Action&& action)
    -> std::invoke_result_t<Action, lua_State*> {
  if (current && current->luaId == instance.luaId)
    return std::invoke(std::forward<Action>(action), instance.luaState.get());
  return withKeptLuaState(instance, std::forward<Action>(action));
}

// Runs the action under the lock if the lock is free at once; absent, with
// the action not run, when another thread holds it.
template <typename Action>
auto withKeptLuaStateTry(const KeptLuaState& instance, Action&& action)
    -> std::optional<std::invoke_result_t<Action, lua_State*>> {
  const std::unique_lock lock(*instance.luaLock, std::try_to_lock);
  if (!lock.owns_lock())
    return std::nullopt;
  return std::invoke(std::forward<Action>(action), instance.luaState.get());
}

// Runs the action of a callback that the kernel thread calls: at once when
// `current` (the instance that issued the command, null for none) is the
// instance itself, whose thread holds the lock and waits for the kernel;
// otherwise only if the lock is free, because the instance's script may
// hold it while it waits for the kernel: "Lua instance N is busy" then.
template <typename Action>
kernel::interaction::CallBackResult
withCallBackInstance(const KeptLuaState& instance,
                     const std::shared_ptr<const KeptLuaState>& current, Action&& action) {
  if (current && current->luaId == instance.luaId)
    return std::invoke(std::forward<Action>(action), instance.luaState.get());
  auto result = withKeptLuaStateTry(instance, std::forward<Action>(action));
  if (!result)
    return std::unexpected("Lua instance " + std::to_string(instance.luaId.unLuaId) + " is busy");
  return std::move(*result);
}

// The success of a callback: the plain "done" answer.
const kernel::interaction::CallBackResult& callBackSuccess();

// Calls the function below the top `arguments` values in protected mode,
// without a message handler; on success the `results` results are on top.
// On failure the error value is popped and raised unchanged: a string as it
// is, a number in Lua's text form, any other value as a type mismatch.
kernel::interaction::CallBackResult callLuaFun(int arguments, int results, lua_State* state);

// "Lua call error: " and the text.
std::string prependCallError(std::string_view text);
// "Lua call back error: " and the text.
std::string prependCallBackError(std::string_view text);

// The guard of every function a script calls: room for 16 more values on
// the stack ("out of Lua stack"), and the stop flag down ("interrupted Lua
// instance N").
void ensureStack(const KeptLuaState& instance, lua_State* state);

// "interrupted Lua instance N": how an interrupted instance's Lua code ends.
std::string interruptedText(const KeptLuaState& instance);

// While it lives, Lua code that runs in the instance's state ends with
// `interruptedText` as its Lua error once the instance's stop flag is set
// or `interrupted` (when given) holds, even in a loop that calls no
// function of the `db` table.
platform::lua::InterruptCheck interruptible(const KeptLuaState& instance, lua_State* state,
                                            std::function<bool()> interrupted = {});

// `interruptible` for a call (a breakpoint or notification function, an
// added command's handler): its code also ends once `kernel::interruptLuaCalls`
// is called after the call began.
platform::lua::InterruptCheck interruptibleCall(const KeptLuaState& instance, lua_State* state,
                                                std::function<bool()> interrupted = {});

// Given the instance whose registry holds the references, the kept callback.
using CallBackMaker = std::function<LuaCallBack(const KeptLuaState&)>;

// Keeps the function at `position` and the table at position 1 (the `db`
// table or a context table) in the registry; the stack stays as it was.
CallBackMaker addFunctionPointer(int position, lua_State* state);

// The Lua forms of 64-bit integers: an integer; an unsigned value from 2^63
// up as the string of its decimal digits.
void pushSigned(lua_State* state, std::int64_t value);
void pushUnsigned(lua_State* state, std::uint64_t value);
// The number that an integer, a float with an integral value or a string of
// decimal digits with an optional leading "-" stands for, exactly and of
// any size, for readers that refuse what their argument cannot hold; any
// other value is a type mismatch.
common::Integer readExactInteger(lua_State* state, int index);
// The number as a 64-bit signed integer; past that range, "number N is out
// of range (-9223372036854775808 to 9223372036854775807)".
std::int64_t signedInRange(const common::Integer& number);
// readExactInteger within the range of signedInRange.
std::int64_t readSigned(lua_State* state, int index);
// The number of decimal digits (nothing else, at least one), exactly;
// nothing for any other text.
std::optional<common::Integer> decimalDigits(std::string_view digits);

// The text of an address for a Lua table.
using AddressFormatter = std::function<std::string(const FullAddress&)>;

// Pushes a new table with "formatted", "address", "memory" ("code", "data"
// or "internal"), "bank" when the address has one and "type" when a type is
// given (null: none).
void pushFullAddress(lua_State* state, const FullAddress& address,
                     const AddressFormatter& formatter, const expression::DQT* type);
// The address's table with "filename" and "line" when the location has a
// source position and "function" when it names one.
void pushLocation(lua_State* state, const Location& location, const AddressFormatter& formatter,
                  const expression::DQT* type);

// The next token number of the instance: 0, 1, 2, ... Any thread may ask,
// with or without the instance lock.
std::optional<std::int64_t> tokenIdent(const KeptLuaState& instance);

} // namespace vornale::debugger::lua
