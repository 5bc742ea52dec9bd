/*
 * Turns Lua values into the fields of debugger commands, raising `LuaException` when a value does
 * not fit. The composite conversions build on the plain ones: names and expression texts start
 * from `luaStringArgument`, print choices from `luaIntegerArgument`, and an options table is read
 * field by field through `optionalTableField`. Expression texts then go through `parseText`, which
 * hands the context's configuration, debug information and language to the parser.
 */
#include "debugger/lua/adapted_commands.hpp"

#include "common/enum.hpp"
#include "common/unicode.hpp"
#include "common/utf8.hpp"
#include "debugger/mi/breakpoint_arguments.hpp"

#include <string>
#include <utility>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using pl::LuaException;
using namespace kernel::interaction;

namespace {

// "expected <word>, got '<rendering>' (<type name>)".
[[noreturn]] void argumentMismatch(lua_State* state, int index, std::string_view word) {
  const std::string type = pl::typeName(state, index);
  const std::string rendering = common::wellFormedUtf8(pl::displayText(state, index));
  throw LuaException("expected " + std::string(word) + ", got '" + rendering + "' (" + type + ")");
}

// The one integer literal of the text, or nothing: blanks, opening
// parentheses (blanks after each), an optional "-" and blanks, the digits,
// then as many closing parentheses (blanks before each) and blanks.
std::optional<common::Integer> integerLiteral(std::u32string_view text) {
  // `at` is the one cursor, and the text is accepted only if it ends up at the end. For "((  - 7
  // ))" two parentheses are counted, the minus is noted, "7" is collected, two closings are
  // matched and the result is -7.
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (at < text.size() && common::isSpaceChar(text[at]))
      ++at;
  };
  skipBlanks();
  std::size_t parentheses = 0;
  while (at < text.size() && text[at] == U'(') {
    ++at;
    ++parentheses;
    skipBlanks();
  }
  // The sign is looked for only after the opening parentheses, so "-(7)" meets "(" where a digit
  // has to stand and gives nothing.
  const bool negative = at < text.size() && text[at] == U'-';
  if (negative) {
    ++at;
    skipBlanks();
  }
  int base = 10;
  // A zero without x or o stays decimal, so "007" is 7. In "0x" or "0o8" the prefix is skipped and
  // the literal then fails for want of digits.
  if (at + 1 < text.size() && text[at] == U'0') {
    if (text[at + 1] == U'x' || text[at + 1] == U'X')
      base = 16;
    else if (text[at + 1] == U'o' || text[at + 1] == U'O')
      base = 8;
    if (base != 10)
      at += 2;
  }
  const auto isDigit = [base](char32_t c) {
    return base == 16  ? common::isHexDigit(c)
           : base == 8 ? common::isOctDigit(c)
                       : common::isAsciiDigit(c);
  };
  std::string digits;
  while (at < text.size() && isDigit(text[at]))
    digits += static_cast<char>(text[at++]);
  if (digits.empty())
    return std::nullopt;
  skipBlanks();
  // Blanks before the first closing one are already skipped. "(7" fails here; the surplus one in
  // "7)" is left over and fails the end check below.
  for (; parentheses > 0; --parentheses) {
    if (at >= text.size() || text[at] != U')')
      return std::nullopt;
    ++at;
    skipBlanks();
  }
  if (at != text.size())
    return std::nullopt;
  const common::Integer magnitude = common::integerFromDigits(digits, base);
  return negative ? common::Integer(-magnitude) : magnitude;
}

// The parse context of the conversions that read expressions.
template <typename Parser>
auto parseText(const LuaCommandContext& context, const Parser& parser, std::string_view text) {
  return parseArgument(context.dconf, context.mDebugInfo.get(), context.language, parser, text);
}

} // namespace

std::string luaStringArgument(lua_State* state, int index) {
  if (const std::optional<std::string> text = pl::toText(state, index))
    return common::wellFormedUtf8(*text);
  argumentMismatch(state, index, "string");
}

common::Integer luaIntegerArgument(lua_State* state, int index) {
  // Strings are told apart first because `toIntegerExact` would read them too, by Lua's own rules.
  // A number has to fit 64 bits, so the float 2^63 is refused, while a string has no such limit.
  if (pl::typeAt(state, index) == LuaType::TypeString) {
    if (auto value = integerLiteral(common::decodeUtf8(pl::toStringBytes(state, index))))
      return std::move(*value);
  } else if (pl::typeAt(state, index) == LuaType::TypeNumber) {
    if (const auto value = pl::toIntegerExact(state, index))
      return common::integerFromInt64(*value);
  }
  argumentMismatch(state, index, "integer");
}

std::int64_t luaNativeIntegerArgument(lua_State* state, int index) {
  if (const auto value = pl::toIntegerExact(state, index))
    return *value;
  argumentMismatch(state, index, "integer");
}

