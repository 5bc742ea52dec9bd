/*
 * Evaluates Lua call expressions against the command table and compares the resulting text with
 * what is expected. The fixture installs the entries in a global `db` table as functions that run
 * inspectArguments and return a description of the decoded command, so nothing is submitted and no
 * answer is awaited. The decoded command is also kept in `last`, for checks that the description
 * cannot express, such as who owns a callback. GoogleTest makes a new fixture for each test, so
 * the Lua instance and its registry start afresh.
 */
#include "debugger/lua/adapted_command_table.hpp"

#include "debugger/expression/syntax/tokenizer.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/lua/lua_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::lua::adapted_command_table_test {
namespace {

namespace pl = platform::lua;
using namespace kernel::interaction;

// The table's functions as globals of a `db` table whose functions give
// the command that the call decodes, described, instead of submitting it.
class AdaptedCommandTable : public ::testing::Test {
protected:
  void SetUp() override {
    pl::createTable(state, 0, 0);
    for (const AdaptedTargetFunction& entry : entries) {
      // The entry is captured by value, so the function owns its signatures; `this` is captured
      // for the context and for `last`, so the functions may run only while the fixture exists.
      pl::pushFunction(state, [this, entry](lua_State* s) {
        // A decoder must leave the stack as it found it, because values left there would shift
        // what the caller finds on top. The comparison is reached only when decoding succeeds; an
        // exception skips it.
        const int height = pl::top(s);
        Command command = inspectArguments(entry.name, entry.signatures, context, s).second;
        EXPECT_EQ(pl::top(s), height) << entry.name << ": the stack changed";
        // The description has to be made before the command is moved into `last`.
        pl::pushString(s, testing::describe(command));
        last = std::move(command);
        return 1;
      });
      // The new function is on top of the stack, so the table is at -2; setting the field pops the
      // function and leaves the table on top for the next entry.
      pl::setField(state, -2, entry.name.c_str());
    }
    pl::setGlobal(state, "db");
  }

  std::string call(const std::string& expression) {
    // A call that raises an error comes back as text starting with "error: ", so successes and
    // failures can be compared in the same way.
    return test::run(state, "return " + expression);
  }

