/*
 * Runs `adaptedCommand` from Lua scripts and checks the token it submits, the table or error the
 * script gets back, and the cases where it refuses or gives up. The fixture registers `moduleList`
 * in a script instance; a call goes through `submit`, which records the token and may write
 * answers to `responses`, the queue on which the call waits. A test that wants answers calls
 * `answerWith` before running its script.
 */
#include "debugger/lua/adapted_command.hpp"

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/kernel_thread.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/lua_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::lua {
namespace {

using namespace kernel::interaction;
using test::run;

// "moduleList" without arguments submits `Quit`; the test's submitter
// answers as the kernel would, or not at all.
class AdaptedCommand : public ::testing::Test {
protected:
  void SetUp() override {
    const SignatureMap<Command> signatures{
        {{}, [](const LuaCommandContext&, lua_State*) -> Command { return Quit{}; }}};
    // The lambda reads `submit` when the script calls, not when it is defined, so an `answerWith`
    // made later in the test body still takes effect. `signatures` is copied because the local
    // ends with `SetUp`.
    test::define(state, "moduleList", [this, signatures](lua_State* s) {
      return adaptedCommand("moduleList", signatures, submit, responses, registerText, context,
                            s);
    });
    run(state, "db = {}");
  }

  // Answers the submitted command's token with these responses, after one
  // answer to another token.
  void answerWith(std::vector<Response> answers) {
    submit = [this, answers](TokenCommand command) {
      submitted.push_back(command.first);
      atomically([&](Transaction& tx) {
        // Token 99 differs from the submitted one, whose number is 0. If answers were not matched
        // by token, this text would surface as the script's error.
        responses->write(tx, {numToken(99), ErrorMessage{"not this one"}});
        for (const Response& answer : answers)
          responses->write(tx, {command.first, answer});
      });
    };
  }

  KeptLuaState instance = test::scriptInstance();
  // Members initialise in declaration order, so `instance` has to stay above `state` and
  // `context`, which are built from it.
  lua_State* state = instance.luaState.get();
  LuaCommandContext context{instance, nullptr, common::Language::C,
                            target::nut::testing::plainDebuggerConfig()};
  interpreter::mi::ExpressionDisplayContext registerText = target::nut::testing::registerText;
  std::shared_ptr<ResponseQueue> responses = std::make_shared<ResponseQueue>();
  std::vector<Token> submitted;
  CommandSubmitter submit = [this](TokenCommand command) { submitted.push_back(command.first); };
};

TEST_F(AdaptedCommand, SubmitsUnderAFreshTokenOfTheInstanceAndPushesTheAnswer) {
  answerWith({RespDone{}, AcceptingCommands{true}});
  EXPECT_EQ(run(state, "local t = moduleList(db) return type(t) .. ' ' .. #t"), "table 0");
  ASSERT_EQ(submitted.size(), 1u);
  EXPECT_EQ(submitted[0].tokenNumber, std::optional<std::int64_t>(0));
  ASSERT_TRUE(submitted[0].tokenResponseChannel);
  EXPECT_EQ(submitted[0].tokenResponseChannel->first, responses);
  EXPECT_EQ(submitted[0].tokenResponseChannel->second->luaId, instance.luaId);
}

TEST_F(AdaptedCommand, AnErrorAnswerRaisesItsText) {
  answerWith({ErrorMessage{"no such module"}, AcceptingCommands{true}});
  EXPECT_EQ(run(state, "return moduleList(db)"), "error: no such module");
}

TEST_F(AdaptedCommand, TheResultsOfTheAnswerBecomeTheReturnedTable) {
  answerWith({RespRegisterNames{{"A", "B"}}, AcceptingCommands{true}});
  EXPECT_EQ(run(state, "local t = moduleList(db) "
                       "return t.registerNames[1] .. t.registerNames[2] .. #t.registerNames"),
            "AB2");
}

TEST_F(AdaptedCommand, OnTheKernelThreadItIsRefusedBeforeAnythingIsSubmitted) {
  answerWith({RespDone{}});
  std::string answer;
  std::jthread kernel([&] {
    kernel::markKernelThread();
    answer = run(state, "return moduleList(db)");
  });
  // The join precedes the checks because the other thread writes `answer`; reading it earlier
  // would be a data race.
  kernel.join();
  EXPECT_EQ(answer, "error: cannot wait for the kernel's answer in a console-command callback");
  EXPECT_TRUE(submitted.empty());
  EXPECT_EQ(tokenIdent(instance), std::optional<std::int64_t>(0));
}

TEST_F(AdaptedCommand, AMismatchSubmitsNothingAndUsesNoNumber) {
  EXPECT_EQ(run(state, "return moduleList(db, 1)"),
            R"(error: argument count or type mismatch calling "moduleList")");
  EXPECT_TRUE(submitted.empty());
  // 0 is also the number that the first accepted call submits, so the refused one has used none
  // up.
  EXPECT_EQ(tokenIdent(instance), std::optional<std::int64_t>(0));
}

TEST_F(AdaptedCommand, TheStopFlagEndsAWaitThatNoAnswerEnds) {
  // The default submitter only records the token, so the wait is left to the flag. The jthread
  // joins on leaving the test, while the fixture members it uses still exist.
  std::jthread stopper([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // As the kernel asks a script to stop: the flag, then the waits woken.
    instance.luaStop->store(true);
    // A waiter woken before the store would find the flag still false and could go back to
    // waiting.
    wakeEveryWaiter();
  });
  EXPECT_EQ(run(state, "return moduleList(db)"), "error: interrupted Lua instance 1");
}

} // namespace
} // namespace vornale::debugger::lua
