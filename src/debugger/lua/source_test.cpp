#include "debugger/lua/source.hpp"

#include "common/file_io.hpp"
#include "debugger/console/console_commands_test_support.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/lua_test_support.hpp"
#include "debugger/lua/services.hpp"
#include "debugger/target/rendezvous_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::lua {
namespace {

using kernel::interaction::Response;
using test::run;

using SourceResult = std::expected<Response, std::string>;

// Scripts written into a short temporary directory (Lua shortens chunk
// names past 60 characters) and sourced on a thread of the test into
// instance 1 of the simulator's target, whose Lua functions the `db`
// library offers.
class ScriptSourcing : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/vsrcXXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& text) const {
    const std::string path = (dir_ / name).string();
    common::replaceFile(path, text);
    return path;
  }

  SourceResult source(const std::string& path, const std::vector<std::string>& arguments = {}) {
    return std::async(std::launch::async,
                      [&] {
                        return sourceLua(
                            kernel::interaction::interpreter::console::testing::nutConfig(), driver,
                            common::Language::C, {}, instance, path, arguments);
                      })
        .get();
  }

  // The chunk's result in the instance after its script.
  std::string after(const std::string& chunk) {
    return withKeptLuaState(instance, [&](lua_State* state) { return run(state, chunk); });
  }

  std::filesystem::path dir_;
  target::Driver driver = target::test_support::newDriver();
  KeptLuaState instance = newLuaState(LuaId{1});
};

bool succeeded(const SourceResult& result) {
  return result && std::holds_alternative<kernel::interaction::RespDone>(result->response);
}

TEST_F(ScriptSourcing, ArgHoldsThePathThenTheArgumentsAndNothingElse) {
  const std::string path = write("s.lua", R"(
    local db = require "db"
    local keys = 0
    for k in pairs(arg) do keys = keys + 1 end
    seen = arg[0] .. "|" .. arg[1] .. "|" .. arg[2] .. "|" .. keys)");
  ASSERT_TRUE(succeeded(source(path, {"a", "b"})));
  EXPECT_EQ(after("return seen"), path + "|a|b|3");
}

TEST_F(ScriptSourcing, RequireGivesOneTableThatIsItsOwnIndex) {
  const std::string path = write("s.lua", R"(
    local db = require "db"
    same = tostring(require "db" == db) .. " " .. tostring(db.__index == db)
    local t = setmetatable({}, db)
    viaMethod = type(t:readLCD()))");
  ASSERT_TRUE(succeeded(source(path)));
  EXPECT_EQ(after("return same"), "true true");
  EXPECT_EQ(after("return viaMethod"), "table");
}

TEST_F(ScriptSourcing, WithoutRequireOnlyTheLoaderIsThere) {
  const std::string path = write("s.lua", "");
  ASSERT_TRUE(succeeded(source(path, {"x"})));
  EXPECT_EQ(after("return type(_db_loadDebuggerServices) .. ' ' .. type(package.preload.db) .. "
                  "' ' .. type(arg)"),
            "function function nil");
  EXPECT_EQ(after("local a = require 'db' local b = _db_loadDebuggerServices() "
                  "return tostring(a ~= b) .. ' ' .. type(b.readLCD) .. ' ' .. arg[0] .. arg[1]"),
            "true function " + path + "x");
}

