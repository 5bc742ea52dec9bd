#include "debugger/lua/target_function.hpp"

#include "common/show.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/lua/lua_test_support.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::lua {
namespace {

namespace pl = platform::lua;
using test::run;

struct CallCase {
  // The arguments of the call of readLCD.
  const char* arguments;
  // The implementation's result with the selection and frame, or
  // "error: " and the message.
  std::string outcome;
};

// readLCD takes one number or one string after the table; its result names
// the overload, the thread selection and the frame the call selected.
class InspectArguments : public ::testing::TestWithParam<CallCase> {
protected:
  void SetUp() override {
    const SignatureMap<int> signatures{
        {{LuaType::TypeNumber}, overload("number")},
        {{LuaType::TypeString}, overload("string")},
    };
    test::define(state, "readLCD", [this, signatures](lua_State* s) {
      auto [token, results] = inspectArguments("readLCD", signatures, context, s);
      std::string selection = common::show(token.tokenThreadContext);
      if (token.tokenFrame)
        selection += " frame " + common::show(*token.tokenFrame);
      EXPECT_FALSE(token.tokenNumber);
      EXPECT_FALSE(token.tokenResponseChannel);
      pl::pushString(s, " " + selection);
      return results + 1;
    });
    run(state, "db = {}");
  }

  static Implementation<int> overload(std::string name) {
    return [name](const LuaCommandContext&, lua_State* s) {
      pl::pushString(s, name);
      return 1;
    };
  }

  KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  LuaCommandContext context{instance, nullptr, common::Language::C, target::DebuggerConfig{}};
};

TEST_P(InspectArguments, ChecksTheTableItsSelectionAndTheSignatureInOrder) {
  EXPECT_EQ(run(state, std::string("local overload, selection = readLCD(") + GetParam().arguments +
                           ") return overload .. selection"),
            GetParam().outcome);
}

constexpr const char* notAnInferior =
    "error: string, but not an inferior (i immediately followed by number)";
const std::string signedRange = " is out of range (-9223372036854775808 to 9223372036854775807)";
const std::string pastSixtyFourBits = "error: number 18446744073709551617" + signedRange;
constexpr const char* mismatch = "error: argument count or type mismatch calling \"readLCD\"";

INSTANTIATE_TEST_SUITE_P(
    Calls, InspectArguments,
    ::testing::Values(
        CallCase{"", "error: expecting a table (i.e. db or context) as first argument"},
        CallCase{"'db', 1", "error: expecting a table (i.e. db or context) as first argument"},
        CallCase{"db, 1", "number []"}, CallCase{"db, 'x'", "string []"},
        CallCase{"{thread = 2, threadGroup = 'i1'}, 1", "number [thread id 2,inferior i1]"},
        CallCase{"{thread = 2, threadGroup = 3}, 1", "number [thread id 2,thread group id 3]"},
        CallCase{"{threadGroup = 'i007'}, 1", "number [inferior i7]"},
        // Numbers past 64 bits are refused, never cut to their low bits.
        CallCase{"{threadGroup = 'i18446744073709551617'}, 1", pastSixtyFourBits},
        CallCase{"{thread = 2^64 + 2^12}, 1", "error: number 18446744073709555712" + signedRange},
        CallCase{"{threadGroup = 2^65}, 1", "error: number 36893488147419103232" + signedRange},
        CallCase{"{frame = 2^64}, 1", "error: number 18446744073709551616" + signedRange},
        CallCase{"{frame = -2^64}, 1", "error: number -18446744073709551616" + signedRange},
        CallCase{"{frame = 4, thread = 3.0}, 'x'", "string [thread id 3] frame 4"},
        CallCase{"setmetatable({}, {__index = function(t, k) if k == 'thread' then return 5 end "
                 "end}), 1",
                 "number [thread id 5]"},
        CallCase{"{threadGroup = 'i'}, 1", notAnInferior},
        CallCase{"{threadGroup = 'i1x'}, 1", notAnInferior},
        CallCase{"{threadGroup = 'I1'}, 1", notAnInferior},
        CallCase{"{threadGroup = 'i-1'}, 1", notAnInferior},
        CallCase{"{threadGroup = 'x'}, 1", notAnInferior},
        CallCase{"{frame = 'top'}, 1", "error: unexpected type TypeString for field \"frame\""},
        CallCase{"{threadGroup = true}, 1",
                 "error: unexpected type TypeBoolean for field \"threadGroup\""},
        CallCase{"{thread = {}}, 1", "error: unexpected type TypeTable for field \"thread\""},
        CallCase{"{frame = 1.5}, 1", "error: integer expected, got TypeNumber"},
        CallCase{"db", mismatch}, CallCase{"db, 1, 2", mismatch}, CallCase{"db, nil", mismatch},
        CallCase{"db, true", mismatch},
        CallCase{"{frame = 'top'}", "error: unexpected type TypeString for field \"frame\""}));

TEST(TokenContext, DbTableSelectsNothing) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  pl::createTable(state, 0, 0);
  const auto [token, options] = tokenContext(state);
  EXPECT_TRUE(token.tokenThreadContext.empty());
  EXPECT_FALSE(token.tokenFrame);
  EXPECT_FALSE(options.optFrameId);
  EXPECT_EQ(pl::top(state), 1);
}

TEST(TokenContext, OptionsCarryTheFrameAndTheSelection) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  ASSERT_TRUE(pl::loadText(state, "return {frame = -2, threadGroup = 'i3'}", "=context"));
  pl::call(state, 0, 1);
  const auto [token, options] = tokenContext(state);
  EXPECT_EQ(options.optFrameId, -2);
  EXPECT_EQ(common::show(options.optThreadContext), "[inferior i3]");
  EXPECT_EQ(pl::top(state), 1);
}

TEST(TargetFunctionCall, GivesTheImplementationsResult) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  const LuaCommandContext context{instance, nullptr, common::Language::Assembly,
                                  target::DebuggerConfig{}};
  const SignatureMap<std::string> signatures{{{}, [](const LuaCommandContext& c, lua_State*) {
                                                return "instance " +
                                                       std::to_string(c.keptLuaState.luaId.unLuaId);
                                              }}};
  pl::createTable(state, 0, 0);
  EXPECT_EQ(targetFunction("moduleList", signatures, context, state), "instance 1");
}

} // namespace
} // namespace vornale::debugger::lua
