// Lua scripts, Lua instances, added commands' callbacks, the feature lists
// and plug-ins in the real kernel on the simulated HP-41, with scripts that
// the tests write into a scratch directory.

#include "command_executor_session.hpp"

#include "debugger/kernel/state.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/nut/module_test_support.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

namespace kernel = debugger::kernel;
namespace lua = debugger::lua;
using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::Transaction;

using namespace std::chrono_literals;

// An answer with the number of its token ("-" for none).
std::string tokenAnswer(const TokenResponse& answer) {
  // The number comes first in each text, so tests can tell apart answers of commands and scripts
  // that overlap.
  const std::string number =
      answer.first.tokenNumber ? std::to_string(*answer.first.tokenNumber) : "-";
  const Response& response = answer.second;
  // The kinds of answer that these tests expect have a text of their own; the last line catches
  // the rest.
  if (const auto* error = std::get_if<ErrorMessage>(&response.response))
    return number + " Error " + error->message;
  if (std::holds_alternative<RespDone>(response.response))
    return number + " Done";
  if (const auto* accepting = std::get_if<AcceptingCommands>(&response.response))
    return number + (accepting->accepting ? " Accepting" : " NotAccepting");
  if (const auto* text = std::get_if<RespOnlyText>(&response.response))
    return number + " Text " + text->text;
  if (const auto* instances = std::get_if<RespLuaInstances>(&response.response)) {
    std::string listed = number + " Instances";
    // The second part of an entry tells whether its script still runs. Instance 3 with a running
    // script, listed under token 7, gives "7 Instances 3:running".
    for (const auto& [id, entry] : instances->instances)
      listed += " " + std::to_string(id.unLuaId) + (entry.second ? ":running" : ":ended");
    return listed;
  }
  // Both headings appear even when a group is empty: with nothing active the text reads "Plugins
  // active dormant test-plugin".
  if (const auto* plugins = std::get_if<RespPlugins>(&response.response)) {
    std::string listed = number + " Plugins active";
    for (const std::string& name : plugins->active)
      listed += " " + name;
    listed += " dormant";
    for (const std::string& name : plugins->dormant)
      listed += " " + name;
    return listed;
  }
  // Any other answer shows its index, so an unexpected one turns up in a failed comparison instead
  // of vanishing.
  return number + " answer " + std::to_string(response.index());
}

// The plug-in "test-plugin": its activation counts and adds nothing; its
// deactivation takes it off the active ones.
lua::DormantPlugin testPlugin() {
  return {"test-plugin", [](const kernel::DebuggerConfig&, const lua::ContextProvider&,
                            const ExternalInteraction&, const kernel::KernelState& state) {
            // Activation hands the kernel state back unchanged and does not itself mark the
            // plug-in as active. The function stored in the plug-in is the one that deactivates
            // it, by removing the instance of that name.
            lua::Plugin plugin{"test-plugin", [](const kernel::KernelState& active) {
                                 return kernel::removePluginInstance(*active._notificationChannel,
                                                                     "test-plugin", *active._driver,
                                                                     active);
                               }};
            return std::pair{std::expected<lua::Plugin, std::string>(plugin), state};
          }};
}

// Sends commands under rising token numbers and reads the answers as texts that start with those
// numbers. Scripts run beside the kernel, so their answers can come after those of later commands;
// the token ties each one to the `Source` it belongs to.
class LuaCommands : public CommandExecutor {
protected:
  void SetUp() override {
    // The list of plug-ins has to be filled before the session starts.
    plugins_ = {testPlugin()};
    start(true, false);
  }

  std::string script(const std::string& name, const std::string& text) {
    dir_.write(name, text);
    return (dir_ / name).string();
  }

  // Sends the command under the next token number, which it gives.
  std::int64_t send(Command command, Token token = {}) {
    // Only the number is replaced. A response channel that the caller put into the token is kept,
    // which is how a test can pose as a Lua instance.
    token.tokenNumber = ++lastToken_;
    kernel_->commandChannel->write({token, std::move(command)});
    return lastToken_;
  }

  // The flag comes back in the `NotifyScriptStopped` of the script, where `scriptsStopped` reads
  // it.
  std::int64_t source(const std::string& path, bool fromTerminal = false) {
    return send(Source{fromTerminal, path, {}});
  }

