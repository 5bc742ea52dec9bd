#include "debugger/lua/response_wait.hpp"

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/kernel_thread.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/transaction.hpp"
#include "platform/lua/lua.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::lua::response_wait_test {
namespace {

using namespace kernel::interaction;

Token unnumbered() { return Token{}; }

// The queue and a producer thread that appends the answers one at a time,
// a little after the wait has begun, as the kernel thread would.
class GetResponse : public ::testing::Test {
protected:
  std::string awaitWith(std::vector<TokenResponse> answers, std::optional<std::int64_t> expected) {
    std::jthread producer([this, answers = std::move(answers)] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (const TokenResponse& answer : answers)
        atomically([&](Transaction& tx) { queue.write(tx, answer); });
    });
    const auto output = getResponse(target::nut::testing::registerText, expected, config, queue);
    producer.join();
    return show(output);
  }

  // The line of the next answer to that number that is still queued, with
  // a last answer "end" appended first, so that the wait ends.
  std::string nextFor(std::int64_t number) {
    atomically([&](Transaction& tx) { queue.write(tx, {numToken(number), ErrorMessage{"end"}}); });
    return show(getResponse(target::nut::testing::registerText, number, config, queue));
  }

  target::DebuggerConfig config = target::nut::testing::plainDebuggerConfig();
  ResponseQueue queue;
};

TEST_F(GetResponse, AnswersToOtherNumbersAheadOfTheAwaitedOneAreDropped) {
  EXPECT_EQ(awaitWith({{numToken(1), ErrorMessage{"one"}},
                       {numToken(3), ErrorMessage{"three"}},
                       {numToken(2), ErrorMessage{"two"}}},
                      2),
            R"(^error,msg="two")");
  EXPECT_EQ(nextFor(1), R"(^error,msg="end")");
}

TEST_F(GetResponse, AnAwaitedAnswerWithoutARecordIsDroppedAndTheWaitGoesOn) {
  EXPECT_EQ(awaitWith({{numToken(4), AcceptingCommands{true}}, {numToken(4), RespDone{}}}, 4),
            "^done");
}

TEST_F(GetResponse, ANumberedWaitDropsUnnumberedAnswersAndAnUnnumberedWaitTakesThem) {
  EXPECT_EQ(awaitWith({{unnumbered(), ErrorMessage{"console"}}, {numToken(5), RespDone{}}}, 5),
            "^done");
  EXPECT_EQ(awaitWith({{numToken(6), ErrorMessage{"numbered"}},
                       {unnumbered(), AcceptingCommands{true}},
                       {unnumbered(), ErrorMessage{"console"}}},
                      std::nullopt),
            R"(^error,msg="console")");
}

TEST_F(GetResponse, OfTwoRecordsForOneNumberTheSecondStaysQueued) {
  EXPECT_EQ(awaitWith({{numToken(7), RespDone{}}, {numToken(7), ErrorMessage{"again"}}}, 7),
            "^done");
  EXPECT_EQ(nextFor(7), R"(^error,msg="again")");
}

TEST_F(GetResponse, TheStopFlagOfTheWaiterEndsAWaitThatNoAnswerEnds) {
  const KeptLuaState instance = newLuaState(LuaId{3});
  std::jthread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // As the kernel asks a script to stop: the flag, then the waits woken.
    instance.luaStop->store(true);
    wakeEveryWaiter();
  });
  try {
    getResponse(target::nut::testing::registerText, 1, config, queue, &instance);
    ADD_FAILURE() << "the wait ended with an answer";
  } catch (const platform::lua::LuaException& failure) {
    EXPECT_EQ(failure.message(), "interrupted Lua instance 3");
  }
}

TEST(MayWaitForKernel, RefusesOnAKernelThreadOnly) {
  EXPECT_NO_THROW(mayWaitForKernel());
  std::optional<std::string> refusal;
  std::jthread kernel([&] {
    kernel::markKernelThread();
    try {
      mayWaitForKernel();
    } catch (const platform::lua::LuaException& failure) {
      refusal = failure.message();
    }
  });
  kernel.join();
  EXPECT_EQ(refusal, "cannot wait for the kernel's answer in a console-command callback");
  EXPECT_NO_THROW(mayWaitForKernel());
}

} // namespace
} // namespace vornale::debugger::lua::response_wait_test
