#include "debugger/lua/callback.hpp"

#include "common/exception.hpp"
#include "common/options/internal.hpp"
#include "common/overloaded.hpp"
#include "debugger/lua/instance.hpp"

#include <cstddef>
#include <exception>
#include <limits>
#include <string>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using kernel::interaction::CallBackResult;
using kernel::interaction::LogError;

void prepareCallBack(const LuaCallBack& callBack) {
  lua_State* state = callBack.cbLuaState.luaState.get();
  pl::pushReference(state, callBack.cbFunRef);
  pl::pushReference(state, callBack.cbDBRef);
}

namespace {

// Whether the function answered anything but the boolean false; the answer
// is popped.
bool takeHitAnswer(lua_State* state) {
  const bool counts = pl::typeAt(state, -1) != pl::LuaType::TypeBoolean || pl::toBoolean(state, -1);
  pl::pop(state, 1);
  return counts;
}

void reportHitFailure(const SharedCell<LogError>* logError, LuaId instance,
                      std::string_view message) {
  if (logError)
    if (const LogError reporter = logError->read())
      reporter(instance, prependCallError(message));
}

} // namespace

bool callBackLuaBreakpoint(const target::DebuggerConfig& config, const LuaCallBack& callBack,
                           const std::shared_ptr<SharedCell<LogError>>& logError,
                           const target::Core&, const Location& location, const kernel::BPId& id,
                           const std::function<bool()>& stopAsked) {
  const auto* numbered = std::get_if<kernel::BPNo>(&id);
  if (!numbered)
    common::internalError("callBackLuaBreakpoint: a Lua callback on a breakpoint without number");
  const AddressFormatter formatter = [&config](const FullAddress& address) {
    return config.showFullAddress(common::options::Interpreter::MI, address);
  };
  return withKeptLuaState(callBack.cbLuaState, [&](lua_State* state) {
    const int height = pl::top(state);
    try {
      const pl::InterruptCheck check = interruptibleCall(callBack.cbLuaState, state, stopAsked);
      prepareCallBack(callBack);
      pl::createTable(state, 0, 0);
      pl::pushInteger(state, numbered->number);
      pl::setField(state, -2, "number");
      pushLocation(state, location, formatter, nullptr);
      pl::setField(state, -2, "location");
      callLuaFun(2, 1, state);
      return takeHitAnswer(state);
    } catch (const LuaException& failure) {
      pl::pop(state, pl::top(state) - height);
      reportHitFailure(logError.get(), callBack.cbLuaState.luaId, failure.message());
    } catch (const std::exception& failure) {
      pl::pop(state, pl::top(state) - height);
      reportHitFailure(logError.get(), callBack.cbLuaState.luaId, failure.what());
    }
    return true;
  });
}

std::pair<CallBackOwner, kernel::interaction::HitFunction>
luaBreakpointCallBack(const target::DebuggerConfig& config, const LuaCallBack& callBack,
                      std::shared_ptr<SharedCell<LogError>> logError) {
  auto owner = std::make_shared<const KeptLuaState>(callBack.cbLuaState);
  return {LuaOwner{std::move(owner)},
          [config, callBack, logError = std::move(logError)](
              const target::Core& core, const Location& location, const kernel::BPId& id,
              const std::function<bool()>& stopAsked) {
            return callBackLuaBreakpoint(config, callBack, logError, core, location, id, stopAsked);
          }};
}

CallBackResult callBackLua(const LuaCallBack& callBack,
                           const std::shared_ptr<const KeptLuaState>& issuer,
                           const kernel::EnvironmentDirectories&,
                           const std::vector<CommandArgument>& arguments,
                           const std::function<bool()>& interruptWaiting) {
  return withCallBackInstance(callBack.cbLuaState, issuer, [&](lua_State* state) -> CallBackResult {
    // The function, the table and the arguments; Lua promises room for
    // 20 values only.
    const std::size_t values = arguments.size() + 2;
    if (values > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        !pl::checkStack(state, static_cast<int>(values)))
      return std::unexpected(std::string("out of Lua stack"));
    const int height = pl::top(state);
    try {
      const pl::InterruptCheck check =
          interruptibleCall(callBack.cbLuaState, state, interruptWaiting);
      prepareCallBack(callBack);
      for (const CommandArgument& argument : arguments)
        std::visit(
            common::overloaded{[&](const ArgString& text) { pl::pushString(state, text.bytes); },
                               [&](const ArgInt& number) { pl::pushInteger(state, number.value); }},
            argument);
      return callLuaFun(static_cast<int>(arguments.size()) + 1, 0, state);
    } catch (const LuaException& failure) {
      pl::pop(state, pl::top(state) - height);
      return std::unexpected(failure.message());
    }
  });
}

} // namespace vornale::debugger::lua
