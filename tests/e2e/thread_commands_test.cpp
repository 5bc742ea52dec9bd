// The thread and thread-group commands in the real kernel on the simulated
// HP-41, with threads and groups made as the target side makes them; and
// the executor's account: wrapped answers, answer channels and the marker
// after every answer of every command.

#include "command_executor_session.hpp"

#include "common/symbol.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/disassembler/config.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/location_desc.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::e2e {
namespace {

namespace kernel = debugger::kernel;
namespace target = debugger::target;
using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::ThreadGroupId;
using debugger::ThreadId;
using debugger::Transaction;
using Strings = std::vector<std::string>;
using debugger::expression::test::parsedText;
using namespace std::chrono_literals;

class ThreadCommands : public CommandExecutor {
protected:
  // Threads 1 to 3 in process group 1, thread 1 current; group 2 names the
  // threads 3, 9 (none) and 3 again; group 3 names no existing thread.
  void startWithGroups() {
    start(true, false);
    addProgram({onCore(), onCore(), onCore()});
    atomically([&](Transaction& tx) {
      kernel::ThreadGroups groups = kernel_->driver.rendezvous->threadGroups.read(tx);
      groups[ThreadGroupId{2}] = kernel::ThreadGroup{
          ThreadGroupId{2}, std::nullopt, {ThreadId{3}, ThreadId{9}, ThreadId{3}}, {}, "pair", {}};
      groups[ThreadGroupId{3}] =
          kernel::ThreadGroup{ThreadGroupId{3}, std::nullopt, {ThreadId{8}}, {}, "ghost", {}};
      kernel_->driver.rendezvous->threadGroups.write(tx, std::move(groups));
    });
    // The start-up load has posted its notifications once a command ran.
    run(NullCommand{});
    takeNotifications();
  }