  // The next `count` answers, with their tokens.
  std::vector<std::string> answers(std::size_t count) {
    std::vector<std::string> texts;
    // One deadline covers all the answers, not ten seconds for each. When it passes, the list is
    // returned short, so callers check its size or compare it as a whole.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (texts.size() < count)
      if (const std::optional<TokenResponse> answer = nextAnswer(deadline))
        texts.push_back(tokenAnswer(*answer));
      else
        break;
    return texts;
  }

  // The start-up flags of the `NotifyScriptStopped` posted so far, waiting
  // for at least `count`.
  std::vector<bool> scriptsStopped(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (stopped_.size() < count && std::chrono::steady_clock::now() < deadline) {
      // Taking the notifications removes them from the channel, so the flags are gathered in
      // `stopped_` across calls. A later call therefore gives the flags of the whole test so far,
      // not just the new ones. Notifications of other kinds are dropped.
      for (const TokenNotification& posted : atomically([&](Transaction& tx) {
             return debugger::target::test_support::takeAll<Notification>(
                 tx, *kernel_->notificationChannel, NotifyStopLogging{});
           }))
        if (const auto* done = std::get_if<NotifyScriptStopped>(&posted.second.notification))
          stopped_.push_back(done->fromTerminal);
      if (stopped_.size() < count)
        std::this_thread::sleep_for(2ms);
    }
    return stopped_;
  }

  std::string instances() {
    const std::int64_t token = send(LuaInstances{});
    // Takes the next two answers whatever they are, so the answers of scripts that have ended must
    // have been read before. The token and its blank are cut off the listing: under token 12 that
    // is 2 + 1 = 3 characters.
    const auto listed = answers(2);
    EXPECT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.back(), std::to_string(token) + " Accepting");
    return listed.empty() ? "" : listed.front().substr(std::to_string(token).size() + 1);
  }

  // Runs the script to its end: its answers, which come under the token of
  // its `Source`, that token shown as "source".
  std::vector<std::string> finished(const std::string& path) {
    // The blank belongs to the prefix, so that token 1 does not match an answer to token 12. An
    // answer under any other token keeps its number and makes the comparison fail.
    const std::string token = std::to_string(source(path)) + " ";
    std::vector<std::string> texts = answers(2);
    for (std::string& text : texts)
      if (text.starts_with(token))
        text.replace(0, token.size(), "source ");
    return texts;
  }

  // The answers of removing the instance, followed by those of its
  // script's end.
  std::vector<std::string> removal(std::int64_t instance) {
    // The token is kept for `removedWhileRunning`. Four answers are expected: result and marker of
    // the removal, then error and marker of the script it stopped. The script must therefore still
    // be running.
    removalToken_ = send(LuaRemoveInstance{lua::LuaId{instance}});
    return answers(4);
  }
  // The script of the instance came with the token `sourced`. It fails at
  // its next db call, or as its next `io` call returns, or before its first
  // line when the removal came before it began.
  bool removedWhileRunning(const std::vector<std::string>& removed, std::int64_t instance,
                           std::int64_t sourced) const {
    // With removal token 5, script token 4 and instance 3, the list has to be "5 Done", "5
    // Accepting", "4 Error ... interrupted Lua instance 3", "4 Accepting", in that order.
    const std::string token = std::to_string(removalToken_);
    const std::string script = std::to_string(sourced);
    const std::string interrupted = "interrupted Lua instance " + std::to_string(instance);
    const auto answered = [&](const std::string& error) {
      return removed == std::vector<std::string>{token + " Done", token + " Accepting",
                                                 script + " Error " + error, script + " Accepting"};
    };
    // Where the script notices its stop flag is a matter of timing, so both wordings are accepted:
    // raised from a db call, or raised elsewhere in the Lua code.
    return answered("Error during function call: " + interrupted) || answered(interrupted);
  }

  // Grows over the whole test, in the order in which the scripts ended.
  std::vector<bool> stopped_;
  // Set by `removal`; `removedWhileRunning` means something only after that.
  std::int64_t removalToken_ = 0;
};

// What `finished` gives for a script that raised no error.
const std::vector<std::string> scriptDone{"source Done", "source Accepting"};

TEST_F(LuaCommands, FeatureListsAreTheFixedOnes) {
  // The whole text is compared, so the order of the features counts as well as their names.
  EXPECT_EQ(run(ListFeatures{}),
            std::vector<std::string>{"Features thread-info,frozen-varobjs,pending-breakpoints"});
  EXPECT_EQ(run(ListTargetFeatures{}), std::vector<std::string>{"TargetFeatures async"});
}

