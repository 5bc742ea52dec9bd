#include "debugger/lua/instance.hpp"

#include "debugger/expression/data.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/location.hpp"
#include "debugger/lua/lua_test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vornale::debugger::lua {
namespace {

namespace pl = platform::lua;
using test::define;
using test::run;

// The message of the script error that `body` raises; empty when it raises
// none.
template <typename Body> std::string scriptError(Body&& body) {
  try {
    body();
  } catch (const LuaException& exception) {
    return exception.message();
  }
  return "";
}

TEST(LuaInstance, InstancesAreTheSameByNumberAlone) {
  const KeptLuaState first = newLuaState(LuaId{3});
  const KeptLuaState second = newLuaState(LuaId{3});
  EXPECT_EQ(first, second);
  EXPECT_NE(first.luaState, second.luaState);
  EXPECT_NE(first, newLuaState(LuaId{4}));
  EXPECT_LT(first, newLuaState(LuaId{4}));
}

TEST(LuaInstance, NewInstanceHasNoLibrariesAndItsStopFlagDown) {
  const KeptLuaState instance = newLuaState(LuaId{1});
  EXPECT_FALSE(instance.luaStop->load());
  EXPECT_EQ(pl::getGlobal(instance.luaState.get(), "print"), pl::LuaType::TypeNil);
}

struct FailingCall {
  const char* body;
  const char* message;
};

class CallLuaFunFailure : public ::testing::TestWithParam<FailingCall> {};

TEST_P(CallLuaFunFailure, RaisesTheErrorValueAsTextAndKeepsTheStackDepth) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  ASSERT_EQ(run(state, std::string("function failing(a) ") + GetParam().body + " end"), "TypeNil");
  pl::pushString(state, "below");
  const int depth = pl::top(state);
  pl::getGlobal(state, "failing");
  pl::pushInteger(state, 1);
  EXPECT_EQ(scriptError([&] { callLuaFun(1, 0, state); }), GetParam().message);
  EXPECT_EQ(pl::top(state), depth);
}

INSTANTIATE_TEST_SUITE_P(
    ErrorValues, CallLuaFunFailure,
    ::testing::Values(FailingCall{"error('boom', 0)", "boom"},
                      FailingCall{"error('at ' .. a)", "test:1: at 1"},
                      FailingCall{"error(42, 0)", "42"},
                      FailingCall{"error({}, 0)", "string expected as error value, got TypeTable"},
                      FailingCall{"error(true, 0)",
                                  "string expected as error value, got TypeBoolean"},
                      FailingCall{"error(nil, 0)", "string expected as error value, got TypeNil"},
                      FailingCall{"local t = nil; return t.x",
                                  "test:1: attempt to index a nil value (local 't')"}));

TEST(CallLuaFun, SucceedsWithTheDoneAnswerAndLeavesTheResults) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  run(state, "function add(a, b) return a + b, 'sum' end");
  pl::getGlobal(state, "add");
  pl::pushInteger(state, 2);
  pl::pushInteger(state, 3);
  const kernel::interaction::CallBackResult result = callLuaFun(2, 2, state);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(std::holds_alternative<kernel::interaction::RespDone>((*result)->response));
  ASSERT_EQ(pl::top(state), 2);
  EXPECT_EQ(pl::toInteger(state, 1), 5);
  EXPECT_EQ(pl::toStringBytes(state, 2), "sum");
}

TEST(CallLuaFun, HundredFailingCallsLeaveTheStackAsDeepAsBefore) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  run(state, "function failing() error('again', 0) end");
  for (int call = 0; call < 100; ++call) {
    pl::getGlobal(state, "failing");
    ASSERT_EQ(scriptError([&] { callLuaFun(0, 0, state); }), "again");
    ASSERT_EQ(pl::top(state), 0);
  }
}

TEST(CallErrorPrefixes, PrefixTheMessage) {
  EXPECT_EQ(prependCallError("boom"), "Lua call error: boom");
  EXPECT_EQ(prependCallBackError("boom"), "Lua call back error: boom");
}

TEST(EnsureStack, StoppedInstanceFailsEveryTime) {
  const KeptLuaState instance = newLuaState(LuaId{0});
  lua_State* state = instance.luaState.get();
  EXPECT_EQ(scriptError([&] { ensureStack(instance, state); }), "");
  instance.luaStop->store(true);
  EXPECT_EQ(scriptError([&] { ensureStack(instance, state); }), "interrupted Lua instance 0");
  EXPECT_EQ(scriptError([&] { ensureStack(instance, state); }), "interrupted Lua instance 0");
}