  std::optional<ThreadId> currentThread() {
    return atomically(
        [&](Transaction& tx) { return kernel_->driver.rendezvous->currentThread.read(tx); });
  }
};

TEST_F(ThreadCommands, ThreadInfoListsAllThreadsOrOne) {
  start(true, false);
  addProgram({onCore(), onCore()}, false);
  EXPECT_EQ(run(ThreadInfo{}), Strings{"ThreadInfo [1,2] current -"});
  EXPECT_EQ(run(ThreadInfo{ThreadId{2}}), Strings{"ThreadInfo [2] current -"});
  EXPECT_EQ(run(ThreadInfo{ThreadId{7}}), Strings{"ThreadInfo [] current -"});
  run(ThreadSelect{ThreadId{1}});
  EXPECT_EQ(run(ThreadInfo{}), Strings{"ThreadInfo [1,2] current 1"});
  EXPECT_EQ(run(ThreadInfo{ThreadId{1}}), Strings{"ThreadInfo [1] current -"});
}

TEST_F(ThreadCommands, SelectingAThreadAnnouncesItToTheConsoleFirst) {
  startWithGroups();
  EXPECT_EQ(run(ThreadSelect{ThreadId{1}}), Strings{"ThreadSelected 1"});
  EXPECT_EQ(takeNotifications(), Strings{}) << "thread 1 was current already";

  // The notification is in the channel before the answer is written.
  send(ThreadSelect{ThreadId{2}});
  EXPECT_EQ(awaitAnswers(2), (Strings{"ThreadSelected 2", "Accepting"}));
  EXPECT_EQ(takeNotifications(), Strings{"NotifyThreadSelected (2, none)"});

  const auto fromMI = std::make_shared<const Command>(ThreadSelect{ThreadId{3}});
  EXPECT_EQ(run(WrapCommand{Interpreter::MI, [](const TokenResponse&) {},
                            [](const TokenNotification&) {}, fromMI}),
            Strings{"Wrapped ThreadSelected 3"});
  EXPECT_EQ(takeNotifications(), Strings{});
  EXPECT_EQ(currentThread(), ThreadId{3});

  EXPECT_EQ(run(ThreadSelect{ThreadId{9}}), Strings{"Error no such thread"});
  EXPECT_EQ(currentThread(), ThreadId{3});
  EXPECT_EQ(takeNotifications(), Strings{});
}

TEST_F(ThreadCommands, ListingThreadGroups) {
  startWithGroups();
  struct Case {
    ListThreadGroups command;
    std::string answer;
  };
  const std::vector<Case> cases{
      {{false, std::nullopt, {ThreadGroupId{7}}}, "Error no such thread group: 7"},
      {{false, std::nullopt, {ThreadGroupId{-7}}}, "Error no such thread group: -7"},
      {{false, std::nullopt, {ThreadGroupId{7}, ThreadGroupId{8}}}, "Error no valid thread group"},
      {{false, std::nullopt, {ThreadGroupId{2}, ThreadGroupId{8}}}, "ThreadGroupInfo 2:[]"},
      {{false, 1, {ThreadGroupId{8}, ThreadGroupId{2}, ThreadGroupId{1}, ThreadGroupId{2}}},
       "ThreadGroupInfo 1:[1,2,3] 2:[3]"},
      {{false, std::nullopt, {ThreadGroupId{1}}}, "ThreadInfo [1,2,3] current -"},
      {{true, 0, {ThreadGroupId{1}}}, "ThreadInfo [1,2,3] current -"},
      {{false, std::nullopt, {ThreadGroupId{2}}}, "ThreadInfo [3] current -"},
      {{false, std::nullopt, {ThreadGroupId{3}}}, "ThreadInfo [] current -"},
      {{false, std::nullopt, {}}, "ThreadGroupInfo 1:[] 2:[] 3:[]"},
      {{false, 0, {}}, "ThreadGroupInfo 1:[1,2,3] 2:[3] 3:[]"},
      {{true, 5, {}}, "ThreadGroupInfo 1:[1,2,3] 2:[3] 3:[]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.command), Strings{c.answer}) << c.answer;
}

// Before a run the inferior is listed, as GDB lists it, by itself.
TEST_F(ThreadCommands, WithoutGroupsTheInferiorIsListed) {
  start(true, false);
  EXPECT_EQ(run(ListThreadGroups{}), Strings{"ThreadGroupInfo i1"});
  EXPECT_EQ(run(ListThreadGroups{false, 1, {}}), Strings{"ThreadGroupInfo i1"});
}

// The answer and its marker are adjacent under the command's token; the
// marker is never wrapped.
TEST_F(ThreadCommands, AWrappedVersionAndItsMarker) {
  start(true, false);
  const std::int64_t token = lastToken_ + 1;
  send(WrapCommand{Interpreter::Console, [](const TokenResponse&) {},
                   [](const TokenNotification&) {},
                   std::make_shared<const Command>(Version{})});
  const std::string version =
      "Wrapped Version " + translator::target::nut::toolsNut().debuggerTool.toolName;
  EXPECT_EQ(awaitNumberedAnswers(2),
            (std::vector<std::pair<std::int64_t, std::string>>{{token, version},
                                                               {token, "Accepting"}}));
}

TEST_F(ThreadCommands, ATokenWithoutChannelIsAnsweredOnTheDefaultChannelWithoutReplyContext) {
  start(true, false);
  send(NullCommand{});
  std::vector<TokenResponse> answers;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (answers.size() < 2)
    if (std::optional<TokenResponse> answer = nextAnswer(deadline))
      answers.push_back(std::move(*answer));
    else
      break;
  ASSERT_EQ(answers.size(), 2u);
  for (const TokenResponse& answer : answers) {
    EXPECT_EQ(answer.first.tokenNumber, lastToken_);
    EXPECT_FALSE(answer.first.tokenResponseChannel.has_value());
  }
  EXPECT_TRUE(std::holds_alternative<RespDone>(answers[0].second.response));
  EXPECT_TRUE(std::holds_alternative<AcceptingCommands>(answers[1].second.response));
}

// Each alternative with its fields' defaults, and where a sender never
// leaves a field empty, a value in it: the expression 1, the location
// START, a wrapped `NullCommand`, a script end that names its instance
// and its result.
template <typename Alternative> Command plainCommand() {
  const Expression one = parsedText("1");
  const auto start = std::make_shared<const debugger::LocationDesc>(
      debugger::LocationDesc{debugger::SymbolLocation{common::intern("START")}});
  Alternative command{};
  if constexpr (std::is_same_v<Alternative, WrapCommand>)
    command = WrapCommand{Interpreter::MI, [](const TokenResponse&) {},
                          [](const TokenNotification&) {},
                          std::make_shared<const Command>(NullCommand{})};
  else if constexpr (std::is_same_v<Alternative, LuaScriptDone>)
    command = LuaScriptDone{std::make_shared<const debugger::lua::KeptLuaState>(
                                debugger::lua::KeptLuaState{nullptr, debugger::lua::LuaId{99},
                                                            nullptr, nullptr, nullptr}),
                            std::make_shared<const Response>(RespDone{}), false};
  else if constexpr (std::is_same_v<Alternative, VarCreate>)
    command.expression = {common::Language::C, one};
  else if constexpr (std::is_same_v<Alternative, DataDisassemble>) {
    command.range = std::make_shared<const debugger::kernel::disassembler::DisassembleRange>(
        debugger::kernel::disassembler::DisassembleRange{one, one});
    command.mode = std::make_shared<const debugger::kernel::disassembler::DisassembleMode>();
  } else if constexpr (requires { command.expression = one; })
    command.expression = one;
  else if constexpr (requires { command.address = one; })
    command.address = one;
  else if constexpr (requires { command.condition = one; })
    command.condition = one;
  else if constexpr (requires { command.location = start; })
    command.location = start;
  return command;
}

template <std::size_t... Index> std::vector<Command> everyAlternative(std::index_sequence<Index...>) {
  return {plainCommand<std::variant_alternative_t<Index, Command::Alternatives>>()...};
}

// Every command as a test builds it plainly, on a session without a
// program where the target needs one: each has a handler of its own and
// ends with the marker, whatever it answers. `Source` is answered when its script ends, `SetCompleter` and
// `Quit` never; `ReconfigureMemory` comes from the debugger's main program,
// which waits for no answer.
TEST_F(ThreadCommands, EveryCommandEndsWithTheMarker) {
  start(false, false);
  const std::vector<Command> commands =
      everyAlternative(std::make_index_sequence<commandCount>{});
  ASSERT_EQ(commands.size(), 94u);
  for (const Command& command : commands) {
    if (std::holds_alternative<Source>(command.command) ||
        std::holds_alternative<SetCompleter>(command.command) ||
        std::holds_alternative<Quit>(command.command) ||
        std::holds_alternative<ReconfigureMemory>(command.command))
      continue;
    const std::string name(commandName(command.index()));
    send(command);
    Strings answers;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((answers.empty() || answers.back() != "Accepting") &&
           std::chrono::steady_clock::now() < deadline) {
      for (std::string& answer : takeAnswers())
        answers.push_back(std::move(answer));
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(answers.empty()) << name << " left unanswered";
    EXPECT_EQ(answers.back(), "Accepting") << name;
    EXPECT_GE(answers.size(), 1u) << name;
    for (const std::string& answer : answers)
      EXPECT_EQ(answer.find("command not handled yet"), std::string::npos) << name;
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(takeAnswers(), Strings{}) << "no answer after a marker";
}

} // namespace
} // namespace vornale::e2e
