/*
 * Tests the argument conversions by evaluating Lua expressions and comparing a text rendering of
 * the outcome. Most tests are tables of pairs, Lua source and expected text, which `expectAll`
 * feeds to the fixture's `convert`. That makes the value, hands its stack index to a describer,
 * either a fixture member or a local lambda, and returns the description or "error: " with the
 * exception's message. Successes and failures can therefore stand side by side in one table.
 */
#include "debugger/lua/adapted_commands.hpp"

#include "common/enum.hpp"
#include "common/overloaded.hpp"
#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/lua/lua_test_support.hpp"
#include "debugger/lua/services.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::lua::adapted_commands_test {
namespace {

namespace pl = platform::lua;
using namespace kernel::interaction;
using kernel::BreakpointCreateAttribute;
using kernel::interaction::testing::describeExpression;
using kernel::interaction::testing::describeLocation;

std::string describeAttribute(const BreakpointCreateAttribute& attribute) {
  using namespace kernel;
  // The handlers returning literals spell out `std::string` because `std::visit` needs one return
  // type from all of them. There is no catch-all, so an alternative that no handler takes stops
  // the build.
  return std::visit(
      common::overloaded{
          [](TemporaryBreakpoint) -> std::string { return "Temporary"; },
          [](HardwareBreakpoint) -> std::string { return "Hardware"; },
          [](AllowPendingBreakpoint) -> std::string { return "Pending"; },
          [](DisabledBreakpoint) -> std::string { return "Disabled"; },
          [](TracePoint) -> std::string { return "TracePoint"; },
          [](const BreakpointCondition& c) {
            return "Condition " + describeExpression(c.condition.parsed) + " written \"" +
                   c.condition.text + '"';
          },
          [](const BreakpointIgnore& i) { return "Ignore " + std::to_string(i.ignoreCount); },
          [](const BreakpointSpecificThread& t) {
            return "SpecificThread " + std::to_string(t.thread);
          }},
      attribute);
}

// Each conversion runs on a value that a Lua expression gives, at its stack
// index below one more value, so that it is not read from the top; a
// success must leave the stack as it was.
class Conversions : public ::testing::Test {
protected:
  using Describe = std::function<std::string(lua_State*, int)>;

  // Works relative to `before`, so whatever a test has already put on the stack stays below. A
  // value that cannot be made gets a text of its own, without "error: ", and cannot pass for a
  // failed conversion.
  std::string convert(const std::string& luaValue, const Describe& describe) {
    const int before = pl::top(state);
    if (!pl::loadText(state, "return " + luaValue, "=value") || !pl::protectedCall(state, 0, 1)) {
      std::string failure = pl::toText(state, -1).value_or("?");
      pl::pop(state, pl::top(state) - before);
      return "cannot make the value: " + failure;
    }
    const int index = pl::top(state);
    pl::pushString(state, "above");
    const int height = pl::top(state);
    std::string outcome;
    try {
      outcome = describe(state, index);
      // Reached only when the conversion returned. After an exception the height is not checked,
      // and the pop below removes whatever was left above `before`.
      EXPECT_EQ(pl::top(state), height) << luaValue << ": the stack changed";
    } catch (const LuaException& failure) {
      outcome = "error: " + failure.message();
    }
    pl::pop(state, pl::top(state) - before);
    return outcome;
  }

  Describe printValues = [](lua_State* s, int at) {
    return std::string(common::enumName(printValuesArgument(s, at)));
  };
  Describe integer = [](lua_State* s, int at) {
    return common::integerText(luaIntegerArgument(s, at));
  };
  Describe text = [](lua_State* s, int at) { return luaStringArgument(s, at); };
  Describe optionalName = [](lua_State* s, int at) {
    const auto name = optionalNameArgument(s, at);
    return name ? "name " + *name : std::string("absent");
  };
  Describe fileLocation = [](lua_State* s, int at) {
    return describeLocation(LocationDesc{fileLocationArgument(s, at)});
  };
  // `registers` and `context` are declared further down; the lambda holds only `this` and reads
  // them when called, after construction.
  Describe codeLocation = [this](lua_State* s, int at) {
    return describeLocation(codeLocationArgument(s, at, registers, context));
  };
  Describe dataAddress = [this](lua_State* s, int at) {
    return describeExpression(dataAddressArgument(s, at, registers, context).second);
  };
  Describe options = [this](lua_State* s, int at) {
    std::string out = "[";
    for (const BreakpointCreateAttribute& attribute : breakInsertOptions(s, at, registers, context))
      out += (out.size() > 1 ? ", " : "") + describeAttribute(attribute);
    return out + "]";
  };
  // The field "ignore" as a number.
  Describe ignoreField = [](lua_State* s, int at) {
    const auto value =
        optionalTableField(s, at, "ignore", LuaType::TypeNumber,
                           [](lua_State* l, int i) { return luaNativeIntegerArgument(l, i); });
    return value ? std::to_string(*value) : std::string("absent");
  };

  KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  const TargetRegisters& registers = expression::nutRegisterDescription();
  LuaCommandContext context{instance, nullptr, common::Language::C,
                            target::nut::testing::plainDebuggerConfig()};
};

using Cases = std::vector<std::pair<std::string, std::string>>;

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The value is printed
// because all rows share one source line.
void expectAll(const Cases& cases, const std::function<std::string(const std::string&)>& run) {
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(run(value), expected) << value;
}

// Bare literals are Lua numbers, quoted ones strings: 1.0 has an integral value and passes, while
// '2.0' is no integer literal. In the wide rows the low 64 bits of 2^64 are 0 and those of -(2^64
// - 1) are 1, both allowed choices.
TEST_F(Conversions, PrintValues) {
  expectAll({{"0", "NoValues"},
             {"1", "AllValues"},
             {"2", "SimpleValues"},
             {"1.0", "AllValues"},
             {"3", "error: illegal printValue: 3, allowed: 0, 1 or 2"},
             {"-1", "error: illegal printValue: -1, allowed: 0, 1 or 2"},
             {"1.5", "error: expected integer, got '1.5' (number)"},
             {"'2'", "SimpleValues"},
             {"' 2 '", "SimpleValues"},
             {"'(2)'", "SimpleValues"},
             {"'0x2'", "SimpleValues"},
             {"'two'", "error: expected integer, got 'two' (string)"},
             {"'+2'", "error: expected integer, got '+2' (string)"},
             {"'2.0'", "error: expected integer, got '2.0' (string)"},
             // A number past 64 bits is shown whole, never cut to its low bits.
             {"'18446744073709551617'",
              "error: illegal printValue: 18446744073709551617, allowed: 0, 1 or 2"},
             {"'18446744073709551616'",
              "error: illegal printValue: 18446744073709551616, allowed: 0, 1 or 2"},
             {"'-18446744073709551615'",
              "error: illegal printValue: -18446744073709551615, allowed: 0, 1 or 2"},
             {"true", "error: expected integer, got 'true' (boolean)"},
             {"nil", "error: expected integer, got 'nil' (nil)"}},
            [this](const std::string& value) { return convert(value, printValues); });
}

// The bad rows fail at different points: '0o8' has no octal digit after its prefix, '1e3' leaves
// "e3" unread. 2^63 is a Lua float one above the largest signed 64-bit integer, whereas the quoted
// 2^64 + 1 is collected digit by digit and kept whole.
TEST_F(Conversions, IntegersFromStrings) {
  expectAll({{"'((  - 7 ))'", "-7"},
             {"'0o17'", "15"},
             {"'0O17'", "15"},
             {"'0XfF'", "255"},
             {"'007'", "7"},
             {"'18446744073709551617'", "18446744073709551617"},
             {"'-  0x10'", "-16"},
             {"'0x'", "error: expected integer, got '0x' (string)"},
             {"'0o8'", "error: expected integer, got '0o8' (string)"},
             {"'(7'", "error: expected integer, got '(7' (string)"},
             {"'7)'", "error: expected integer, got '7)' (string)"},
             {"'1e3'", "error: expected integer, got '1e3' (string)"},
             {"''", "error: expected integer, got '' (string)"},
             {"'-(7)'", "error: expected integer, got '-(7)' (string)"},
             {"3.0", "3"},
             {"2^63", "error: expected integer, got '9.2233720368548e+18' (number)"}},
            [this](const std::string& value) { return convert(value, integer); });
}

TEST_F(Conversions, NativeIntegersFollowLua) {
  const Describe native = [](lua_State* s, int at) {
    return std::to_string(luaNativeIntegerArgument(s, at));
  };
  expectAll({{"12", "12"},
             {"'12'", "12"},
             {"4.0", "4"},
             {"'0x10'", "16"},
             {"4.5", "error: expected integer, got '4.5' (number)"},
             {"{}", "error: expected integer, got 'table: X' (table)"}},
            [&](const std::string& value) {
              // Lua renders a table with its address, which can differ from run to run; replacing
              // it by X gives a fixed text to compare. The '0x10' row is untouched, since its
              // outcome is already "16".
              return std::regex_replace(convert(value, native), std::regex("0x[0-9a-f]+"), "X");
            });
}

// The doubled backslashes reach Lua as byte escapes. Neither byte is well-formed alone, so each
// becomes the three bytes of U+FFFD. A table with `__tostring` is still no string; its text
// appears only in the message.
TEST_F(Conversions, Strings) {
  expectAll({{"'abc'", "abc"},
             {"12", "12"},
             {"1.5", "1.5"},
             {"'\\xff-\\xc3'", "\xEF\xBF\xBD-\xEF\xBF\xBD"},
             {"{}", "error: expected string, got 'table: X' (table)"},
             {"setmetatable({}, {__tostring = function() return 'mine' end})",
              "error: expected string, got 'mine' (table)"},
             {"nil", "error: expected string, got 'nil' (nil)"}},
            [this](const std::string& value) {
              return std::regex_replace(convert(value, text), std::regex("0x[0-9a-f]+"), "X");
            });
}

// Lua's own `lua_tolstring` turns a number into a string in place, which would change the caller's
// value and can confuse a running table traversal. Asking for the type after the read shows that
// the value was left alone.
TEST_F(Conversions, ANumberReadAsAStringStaysANumber) {
  EXPECT_EQ(convert("12",
                    [](lua_State* s, int at) {
                      luaStringArgument(s, at);
                      return std::string(common::enumName(pl::typeAt(s, at)));
                    }),
            "TypeNumber");
}

// Lua's truth differs from C's: 0 and the empty string are true.
TEST_F(Conversions, Booleans) {
  const Describe flag = [](lua_State* s, int at) {
    return std::string(luaBooleanArgument(s, at) ? "true" : "false");
  };
  expectAll({{"false", "false"}, {"nil", "false"}, {"true", "true"}, {"0", "true"}, {"''", "true"}},
            [&](const std::string& value) { return convert(value, flag); });
}

TEST_F(Conversions, OptionalNames) {
  expectAll({{"''", "absent"},
             {"'v'", "name v"},
             {"{}", "error: expected string, got 'table: X' (table)"}},
            [this](const std::string& value) {
              return std::regex_replace(convert(value, optionalName), std::regex("0x[0-9a-f]+"),
                                        "X");
            });
}

TEST_F(Conversions, FileLocations) {
  expectAll(
      {{"{line = 12}", "(FileLocation Nothing 12)"},
       {"{filename = 'a.s', line = 12}", "(FileLocation (Just \"a.s\") 12)"},
       {"{}", "error: cannot use given location"},
       {"{line = '12'}", "error: cannot use given location"},
       {"{filename = 7, line = 1}", "error: cannot use given location"},
       {"{filename = 'a.s'}", "error: cannot use given location"},
       {"{line = 12.5}", "error: expected integer, got '12.5' (number)"},
       {"{line = 3.0}", "(FileLocation Nothing 3)"},
       {"{line = 2^64 + 2^12}", "error: expected integer, got '1.844674407371e+19' (number)"},
       {"setmetatable({}, {__index = function(t, k) return k == 'line' and 9 or nil end})",
        "(FileLocation Nothing 9)"},
       {"setmetatable({}, {__index = function() error('no index', 0) end})", "error: no index"}},
      [this](const std::string& value) { return convert(value, fileLocation); });
}

TEST_F(Conversions, CodeLocationsAndDataAddresses) {
  EXPECT_EQ(convert("'main'", codeLocation), "(SymbolLocation \"main\")");
  EXPECT_EQ(convert("'  main  '", codeLocation), "(SymbolLocation \"main\")");
  EXPECT_EQ(convert("'main+4'", codeLocation), "(AddressLocation \"main+4\" Nothing)");
  EXPECT_EQ(convert("'x + 1'", dataAddress), "\"x+1\"");
  const std::string codeFailure = convert("'main +'", codeLocation);
  ASSERT_TRUE(codeFailure.starts_with("error: ")) << codeFailure;
  // Drops the 7 characters of "error: "; the ASSERT above guards this, as `substr` throws when the
  // start lies past the end. The parser's wording is not fixed here, only required to be the same
  // in both conversions.
  const std::string parseText = codeFailure.substr(7);
  EXPECT_FALSE(parseText.starts_with("cannot parse expression")) << parseText;
  EXPECT_EQ(convert("'main +'", dataAddress), "error: cannot parse expression: " + parseText);
  // The number 7 is read as the text "7", which is an address and not a line.
  EXPECT_EQ(convert("7", codeLocation), "(AddressLocation \"7\" Nothing)");
}

// '3' is refused although `luaNativeIntegerArgument` would convert it, because the type is
// compared first. In Lua `{ignore = nil}` makes no entry, so the first two rows are the same case.
TEST_F(Conversions, TableFields) {
  expectAll({{"{}", "absent"},
             {"{ignore = nil}", "absent"},
             {"{ignore = 4}", "4"},
             {"{ignore = '3'}", "error: expected TypeNumber for field ignore, but got TypeString"},
             {"setmetatable({}, {__index = function() error('index refused', 0) end})",
              "error: index refused"},
             {"setmetatable({}, {__index = function() return 8 end})", "8"}},
            [this](const std::string& value) { return convert(value, ignoreField); });
}

TEST_F(Conversions, AFieldOfTheWrongTypeIsPoppedBeforeTheFailure) {
  pl::pushNil(state);
  const int before = pl::top(state);
  EXPECT_EQ(convert("{ignore = '3'}",
                    [&](lua_State* s, int at) -> std::string {
                      // `convert` checks the height only after success, so the failing path is
                      // measured here, inside the describer. A field left on the stack would give
                      // "height 1".
                      const int height = pl::top(s);
                      try {
                        ignoreField(s, at);
                      } catch (const LuaException&) {
                        return "height " + std::to_string(pl::top(s) - height);
                      }
                      return "no failure";
                    }),
            "height 0");
  EXPECT_EQ(pl::top(state), before);
  pl::pop(state, 1);
}

// Expected lists follow the order of reading, not that of the table. Near 2^64 floats are 4096
// apart, so 2^64 + 4 and 2^64 + 1 both round to 2^64 and print alike. The quoted condition loses
// its outer blanks and quotes but keeps the double blanks within, while the parsed form shows
// none.
TEST_F(Conversions, BreakInsertOptions) {
  expectAll(
      {{"{}", "[]"},
       {"{thread = 2, temporary = true}", "[Temporary, SpecificThread 2]"},
       {"{temporary = false, disabled = true}", "[Disabled]"},
       {"{temporary = 1}", "error: expected TypeBoolean for field temporary, but got TypeNumber"},
       {"{disabled = 'yes', ignore = '3'}",
        "error: expected TypeBoolean for field disabled, but got TypeString"},
       {"{condition = 5}", "error: expected TypeString for field condition, but got TypeNumber"},
       {"{ignore = '3'}", "error: expected TypeNumber for field ignore, but got TypeString"},
       {"{ignore = 2.5}", "error: expected integer, got '2.5' (number)"},
       {"{ignore = 3.0}", "[Ignore 3]"},
       {"{ignore = -1}", "[Ignore -1]"},
       {"{ignore = 2^64 + 4}", "error: expected integer, got '1.844674407371e+19' (number)"},
       {"{thread = 2^64 + 1}", "error: expected integer, got '1.844674407371e+19' (number)"},
       {"{tracepoint = true}", "[]"},
       {"{tracePoint = true}", "[TracePoint]"},
       {"{condition = 'x > 5'}", "[Condition \"x>5\" written \"x > 5\"]"},
       {"{condition = ' \"x  >  5\" '}", "[Condition \"x>5\" written \"x  >  5\"]"},
       {"{thread = 1, ignore = 4, condition = 'x', tracePoint = true, disabled = true, "
        "pending = true, hardware = true, temporary = true, other = 'kept out'}",
        "[Temporary, Hardware, Pending, Disabled, TracePoint, Condition \"x\" written \"x\", "
        "Ignore 4, "
        "SpecificThread 1]"}},
      [this](const std::string& value) { return convert(value, options); });
}

TEST_F(Conversions, ABadConditionGivesTheParseTextAlone) {
  const std::string failure = convert("{condition = 'x >'}", options);
  ASSERT_TRUE(failure.starts_with("error: ")) << failure;
  // Parsing the same text as a data address supplies the expected wording, so the parser's message
  // need not be spelled out here.
  EXPECT_EQ("error: cannot parse expression: " + failure.substr(7), convert("'x >'", dataAddress));
}

// The library table is read here as if it were options. It has to hold none of the eight option
// keys: a function under a name such as "thread" would turn the empty list into a type mismatch.
TEST_F(Conversions, TheDbTableHasNoOptions) {
  registerLibrary(context.dconf, target::test_support::newDriver(), instance, common::Language::C,
                  {"/s.lua"}, {});
  EXPECT_EQ(convert("require 'db'", options), "[]");
}

} // namespace
} // namespace vornale::debugger::lua::adapted_commands_test
