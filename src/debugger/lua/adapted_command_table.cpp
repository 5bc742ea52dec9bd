/*
 * Pairs command names with the Lua argument types they accept and with decoders that read the
 * arguments off the Lua stack into a command. Argument 1 is the `db` table or an options table, so
 * the command's own arguments start at index 2. Decoders that parse no expression or location
 * capture nothing and sit in one static list, from which fixedTable picks by name; the others are
 * built anew by adaptedCommands and hold `registers` by reference, so that object must outlive the
 * returned tables. A decoder runs after its signature has matched, and then still refuses values
 * that have the right type but are out of range or malformed.
 */
#include "debugger/lua/adapted_command_table.hpp"

#include "common/exception.hpp"
#include "common/integer.hpp"
#include "debugger/lua/adapted_commands.hpp"
#include "debugger/lua/callback.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/variables/variable.hpp"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::lua {

namespace pl = platform::lua;
using namespace kernel::interaction;
using Decoders = SignatureMap<Command>;

namespace {

constexpr LuaType luaNumber = LuaType::TypeNumber;
constexpr LuaType luaString = LuaType::TypeString;
constexpr LuaType luaTable = LuaType::TypeTable;
constexpr LuaType luaFunction = LuaType::TypeFunction;
constexpr LuaType luaBoolean = LuaType::TypeBoolean;

// A number past 64 bits is refused, never cut to its low bits.
std::int64_t signedArgument(lua_State* state, int index) {
  // A number with a fraction, such as 2.5, matches the number type but is refused here as well.
  // The index may be negative, counting from the top of the stack, as breakpointNumbers uses it.
  return signedInRange(luaIntegerArgument(state, index));
}

// The names of varSetFormat and varEvaluateExpression; any other name is
// the natural format.
Format formatArgument(lua_State* state, int index) {
  static const std::map<std::string, Format, std::less<>> formats = {
      {"binary", Format::FormatBinary},
      {"decimal", Format::FormatSigned},
      {"hexadecimal", Format::FormatHexadecimal},
      {"octal", Format::FormatOctal},
      {"natural", Format::FormatNatural},
      {"zero-hexadecimal", Format::FormatZeroHexadecimal}};
  const auto found = formats.find(luaStringArgument(state, index));
  // Names have to match in full: "hex" is not taken for "hexadecimal" but gives FormatNatural,
  // without an error.
  return found == formats.end() ? Format::FormatNatural : found->second;
}

// t[1], t[2], ... up to the first nil, read raw.
BreakpointIds breakpointNumbers(lua_State* state, int index) {
  BreakpointIds numbers;
  // For {4, 7, nil, 9} the loop collects 4 and 7 and stops at key 3, so the 9 is not seen.
  for (std::int64_t key = 1;; ++key) {
    // A read that honoured metamethods could run script code here, and an __index that always
    // answers would keep the loop from ever meeting a nil.
    const LuaType found = pl::rawGetIndex(state, index, key);
    if (found == LuaType::TypeNil) {
      // The nil was pushed like any other value and must be popped too, or the stack would come
      // back one higher than the caller left it.
      pl::pop(state, 1);
      return numbers;
    }
    // The type itself is compared, so a string such as '3' is refused although Lua could convert
    // it to a number.
    if (found != luaNumber) {
      pl::pop(state, 1);
      throw LuaException("expected a number: got " + std::string(common::enumName(found)));
    }
    // Read while the value is still on top of the stack; the pop after it makes room for the next
    // key.
    const std::int64_t breakpoint = signedArgument(state, -1);
    pl::pop(state, 1);
    numbers.emplace_back(kernel::BPNo{breakpoint});
  }
}

// "-" is no name; any other text, the empty one too, is the name.
std::optional<std::string> objectName(lua_State* state, int index) {
  std::string name = luaStringArgument(state, index);
  if (name == "-")
    return std::nullopt;
  return name;
}

// The parameter type lets callers pass Floating, Fixed or FrameAddr directly; the result is shared
// and constant, as VarCreate takes it.
std::shared_ptr<const expression::EvalFrame> frameOf(expression::EvalFrame frame) {
  return std::make_shared<const expression::EvalFrame>(std::move(frame));
}

// A decoder of a command that only names a variable object (argument 2).
template <typename C> Decoders namedObject() {
  // C must be constructible from the name alone. The signature holds exactly one string, so a
  // further argument is a mismatch, even an explicit nil.
  return {{{luaString}, [](const LuaCommandContext&, lua_State* s) -> Command {
             return C{luaStringArgument(s, 2)};
           }}};
}

// The decoders that read no text as an expression or location, made once.
const std::vector<AdaptedTargetFunction>& fixedTables() {
  // Built on the first call and shared from then on, which works because these decoders keep no
  // state and take what they read from the Lua state passed to them.
  static const std::vector<AdaptedTargetFunction> tables = {
      {"stepInstruction",
       {{{}, [](const LuaCommandContext&, lua_State*) -> Command { return StepInstruction{1}; }}}},
      {"breakDelete",
       {{{luaNumber},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           // A single number becomes a list of one, so 4 and {4} build the same command.
           return BreakDelete{{kernel::BPNo{signedArgument(s, 2)}}, true};
         }},
        {{luaTable},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           // An empty table is accepted and gives a command with no breakpoint numbers.
           return BreakDelete{breakpointNumbers(s, 2), true};
         }}}},
      {"run",
       {{{},
         [](const LuaCommandContext&, lua_State*) -> Command {
           return Run{{}, {}, true};
         }}}},
      {"varDelete",
       {{{luaString},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           return VarDelete{false, luaStringArgument(s, 2)};
         }}}},
      {"varSetFormat",
       {{{luaString, luaString},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           std::string name = luaStringArgument(s, 2);
           return VarSetFormat{std::move(name), formatArgument(s, 3)};
         }}}},
      {"varShowFormat", namedObject<VarShowFormat>()},
      {"varInfoNumChildren", namedObject<VarInfoNumChildren>()},
      {"varListChildren",
       {{{luaString},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           // Without further arguments the command asks for all values and carries no child range.
           return VarListChildren{PrintValues::AllValues, luaStringArgument(s, 2), std::nullopt};
         }},
        {{luaString, luaNumber},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           // Read into a local first because the braces below evaluate left to right and the print
           // values stand before the name there; the arguments are thus read in call order.
           std::string name = luaStringArgument(s, 2);
           return VarListChildren{printValuesArgument(s, 3), std::move(name), std::nullopt};
         }},
        {{luaString, luaNumber, luaNumber, luaNumber},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           std::string name = luaStringArgument(s, 2);
           // The reading order decides which error the script sees: for ('v', 5, 0, 1.5) the print
           // value 5 is refused before 1.5 is looked at.
           const PrintValues values = printValuesArgument(s, 3);
           const std::int64_t from = signedArgument(s, 4);
           return VarListChildren{values, std::move(name), std::pair{from, signedArgument(s, 5)}};
         }}}},
      {"varInfoType", namedObject<VarInfoType>()},
      {"varInfoExpression", namedObject<VarInfoExpression>()},
      {"varInfoPathExpression", namedObject<VarInfoPathExpression>()},
      {"varShowAttributes", namedObject<VarShowAttributes>()},
      {"varEvaluateExpression",
       {{{luaString},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           // No format argument leaves the format unset, which is not the same command as one with
           // an unknown format name: that carries FormatNatural.
           return VarEvalExpression{std::nullopt, luaStringArgument(s, 2)};
         }},
        {{luaString, luaString},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           std::string name = luaStringArgument(s, 2);
           return VarEvalExpression{formatArgument(s, 3), std::move(name)};
         }}}},
      {"varUpdate",
       {{{},
         [](const LuaCommandContext&, lua_State*) -> Command {
           return VarUpdate{PrintValues::AllValues, std::nullopt};
         }},
        {{luaString},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           return VarUpdate{PrintValues::AllValues, optionalNameArgument(s, 2)};
         }},
        {{luaString, luaString},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           std::optional<std::string> name = optionalNameArgument(s, 2);
           // The print values are a string here, '2' for SimpleValues, while varListChildren
           // accepts them as a number; the signature refuses the other type in both cases.
           return VarUpdate{printValuesArgument(s, 3), std::move(name)};
         }}}},
      {"varSetFrozen",
       {{{luaString, luaBoolean},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           std::string name = luaStringArgument(s, 2);
           // The signature asks for a real boolean, so 1 is a mismatch and is not read as true.
           return VarSetFrozen{std::move(name), luaBooleanArgument(s, 3)};
         }}}},
      {"varSetUpdateRange",
       {{{luaString, luaNumber, luaNumber},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           std::string name = luaStringArgument(s, 2);
           const std::int64_t from = signedArgument(s, 3);
           return VarSetUpdateRange{std::move(name), from, signedArgument(s, 4)};
         }}}},
      {"exit",
       {{{luaNumber},
         [](const LuaCommandContext&, lua_State* s) -> Command {
           // A float with an integral value passes, so exit(3.0) quits with 3, while exit(2.5)
           // raises an error and builds no command.
           return Quit{signedArgument(s, 2)};
         }},
        {{}, [](const LuaCommandContext&, lua_State*) -> Command { return Quit{0}; }}}},
  };
  return tables;
}

