#include "debugger/lua/response_wait.hpp"

#include "debugger/kernel/kernel_thread.hpp"
#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/mi/response.hpp"
#include "platform/lua/lua.hpp"

#include <string>
#include <utility>

namespace vornale::debugger::lua {

using namespace kernel::interaction;

void mayWaitForKernel() {
  if (kernel::onKernelThread())
    throw platform::lua::LuaException(
        "cannot wait for the kernel's answer in a console-command callback");
}

void submitUninterrupted(lua_State* state, kernel::interaction::Token& token,
                         const std::function<void()>& submit) {
  kernel::withLuaCallsUninterrupted([&](std::uint64_t interrupts) {
    if (const std::optional<std::string> interrupted = platform::lua::interruptInForce(state))
      throw platform::lua::LuaException(*interrupted);
    token.tokenLuaCallInterrupts = interrupts;
    submit();
  });
}

interpreter::mi::MiOutput getResponse(const interpreter::mi::ExpressionDisplayContext& registerText,
                                      std::optional<std::int64_t> expected,
                                      const target::DebuggerConfig& config,
                                      ResponseQueue& responses, const KeptLuaState* waiter) {
  while (true) {
    std::optional<TokenResponse> answer =
        atomically([&](Transaction& tx) -> std::optional<TokenResponse> {
          if (waiter && waiter->luaStop->load())
            return std::nullopt;
          return responses.read(tx);
        });
    if (!answer)
      throw platform::lua::LuaException(interruptedText(*waiter));
    std::optional<interpreter::mi::MiOutput> line =
        interpreter::mi::responseMI(registerText, config, answer->second);
    if (line && answer->first.tokenNumber == expected)
      return std::move(*line);
  }
}

} // namespace vornale::debugger::lua