TEST_F(ScriptSourcing, TheTargetsFunctionsAreThereAndCheckTheirArguments) {
  const std::string path = write("s.lua", R"(
    local db = require "db"
    local names = {}
    for _, name in ipairs({"keyPress", "keyEvent", "readLCD", "moduleList", "moduleInsert",
                           "moduleDetach"}) do
      names[#names + 1] = type(db[name])
    end
    present = table.concat(names, ",")
    local ok, message = pcall(db.readLCD, db, 1)
    mismatch = message
    ok, message = pcall(db.readLCD, "db")
    notATable = message)");
  ASSERT_TRUE(succeeded(source(path)));
  EXPECT_EQ(after("return present"), "function,function,function,function,function,function");
  EXPECT_EQ(after("return mismatch"),
            R"(Error during function call: argument count or type mismatch calling "readLCD")");
  EXPECT_EQ(after("return notATable"), "Error during function call: expecting a table (i.e. db "
                                       "or context) as first argument");
}

TEST_F(ScriptSourcing, AfterTheStopFlagEveryFunctionFails) {
  const std::string path = write("s.lua", "db = require 'db'");
  ASSERT_TRUE(succeeded(source(path)));
  instance.luaStop->store(true);
  EXPECT_EQ(after(R"(
    local failures = {}
    for key, value in pairs(db) do
      if type(value) == "function" then
        local ok, message = pcall(value, db)
        if message ~= "Error during function call: interrupted Lua instance 1" then
          failures[#failures + 1] = key .. ": " .. tostring(message)
        end
      end
    end
    return #failures == 0 and "all stopped" or table.concat(failures, "; "))"),
            "all stopped");
}

TEST_F(ScriptSourcing, AReturningChunkSucceedsAndItsValuesAreDropped) {
  EXPECT_TRUE(succeeded(source(write("s.lua", "return 1, 2"))));
}

TEST_F(ScriptSourcing, AMissingFileGivesTheReadFailureAfterTheLibrariesAreIn) {
  const std::string missing = (dir_ / "absent.lua").string();
  EXPECT_EQ(source(missing).error(),
            missing + ": openFile: does not exist (No such file or directory)");
  EXPECT_EQ(after("return type(string.format) .. ' ' .. type(package.preload.db)"),
            "function function");
}

TEST_F(ScriptSourcing, ASyntaxErrorNamesTheChunkByItsPathAndRunsNothing) {
  const std::string path = write("s.lua", "ran = true\nlocal x = 1\nlocal = 3\n");
  const SourceResult result = source(path);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("[string \"" + path + "\"]:3:", 0), 0u) << result.error();
  EXPECT_EQ(after("return tostring(ran)"), "nil");
}

TEST_F(ScriptSourcing, ARuntimeErrorKeepsWhatRanBeforeIt) {
  const std::string path = write("s.lua", "before = 'set'\nerror('broken')\n");
  EXPECT_EQ(source(path).error(), "[string \"" + path + "\"]:2: broken");
  EXPECT_EQ(after("return before"), "set");
}

TEST_F(ScriptSourcing, ATableErrorValueGivesTheConversionError) {
  EXPECT_EQ(source(write("s.lua", "error({})")).error(),
            "string expected as error value, got TypeTable");
}

TEST_F(ScriptSourcing, APrecompiledChunkRunsLikeItsSource) {
  const std::string compiled = withKeptLuaState(newLuaState(LuaId{2}), [](lua_State* state) {
    platform::lua::openLibraries(state);
    return run(state, "return string.dump(load('compiled = 6 * 7'))");
  });
  ASSERT_EQ(compiled.rfind("\x1bLua", 0), 0u);
  EXPECT_TRUE(succeeded(source(write("c.luac", compiled))));
  EXPECT_EQ(after("return compiled"), "42");
}

TEST_F(ScriptSourcing, TheLockIsFreeAfterEveryOutcomeAndTheStateClosesWithTheInstance) {
  for (const char* text : {"return 1", "error('x')", "local = 1"}) {
    (void)source(write("s.lua", std::string("db = require 'db' ") + text));
    EXPECT_TRUE(instance.luaLock->try_lock()) << text;
    instance.luaLock->unlock();
  }
  const std::weak_ptr<lua_State> state = instance.luaState;
  instance = newLuaState(LuaId{3});
  EXPECT_TRUE(state.expired()) << "the db functions do not keep their own state alive";
}

TEST(DbLibrary, ATargetWithoutLuaFunctionsGivesADbTableWithoutThem) {
  const KeptLuaState instance = newLuaState(LuaId{1});
  platform::lua::openLibraries(instance.luaState.get());
  registerLibrary(target::DebuggerConfig{}, target::test_support::newDriver(), instance,
                  common::Language::C, {"/s.lua"}, {});
  EXPECT_EQ(run(instance.luaState.get(),
                "local db = require 'db' return tostring(db.__index == db) .. type(db.readLCD)"),
            "truenil");
}

// Without the standard libraries there is no `package` table: the preload
// chunk fails, and installation says so instead of reporting success.
TEST(DbLibrary, AFailingPreloadChunkIsRaised) {
  const KeptLuaState bare = newLuaState(LuaId{1});
  try {
    registerLibrary(kernel::interaction::interpreter::console::testing::nutConfig(),
                    target::test_support::newDriver(), bare, common::Language::C, {"/s.lua"}, {});
    ADD_FAILURE() << "installation succeeded";
  } catch (const LuaException& failure) {
    EXPECT_NE(failure.message().find("package"), std::string::npos) << failure.message();
  }
}

} // namespace
} // namespace vornale::debugger::lua