// The returned reference points into the static list and stays valid. A name without an entry ends
// in internalError while adaptedCommands builds its list, before any script could call the
// function.
const Decoders& fixedTable(std::string_view name) {
  for (const AdaptedTargetFunction& entry : fixedTables())
    if (entry.name == name)
      return entry.signatures;
  common::internalError("adaptedCommands: no table for " + std::string(name));
}

// The options of the table argument, the location at argument 2, then the
// function at argument 3 when the call gives one: the registry is touched
// only once the rest has been read.
Command breakInsert(const TargetRegisters& registers,
                    const std::shared_ptr<SharedCell<LogError>>& logError,
                    const LuaCommandContext& context, lua_State* state, bool fileLocation,
                    bool withFunction) {
  // For db:breakInsert('main') argument 1 is the `db` table itself, which yields no options;
  // db.breakInsert({temporary = true}, 'main') puts an options table in its place.
  std::vector<kernel::BreakpointCreateAttribute> options =
      breakInsertOptions(state, 1, registers, context);
  // The flag comes from the matched signature: a table is read by its fields, such as filename and
  // line, and a string is parsed as a location.
  LocationDesc location = fileLocation ? LocationDesc{fileLocationArgument(state, 2)}
                                       : codeLocationArgument(state, 2, registers, context);
  std::optional<std::pair<CallBackOwner, HitFunction>> callBack;
  // An error in the options or the location has been thrown by now, so a refused call leaves no
  // function behind in the registry. The function is registered for the instance that makes the
  // call.
  if (withFunction)
    callBack = luaBreakpointCallBack(context.dconf,
                                     addFunctionPointer(3, state)(context.keptLuaState), logError);
  return Break{std::move(options), std::make_shared<const LocationDesc>(std::move(location)),
               std::move(callBack)};
}

