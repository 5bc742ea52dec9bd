#include "debugger/nut/lua_functions.hpp"

#include "debugger/lua/instance.hpp"
#include "debugger/nut/console_commands.hpp"
#include "simulator/lcd.hpp"

#include <string_view>
#include <utility>

namespace vornale::debugger::target::nut {

namespace pl = platform::lua;
using lua::LuaCommandContext;
using LuaType = pl::LuaType;

namespace {

// A key held by "keyPress" without a hold time.
constexpr std::uint64_t defaultHoldTime = 100;

std::string_view withoutBlanks(std::string_view label) {
  while (!label.empty() && label.front() == ' ')
    label.remove_prefix(1);
  while (!label.empty() && label.back() == ' ')
    label.remove_suffix(1);
  return label;
}

void pushDisplay(lua_State* state, const simulator::LCD& lcd) {
  pl::createTable(state, 0, 4);
  pl::pushBoolean(state, lcd._lcdOn);
  pl::setField(state, -2, "on");
  if (!lcd._lcdOn)
    return;
  pl::pushString(state, simulator::lcdUI(lcd));
  pl::setField(state, -2, "ascii");
  const auto codes = simulator::lcdChars(lcd);
  pl::createTable(state, static_cast<int>(codes.size()), 0);
  for (std::size_t position = 0; position < codes.size(); ++position) {
    pl::pushInteger(state, codes[position]);
    pl::setIndex(state, -2, static_cast<std::int64_t>(position + 1));
  }
  pl::setField(state, -2, "charCodes");
  pl::createTable(state, 0, 0);
  std::int64_t lit = 0;
  for (const auto& [label, on] : simulator::lcdActiveAnnunciators(lcd))
    if (on) {
      pl::pushString(state, withoutBlanks(label));
      pl::setIndex(state, -2, ++lit);
    }
  pl::setField(state, -2, "annunciators");
}

} // namespace

std::vector<lua::TargetFunction> targetLuaFunctions(CoreAccess core, KeyEventHandler keyEvent,
                                                    KeyPressHandler keyPress) {
  lua::TargetFunction readLCD{
      "readLCD", {{{}, [core](const LuaCommandContext&, lua_State* state) {
                     const simulator::LCD lcd =
                         core()->with([](const NutState& cpu) { return cpu._pers._lcd; });
                     pushDisplay(state, lcd);
                     return 1;
                   }}}};
  lua::TargetFunction event{"keyEvent",
                            {{{LuaType::TypeNumber, LuaType::TypeBoolean, LuaType::TypeNumber},
                              [keyEvent](const LuaCommandContext&, lua_State* state) {
                                const std::int64_t code = lua::readSigned(state, 2);
                                const auto status = pl::toBoolean(state, 3)
                                                        ? simulator::KeyStatus::KeyPressed
                                                        : simulator::KeyStatus::KeyReleased;
                                keyEvent(code, status, lua::readUnsigned(state, 4));
                                return 0;
                              }}}};
  const auto press = [keyPress](std::int64_t code, std::uint64_t hold, lua_State* state) {
    lua::pushUnsigned(state, keyPress(code, hold));
    return 1;
  };
  lua::TargetFunction pressKey{"keyPress",
                               {{{LuaType::TypeNumber},
                                 [press](const LuaCommandContext&, lua_State* state) {
                                   return press(lua::readSigned(state, 2), defaultHoldTime, state);
                                 }},
                                {{LuaType::TypeNumber, LuaType::TypeNumber},
                                 [press](const LuaCommandContext&, lua_State* state) {
                                   return press(lua::readSigned(state, 2),
                                                lua::readUnsigned(state, 3), state);
                                 }}}};
  return {std::move(readLCD), std::move(event), std::move(pressKey)};
}

std::vector<lua::AdaptedTargetFunction>
targetLuaAdaptedFunctions(const std::function<std::string(const std::string&)>& naming,
                          CommandExecutor doCommand, CoreAccess core, std::string homeDirectory) {
  using kernel::interaction::Command;
  using kernel::interaction::DoCallBack;
  lua::AdaptedTargetFunction detach{
      naming("moduleDetach"),
      {{{LuaType::TypeNumber},
        [callBack = moduleDetachCallBack(doCommand)](const LuaCommandContext&,
                                                     lua_State* state) -> Command {
          return DoCallBack{callBack, {lua::ArgInt{lua::readSigned(state, 2)}}};
        }}}};
  lua::AdaptedTargetFunction insert{
      naming("moduleInsert"),
      {{{LuaType::TypeString},
        [callBack = moduleInsertCallBack(doCommand, std::move(homeDirectory))](
            const LuaCommandContext&, lua_State* state) -> Command {
          return DoCallBack{callBack, {lua::ArgString{std::string(pl::toStringBytes(state, 2))}}};
        }}}};
  lua::AdaptedTargetFunction list{naming("moduleList"),
                                  {{{}, [core](const LuaCommandContext&, lua_State*) -> Command {
                                      return DoCallBack{moduleListCallBack(core()), {}};
                                    }}}};
  return {std::move(detach), std::move(insert), std::move(list)};
}

} // namespace vornale::debugger::target::nut
