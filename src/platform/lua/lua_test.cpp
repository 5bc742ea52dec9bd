#include "platform/lua/lua.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace vornale::platform::lua {
namespace {

// Runs the chunk with the standard libraries and gives its one result as
// text, or the error text prefixed with "error: ".
std::string run(lua_State* state, const std::string& chunk) {
  const int before = top(state);
  const bool succeeded = loadText(state, chunk, "=test") && protectedCall(state, 0, 1);
  std::string text = toText(state, -1).value_or(std::string(common::enumName(typeAt(state, -1))));
  pop(state, top(state) - before);
  return succeeded ? text : "error: " + text;
}

class LuaLayer : public ::testing::Test {
protected:
  void SetUp() override { openLibraries(state); }

  // A global function of the chunks.
  void define(const char* name, NativeFunction function) {
    pushFunction(state, std::move(function));
    setGlobal(state, name);
  }

  std::shared_ptr<lua_State> owned = newState();
  lua_State* state = owned.get();
};

TEST_F(LuaLayer, ExceptionOfANativeFunctionIsALuaErrorWithItsMessage) {
  define("ours", [](lua_State*) -> int { throw LuaException("no such module"); });
  define("library", [](lua_State*) -> int { throw std::out_of_range("index 9"); });
  EXPECT_EQ(run(state, "local ok, m = pcall(ours) return tostring(ok) .. ' ' .. m"),
            "false no such module");
  EXPECT_EQ(run(state, "local ok, m = pcall(library) return tostring(ok) .. ' ' .. m"),
            "false index 9");
  EXPECT_EQ(run(state, "ours()"), "error: no such module");
}

TEST_F(LuaLayer, NativeFunctionReadsItsArgumentsAndGivesItsResults) {
  define("twice", [](lua_State* s) {
    pushInteger(s, toInteger(s, 1) * 2);
    pushString(s, "done");
    return 2;
  });
  EXPECT_EQ(run(state, "local n, word = twice(21) return n .. word"), "42done");
}

// A Lua error raised below a native function passes through it as the
// library's own throw: the function's C++ objects are destroyed on the way,
// and the script's pcall receives the message unchanged.
TEST_F(LuaLayer, LuaErrorUnwindsTheNativeFramesItCrosses) {
  struct Sentinel {
    int* destroyed;
    ~Sentinel() { ++*destroyed; }
  };
  int destroyed = 0;
  bool returned = false;
  define("across", [&](lua_State* s) {
    const Sentinel sentinel{&destroyed};
    getGlobal(s, "failing");
    call(s, 0, 0);
    returned = true;
    return 0;
  });
  EXPECT_EQ(run(state, "function failing() error('deep', 0) end "
                       "local ok, m = pcall(across) return tostring(ok) .. ' ' .. m"),
            "false deep");
  EXPECT_EQ(destroyed, 1);
  EXPECT_FALSE(returned);
}

TEST_F(LuaLayer, UnprotectedErrorIsAnExceptionNotAnEnd) {
  pushInteger(state, 5);
  try {
    getField(state, -1, "x");
    FAIL() << "indexing a number succeeded";
  } catch (const LuaException& exception) {
    EXPECT_NE(exception.message().find("attempt to index a number value"), std::string::npos)
        << exception.message();
  }
}

// A loop that calls nothing ends with the check's message; an inner check
// replaces the outer one for its lifetime, and the outer one comes back.
TEST_F(LuaLayer, AnInterruptCheckEndsALoopThatCallsNothing) {
  bool outerStops = false;
  const InterruptCheck outer(state, [&]() -> std::optional<std::string> {
    if (outerStops)
      return "outer";
    return std::nullopt;
  });
  {
    const InterruptCheck inner(state, [] { return std::optional<std::string>("inner"); });
    EXPECT_EQ(run(state, "while true do end"), "error: inner");
    EXPECT_EQ(run(state, "local ok, m = pcall(function () while true do end end) return m"),
              "inner");
  }
  EXPECT_EQ(run(state, "for i = 1, 100000 do end return 'ran'"), "ran");
  outerStops = true;
  EXPECT_EQ(run(state, "while true do end"), "error: outer");
}

// A call of the `io` or `os` library, a file's method and the iterator of
// `io.lines` ask the check as they return, those that wait for a child or
// a read after the settle function: an interrupt let in there fails the
// code before its next line. Other calls ask at once, and the files'
// metamethods, which the collector calls, ask nothing.
TEST_F(LuaLayer, ACallThatMayWaitAsksTheCheckAsItReturns) {
  const std::string path = ::testing::TempDir() + "vornale_lua_layer_lines.txt";
  ASSERT_EQ(run(state, "local f = io.open('" + path +
                           "', 'w') f:write('a\\nb\\n') f:close() "
                           "return 'written'"),
            "written");
  int settled = 0;
  bool interrupted = false;
  bool letIn = false;
  checkAsWaitingCallsReturn(state, [&] {
    ++settled;
    interrupted = interrupted || letIn;
  });
  const InterruptCheck check(state, [&]() -> std::optional<std::string> {
    if (interrupted)
      return "interrupted";
    return std::nullopt;
  });
  const auto settledBy = [&](const std::string& chunk) {
    settled = 0;
    const std::string result = run(state, chunk);
    return std::to_string(settled) + " " + result;
  };
  EXPECT_EQ(settledBy("os.execute('true') return 'ran'"), "1 ran");
  EXPECT_EQ(settledBy("local n = 0 for _ in io.lines('" + path + "') do n = n + 1 end return n"),
            "4 2");
  EXPECT_EQ(settledBy("local f = io.open('" + path +
                      "') local l = f:read('l') f:close() "
                      "return l"),
            "2 a");
  EXPECT_EQ(settledBy("return string.rep('x', 3) .. tostring(io.stdout):sub(1, 4)"), "0 xxxfile");
  interrupted = true;
  EXPECT_EQ(settledBy("os.time() reached = true"), "0 error: interrupted");
  interrupted = false;
  letIn = true;
  EXPECT_EQ(settledBy("os.execute('true') reached = true"), "1 error: interrupted");
  EXPECT_EQ(run(state, "return tostring(reached)"), "nil");
  letIn = false;
  interrupted = false;
  EXPECT_EQ(settledBy("local f = io.open('" + path +
                      "') f = nil collectgarbage() "
                      "return 'collected'"),
            "0 collected");
  std::remove(path.c_str());
}

TEST(LuaExceptionText, IsShownWithItsPrefixAndCarriesTheMessageAlone) {
  const LuaException exception("boom");
  EXPECT_EQ(exception.message(), "boom");
  EXPECT_STREQ(exception.what(), "Lua exception: boom");
}

TEST_F(LuaLayer, TextOfANumberLeavesTheNumberAsItIs) {
  pushInteger(state, 12);
  EXPECT_EQ(toText(state, -1), "12");
  EXPECT_EQ(typeAt(state, -1), LuaType::TypeNumber);
  createTable(state, 0, 0);
  EXPECT_EQ(toText(state, -1), std::nullopt);
}

TEST_F(LuaLayer, StateClosesWithItsLastHandle) {
  int collected = 0;
  {
    std::shared_ptr<lua_State> other = newState();
    std::shared_ptr<lua_State> copy = other;
    other.reset();
    struct Counter {
      int* count;
      ~Counter() { ++*count; }
    };
    pushFunction(copy.get(), [counter = std::shared_ptr<Counter>(new Counter{&collected})](
                                 lua_State*) { return 0; });
    setGlobal(copy.get(), "held");
    EXPECT_EQ(collected, 0);
  }
  EXPECT_EQ(collected, 1);
}

} // namespace
} // namespace vornale::platform::lua