// A script whose native functions start with the guard stops at its next
// call once its flag is up, unless it catches the error.
TEST(EnsureStack, InterruptReachesTheScriptAsALuaError) {
  const KeptLuaState instance = test::scriptInstance(5);
  lua_State* state = instance.luaState.get();
  define(state, "guarded", [&](lua_State* s) {
    ensureStack(instance, s);
    return 0;
  });
  define(state, "stop", [&](lua_State*) {
    instance.luaStop->store(true);
    return 0;
  });
  EXPECT_EQ(run(state, "guarded() stop() local ok, m = pcall(guarded) return m"),
            "interrupted Lua instance 5");
  EXPECT_EQ(run(state, "guarded() return 'ran on'"), "error: interrupted Lua instance 5");
}

class AddFunctionPointer : public ::testing::Test {
protected:
  void SetUp() override {
    define(state, "keep", [this](lua_State* s) {
      const int depth = pl::top(s);
      const CallBackMaker maker = addFunctionPointer(2, s);
      EXPECT_EQ(pl::top(s), depth);
      kept = maker(instance);
      return 0;
    });
  }

  KeptLuaState instance = test::scriptInstance(7);
  lua_State* state = instance.luaState.get();
  std::optional<LuaCallBack> kept;
};

TEST_F(AddFunctionPointer, RefusesAnythingButATableFirstAndAFunctionAtThePosition) {
  EXPECT_EQ(run(state, "keep()"), "error: incorrect first argument, should be a table");
  EXPECT_EQ(run(state, "keep('db', function() end)"),
            "error: incorrect first argument, should be a table");
  EXPECT_EQ(run(state, "keep({}, 5)"), "error: incorrect type, expecting a Lua function");
  EXPECT_EQ(run(state, "keep({})"), "error: incorrect type, expecting a Lua function");
  EXPECT_FALSE(kept);
}

TEST_F(AddFunctionPointer, KeepsTheFunctionAndTheTableForALaterCall) {
  ASSERT_EQ(run(state, "local context = {name = 'ctx'} "
                       "keep(context, function(self, n) seen = self.name .. n end)"),
            "TypeNil");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->cbLuaState, instance);
  EXPECT_NE(kept->cbDBRef, kept->cbFunRef);
  run(state, "collectgarbage()");
  pl::pushReference(state, kept->cbFunRef);
  pl::pushReference(state, kept->cbDBRef);
  pl::pushInteger(state, 9);
  callLuaFun(2, 0, state);
  EXPECT_EQ(run(state, "return seen"), "ctx9");
}

TEST(LuaIntegers, UnsignedFromTwoToThe63IsPushedAsItsDigits) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  pushUnsigned(state, std::numeric_limits<std::int64_t>::max());
  pl::setGlobal(state, "largest");
  pushUnsigned(state, std::uint64_t{1} << 63);
  pl::setGlobal(state, "beyond");
  pushSigned(state, std::numeric_limits<std::int64_t>::min());
  pl::setGlobal(state, "lowest");
  EXPECT_EQ(run(state, "return math.type(largest) .. ' ' .. largest"),
            "integer 9223372036854775807");
  EXPECT_EQ(run(state, "return type(beyond) .. ' ' .. beyond"), "string 9223372036854775808");
  EXPECT_EQ(run(state, "return math.type(lowest) .. ' ' .. lowest"),
            "integer -9223372036854775808");
}

class ReadsIntegers : public ::testing::TestWithParam<std::pair<const char*, std::int64_t>> {};

TEST_P(ReadsIntegers, AsWrittenWithinSixtyFourBits) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  ASSERT_TRUE(pl::loadText(state, std::string("return ") + GetParam().first, "=value"));
  pl::call(state, 0, 1);
  EXPECT_EQ(readSigned(state, -1), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadsIntegers,
    ::testing::Values(std::pair{"5", std::int64_t{5}}, std::pair{"-1", std::int64_t{-1}},
                      std::pair{"3.0", std::int64_t{3}}, std::pair{"-2.0", std::int64_t{-2}},
                      std::pair{"'-3'", std::int64_t{-3}},
                      std::pair{"'9223372036854775807'", std::numeric_limits<std::int64_t>::max()},
                      std::pair{"'-9223372036854775808'", std::numeric_limits<std::int64_t>::min()},
                      std::pair{"-2^63", std::numeric_limits<std::int64_t>::min()}));

class RefusesIntegers : public ::testing::TestWithParam<std::pair<const char*, std::string>> {};

