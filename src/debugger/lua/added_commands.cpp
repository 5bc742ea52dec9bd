#include "debugger/lua/added_commands.hpp"

#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/arg_kind.hpp"
#include "debugger/lua/adapted_commands.hpp"
#include "debugger/lua/callback.hpp"
#include "debugger/lua/command_lines.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/target_function.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using namespace kernel::interaction;

CallBack addedCommandCallBack(LuaCallBack callBack) {
  return [callBack = std::move(callBack)](const std::shared_ptr<const KeptLuaState>& issuer,
                                          const kernel::EnvironmentDirectories& directories,
                                          const std::vector<CommandArgument>& arguments,
                                          const std::function<bool()>& interruptWaiting) {
    return callBackLua(callBack, issuer, directories, arguments, interruptWaiting);
  };
}

int addCommand(const ExternalInteraction& interaction, const KeptLuaState& instance,
               lua_State* state) {
  const int count = pl::top(state);
  // The table, the name, the optional argument kind and the function.
  if (count < 3 || count > 4)
    signatureMismatch("addCommand");
  std::optional<ArgKind> kind;
  if (count == 4) {
    const std::string kindText = luaStringArgument(state, 3);
    kind = toArgKind(kindText);
    if (!kind)
      throw LuaException("unknown argument kind: " + kindText);
  }
  const CallBackMaker kept = addFunctionPointer(count, state);
  std::string name = luaStringArgument(state, 2);
  // The console's command tree has no place for a command without words.
  const std::vector<std::string> words = interpreter::console::commandWords(name);
  if (words.empty())
    throw LuaException("cannot add a console command without a name");
  // The end of piped input runs `quit` too: a script's command of that name
  // would keep the session from ever ending.
  if (words == std::vector<std::string>{"quit"})
    throw LuaException("cannot add a console command named quit: it ends the session");
  interaction.addCommand(LuaOwner{std::make_shared<const KeptLuaState>(instance)}, std::move(name),
                         kind, addedCommandCallBack(kept(instance)));
  return 0;
}

} // namespace vornale::debugger::lua