  // The members below are initialized in the order of their declaration: `state` and `context` are
  // made from `instance`, so it has to stay first.
  KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  // The language set here is the C that the varCreate descriptions show in front of the
  // expression.
  LuaCommandContext context{instance, nullptr, common::Language::C,
                            target::nut::testing::plainDebuggerConfig()};
  // There is no reporter cell: the tests build breakpoint callbacks but do not run them, so no
  // failure has to be reported.
  std::vector<AdaptedTargetFunction> entries =
      adaptedCommands(expression::nutRegisterDescription(), nullptr);
  // The command of the latest call that decoded; a call that fails leaves the earlier one in
  // place.
  std::optional<Command> last;
};

TEST_F(AdaptedCommandTable, HoldsTheTwentyTwoCommandsInTheLibrarysOrder) {
  std::vector<std::string> names;
  for (const AdaptedTargetFunction& entry : entries)
    names.push_back(entry.name);
  // Comparing the whole list checks the number of commands, their spelling and their order at
  // once.
  EXPECT_EQ(names, (std::vector<std::string>{"stepInstruction",
                                             "breakDelete",
                                             "breakInsert",
                                             "run",
                                             "evaluateExpression",
                                             "readMemoryUnits",
                                             "varCreate",
                                             "varDelete",
                                             "varSetFormat",
                                             "varShowFormat",
                                             "varInfoNumChildren",
                                             "varListChildren",
                                             "varInfoType",
                                             "varInfoExpression",
                                             "varInfoPathExpression",
                                             "varShowAttributes",
                                             "varEvaluateExpression",
                                             "varAssign",
                                             "varUpdate",
                                             "varSetFrozen",
                                             "varSetUpdateRange",
                                             "exit"}));
}

// The cases append the function's name in quotes, which the message takes from the table entry.
const std::string mismatch = "error: argument count or type mismatch calling ";
// This check comes before the signatures are compared: db.varInfoType() has too few arguments as
// well, yet it reports the missing table.
const std::string notATable = "error: expecting a table (i.e. db or context) as first argument";

TEST_F(AdaptedCommandTable, EachSignatureBuildsItsCommand) {
  // A colon call passes `db` as argument 1, while db.varInfoType('v') puts the string there and
  // fails the table check. The cases pair neighbouring inputs to pin down the limits: 3.0 is
  // accepted where 2.5 is refused, '*' fixes the frame where '**' does not, and an explicit nil
  // counts as an argument, so db:run(nil) is a mismatch where db:run() is not.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"db:stepInstruction()", "StepInstruction 1"},
      {"db:stepInstruction(1)", mismatch + "\"stepInstruction\""},
      {"db.varInfoType('v')", notATable},
      {"db.varInfoType()", notATable},
      {"db:varInfoType('v', nil)", mismatch + "\"varInfoType\""},
      {"db.breakInsert({temporary = true}, 'main')",
       "Break [TemporaryBreakpoint] (SymbolLocation \"main\") Nothing"},
      {"db:breakInsert({filename = 'a.s', line = 3})",
       "Break [] (FileLocation (Just \"a.s\") 3) Nothing"},
      {"db:breakInsert({line = 3}, function () end)",
       "Break [] (FileLocation Nothing 3) (Just callback)"},
      {"db:breakInsert('main', function () end)",
       "Break [] (SymbolLocation \"main\") (Just callback)"},
      {"db:breakInsert('main', 3)", mismatch + "\"breakInsert\""},
      {"db:varCreate('x')", "VarCreate Nothing Floating C \"x\""},
      {"db:varCreate('-', 'x')", "VarCreate Nothing Floating C \"x\""},
      {"db:varCreate('', 'x')", "VarCreate (Just \"\") Floating C \"x\""},
      {"db:varCreate('v', '*', 'x')", "VarCreate (Just \"v\") Fixed C \"x\""},
      {"db:varCreate('v', '**', 'x')", "VarCreate (Just \"v\") Floating C \"x\""},
      {"db:varCreate('v', '', 'x')", "VarCreate (Just \"v\") Floating C \"x\""},
      {"db:varCreate('v', 4096, 'x')", "VarCreate (Just \"v\") (FrameAddr 4096) C \"x\""},
      {"db:varCreate('v', 1.5, 'x')", "error: expected integer, got '1.5' (number)"},
      {"db:varSetFormat('v', 'decimal')", "VarSetFormat \"v\" FormatSigned"},
      {"db:varSetFormat('v', 'zero-hexadecimal')", "VarSetFormat \"v\" FormatZeroHexadecimal"},
      {"db:varSetFormat('v', 'hex')", "VarSetFormat \"v\" FormatNatural"},
      {"db:varDelete('v')", "VarDelete False \"v\""},
      {"db:varDelete('v', true)", mismatch + "\"varDelete\""},
      {"db:varUpdate()", "VarUpdate AllValues Nothing"},
      {"db:varUpdate('')", "VarUpdate AllValues Nothing"},
      {"db:varUpdate('v')", "VarUpdate AllValues (Just \"v\")"},
      {"db:varUpdate('v', '1')", "VarUpdate AllValues (Just \"v\")"},
      {"db:varUpdate('v', '2')", "VarUpdate SimpleValues (Just \"v\")"},
      {"db:varUpdate('v', 1)", mismatch + "\"varUpdate\""},
      {"db:varListChildren('v')", "VarListChildren AllValues \"v\" Nothing"},
      {"db:varListChildren('v', 2)", "VarListChildren SimpleValues \"v\" Nothing"},
      {"db:varListChildren('v', -1)", "error: illegal printValue: -1, allowed: 0, 1 or 2"},
      {"db:varListChildren('v', 1, 0, 10)", "VarListChildren AllValues \"v\" (Just (0,10))"},
      {"db:varListChildren('v', 5, 0, 1.5)", "error: illegal printValue: 5, allowed: 0, 1 or 2"},
      {"db:varListChildren('v', 1, 0)", mismatch + "\"varListChildren\""},
      {"db:varSetFrozen('v', true)", "VarSetFrozen \"v\" True"},
      {"db:varSetFrozen('v', 1)", mismatch + "\"varSetFrozen\""},
      {"db:varSetUpdateRange('v', 2, '5')", mismatch + "\"varSetUpdateRange\""},
      {"db:varSetUpdateRange('v', 2, 5)", "VarSetUpdateRange \"v\" 2 5"},
      {"db:readMemoryUnits(-1, 4)", "ReadMemoryUnits 18446744073709551615 4"},
      {"db:readMemoryUnits('buf', 4)", "ReadMemoryUnits \"buf\" 4"},
      {"db:evaluateExpression('count + 1')", "EvalExpr \"count+1\""},
      {"db:varAssign('v', 'count')", "VarAssign \"v\" \"count\""},
      {"db:varEvaluateExpression('v')", "VarEvalExpression Nothing \"v\""},
      {"db:varEvaluateExpression('v', 'octal')", "VarEvalExpression (Just FormatOctal) \"v\""},
      {"db:varShowFormat('v')", "VarShowFormat \"v\""},
      {"db:varInfoNumChildren('v')", "VarInfoNumChildren \"v\""},
      {"db:varInfoExpression('v')", "VarInfoExpression \"v\""},
      {"db:varInfoPathExpression('v')", "VarInfoPathExpression \"v\""},
      {"db:varShowAttributes('v')", "VarShowAttributes \"v\""},
      {"db:varInfoType(5)", mismatch + "\"varInfoType\""},
      {"db:breakDelete(4)", "BreakDelete [4] refusing"},
      {"db:breakDelete({4, 7, nil, 9})", "BreakDelete [4,7] refusing"},
      {"db:breakDelete({})", "BreakDelete [] refusing"},
      {"db:breakDelete('3')", mismatch + "\"breakDelete\""},
      {"db:breakDelete({1, 'x'})", "error: expected a number: got TypeString"},
      {"db:breakDelete({1, 2.5})", "error: expected integer, got '2.5' (number)"},
      {"db:exit()", "Quit 0"},
      {"db:exit(3)", "Quit 3"},
      {"db:exit(3.0)", "Quit 3"},
      {"db:exit(2.5)", "error: expected integer, got '2.5' (number)"},
      {"db:exit('3')", mismatch + "\"exit\""},
      {"db:run()", "Run \"\" [] True"},
      {"db:run(nil)", mismatch + "\"run\""},
      {"db.run(5)", notATable},
  };
  // The calls share one Lua state, so a call that fails must leave it usable for the next; the
  // call's text is printed with a failure to tell which one it was.
  for (const auto& [expression, expected] : cases)
    EXPECT_EQ(call(expression), expected) << expression;
}

