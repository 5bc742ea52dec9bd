#include "debugger/lua/services.hpp"

#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/lua/adapted_command.hpp"
#include "debugger/lua/adapted_command_table.hpp"
#include "debugger/lua/added_commands.hpp"
#include "debugger/lua/command_lines.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/notification_functions.hpp"
#include "debugger/lua/target_function.hpp"
#include "debugger/transaction.hpp"
#include "object/nut/instruction.hpp"

#include <exception>
#include <memory>
#include <utility>

namespace vornale::debugger::lua {

namespace pl = platform::lua;

namespace {

// Registers in the MI records of answers, as the debugger writes them.
std::string registerName(const translator::target::nut::Reg& reg) {
  return std::string(translator::target::nut::regText(reg));
}

constexpr const char* loaderName = "_db_loadDebuggerServices";
constexpr const char* preloadChunk =
    "package.preload[\"db\"] = function (x) return _db_loadDebuggerServices(x) end";

// Runs `store` in protected mode with the top `arguments` values of the
// stack as its arguments (the value to store last), and pops the value to
// store. A Lua error raises `LuaException` with the error value's text.
void protectedly(lua_State* state, int arguments, const pl::NativeFunction& store) {
  pl::pushFunction(state, store);
  for (int argument = 0; argument < arguments; ++argument)
    pl::pushValue(state, -1 - arguments);
  if (!pl::protectedCall(state, arguments, 0)) {
    std::string message = pl::toText(state, -1).value_or("error storing a value");
    pl::pop(state, 1);
    throw LuaException(std::move(message));
  }
  pl::pop(state, 1);
}

// The global `name` := the value on top, popped.
void storeGlobal(lua_State* state, const char* name) {
  protectedly(state, 1, [name](lua_State* s) {
    pl::setGlobal(s, name);
    return 0;
  });
}

// t[key] := the value on top, popped; t is the table below it.
void storeField(lua_State* state, const std::string& key) {
  protectedly(state, 2, [key](lua_State* s) {
    pl::setField(s, 1, key.c_str());
    return 0;
  });
}

// An instance as the functions that its Lua state holds keep it: without
// its Lua state, which they would otherwise keep alive for ever. While Lua
// runs one of them, whoever runs the state holds it.
struct HeldInstance {
  std::weak_ptr<lua_State> luaState;
  KeptLuaState withoutState;

  explicit HeldInstance(const KeptLuaState& instance)
      : luaState(instance.luaState), withoutState(instance) {
    withoutState.luaState.reset();
  }

  KeptLuaState instance() const {
    KeptLuaState whole = withoutState;
    whole.luaState = luaState.lock();
    return whole;
  }
};

// What every load of the library shares: the installation's inputs.
struct Library {
  target::DebuggerConfig config;
  target::Driver driver;
  HeldInstance instance;
  common::Language language;
  std::vector<std::string> argv;
  kernel::interaction::ExternalInteraction interaction;
};

void storeArguments(lua_State* state, const std::vector<std::string>& argv) {
  pl::createTable(state, 0, 0);
  std::int64_t key = 0;
  for (const std::string& text : argv) {
    pl::pushString(state, text);
    pl::setIndex(state, -2, key++);
  }
  storeGlobal(state, "arg");
}

// Builds a new `db` table on top of the stack, with a response channel of
// its own, and sets "arg".
int loadDebuggerServices(const std::shared_ptr<const Library>& library, lua_State* state) {
  storeArguments(state, library->argv);
  pl::createTable(state, 0, 0);
  pl::pushValue(state, -1);
  storeField(state, "__index");
  const auto responses = std::make_shared<ResponseQueue>();
  const KeptLuaState instance = library->instance.instance();
  // The context of the call, which the guard has let in.
  const auto context = [library](const KeptLuaState& caller) {
    return LuaCommandContext{caller, nullptr, library->language, library->config};
  };
  // A target without Lua functions leaves the lists empty.
  const CommandLineContext lines{registerName, library->config, library->interaction, responses,
                                 library->language};
  setDbFunction(state, instance, "consoleCommand",
                [lines](const KeptLuaState& caller, lua_State* s) {
                  return consoleCommand(lines, caller, s);
                });
  setDbFunction(state, instance, "miCommand", [lines](const KeptLuaState& caller, lua_State* s) {
    return miCommand(lines, caller, s);
  });
  setDbFunction(state, instance, "addCommand", [library](const KeptLuaState& caller, lua_State* s) {
    return addCommand(library->interaction, caller, s);
  });
  setDbFunction(state, instance, "enableNotifications",
                [library](const KeptLuaState& caller, lua_State* s) {
                  return enableNotifications(library->driver, caller, s);
                });
  setDbFunction(state, instance, "collectNotifications",
                [library](const KeptLuaState& caller, lua_State* s) {
                  return collectNotifications(library->config, library->driver, caller, s);
                });
  const auto targetFunctions = library->config.luaTargetFunctions
                                   ? library->config.luaTargetFunctions(library->driver)
                                   : std::vector<TargetFunction>{};
  const auto adaptedFunctions = library->config.luaAdaptedTargetFunctions
                                    ? library->config.luaAdaptedTargetFunctions(library->driver)
                                    : std::vector<AdaptedTargetFunction>{};
  for (const TargetFunction& function : targetFunctions)
    setDbFunction(state, instance, function.name,
                  [function, context](const KeptLuaState& caller, lua_State* s) {
                    return targetFunction(function.name, function.signatures, context(caller), s);
                  });
  const auto setAdapted = [&](const AdaptedTargetFunction& function) {
    setDbFunction(state, instance, function.name,
                  [function, context, responses, send = library->interaction.sendCommand](
                      const KeptLuaState& caller, lua_State* s) {
                    return adaptedCommand(function.name, function.signatures, send, responses,
                                          registerName, context(caller), s);
                  });
  };
  for (const AdaptedTargetFunction& function : adaptedFunctions)
    setAdapted(function);
  for (const AdaptedTargetFunction& function :
       adaptedCommands(expression::nutRegisterDescription(), library->interaction.logError))
    setAdapted(function);
  return 1;
}

} // namespace

void setDbFunction(lua_State* state, const KeptLuaState& instance, const std::string& key,
                   DbFunction body) {
  pl::pushFunction(state, [held = HeldInstance(instance), body = std::move(body)](lua_State* s) {
    try {
      const KeptLuaState caller = held.instance();
      ensureStack(caller, s);
      return body(caller, s);
    } catch (const LuaException& failure) {
      throw LuaException(std::string(dbFailurePrefix) + failure.message());
    } catch (const std::exception& failure) {
      throw LuaException(std::string(dbFailurePrefix) + failure.what());
    }
  });
  storeField(state, key);
}

void registerLibrary(const target::DebuggerConfig& config, const target::Driver& driver,
                     const KeptLuaState& instance, common::Language language,
                     std::vector<std::string> argv,
                     const kernel::interaction::ExternalInteraction& interaction) {
  lua_State* state = instance.luaState.get();
  const auto library = std::make_shared<const Library>(
      Library{config, driver, HeldInstance(instance), language, std::move(argv), interaction});
  pl::pushFunction(state, [library](lua_State* s) { return loadDebuggerServices(library, s); });
  storeGlobal(state, loaderName);
  if (!pl::loadText(state, preloadChunk, preloadChunk) || !pl::protectedCall(state, 0, 0)) {
    std::string message = pl::toText(state, -1).value_or("cannot install the db library");
    pl::pop(state, 1);
    throw LuaException(std::move(message));
  }
}

} // namespace vornale::debugger::lua