Decoders breakInsertTable(const TargetRegisters& registers,
                          const std::shared_ptr<SharedCell<LogError>>& logError) {
  // Makes the decoder for one signature by fixing the two flags. The reporter cell is captured as
  // a shared pointer and so stays alive with the decoder, unlike `registers`, which is only
  // referred to.
  const auto decoder = [&registers, logError](bool fileLocation, bool withFunction) {
    return [&registers, logError, fileLocation, withFunction](const LuaCommandContext& context,
                                                              lua_State* s) {
      return breakInsert(registers, logError, context, s, fileLocation, withFunction);
    };
  };
  // The first flag is true where argument 2 is a table, the second where a function follows it.
  return {{{luaString, luaFunction}, decoder(false, true)},
          {{luaTable, luaFunction}, decoder(true, true)},
          {{luaString}, decoder(false, false)},
          {{luaTable}, decoder(true, false)}};
}

Decoders readMemoryUnitsTable(const TargetRegisters& registers) {
  return {{{luaString, luaNumber},
           [&registers](const LuaCommandContext& context, lua_State* s) -> Command {
             // The parsed argument is a pair of language and expression; only the expression goes
             // into this command, while varCreate passes on the whole pair.
             Expression address = dataAddressArgument(s, 2, registers, context).second;
             return ReadMemoryUnits{std::move(address), signedArgument(s, 3)};
           }},
          {{luaNumber, luaNumber}, [](const LuaCommandContext&, lua_State* s) -> Command {
             // Unlike the count, the address keeps its low 64 bits: Lua integers are signed, so an
             // address in the upper half arrives as a negative number, and -1 becomes
             // 18446744073709551615.
             const std::uint64_t address = common::lowUint64(luaIntegerArgument(s, 2));
             return ReadMemoryUnits{address, signedArgument(s, 3)};
           }}};
}