TEST_F(AdaptedCommandTable, TheNumberListIsReadRaw) {
  // The metatable answers 2 for a missing key. A read that consulted it would find 2 at keys 2, 3
  // and so on without end; the raw read finds nil at key 2 and gives just [1].
  EXPECT_EQ(call("db:breakDelete(setmetatable({1}, {__index = function () return 2 end}))"),
            "BreakDelete [1] refusing");
}

TEST_F(AdaptedCommandTable, ABreakpointFunctionBelongsToTheCallingInstance) {
  // An assertion, not an expectation, because the lines below read `last`, which is empty if the
  // call did not decode.
  ASSERT_EQ(call("db:breakInsert('main', function () return false end)"),
            "Break [] (SymbolLocation \"main\") (Just callback)");
  const auto& callBack = std::get<kernel::interaction::Break>(last->command).callBack;
  ASSERT_TRUE(callBack);
  // The owner is compared by the instance's identifier; std::get throws, and so fails the test, if
  // the callback belongs to an owner of another kind.
  EXPECT_EQ(std::get<LuaOwner>(callBack->first).instance->luaId, instance.luaId);
}

TEST_F(AdaptedCommandTable, AFailingOptionKeepsNothingInTheRegistry) {
  // The registry's length serves as the measure, since a function kept there under a new integer
  // key would normally raise it.
  const std::string before = test::run(state, "return #debug.getregistry()");
  // Both calls match a signature that ends in a function, so the decoder itself runs: the first
  // fails on the type of an option, the second on a location table without usable fields. Neither
  // may get as far as keeping the function.
  EXPECT_EQ(call("db.breakInsert({temporary = 1}, 'main', function () end)"),
            "error: expected TypeBoolean for field temporary, but got TypeNumber");
  EXPECT_EQ(call("db.breakInsert({}, {}, function () end)"), "error: cannot use given location");
  EXPECT_EQ(test::run(state, "return #debug.getregistry()"), before);
}

} // namespace
} // namespace vornale::debugger::lua::adapted_command_table_test
