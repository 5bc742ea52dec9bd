/*
 * Builds the tables of functions that a Lua script calls on the calculator. `targetLuaFunctions`
 * gives the ones that act at once: they read their arguments from the Lua stack, call the handler
 * they captured and return the number of results they pushed. `targetLuaAdaptedFunctions` gives
 * the ones for modules, which only turn their arguments into a `Command` that carries a callback,
 * for the caller to run. In both, the script's arguments are read from stack index 2 on. An
 * argument or a request that is refused leaves as a `LuaException`, thrown before a result is
 * pushed.
 */
#include "debugger/nut/lua_functions.hpp"

#include "debugger/lua/instance.hpp"
#include "debugger/nut/console_commands.hpp"
#include "debugger/nut/ui.hpp"
#include "simulator/lcd.hpp"

#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vornale::debugger::target::nut {

namespace pl = platform::lua;
using lua::LuaCommandContext;
using LuaType = pl::LuaType;

namespace {

// A key held by "keyPress" without a hold time.
constexpr std::uint64_t defaultHoldTime = 100;

// The result is a view into the caller's characters, so it must not outlive them. Only spaces are
// cut, and a label of nothing but spaces gives an empty view.
std::string_view withoutBlanks(std::string_view label) {
  while (!label.empty() && label.front() == ' ')
    label.remove_prefix(1);
  while (!label.empty() && label.back() == ' ')
    label.remove_suffix(1);
  return label;
}

// Leaves one new table on top of the stack. Each value is pushed above its table and then stored
// through index -2, so the pushes and stores must stay paired.
void pushDisplay(lua_State* state, const simulator::LCD& lcd) {
  pl::createTable(state, 0, 4);
  pl::pushBoolean(state, lcd._lcdOn);
  pl::setField(state, -2, "on");
  // With the display off the table holds `on` = false alone; a script that reads the other fields
  // then finds nil.
  if (!lcd._lcdOn)
    return;
  pl::pushString(state, simulator::lcdUI(lcd));
  pl::setField(state, -2, "ascii");
  const auto codes = simulator::lcdChars(lcd);
  pl::createTable(state, static_cast<int>(codes.size()), 0);
  for (std::size_t position = 0; position < codes.size(); ++position) {
    pl::pushInteger(state, codes[position]);
    // Lua sequences start at 1: the code at position 0 goes to index 1.
    pl::setIndex(state, -2, static_cast<std::int64_t>(position + 1));
  }
  pl::setField(state, -2, "charCodes");
  pl::createTable(state, 0, 0);
  // Counts the lit annunciators only, so the list has no gaps: if just the second and the fifth
  // are on, they land at 1 and 2.
  std::int64_t lit = 0;
  for (const auto& [label, on] : simulator::lcdActiveAnnunciators(lcd))
    if (on) {
      pl::pushString(state, withoutBlanks(label));
      pl::setIndex(state, -2, ++lit);
    }
  pl::setField(state, -2, "annunciators");
}

// The key code at the index, exactly as the script wrote it: a number that
// no key has is refused, also past 64 bits.
std::int64_t keyCodeArgument(lua_State* state, int index) {
  const common::Integer code = lua::readExactInteger(state, index);
  const std::optional<std::int64_t> small = common::toInt64(code);
  // The message is made from the exact integer, not from `small`, which is empty for a number past
  // 64 bits.
  if (!small || !simulator::isCalculatorKey(*small))
    throw pl::LuaException(noCalculatorKey(common::integerText(code)));
  return *small;
}

// A time in milliseconds: "<what> N is out of range (0 to 2^64 - 1)" for any
// other number.
std::uint64_t millisecondsArgument(lua_State* state, int index, std::string_view what) {
  const common::Integer time = lua::readExactInteger(state, index);
  if (const std::optional<std::uint64_t> held = common::toUint64(time))
    return *held;
  throw pl::LuaException(std::string(what) + " " + common::integerText(time) +
                         " is out of range (0 to " +
                         std::to_string(std::numeric_limits<std::uint64_t>::max()) + ")");
}

// Turns a handler's refusal into a Lua error and otherwise moves its value out. A handler without
// a value has nothing to return, hence the compile-time branch.
template <typename T> T accepted(std::expected<T, std::string> result) {
  if (!result)
    throw pl::LuaException(std::move(result.error()));
  if constexpr (!std::is_void_v<T>)
    return std::move(*result);
}

} // namespace