TEST_P(RefusesIntegers, PastTheirRangeOrOfAnotherType) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  ASSERT_TRUE(pl::loadText(state, std::string("return ") + GetParam().first, "=value"));
  pl::call(state, 0, 1);
  EXPECT_EQ(scriptError([&] { readSigned(state, -1); }), GetParam().second);
}

// "number N" and the range that a signed 64-bit field holds.
std::string pastSigned(const char* number) {
  return std::string("number ") + number +
         " is out of range (-9223372036854775808 to 9223372036854775807)";
}

INSTANTIATE_TEST_SUITE_P(
    Values, RefusesIntegers,
    ::testing::Values(std::pair{"1.5", std::string("integer expected, got TypeNumber")},
                      std::pair{"1/0", std::string("integer expected, got TypeNumber")},
                      std::pair{"0/0", std::string("integer expected, got TypeNumber")},
                      std::pair{"''", std::string("integer expected, got TypeString")},
                      std::pair{"'-'", std::string("integer expected, got TypeString")},
                      std::pair{"'12a'", std::string("integer expected, got TypeString")},
                      std::pair{"' 12'", std::string("integer expected, got TypeString")},
                      std::pair{"'0x10'", std::string("integer expected, got TypeString")},
                      std::pair{"true", std::string("integer expected, got TypeBoolean")},
                      std::pair{"{}", std::string("integer expected, got TypeTable")},
                      std::pair{"nil", std::string("integer expected, got TypeNil")},
                      // Past 64 bits: refused, never cut to the low bits.
                      std::pair{"2^64 + 2^12", pastSigned("18446744073709555712")},
                      std::pair{"2^63", pastSigned("9223372036854775808")},
                      std::pair{"-2^64", pastSigned("-18446744073709551616")},
                      std::pair{"'18446744073709551617'", pastSigned("18446744073709551617")},
                      std::pair{"'9223372036854775808'", pastSigned("9223372036854775808")},
                      std::pair{"'-9223372036854775809'", pastSigned("-9223372036854775809")},
                      std::pair{"'123456789012345678901234567890'",
                                pastSigned("123456789012345678901234567890")}));

// The keys of the table on top in order, and the values of those named.
std::string describeTable(lua_State* state) {
  pl::setGlobal(state, "described");
  return run(state,
             "local keys = {} for k in pairs(described) do keys[#keys + 1] = k end "
             "table.sort(keys) local parts = {} for _, k in ipairs(keys) do "
             "local v = described[k] "
             "parts[#parts + 1] = k .. '=' .. (math.type(v) and v or string.format('%q', v)) "
             "end return table.concat(parts, ' ')");
}

std::string formatted(const FullAddress& address) {
  return "@" + std::to_string(address._address._unAddress);
}

TEST(PushFullAddress, CodeAddressWithoutBankOrTypeHasExactlyThreeFields) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  pushFullAddress(state, FullAddress{Address{0x1A2}, MemoryKind::Code, std::nullopt}, formatted,
                  nullptr);
  EXPECT_EQ(pl::top(state), 1);
  EXPECT_EQ(describeTable(state), "address=418 formatted=\"@418\" memory=\"code\"");
}

TEST(PushFullAddress, AddsBankAndTypeWhenGiven) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  const expression::DQT type = expression::voidType();
  pushFullAddress(
      state,
      FullAddress{Address{std::numeric_limits<std::uint64_t>::max()}, MemoryKind::Data, Bank{2}},
      formatted, &type);
  EXPECT_EQ(describeTable(state), "address=-1 bank=2 formatted=\"@18446744073709551615\" "
                                  "memory=\"data\" type=\"void\"");
  pushFullAddress(state, FullAddress{Address{5}, MemoryKind::CpuInternal, std::nullopt}, formatted,
                  nullptr);
  EXPECT_EQ(describeTable(state), "address=5 formatted=\"@5\" memory=\"internal\"");
}

TEST(PushLocation, AddsTheSourcePositionAndTheFunctionWherePresent) {
  const KeptLuaState instance = test::scriptInstance();
  lua_State* state = instance.luaState.get();
  const FullAddress address{Address{16}, MemoryKind::Code, std::nullopt};
  Location located = basicLocation(address);
  located.locPos = common::Pos<info::SourceFileInfo>{
      info::SourceFileInfo{"src/main.c", std::nullopt, false, "C"}, 12, 7};
  located.locFunction = info::FunctionInfo{"main", std::nullopt};
  pushLocation(state, located, formatted, nullptr);
  EXPECT_EQ(describeTable(state), "address=16 filename=\"src/main.c\" formatted=\"@16\" "
                                  "function=\"main\" line=12 memory=\"code\"");
  Location functionOnly = basicLocation(address);
  functionOnly.locFunction = info::FunctionInfo{"loop", std::nullopt};
  pushLocation(state, functionOnly, formatted, nullptr);
  EXPECT_EQ(describeTable(state), "address=16 formatted=\"@16\" function=\"loop\" memory=\"code\"");
  pushLocation(state, basicLocation(address), formatted, nullptr);
  EXPECT_EQ(describeTable(state), "address=16 formatted=\"@16\" memory=\"code\"");
}

