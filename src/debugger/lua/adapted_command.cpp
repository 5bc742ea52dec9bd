#include "debugger/lua/adapted_command.hpp"

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/lua/instance.hpp"

#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using namespace kernel::interaction;

namespace {

// The next answer to the token number that says more than that the command
// has ended. A stop request of the instance ends the wait (the session's end
// wakes it with a commit): the kernel may never answer then.
Response awaitAnswer(ResponseQueue& responses, std::int64_t number, const KeptLuaState& instance) {
  while (true) {
    std::optional<TokenResponse> answer =
        atomically([&](Transaction& tx) -> std::optional<TokenResponse> {
          if (instance.luaStop->load())
            return std::nullopt;
          return responses.read(tx);
        });
    if (!answer)
      throw LuaException("interrupted Lua instance " + std::to_string(instance.luaId.unLuaId));
    if (answer->first.tokenNumber == number &&
        !std::holds_alternative<AcceptingCommands>(answer->second.response))
      return std::move(answer->second);
  }
}

} // namespace

int adaptedCommand(std::string_view name, const SignatureMap<Command>& signatures,
                   const CommandSubmitter& submit, const std::shared_ptr<ResponseQueue>& responses,
                   const LuaCommandContext& context, lua_State* state) {
  auto [token, command] = inspectArguments(name, signatures, context, state);
  const std::optional<std::int64_t> number = tokenIdent(context.keptLuaState);
  token.tokenNumber = number;
  token.tokenResponseChannel =
      std::pair{responses, std::make_shared<const KeptLuaState>(context.keptLuaState)};
  submit({std::move(token), std::move(command)});
  const Response answer = awaitAnswer(*responses, *number, context.keptLuaState);
  if (const auto* error = std::get_if<ErrorMessage>(&answer.response))
    throw LuaException(error->message);
  if (!std::holds_alternative<RespDone>(answer.response))
    throw LuaException("the answer has no Lua form yet");
  pl::createTable(state, 0, 0);
  return 1;
}

} // namespace vornale::debugger::lua