TEST_F(LuaCommands, OnlyLuaExtensionsAreSourcedAndRefusalsUseNoNumber) {
  const std::string text = "x = 1";
  // In none of these does the file name end in the extension: one has another after it, one has
  // none, and one has it only in the name of its directory.
  for (const char* name : {"a.lua.txt", "script", "x.lua/s"}) {
    const std::string path = script(name, text);
    EXPECT_EQ(run(Source{false, path, {}}),
              std::vector<std::string>{
                  "Error can only source Lua files, which need to have .lua extension"})
        << name;
  }
  // Case is ignored, and a name that consists of nothing but the extension counts too. The
  // standard library's `path::extension` is empty for ".lua", so a check built on it would refuse
  // the last one.
  for (const char* name : {"a.LUA", "b.Lua", "d/.lua"})
    EXPECT_EQ(finished(script(name, text)), scriptDone) << name;
  // The three scripts that did run have ended and nothing refers to them, so none is listed.
  EXPECT_EQ(instances(), "Instances");
}

class LuaCommandsWithoutScripts : public LuaCommands {
protected:
  void SetUp() override {
    // The services are emptied before the base class starts the session, as they must be in place
    // by then.
    services_ = {};
    LuaCommands::SetUp();
  }
};

TEST_F(LuaCommandsWithoutScripts, SourcingAnswersThatScriptsAreNotAvailable) {
  // The file exists and is named correctly, so the missing services are the one reason left for
  // the refusal.
  EXPECT_EQ(run(Source{false, script("s.lua", "x = 1"), {}}),
            std::vector<std::string>{"Error scripts are not available"});
  EXPECT_EQ(instances(), "Instances");
}

TEST_F(LuaCommands, AScriptThatEndsAnswersUnderItsSourcesTokenThenStops) {
  // The two returned values do not show up: the answer is a plain "Done".
  const std::string path = script("s.lua", "return 1, 2");
  const std::string token = std::to_string(source(path));
  EXPECT_EQ(answers(2), (std::vector<std::string>{token + " Done", token + " Accepting"}));
  EXPECT_EQ(scriptsStopped(1), std::vector<bool>{false});
}

TEST_F(LuaCommands, AFailingStartUpScriptAnswersItsErrorAndStopsWithTheFlag) {
  // This is a syntax error, so the chunk is refused when it is loaded and not a line of it runs.
  const std::string path = script("s.lua", "local = 1");
  const std::string token = std::to_string(source(path, true));
  const auto answered = answers(2);
  ASSERT_EQ(answered.size(), 2u);
  // `rfind` from position 0 tests for a prefix. Lua names a chunk loaded from a string as [string
  // "..."]; what stands between the quotes is not compared, only the line number 1 after it.
  EXPECT_EQ(answered[0].rfind(token + " Error [string \"", 0), 0u) << answered[0];
  EXPECT_NE(answered[0].find(":1:"), std::string::npos) << answered[0];
  EXPECT_EQ(answered[1], token + " Accepting");
  EXPECT_EQ(scriptsStopped(1), std::vector<bool>{true});
}

TEST_F(LuaCommands, ADirectoryNamedLikeAScriptStillEndsWithItsReport) {
  // The name passes the check of the extension, so the failure comes only when the directory is
  // read as a file. Even then the error, the marker and the stop notification must come, or
  // whoever waits for the script's end would wait forever.
  std::filesystem::create_directories(dir_ / "dir.lua");
  const std::string token = std::to_string(source((dir_ / "dir.lua").string()));
  const auto answered = answers(2);
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_EQ(answered[0].rfind(token + " Error ", 0), 0u) << answered[0];
  EXPECT_EQ(scriptsStopped(1), std::vector<bool>{false});
}