std::vector<lua::TargetFunction> targetLuaFunctions(CoreAccess core, KeyEventHandler keyEvent,
                                                    KeyPressHandler keyPress) {
  lua::TargetFunction readLCD{
      "readLCD", {{{}, [core](const LuaCommandContext&, lua_State* state) {
                     // The display is copied inside the access to the state and the table built
                     // from the copy afterwards, so no Lua call runs within that access.
                     const simulator::LCD lcd =
                         core()->with([](const NutState& cpu) { return cpu._pers._lcd; });
                     pushDisplay(state, lcd);
                     return 1;
                   }}}};
  lua::TargetFunction event{"keyEvent",
                            {{{LuaType::TypeNumber, LuaType::TypeBoolean, LuaType::TypeNumber},
                              [keyEvent](const LuaCommandContext&, lua_State* state) {
                                const std::int64_t code = keyCodeArgument(state, 2);
                                const auto status = pl::toBoolean(state, 3)
                                                        ? simulator::KeyStatus::KeyPressed
                                                        : simulator::KeyStatus::KeyReleased;
                                // Read before the handler is called: a bad timestamp throws with
                                // no event sent.
                                const std::uint64_t time =
                                    millisecondsArgument(state, 4, "timestamp");
                                accepted(keyEvent(code, status, time));
                                return 0;
                              }}}};
  // Shared by both forms of `keyPress`, with and without a hold time; the number the handler
  // returns is the script's one result.
  const auto press = [keyPress](std::int64_t code, std::uint64_t hold, lua_State* state) {
    lua::pushUnsigned(state, accepted(keyPress(code, hold)));
    return 1;
  };
  lua::TargetFunction pressKey{"keyPress",
                               {{{LuaType::TypeNumber},
                                 [press](const LuaCommandContext&, lua_State* state) {
                                   return press(keyCodeArgument(state, 2), defaultHoldTime, state);
                                 }},
                                {{LuaType::TypeNumber, LuaType::TypeNumber},
                                 [press](const LuaCommandContext&, lua_State* state) {
                                   // Read in a statement of its own because C++ leaves the order
                                   // of a call's arguments open: with both numbers wrong, the
                                   // error is then surely the key code's.
                                   const std::int64_t code = keyCodeArgument(state, 2);
                                   return press(code, millisecondsArgument(state, 3, "hold time"),
                                                state);
                                 }}}};
  return {std::move(readLCD), std::move(event), std::move(pressKey)};
}

// `naming` is used only while the table is built and is not captured, so it need not outlive this
// call.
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
          // The page as the script wrote it; the detach refuses the
          // numbers that fit 64 bits but name no page or an empty one.
          const common::Integer page = lua::readExactInteger(state, 2);
          const std::optional<std::int64_t> small = common::toInt64(page);
          if (!small)
            throw pl::LuaException(notAPage(common::integerText(page)));
          return DoCallBack{callBack, {lua::ArgInt{*small}}};
        }}}};
  lua::AdaptedTargetFunction insert{
      naming("moduleInsert"),
      {{{LuaType::TypeString},
        [callBack = moduleInsertCallBack(doCommand, std::move(homeDirectory))](
            const LuaCommandContext&, lua_State* state) -> Command {
          // The command gets its own copy of the text, so it does not depend on the string staying
          // on the Lua stack.
          return DoCallBack{callBack, {lua::ArgString{std::string(pl::toStringBytes(state, 2))}}};
        }}}};
  lua::AdaptedTargetFunction list{naming("moduleList"),
                                  {{{}, [core](const LuaCommandContext&, lua_State*) -> Command {
                                      // `core()` is asked at each call of the function, while the
                                      // callbacks of the other two are made once, with the table.
                                      return DoCallBack{moduleListCallBack(core()), {}};
                                    }}}};
  return {std::move(detach), std::move(insert), std::move(list)};
}

} // namespace vornale::debugger::target::nut