bool luaBooleanArgument(lua_State* state, int index) { return pl::toBoolean(state, index); }

PrintValues printValuesArgument(lua_State* state, int index) {
  const common::Integer choice = luaIntegerArgument(state, index);
  // Compared at full size: cut to 64 bits first, 2^64 + 1 would pass as 1.
  if (choice == 0)
    return PrintValues::NoValues;
  if (choice == 1)
    return PrintValues::AllValues;
  if (choice == 2)
    return PrintValues::SimpleValues;
  throw LuaException("illegal printValue: " + common::integerText(choice) + ", allowed: 0, 1 or 2");
}

std::optional<std::string> optionalNameArgument(lua_State* state, int index) {
  std::string name = luaStringArgument(state, index);
  // Only the empty text counts as absent; a single blank is a name, and the number 12 is the name
  // "12".
  if (name.empty())
    return std::nullopt;
  return name;
}

LanguageExpression dataAddressArgument(lua_State* state, int index,
                                       const TargetRegisters& registers,
                                       const LuaCommandContext& context) {
  auto parsed = parseText(context, exprDataAdr(registers), luaStringArgument(state, index));
  if (!parsed)
    throw LuaException("cannot parse expression: " + parsed.error());
  return std::move(*parsed);
}

LocationDesc codeLocationArgument(lua_State* state, int index, const TargetRegisters& registers,
                                  const LuaCommandContext& context) {
  auto parsed = parseText(context, interpreter::mi::breakLocation(registers),
                          luaStringArgument(state, index));
  if (!parsed)
    throw LuaException(std::move(parsed.error()));
  return std::move(*parsed);
}

FileLocation fileLocationArgument(lua_State* state, int index) {
  // Each lookup below pushes a value, after which a negative index would point at something else.
  const int table = pl::absoluteIndex(state, index);
  const LuaType line = pl::getFieldProtected(state, table, "line");
  const LuaType fileName = pl::getFieldProtected(state, table, "filename");
  // Types are tested before converting because the converters are more lenient: '12' under "line"
  // or 7 under "filename" would otherwise be accepted. A line of 12.5 passes this test and fails
  // in `luaNativeIntegerArgument` with that function's text.
  if (line != LuaType::TypeNumber ||
      (fileName != LuaType::TypeString && fileName != LuaType::TypeNil))
    throw LuaException("cannot use given location");
  FileLocation location;
  if (fileName == LuaType::TypeString)
    location.fileName = luaStringArgument(state, -1);
  // The line was pushed first, so it lies at -2, under the file name.
  location.line = luaNativeIntegerArgument(state, -2);
  pl::pop(state, 2);
  return location;
}

void fieldTypeMismatch(LuaType expected, std::string_view key, LuaType found) {
  throw LuaException("expected " + std::string(common::enumName(expected)) + " for field " +
                     std::string(key) + ", but got " + std::string(common::enumName(found)));
}

std::vector<kernel::BreakpointCreateAttribute>
breakInsertOptions(lua_State* state, int index, const TargetRegisters& registers,
                   const LuaCommandContext& context) {
  using namespace kernel;
  const int table = pl::absoluteIndex(state, index);
  std::vector<BreakpointCreateAttribute> attributes;
  const auto flag = [&](std::string_view key, BreakpointCreateAttribute attribute) {
    // The type check comes first, so `temporary = 1` is an error although `luaBooleanArgument`
    // would call 1 true.
    if (optionalTableField(state, table, key, LuaType::TypeBoolean, luaBooleanArgument)
            .value_or(false))
      attributes.push_back(std::move(attribute));
  };
  const auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
    return optionalTableField(state, table, key, LuaType::TypeNumber, luaNativeIntegerArgument);
  };
  // The order of these reads, not the table's, sets the order of the result and which failure is
  // reported: if both "disabled" and "ignore" have a wrong type, "disabled" is named.
  flag("temporary", TemporaryBreakpoint{});
  flag("hardware", HardwareBreakpoint{});
  flag("pending", AllowPendingBreakpoint{});
  flag("disabled", DisabledBreakpoint{});
  flag("tracePoint", TracePoint{});
  if (const auto condition =
          optionalTableField(state, table, "condition", LuaType::TypeString, luaStringArgument)) {
    auto parsed = parseText(context, exprDataAdr(registers), *condition);
    if (!parsed)
      throw LuaException(std::move(parsed.error()));
    // The text goes along with the parsed expression, so the attribute carries the condition's
    // wording as well as its parse.
    attributes.push_back(
        BreakpointCondition{kernel::writtenCondition(*condition, std::move(parsed->second))});
  }
  if (const auto ignore = integer("ignore"))
    attributes.push_back(BreakpointIgnore{*ignore});
  if (const auto thread = integer("thread"))
    attributes.push_back(BreakpointSpecificThread{*thread});
  return attributes;
}

} // namespace vornale::debugger::lua