Decoders varCreateTable(const TargetRegisters& registers) {
  const auto floating = [] { return frameOf(expression::Floating{}); };
  return {
      {{luaString},
       [&registers, floating](const LuaCommandContext& context, lua_State* s) -> Command {
         return VarCreate{std::nullopt, floating(), dataAddressArgument(s, 2, registers, context)};
       }},
      {{luaString, luaString},
       [&registers, floating](const LuaCommandContext& context, lua_State* s) -> Command {
         // With "-" as the name, db:varCreate('-', 'x') builds the same command as
         // db:varCreate('x').
         std::optional<std::string> name = objectName(s, 2);
         return VarCreate{std::move(name), floating(),
                          dataAddressArgument(s, 3, registers, context)};
       }},
      {{luaString, luaNumber, luaString},
       [&registers](const LuaCommandContext& context, lua_State* s) -> Command {
         std::optional<std::string> name = objectName(s, 2);
         // The type of argument 3 selects this signature: a number is the address of the frame to
         // evaluate in. 4096 gives FrameAddr 4096, a negative value wraps to the upper half of the
         // address range, and 1.5 is refused.
         const auto address = static_cast<std::uint64_t>(luaNativeIntegerArgument(s, 3));
         return VarCreate{std::move(name), frameOf(expression::FrameAddr{address}),
                          dataAddressArgument(s, 4, registers, context)};
       }},
      {{luaString, luaString, luaString},
       [&registers](const LuaCommandContext& context, lua_State* s) -> Command {
         std::optional<std::string> name = objectName(s, 2);
         // Only the exact text "*" fixes the frame; other text, "**" for example, gives a floating
         // frame and no error.
         auto frame = luaStringArgument(s, 3) == "*" ? frameOf(expression::Fixed{})
                                                     : frameOf(expression::Floating{});
         return VarCreate{std::move(name), std::move(frame),
                          dataAddressArgument(s, 4, registers, context)};
       }}};
}

} // namespace

std::vector<AdaptedTargetFunction> adaptedCommands(const TargetRegisters& registers,
                                                   std::shared_ptr<SharedCell<LogError>> logError) {
  // Copies the shared signatures into the new entry, so callers own their list and cannot change
  // the static one.
  const auto fixed = [](const char* name) { return AdaptedTargetFunction{name, fixedTable(name)}; };
  return {
      fixed("stepInstruction"),
      fixed("breakDelete"),
      {"breakInsert", breakInsertTable(registers, logError)},
      fixed("run"),
      {"evaluateExpression",
       {{{luaString},
         [&registers](const LuaCommandContext& context, lua_State* s) -> Command {
           return EvalExpr{dataAddressArgument(s, 2, registers, context).second};
         }}}},
      {"readMemoryUnits", readMemoryUnitsTable(registers)},
      {"varCreate", varCreateTable(registers)},
      fixed("varDelete"),
      fixed("varSetFormat"),
      fixed("varShowFormat"),
      fixed("varInfoNumChildren"),
      fixed("varListChildren"),
      fixed("varInfoType"),
      fixed("varInfoExpression"),
      fixed("varInfoPathExpression"),
      fixed("varShowAttributes"),
      fixed("varEvaluateExpression"),
      {"varAssign",
       {{{luaString, luaString},
         [&registers](const LuaCommandContext& context, lua_State* s) -> Command {
           std::string name = luaStringArgument(s, 2);
           return VarAssign{std::move(name), dataAddressArgument(s, 3, registers, context).second};
         }}}},
      fixed("varUpdate"),
      fixed("varSetFrozen"),
      fixed("varSetUpdateRange"),
      fixed("exit"),
  };
}

} // namespace vornale::debugger::lua
