#include "debugger/lua/instance.hpp"

#include "common/enum.hpp"
#include "common/show.hpp"
#include "debugger/expression/data.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/location.hpp"
#include "translator/compiler/type_show.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vornale::debugger::lua {

namespace pl = platform::lua;

KeptLuaState newLuaState(LuaId id) {
  return KeptLuaState{pl::newState(), id, std::make_shared<std::mutex>(),
                      std::make_shared<std::atomic<bool>>(false),
                      std::make_shared<LockedCell<std::int64_t>>(0)};
}

const kernel::interaction::CallBackResult& callBackSuccess() {
  static const kernel::interaction::CallBackResult success =
      std::make_shared<const kernel::interaction::Response>(kernel::interaction::RespDone{});
  return success;
}

namespace {

// The type-mismatch failure of reading the value at `index` as `expected`.
[[noreturn]] void typeMismatch(lua_State* state, int index, std::string_view expected) {
  throw LuaException(std::string(expected) + " expected, got " +
                     std::string(common::enumName(pl::typeAt(state, index))));
}

} // namespace

kernel::interaction::CallBackResult callLuaFun(int arguments, int results, lua_State* state) {
  if (pl::protectedCall(state, arguments, results))
    return callBackSuccess();
  std::string message =
      pl::toText(state, -1).value_or("string expected as error value, got " +
                                     std::string(common::enumName(pl::typeAt(state, -1))));
  // Taken off so that callbacks failing again and again do not fill the
  // stack.
  pl::pop(state, 1);
  throw LuaException(std::move(message));
}

std::string prependCallError(std::string_view text) {
  return "Lua call error: " + std::string(text);
}
std::string prependCallBackError(std::string_view text) {
  return "Lua call back error: " + std::string(text);
}

void ensureStack(const KeptLuaState& instance, lua_State* state) {
  if (!pl::checkStack(state, 16))
    throw LuaException("out of Lua stack");
  if (instance.luaStop->load())
    throw LuaException(interruptedText(instance));
}

std::string interruptedText(const KeptLuaState& instance) {
  return "interrupted Lua instance " + std::to_string(instance.luaId.unLuaId);
}

pl::InterruptCheck interruptible(const KeptLuaState& instance, lua_State* state,
                                 std::function<bool()> interrupted) {
  return pl::InterruptCheck(
      state, [instance, interrupted = std::move(interrupted)]() -> std::optional<std::string> {
        if (instance.luaStop->load() || (interrupted && interrupted()))
          return interruptedText(instance);
        return std::nullopt;
      });
}

pl::InterruptCheck interruptibleCall(const KeptLuaState& instance, lua_State* state,
                                     std::function<bool()> interrupted) {
  const std::uint64_t begun = kernel::luaCallInterrupts();
  return interruptible(instance, state, [begun, interrupted = std::move(interrupted)] {
    return kernel::luaCallInterrupts() != begun || (interrupted && interrupted());
  });
}

CallBackMaker addFunctionPointer(int position, lua_State* state) {
  const int height = pl::top(state);
  if (height < 1 || pl::typeAt(state, 1) != pl::LuaType::TypeTable)
    throw LuaException("incorrect first argument, should be a table");
  const int function = position < 0 ? height + 1 + position : position;
  if (function < 1 || function > height || pl::typeAt(state, function) != pl::LuaType::TypeFunction)
    throw LuaException("incorrect type, expecting a Lua function");
  pl::pushValue(state, function);
  pl::pushValue(state, 1);
  const int tableReference = pl::reference(state);
  const int functionReference = pl::reference(state);
  return [tableReference, functionReference](const KeptLuaState& owner) {
    return LuaCallBack{tableReference, functionReference, owner};
  };
}

void pushSigned(lua_State* state, std::int64_t value) { pl::pushInteger(state, value); }

void pushUnsigned(lua_State* state, std::uint64_t value) {
  if (value < (std::uint64_t{1} << 63))
    pl::pushInteger(state, static_cast<std::int64_t>(value));
  else
    pl::pushString(state, std::to_string(value));
}

std::optional<common::Integer> decimalDigits(std::string_view digits) {
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return common::integerFromDigits(digits, 10);
}

common::Integer readExactInteger(lua_State* state, int index) {
  switch (pl::typeAt(state, index)) {
  case pl::LuaType::TypeNumber:
    if (pl::isInteger(state, index))
      return common::integerFromInt64(pl::toInteger(state, index));
    if (const double number = pl::toFloat(state, index);
        std::isfinite(number) && std::trunc(number) == number)
      return common::Integer(number); // exact: the float is integral
    break;
  case pl::LuaType::TypeString: {
    std::string_view text = pl::toStringBytes(state, index);
    const bool negative = text.starts_with('-');
    if (negative)
      text.remove_prefix(1);
    if (const auto magnitude = decimalDigits(text))
      return negative ? common::Integer(-*magnitude) : *magnitude;
    break;
  }
  default: break;
  }
  typeMismatch(state, index, "integer");
}

std::int64_t signedInRange(const common::Integer& number) {
  if (const std::optional<std::int64_t> held = common::toInt64(number))
    return *held;
  throw LuaException("number " + common::integerText(number) + " is out of range (" +
                     std::to_string(std::numeric_limits<std::int64_t>::min()) + " to " +
                     std::to_string(std::numeric_limits<std::int64_t>::max()) + ")");
}

std::int64_t readSigned(lua_State* state, int index) {
  return signedInRange(readExactInteger(state, index));
}

namespace {

std::string_view memoryName(MemoryKind memory) {
  switch (memory) {
  case MemoryKind::Code: return "code";
  case MemoryKind::Data: return "data";
  case MemoryKind::CpuInternal: return "internal";
  }
  return "code";
}

void setString(lua_State* state, const char* key, std::string_view text) {
  pl::pushString(state, text);
  pl::setField(state, -2, key);
}
void setInteger(lua_State* state, const char* key, std::int64_t value) {
  pl::pushInteger(state, value);
  pl::setField(state, -2, key);
}

} // namespace

void pushFullAddress(lua_State* state, const FullAddress& address,
                     const AddressFormatter& formatter, const expression::DQT* type) {
  pl::createTable(state, 0, 0);
  setString(state, "formatted", formatter(address));
  setInteger(state, "address", static_cast<std::int64_t>(address._address._unAddress));
  setString(state, "memory", memoryName(address._memory));
  if (address._bank)
    setInteger(state, "bank", address._bank->unBank);
  if (type)
    setString(state, "type", common::show(*type));
}

void pushLocation(lua_State* state, const Location& location, const AddressFormatter& formatter,
                  const expression::DQT* type) {
  pushFullAddress(state, location.locAdr, formatter, type);
  if (location.locPos) {
    setString(state, "filename", location.locPos->posFile._sourceFilename);
    setInteger(state, "line", location.locPos->posLine);
  }
  if (location.locFunction)
    setString(state, "function", location.locFunction->fiName);
}

std::optional<std::int64_t> tokenIdent(const KeptLuaState& instance) {
  return instance.luaTokenIds->modifyYielding([](std::int64_t next) {
    // The supply of 2^63 numbers cannot run out in practice; the step
    // is taken unsigned so that even then it is defined.
    return std::pair{static_cast<std::int64_t>(static_cast<std::uint64_t>(next) + 1), next};
  });
}

} // namespace vornale::debugger::lua