// Holds an instance's lock on a thread of its own until released.
class LockHolder {
public:
  explicit LockHolder(const KeptLuaState& instance)
      : thread_([this, instance] {
          withKeptLuaState(instance, [this](lua_State*) {
            std::unique_lock lock(mutex_);
            holding_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
            return 0;
          });
        }) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return holding_; });
  }
  ~LockHolder() {
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  std::jthread thread_;
};

TEST(EnterInstance, ItsOwnThreadsWorkRunsWhileTheLockIsHeld) {
  const KeptLuaState instance = newLuaState(LuaId{2});
  const LockHolder holder(instance);
  const auto itself = std::make_shared<const KeptLuaState>(newLuaState(LuaId{2}));
  EXPECT_EQ(withKeptLuaStatePrime(instance, itself, [](lua_State*) { return 11; }), 11);
}

TEST(EnterInstance, TryOnAHeldLockGivesNothingAndDoesNotRun) {
  const KeptLuaState instance = newLuaState(LuaId{2});
  bool ran = false;
  {
    const LockHolder holder(instance);
    EXPECT_EQ(withKeptLuaStateTry(instance, [&](lua_State*) { return ran = true; }), std::nullopt);
    EXPECT_FALSE(ran);
  }
  EXPECT_EQ(withKeptLuaStateTry(instance, [&](lua_State*) { return ran = true; }), true);
}

TEST(EnterInstance, AnotherInstanceAsCurrentWaitsForTheLock) {
  const KeptLuaState instance = newLuaState(LuaId{2});
  const auto other = std::make_shared<const KeptLuaState>(newLuaState(LuaId{3}));
  std::atomic<bool> entered = false;
  std::optional<LockHolder> holder(std::in_place, instance);
  std::jthread waiting(
      [&] { withKeptLuaStatePrime(instance, other, [&](lua_State*) { return entered = true; }); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entered);
  holder.reset();
  waiting.join();
  EXPECT_TRUE(entered);
}

TEST(EnterInstance, LockIsFreeAgainAfterAnException) {
  const KeptLuaState instance = newLuaState(LuaId{2});
  EXPECT_THROW(
      withKeptLuaState(instance, [](lua_State*) -> int { throw std::runtime_error("failed"); }),
      std::runtime_error);
  EXPECT_THROW(withKeptLuaStatePrime(instance, nullptr,
                                     [](lua_State*) -> int { throw LuaException("failed"); }),
               LuaException);
  EXPECT_EQ(withKeptLuaStateTry(instance, [](lua_State*) { return 1; }), 1);
}

TEST(TokenIdent, NewInstanceCountsFromZero) {
  const KeptLuaState first = newLuaState(LuaId{1});
  EXPECT_EQ(tokenIdent(first), 0);
  EXPECT_EQ(tokenIdent(first), 1);
  EXPECT_EQ(tokenIdent(first), 2);
  const KeptLuaState second = newLuaState(LuaId{2});
  EXPECT_EQ(tokenIdent(second), 0);
  EXPECT_EQ(tokenIdent(first), 3);
}

TEST(TokenIdent, ThreadsAtOnceGetDistinctNumbersWithoutGaps) {
  const KeptLuaState instance = newLuaState(LuaId{1});
  constexpr int threads = 8;
  constexpr int calls = 10'000;
  std::vector<std::vector<std::int64_t>> taken(threads);
  {
    std::vector<std::jthread> callers;
    for (auto& numbers : taken)
      callers.emplace_back([&instance, &numbers] {
        for (int call = 0; call < calls; ++call)
          numbers.push_back(*tokenIdent(instance));
      });
  }
  std::vector<std::int64_t> all;
  for (const auto& numbers : taken) {
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    all.insert(all.end(), numbers.begin(), numbers.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<std::int64_t> expected(threads * calls);
  std::iota(expected.begin(), expected.end(), 0);
  EXPECT_EQ(all, expected);
}

} // namespace
} // namespace vornale::debugger::lua
