/*
 * Decodes a Lua call into a command, submits it and blocks on the response queue until the answer
 * with the same token number is there.
 */
#include "debugger/lua/adapted_command.hpp"

#include "debugger/lua/instance.hpp"
#include "debugger/lua/mi_table.hpp"

#include <optional>
#include <utility>

namespace vornale::debugger::lua {

using namespace kernel::interaction;

int adaptedCommand(std::string_view name, const SignatureMap<Command>& signatures,
                   const CommandSubmitter& submit, const std::shared_ptr<ResponseQueue>& responses,
                   const interpreter::mi::ExpressionDisplayContext& registerText,
                   const LuaCommandContext& context, lua_State* state) {
  mayWaitForKernel();
  auto [token, command] = inspectArguments(name, signatures, context, state);
  // Kept outside the token, which is moved into the submission, because the wait below still has
  // to match the number.
  std::optional<std::int64_t> number;
  submitUninterrupted(state, token, [&] {
    number = tokenIdent(context.keptLuaState);
    token.tokenNumber = number;
    // The token shares ownership of the queue and holds its own copy of the instance's state, so
    // both live as long as the token does.
    token.tokenResponseChannel =
        std::pair{responses, std::make_shared<const KeptLuaState>(context.keptLuaState)};
    submit({std::move(token), std::move(command)});
  });
  miTableValue(state,
               getResponse(registerText, number, context.dconf, *responses, &context.keptLuaState));
  return 1;
}

} // namespace vornale::debugger::lua
