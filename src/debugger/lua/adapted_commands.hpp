#pragma once
// The Lua arguments of the adapted machine-interface commands: each
// conversion reads one Lua value, at a stack index or under a key of a
// table, as a field of the command it builds, or raises a `LuaException`
// with the failure's fixed text. A conversion that succeeds leaves the
// stack as it found it. Texts are the UTF-8 bytes of Lua strings, each
// ill-formed sequence replaced by U+FFFD.
//
// Also the options table of breakInsert, read as the attributes of the new
// breakpoint.

#include "common/integer.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/lua/target_function.hpp"
#include "platform/lua/lua.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::lua {

// A string, or a number in Lua's text form ("12", "1.5"); otherwise
// "expected string, got '<tostring of the value>' (<Lua type name>)".
std::string luaStringArgument(lua_State* state, int index);

// A number with an integral value, or a string holding one integer literal:
// blanks around it, any number of enclosing parentheses, "-" possibly
// followed by blanks, then decimal digits, 0x/0X and hexadecimal or 0o/0O
// and octal digits (no "+", fraction or exponent). Of any size. Otherwise
// "expected integer, got '...' (...)".
common::Integer luaIntegerArgument(lua_State* state, int index);

// What Lua itself converts to an integer, numeric strings included; the
// same failure.
std::int64_t luaNativeIntegerArgument(lua_State* state, int index);

// False for false, nil and no value; true for everything else.
bool luaBooleanArgument(lua_State* state, int index);

// 0, 1, 2 (read as `luaIntegerArgument`) as no, all and simple values;
// "illegal printValue: N, allowed: 0, 1 or 2" for any other N, shown whole.
kernel::interaction::PrintValues printValuesArgument(lua_State* state, int index);

// A text; the empty text is no name.
std::optional<std::string> optionalNameArgument(lua_State* state, int index);

// A text read whole as a data-address expression in the context's
// language and target; "cannot parse expression: " and the parser's
// one-line error.
kernel::interaction::LanguageExpression
dataAddressArgument(lua_State* state, int index,
                    const kernel::interaction::TargetRegisters& registers,
                    const LuaCommandContext& context);

// A text read whole as a location of the MI's break-insert: a file and
// line, a bare symbol naming its place, any other expression an address
// evaluated later (in no fixed context), or the MI's quoted and explicit
// forms. The parser's one-line error alone.
LocationDesc codeLocationArgument(lua_State* state, int index,
                                  const kernel::interaction::TargetRegisters& registers,
                                  const LuaCommandContext& context);

// A table with an integer under "line" and a string or nothing under
// "filename"; any other combination is "cannot use given location". The
// line's low 64 bits.
FileLocation fileLocationArgument(lua_State* state, int index);

// "expected <expected> for field <key>, but got <found>", the types by
// their constructor names.
[[noreturn]] void fieldTypeMismatch(LuaType expected, std::string_view key, LuaType found);

// t[key] of the table at `index`, metamethods taking part (an error they
// raise is the failure): nil gives nothing; a value of the expected type
// is converted by `convert` at the top of the stack; any other type is
// `fieldTypeMismatch`, after the value was popped.
template <typename Convert>
auto optionalTableField(lua_State* state, int index, std::string_view key, LuaType expected,
                        Convert convert) -> std::optional<decltype(convert(state, -1))> {
  const LuaType found = platform::lua::getFieldProtected(state, index, key);
  if (found == LuaType::TypeNil) {
    platform::lua::pop(state, 1);
    return std::nullopt;
  }
  if (found != expected) {
    platform::lua::pop(state, 1);
    fieldTypeMismatch(expected, key, found);
  }
  auto value = convert(state, -1);
  platform::lua::pop(state, 1);
  return value;
}

// The options of the table at `index`, in this order and each only when
// given: "temporary", "hardware", "pending", "disabled" and "tracePoint"
// (booleans, false being absent), "condition" (a string parsed as a
// data-address expression; the parser's error alone), "ignore" and
// "thread" (integers, as they are). Other keys are not looked at; the first
// failure ends the reading.
std::vector<kernel::BreakpointCreateAttribute>
breakInsertOptions(lua_State* state, int index,
                   const kernel::interaction::TargetRegisters& registers,
                   const LuaCommandContext& context);

} // namespace vornale::debugger::lua