TEST_F(LuaCommands, InstancesAreNumberedAndListedAndNumbersAreNotReused) {
  EXPECT_EQ(instances(), "Instances");
  const std::string path = script("s.lua", "x = 1");
  EXPECT_EQ(finished(path), scriptDone);
  EXPECT_EQ(finished(path), scriptDone);
  // Two scripts have run, so the numbers 1 and 2 are taken and 9 is unknown.
  EXPECT_EQ(run(LuaRemoveInstance{lua::LuaId{9}}),
            std::vector<std::string>{"Error no Lua instance 9"});
  // Instance 2 has ended but is still known by its number. By the listing further down, instance 1
  // has gone as well, without being removed.
  EXPECT_EQ(run(LuaRemoveInstance{lua::LuaId{2}}), std::vector<std::string>{"Done"});
  // The endless loop keeps making db calls, so the script soon meets its stop flag.
  const std::string waiting = script("w.lua", R"(
    local db = require "db"
    while true do db:readLCD() end)");
  const std::int64_t sourced = source(waiting);
  EXPECT_EQ(instances(), "Instances 3:running")
      << "ended scripts that nothing refers to are dropped; number 3 follows 2";
  const auto removed = removal(3);
  EXPECT_TRUE(removedWhileRunning(removed, 3, sourced))
      << ::testing::PrintToString(removed)
      << ": the removed script fails at its next db call and still reports its end";
  // The removed script reports its stop just like the two that ended by themselves, and none of
  // the three was sourced with the start-up flag.
  EXPECT_EQ(scriptsStopped(3), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(instances(), "Instances");
}

TEST_F(LuaCommands, WhenTheFirstOfTwoScriptsEndsTheSecondRunsOn) {
  // Nothing creates this file, so the loop goes on until the instance is removed.
  const std::string flag = (dir_ / "go").string();
  const std::string second = script("second.lua", R"(
    local db = require "db"
    while not io.open(")" + flag + R"(") do db:readLCD() end)");
  // Started first, this script is instance 1; the short one that ends is instance 2.
  const std::int64_t sourced = source(second);
  EXPECT_EQ(finished(script("first.lua", "x = 1")), scriptDone);
  EXPECT_EQ(instances(), "Instances 1:running");
  // Had the end of the short script cleared the record of running scripts, this removal would not
  // reach the loop and the script's two answers would not come.
  const auto removed = removal(1);
  EXPECT_TRUE(removedWhileRunning(removed, 1, sourced))
      << ::testing::PrintToString(removed)
      << ": still among the running scripts, its removal stops it";
}

TEST_F(LuaCommands, TheSessionsEndStopsARunningScriptAndJoinsItsThread) {
  source(script("loop.lua", "local db = require 'db' while true do db:readLCD() end"));
  // The listing makes sure that the script counts as running before the session ends.
  EXPECT_EQ(instances(), "Instances 1:running");
  kernel_->session->end();
  // Destroying the kernel completes only when the script's thread can be joined. A script that
  // missed its flag would show as a hang here, not as a failed expectation.
  kernel_.reset();
  SUCCEED() << "the end came back: the script saw its stop flag and its thread was joined";
}

// Lua code that calls no db function sees its stop flag too.
TEST_F(LuaCommands, ARemovedScriptEndsEvenInALoopThatCallsNothing) {
  const std::string sourced = std::to_string(source(script("spin.lua", "while true do end")));
  EXPECT_EQ(instances(), "Instances 1:running");
  const auto removed = removal(1);
  const std::string token = std::to_string(removalToken_);
  // The loop makes no db call, so there is a single possible wording and the answers can be
  // compared exactly.
  EXPECT_EQ(removed, (std::vector<std::string>{token + " Done", token + " Accepting",
                                               sourced + " Error interrupted Lua instance 1",
                                               sourced + " Accepting"}));
  EXPECT_EQ(instances(), "Instances");
}

TEST_F(LuaCommands, TheSessionsEndStopsAScriptInALoopThatCallsNothing) {
  // As above, a loop that is not interrupted would make the test hang at the end of the session.
  source(script("spin.lua", "while true do end"));
  EXPECT_EQ(instances(), "Instances 1:running");
  kernel_->session->end();
  kernel_.reset();
  SUCCEED() << "the end came back: the loop saw its stop flag and its thread was joined";
}

TEST_F(LuaCommands, ACallBackAnswersItsErrorOrItsResponse) {
  // The error side of the result becomes an error answer with the same text.
  const CallBack failing =
      [](const std::shared_ptr<const lua::KeptLuaState>&, const kernel::EnvironmentDirectories&,
         const std::vector<lua::CommandArgument>&, const std::function<bool()>&) -> CallBackResult {
    return std::unexpected(std::string("no such module"));
  };
  EXPECT_EQ(run(DoCallBack{failing, {}}), std::vector<std::string>{"Error no such module"});
  // The callback puts everything it was handed into its answer: the working directory, the number
  // of arguments and the calling instance, if there is one.
  const CallBack answering = [](const std::shared_ptr<const lua::KeptLuaState>& caller,
                                const kernel::EnvironmentDirectories& directories,
                                const std::vector<lua::CommandArgument>& arguments,
                                const std::function<bool()>&) -> CallBackResult {
    return std::make_shared<const Response>(
        RespOnlyText{directories.cwd + " " + std::to_string(arguments.size()) +
                     (caller ? " instance " + std::to_string(caller->luaId.unLuaId) : " none")});
  };
  // This command comes from no Lua instance, so `caller` is null; with one argument the text ends
  // in " 1 none".
  EXPECT_EQ(
      run(DoCallBack{answering, {lua::ArgInt{1}}}),
      std::vector<std::string>{"Text " + std::filesystem::current_path().string() + " 1 none"});

  // From a Lua instance the answer goes to the instance's channel, and the
  // callback knows the instance.
  const auto channel = std::make_shared<debugger::TChan<TokenResponse>>();
  Token fromLua;
  // The token carries the answer channel together with the state of instance 4. The kernel takes
  // both from there: where to answer, and whom to name as the caller.
  fromLua.tokenResponseChannel = std::pair{
      channel, std::make_shared<const lua::KeptLuaState>(lua::newLuaState(lua::LuaId{4}))};
  send(DoCallBack{answering, {}}, fromLua);
  std::vector<std::string> received;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The answers do not reach the session's usual channel, so `answers` would not see them; the
  // instance's channel is polled instead.
  while (received.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    for (const TokenResponse& answer : debugger::target::test_support::takeResponses(*channel))
      received.push_back(tokenAnswer(answer));
    std::this_thread::sleep_for(2ms);
  }
  const std::string token = std::to_string(lastToken_);
  // The marker goes to the instance's channel too, not just the answer. No arguments were passed
  // this time, hence 0.
  EXPECT_EQ(received,
            (std::vector<std::string>{token + " Text " + std::filesystem::current_path().string() +
                                          " 0 instance 4",
                                      token + " Accepting"}));
}

TEST_F(LuaCommands, ACallBackIntoABusyInstanceAnswersAtOnce) {
  // The callback holds a copy of this state, and the copy shares its lock: locking it here makes
  // the instance busy for the kernel.
  const lua::KeptLuaState instance = lua::newLuaState(lua::LuaId{1});
  const CallBack entering = [instance](const std::shared_ptr<const lua::KeptLuaState>& caller,
                                       const kernel::EnvironmentDirectories&,
                                       const std::vector<lua::CommandArgument>&,
                                       const std::function<bool()>&) {
    return lua::withCallBackInstance(instance, caller,
                                     [](lua_State*) { return lua::callBackSuccess(); });
  };
  {
    // `run` returns only after the answer, while this thread still holds the lock. If the callback
    // waited for the lock instead of trying it, neither side could go on.
    const std::lock_guard busy(*instance.luaLock);
    EXPECT_EQ(run(DoCallBack{entering, {}}),
              std::vector<std::string>{"Error Lua instance 1 is busy"});
  }
  // The guard's scope has ended, so the same callback now gets in.
  EXPECT_EQ(run(DoCallBack{entering, {}}), std::vector<std::string>{"Done"});
}

// The kernel takes an interrupt only once the command it runs has ended:
// the callback is told that one waits behind it, also one wrapped for the
// machine interface, and not before it comes.
TEST_F(LuaCommands, ACallBackIsToldWhenAnInterruptWaitsBehindIt) {
  const ResponseSink ignore = [](const TokenResponse&) {};
  // The second form hides the interrupt inside a wrapped command, so the kernel has to look into
  // the wrapping to notice it.
  for (const Command& interrupt :
       {Command(Interrupt{true}),
        Command(WrapCommand{
            Interpreter::MI, ignore, {}, std::make_shared<const Command>(Interrupt{true})})}) {
    // A promise can be fulfilled once, so each round needs its own. The callback refers to it by
    // reference and has finished with it by the time its answer is read below.
    std::promise<void> called;
    const CallBack waiting =
        [&called](const std::shared_ptr<const lua::KeptLuaState>&,
                  const kernel::EnvironmentDirectories&, const std::vector<lua::CommandArgument>&,
                  const std::function<bool()>& interruptWaiting) -> CallBackResult {
      // Sampled before the test is signalled, and the interrupt is sent only after that signal, so
      // true here would mean a false report.
      const bool before = interruptWaiting();
      called.set_value();
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      // The limit keeps the kernel from being held forever if the interrupt is never reported; the
      // answer then lacks ", told".
      while (!interruptWaiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
      return std::make_shared<const Response>(RespOnlyText{
          std::string(before ? "early" : "not before") + (interruptWaiting() ? ", told" : "")});
    };
    const std::int64_t token = send(DoCallBack{waiting, {}});
    // Waiting for the signal makes sure that the callback is running, so the interrupt queues up
    // behind it.
    ASSERT_EQ(called.get_future().wait_for(10s), std::future_status::ready);
    const std::int64_t interrupting = send(interrupt);
    // The interrupt is served after the callback: its answer, then its
    // marker.
    const std::vector<std::string> answered = answers(4);
    ASSERT_EQ(answered.size(), 4u);
    EXPECT_EQ(answered[0], std::to_string(token) + " Text not before, told");
    EXPECT_EQ(answered[1], std::to_string(token) + " Accepting");
    // Only the token is checked, as what matters is that the interrupt is answered after the
    // callback and not what its answer says.
    EXPECT_TRUE(answered[2].starts_with(std::to_string(interrupting) + " ")) << answered[2];
    EXPECT_EQ(answered[3], std::to_string(interrupting) + " Accepting");
  }
}

TEST_F(LuaCommands, PluginsAreListedActivatedAndDeactivated) {
  // Cuts the token number and its blank off, so that listings taken at different times can be
  // compared.
  const auto listed = [&] {
    const std::int64_t token = send(PluginList{});
    const auto texts = answers(2);
    return texts.empty() ? std::string() : texts.front().substr(std::to_string(token).size() + 1);
  };
  // The steps build on each other: the plug-in starts dormant, moves to the active ones, refuses a
  // second activation and ends up dormant again.
  EXPECT_EQ(listed(), "Plugins active dormant test-plugin");
  EXPECT_EQ(run(Activate{"test-plugin"}), std::vector<std::string>{"Done"});
  EXPECT_EQ(listed(), "Plugins active test-plugin dormant");
  EXPECT_EQ(run(Activate{"test-plugin"}),
            std::vector<std::string>{R"(Error plug-in "test-plugin" is already active)"});
  // An unknown name is reported differently by the two commands: deactivating looks only among the
  // active plug-ins, while activating says that the name is unknown.
  EXPECT_EQ(run(Deactivate{"x"}), std::vector<std::string>{R"(Error plug-in "x" is not active)"});
  EXPECT_EQ(run(Activate{"x"}), std::vector<std::string>{"Error unknown plug-in: x"});
  EXPECT_EQ(run(Deactivate{"test-plugin"}), std::vector<std::string>{"Done"});
  EXPECT_EQ(listed(), "Plugins active dormant test-plugin");
}

TEST_F(LuaCommands, TheModuleFunctionsRunThroughTheKernel) {
  dir_.write("x.mod", debugger::target::nut::testing::onePageModule("Eight", 8,
                                                                    file::nut::Hardware::HW_None));
  const auto pages = [&] {
    // Reads the simulator's own memory state rather than asking the debugger, so the check does
    // not depend on the module list that is tested below. The pages of all attached modules are
    // joined into one list.
    return core_.coreStateVar->with([](const debugger::target::nut::NutState& state) {
      std::vector<std::int64_t> held;
      for (const auto& attached : state._mem._attachedPlugins)
        held.insert(held.end(), attached._attachedPages.begin(), attached._attachedPages.end());
      return held;
    });
  };
  const std::string insert = script("insert.lua", "local db = require 'db'\n"
                                                  "inserted = db:moduleInsert('" +
                                                      (dir_ / "x.mod").string() + "')");
  EXPECT_EQ(finished(insert), scriptDone);
  EXPECT_EQ(pages(), std::vector<std::int64_t>{8});
  // The script does not catch the error, so it ends the script and becomes its answer, with the
  // system's reason in it.
  EXPECT_EQ(finished(script("missing.lua", "require 'db':moduleInsert('/absent.mod')")),
            (std::vector<std::string>{"source Error Error during function call: /absent.mod: "
                                      "openFile: does not exist (No such file or directory)",
                                      "source Accepting"}));
  // The checks are made in Lua: if one failed, `assert` would raise and the answer would be an
  // error instead of "Done".
  EXPECT_EQ(finished(script("list.lua", "local m = require 'db':moduleList().modules\n"
                                        "assert(#m == 1 and m[1].name == 'Eight' and\n"
                                        "       #m[1].pages == 1 and m[1].pages[1] == 8)")),
            scriptDone)
      << "the answer's MI record reaches the script as a table";
  // The module is named by a page that it occupies, 8, and the simulator must hold no attached
  // page afterwards.
  EXPECT_EQ(finished(script("detach.lua", "require 'db':moduleDetach(8)")), scriptDone);
  EXPECT_TRUE(pages().empty());
}

} // namespace
} // namespace vornale::e2e
