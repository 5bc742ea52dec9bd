// The kernel on the simulated HP-41 with its real rendezvous: a scripted
// command executor records what each command sees and answers `RespDone`
// through the command answers; the tests read the kernel's real channels.

#include "debugger/kernel/kernel.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "debugger/kernel/command_answers.hpp"
#include "debugger/kernel/scripts/breakpoint_callback.hpp"
#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/nut/simulator_test_support.hpp"
#include "debugger/symbols/debug_info_types.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/run_control.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <pwd.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {
namespace {

namespace nut = target::nut;
using interaction::Command;
using interaction::Notification;
using interaction::Response;
using interaction::Stream;
using interaction::Token;
using interaction::TokenCommand;
using interaction::TokenNotification;
using interaction::TokenResponse;
using target::test_support::takeAll;
using target::test_support::takeResponses;

using namespace std::chrono_literals;

// An instance with a number and nothing else; never run.
std::shared_ptr<const lua::KeptLuaState> keptInstance(std::int64_t number) {
  // The number is the one part of the instance that shows later: an answer that names the instance
  // prints it, as in "interrupted Lua instance 4".
  return std::make_shared<const lua::KeptLuaState>(
      lua::KeptLuaState{nullptr, lua::LuaId{number}, nullptr, nullptr, nullptr});
}

// What the scripted executor saw, per command in execution order.
struct Script {
  // The action appends on the thread that runs the commands while the test thread reads, so the
  // vectors and `external` are written under this lock. Each entry is stored before the command's
  // answer goes out, so a test that has read the answer finds the entry there.
  std::mutex mutex;
  // This vector, `states` and `pendingNotifications` grow together, so index i means the same
  // command in all three. A command without a token number is recorded as nullopt.
  std::vector<std::optional<std::int64_t>> tokens;
  std::vector<KernelState> states;
  // The notifications waiting when the command started (taken off the
  // channel).
  std::vector<std::vector<TokenNotification>> pendingNotifications;
  std::optional<interaction::ExternalInteraction> external;
  // Runs before the answer; may throw.
  std::function<void(const TokenCommand&)> before;

  std::size_t executed() {
    std::lock_guard lock(mutex);
    return tokens.size();
  }
  // Returns a copy taken under the lock. An index whose command has not started yet throws
  // `std::out_of_range`, so wait for the command's answer first.
  KernelState state(std::size_t command) {
    std::lock_guard lock(mutex);
    return states.at(command);
  }
};

// Works in two stages, as the kernel expects of an executor: the outer function is called with the
// session's parts and returns the action, which then runs for each command. Both capture the
// shared pointer to the script, so the record stays valid for as long as the kernel holds either
// of them.
CommandExecutor scriptedExecutor(std::shared_ptr<Script> script) {
  return [script](const DebuggerConfig&, const KernelServices&,
                  const interaction::ExternalInteraction& external, std::shared_ptr<CommandChannel>,
                  std::shared_ptr<target::ResponseChannel> answers,
                  std::shared_ptr<target::NotificationChannel> notifications) -> CommandAction {
    {
      std::lock_guard lock(script->mutex);
      script->external = external;
    }
    return [script, answers, notifications](const TokenCommand& command, const KernelState& state) {
      // Taken before the command does anything of its own, so entry 0 holds what starting the
      // kernel posted. The tests of start-up reports depend on that. Since the channel is emptied
      // here, those notifications can no longer be read from the kernel's channel.
      auto pending = atomically([&](Transaction& tx) {
        return takeAll<Notification>(tx, *notifications, interaction::NotifyStopLogging{});
      });
      {
        std::lock_guard lock(script->mutex);
        script->tokens.push_back(command.first.tokenNumber);
        script->states.push_back(state);
        script->pendingNotifications.push_back(std::move(pending));
      }
      // Runs after the recording and outside the lock. When it throws, the command still counts as
      // seen, `sendAnswer` is skipped and the exception leaves the action, which is how the tests
      // provoke the kernel's own error answers.
      if (script->before)
        script->before(command);
      // A wrapped command gets its answer through the wrapper chosen from its `responses`; the
      // inner command is not looked at. Any other command is answered as it is.
      const auto* wrapped = std::get_if<interaction::WrapCommand>(&command.second.command);
      CommandAnswers(command.first, answers, notifications,
                     wrapped ? wrapAnswersFor(wrapped->responses) : AnswerWrapper(unwrappedAnswer))
          .sendAnswer(interaction::RespDone{});
      // Handing back the state it was given means that a scripted command changes nothing for the
      // next one.
      return state;
    };
  };
}

// "7 RespDone", "7 Accepting", "7 Error text", "7 Wrapped RespDone"; the
// token number "-" when absent.
std::string answerText(const TokenResponse& answer) {
  const auto& number = answer.first.tokenNumber;
  const std::string token = number ? std::to_string(*number) : "-";
  // Kept apart from the token text because it is applied both to a plain answer and to the one
  // inside a wrapper.
  const auto kind = [](const Response& response) -> std::string {
    if (std::holds_alternative<interaction::RespDone>(response.response))
      return "RespDone";
    if (const auto* accepting = std::get_if<interaction::AcceptingCommands>(&response.response))
      return accepting->accepting ? "Accepting" : "NotAccepting";
    if (const auto* error = std::get_if<interaction::ErrorMessage>(&response.response))
      return "Error " + error->message;
    // An answer the tests do not name still yields a text, with its variant index, so an
    // unexpected one shows up in a failed comparison instead of being dropped.
    return "other " + std::to_string(response.index());
  };
  // Opens one level of wrapping. A wrapper inside a wrapper would come out as "Wrapped other" and
  // its index.
  if (const auto* wrap = std::get_if<interaction::WrapResp>(&answer.second.response))
    return token + " Wrapped " + kind(*wrap->response);
  return token + " " + kind(answer.second);
}

// The answers on the channel until `count` have arrived (or 10 s passed).
std::vector<std::string> awaitAnswers(target::ResponseChannel& channel, std::size_t count) {
  // Gives up at the deadline with what it has, so a missing answer fails the caller's comparison
  // instead of hanging the test. The result can also be longer than `count`: each round takes
  // everything on the channel, so a surplus answer already there breaks the comparison too.
  std::vector<std::string> texts;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (texts.size() < count && std::chrono::steady_clock::now() < deadline) {
    for (const TokenResponse& answer : takeResponses(channel))
      texts.push_back(answerText(answer));
    if (texts.size() < count)
      std::this_thread::sleep_for(2ms);
  }
  return texts;
}

// Empties the channel in one transaction. Tests also call it for that effect alone, to drop
// earlier notifications before the step they examine.
std::vector<TokenNotification> notificationsOn(target::NotificationChannel& channel) {
  return atomically([&](Transaction& tx) {
    return takeAll<Notification>(tx, channel, interaction::NotifyStopLogging{});
  });
}

// Keeps `StreamOutput` and skips the other kinds, `StreamOutputOnlyText` among them, so output of
// the target posted in that form does not appear. An entry looks like "console stream: some text".
std::vector<std::string> streamTexts(const std::vector<TokenNotification>& notifications) {
  std::vector<std::string> texts;
  for (const auto& [token, notification] : notifications)
    if (const auto* output = std::get_if<interaction::StreamOutput>(&notification.notification))
      texts.push_back(std::string(interaction::streamText(output->stream)) + ": " + output->text);
  return texts;
}

// The scripted executor treats the null command like any other, so the token number is what tells
// these commands apart.
TokenCommand numbered(std::int64_t number) {
  return {interaction::numToken(number), interaction::NullCommand{}};
}

// The simulator on the kernel's channels, with a state file of this test
// process's own.
nut::SimulatorSetup simulatorSetup(const target::Core& core,
                                   std::shared_ptr<target::ResponseChannel> responses,
                                   std::shared_ptr<target::NotificationChannel> notifications,
                                   NotificationWriter writer) {
  nut::SimulatorSetup setup = nut::testing::simulatorSetup(
      target::makeCores({core}),
      (std::filesystem::temp_directory_path() / ("vornale-kernel-" + std::to_string(::getpid())))
          .string());
  // Replaces the channels and the writer of the test support's setup with those the kernel hands
  // over. Without this the simulator would post where neither the kernel nor the tests read.
  setup.responses = std::move(responses);
  setup.notifications = std::move(notifications);
  setup.postNotification = std::move(writer);
  return setup;
}

// A test first adjusts `setup_`, `services_` or `script_->before`, then calls `start()`, and after
// that talks to the kernel through its channels. Changes to `setup_` made after `start()` come too
// late for the reports and settings that the first command is checked for.
class KernelSession : public ::testing::Test {
protected:
  // Starts the kernel on the Nut simulator with the scripted executor.
  void start() {
    // The kernel calls the function in the middle to build its target and passes in its own
    // channels, so the simulator, the kernel and the tests share them. The executor shares
    // `script_` with the fixture, which is how the tests see what it recorded.
    kernel_ = newKernel<nut::FrontEndActions>(
        setup_,
        [this](std::shared_ptr<target::ResponseChannel> responses,
               std::shared_ptr<target::NotificationChannel> notifications,
               NotificationWriter writer) {
          nut::Simulator simulator = nut::newSimulator(
              simulatorSetup(core_, std::move(responses), std::move(notifications), writer));
          return TargetParts<nut::FrontEndActions>{simulator.config, simulator.driver,
                                                   simulator.frontEnd, simulator.ending};
        },
        scriptedExecutor(script_), services_);
  }

  // Sends the command and waits for its answer and marker; the first
  // command also drains the marker that attaching the target answered.
  std::vector<std::string> run(TokenCommand command) {
    kernel_->commandChannel->write(std::move(command));
    // Two answers per command: its own and the "Accepting" marker that follows. Attaching the
    // target adds "- Accepting" in front of the first, which makes three. Expecting two there
    // would leave the command's marker on the channel, to be mistaken for the next command's
    // answer.
    const std::size_t expected = attached_ ? 2 : 3;
    attached_ = true;
    return awaitAnswers(*kernel_->responseChannel, expected);
  }

  // The state the first command saw, after running it.
  KernelState firstState() {
    // Meant to be called once, right after `start()`: a later call would run another command yet
    // still return the state of command 0. Tests that use other channels call it for its side
    // effect, since it clears the attach marker away. The state is a copy, but its cells and
    // channels are shared pointers, so later changes to them show through it.
    run(numbered(1));
    return script_->state(0);
  }

  // A console session for the Nut with its default options, no command lookups and no executable.
  // Tests change single fields of the copy in `setup_`.
  static KernelSetup defaultSetup() {
    const auto& tools = translator::target::nut::toolsNut();
    return KernelSetup{tools.debuggerTool,
                       translator::target::nut::defaultOptionsNut(),
                       std::make_shared<LockedCell<interaction::CommandLookup>>(nullptr),
                       std::make_shared<LockedCell<interaction::MICommandLookup>>(nullptr),
                       interaction::Interpreter::Console,
                       std::nullopt,
                       {},
                       target::AddressConversion{}};
  }

  target::Core core_ = nut::testing::newNutCore();
  KernelSetup setup_ = defaultSetup();
  KernelServices services_;
  // Declared before `kernel_` and therefore destroyed after it: the kernel ends while the setup,
  // the services and the script are still there.
  std::shared_ptr<Script> script_ = std::make_shared<Script>();
  std::optional<Kernel<nut::FrontEndActions>> kernel_;
  // Whether `run` has already allowed for the attach marker. Tests that read the first answers
  // themselves have to count that marker on their own.
  bool attached_ = false;
};

TEST_F(KernelSession, AFreshStateHandsOutOneFirst) {
  start();
  const KernelState state = firstState();
  EXPECT_EQ(state._valueCounter.first(), 1);
  EXPECT_EQ(state._breakpointCounter.first(), BPNo{1});
  EXPECT_EQ(state._nextLuaInstance.first(), lua::LuaId{1});
  EXPECT_TRUE(state._valueHistory->empty());
  EXPECT_TRUE(state._activePlugins->empty());
  EXPECT_TRUE(state._luaInstances->empty());
  EXPECT_FALSE(state._lastDefinedBreakpoints);
  // These compare pointers, not contents: the state, the kernel and the target's rendezvous must
  // hold the very same channels, or answers from one side would not reach the other.
  EXPECT_EQ(state._commandChannel, kernel_->commandChannel);
  EXPECT_EQ(state._responseChannel, kernel_->driver.rendezvous->responseChannel);
  EXPECT_EQ(state._notificationChannel, kernel_->driver.rendezvous->notificationChannel);
  EXPECT_FALSE(kernel_->hasPlugins);
}

TEST_F(KernelSession, StartsWithTheInitialSettingsOfTheNut) {
  start();
  const KernelState state = firstState();
  // 23 of the 31 settings are checked here by number and printed value. The other checks below
  // fetch eight by type, because they look at the kind of value held and not just its text.
  const std::vector<std::pair<int, std::string>> expected{
      {0, "console"},   {1, std::filesystem::current_path().string()},
      {2, ""},          {3, "0"},
      {4, "off"},       {5, "off"},
      {6, "(tavrel) "}, {7, "on"},
      {8, "on"},        {9, "$cdir:$cwd"},
      {10, "."},        {11, "0"},
      {13, "on"},       {14, "on"},
      {15, "off"},      {16, "off"},
      {24, "off"},      {25, "off"},
      {26, "on"},       {27, "tavrel.log"},
      {29, "4"},        {30, "5"},
      {31, "0"},
  };
  const Parameters& settings = *state._parameters;
  EXPECT_EQ(settings.size(), 31u);
  EXPECT_FALSE(settings.contains(ParameterKey{28}));
  for (const auto& [key, value] : expected) {
    // Stops the test with the missing key in the message; without it `at` would throw and the key
    // would not be shown.
    ASSERT_TRUE(settings.contains(ParameterKey{key})) << key;
    EXPECT_EQ(parameterValue(settings.at(ParameterKey{key})), value) << key;
  }
  EXPECT_FALSE(std::get<BreakpointPending>(settings.at(parameterKey(BreakpointPending{}))).value);
  const auto endian = std::get<Endian>(settings.at(parameterKey(Endian{})));
  // The `Auto` alternative marks a value that was derived rather than set. `wrapperValue` reads
  // the value inside, so both checks are needed to pin down a derived big-endian order.
  ASSERT_TRUE(std::holds_alternative<Auto<translator::clang::Endian>>(endian.value));
  EXPECT_EQ(wrapperValue(endian.value), translator::clang::Endian::BigEndian);
  const auto arch = std::get<Architecture>(settings.at(parameterKey(Architecture{})));
  ASSERT_TRUE(std::holds_alternative<Auto<translator::clang::Arch>>(arch.value));
  EXPECT_EQ(wrapperValue(arch.value), translator::clang::Arch::ArchNut);
  const auto host = std::get<HostCharset>(settings.at(parameterKey(HostCharset{})));
  const auto target = std::get<TargetCharset>(settings.at(parameterKey(TargetCharset{})));
  const auto wide = std::get<TargetWideCharset>(settings.at(parameterKey(TargetWideCharset{})));
  EXPECT_TRUE(std::holds_alternative<Auto<expression::Encoding>>(host.value));
  EXPECT_EQ(wrapperValue(host.value), expression::encodingUTF8);
  EXPECT_TRUE(std::holds_alternative<Auto<expression::Encoding>>(target.value));
  EXPECT_EQ(wrapperValue(target.value), expression::encodingUTF8);
  EXPECT_TRUE(std::holds_alternative<Auto<expression::Encoding>>(wide.value));
  EXPECT_EQ(wrapperValue(wide.value), expression::encodingUTF32);
  const auto language = std::get<ParamLanguage>(settings.at(parameterKey(ParamLanguage{})));
  EXPECT_TRUE(std::holds_alternative<Auto<common::Language>>(language.value));
  EXPECT_EQ(wrapperValue(language.value), common::Language::C);
  EXPECT_EQ(std::get<LuaErrors>(settings.at(parameterKey(LuaErrors{}))).value,
            Stream::ConsoleStream);
}

TEST_F(KernelSession, WithoutHomeTheHomeDirectoryIsThePasswdEntrysOrEmpty) {
  const char* const saved = std::getenv("HOME");
  // Copied before the variable is removed, because the pointer from `getenv` need not stay valid
  // after the environment changes.
  const std::string home = saved ? saved : "";
  ::unsetenv("HOME");
  // The user may have no entry, in which case `getpwuid` returns null and the expected directory
  // is the empty string.
  const passwd* entry = ::getpwuid(::getuid());
  const std::string expected = entry && entry->pw_dir ? entry->pw_dir : "";
  start();
  const KernelState state = firstState();
  // The environment belongs to the whole process, so the variable is put back for later tests, and
  // before the check. If it was unset at the start, it stays unset.
  if (saved)
    ::setenv("HOME", home.c_str(), 1);
  EXPECT_EQ(state._homeDir, expected);
}

TEST_F(KernelSession, WithoutAnExecutableTheFirstCommandFindsNone) {
  start();
  const KernelState state = firstState();
  EXPECT_FALSE(state._executable);
  EXPECT_FALSE(state._debugInfo);
  // Starting without an executable is not an error: no stream output may have been posted before
  // the first command.
  EXPECT_TRUE(streamTexts(script_->pendingNotifications.at(0)).empty());
}

TEST_F(KernelSession, AnUnreadableExecutableIsReportedOnceBeforeTheFirstCommand) {
  setup_.executable = "/nonexistent-vornale/prog.elf";
  start();
  const KernelState state = firstState();
  const auto texts = streamTexts(script_->pendingNotifications.at(0));
  // Exactly one report is expected. The assertion has to end the test otherwise, since `front()`
  // on an empty vector is undefined.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts.front().starts_with("console stream: ")) << texts.front();
  EXPECT_NE(texts.front().find("/nonexistent-vornale/prog.elf"), std::string::npos)
      << texts.front();
  EXPECT_FALSE(state._executable);
}

TEST_F(KernelSession, AnUnopenableTerminalIsReportedAsConsoleOutputOnly) {
  // The capture must surround `start()`, because the terminal is opened and its failure reported
  // before the first command runs.
  setup_.options._optTTY = "/nonexistent-vornale/tty";
  ::testing::internal::CaptureStdout();
  start();
  const KernelState state = firstState();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const auto texts = streamTexts(script_->pendingNotifications.at(0));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts.front().starts_with("console stream: unable to open inferior tty: "))
      << texts.front();
  EXPECT_NE(texts.front().find("/nonexistent-vornale/tty"), std::string::npos) << texts.front();
  // A failed open leaves no trace in the state: the setting stays empty and there is no terminal
  // handle.
  EXPECT_EQ(parameterValue(state._parameters->at(parameterKey(InferiorTTY{}))), "");
  EXPECT_FALSE(state._inferiorTTY);
}

TEST_F(KernelSession, AnOpenedTerminalBecomesTheSettingAndTheSemihostingTerminal) {
  // An empty regular file stands in for the terminal; the kernel just has to be able to open it.
  // The process id keeps test processes that run side by side apart.
  const auto path =
      std::filesystem::temp_directory_path() / ("vornale-kernel-tty-" + std::to_string(::getpid()));
  { std::ofstream{path}; }
  setup_.options._optTTY = path.string();
  target::HostHandle handedOver;
  std::shared_ptr<platform::ReadInterrupt> interrupt;
  // Takes the place of the real semihosting start and records what it is handed. It writes "hello"
  // while the state is still being built, so the sink must already work at that point.
  services_.newSemiHostingState = [&](target::HostHandle terminal, TargetOutputSink output,
                                      std::shared_ptr<platform::ReadInterrupt> readInterrupt) {
    handedOver = terminal;
    interrupt = std::move(readInterrupt);
    output("hello");
    return target::SemiHostingState{terminal, {}};
  };
  start();
  const KernelState state = firstState();
  EXPECT_EQ(parameterValue(state._parameters->at(parameterKey(InferiorTTY{}))), path.string());
  ASSERT_TRUE(state._inferiorTTY);
  EXPECT_EQ(handedOver, state._inferiorTTY);
  // The semihosting side must get the rendezvous' own interrupt object; with a separate one, an
  // interrupt raised through the rendezvous would not reach its reads.
  EXPECT_EQ(interrupt, kernel_->driver.rendezvous->semiHostingInterrupt);
  EXPECT_EQ(state._semiHostingState->with([](const auto& semi) { return semi.mTty; }),
            state._inferiorTTY);
  // Counts the target's output among the start-up notifications. It has to arrive once, as text on
  // the target stream, so a doubled or lost "hello" fails the test.
  int outputs = 0;
  for (const auto& [token, notification] : script_->pendingNotifications.at(0))
    if (const auto* text =
            std::get_if<interaction::StreamOutputOnlyText>(&notification.notification)) {
      EXPECT_EQ(text->stream, Stream::TargetOutput);
      EXPECT_EQ(text->text, "hello");
      ++outputs;
    }
  EXPECT_EQ(outputs, 1);
  std::filesystem::remove(path);
}

TEST_F(KernelSession, CommandsSentRightAwayRunInOrder) {
  start();
  // Written straight to the channel without waiting for the target to be attached, which `run`
  // would do. The five answers are the attach marker plus an answer and a marker for each of the
  // two commands.
  kernel_->commandChannel->write(numbered(1));
  kernel_->commandChannel->write(numbered(2));
  EXPECT_EQ(awaitAnswers(*kernel_->responseChannel, 5),
            (std::vector<std::string>{"- Accepting", "1 RespDone", "1 Accepting", "2 RespDone",
                                      "2 Accepting"}));
  std::lock_guard lock(script_->mutex);
  EXPECT_EQ(script_->tokens, (std::vector<std::optional<std::int64_t>>{1, 2}));
}

TEST_F(KernelSession, AFailureThatEscapesTheExecutorIsAnsweredAndTheLoopGoesOn) {
  // Two ways to fail, a standard exception and the program's own internal error. Both must come
  // back as "Error internal error: " and the message, followed by the usual marker, and command 3
  // must then run as normal.
  script_->before = [](const TokenCommand& command) {
    if (command.first.tokenNumber == 1)
      throw std::runtime_error("boom");
    if (command.first.tokenNumber == 2)
      common::internalError("broken");
  };
  start();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(numbered(1)), (std::vector<std::string>{
                                  "- Accepting", "1 Error internal error: boom", "1 Accepting"}));
  EXPECT_EQ(run(numbered(2)),
            (std::vector<std::string>{"2 Error internal error: broken", "2 Accepting"}));
  EXPECT_EQ(run(numbered(3)), (std::vector<std::string>{"3 RespDone", "3 Accepting"}));
  // The answer is the report: nothing goes to standard error besides.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(KernelSession, UnusableDebugInformationIsAnsweredWithItsOwnText) {
  // Unlike other exceptions, `BadDebugInfo` is answered without the "internal error: " prefix,
  // because its text is meant for the user as it stands.
  script_->before = [](const TokenCommand& command) {
    if (command.first.tokenNumber == 1)
      throw BadDebugInfo("unhandled type encoding DW_ATE_complex_float");
  };
  start();
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run(numbered(1)),
            (std::vector<std::string>{"- Accepting",
                                      "1 Error unhandled type encoding DW_ATE_complex_float",
                                      "1 Accepting"}));
  // The answer is the report: nothing goes to standard error besides.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(KernelSession, ALuaTokensAnswersGoToItsOwnChannelOnly) {
  start();
  firstState();
  auto own = std::make_shared<target::ResponseChannel>();
  auto instance = keptInstance(4);
  Token token = interaction::numToken(2);
  // Both the answer and the marker must follow the token to this channel. Command 3 then checks
  // the main channel: had anything of command 2 gone there, it would come first in that result and
  // break the comparison.
  token.tokenResponseChannel = {own, instance};
  kernel_->commandChannel->write({token, interaction::NullCommand{}});
  EXPECT_EQ(awaitAnswers(*own, 2), (std::vector<std::string>{"2 RespDone", "2 Accepting"}));
  EXPECT_EQ(run(numbered(3)), (std::vector<std::string>{"3 RespDone", "3 Accepting"}));
  EXPECT_TRUE(takeResponses(*own).empty());
}

// A kill or restart answered without killing, a script's that an interrupt
// of its Lua calls refused or one whose run failed, is no longer coming
// once its answer can be read: a breakpoint's function that waits for the
// answer goes on to tell its hit, which a kill still coming would end
// untold. Each answer is taken in a transaction that reads the count too,
// as soon as it is there.
TEST_F(KernelSession, AKillAnsweredWithoutKillingIsNoLongerComingWhenItsAnswerArrives) {
  // Fails `Run` alone, so the null command behind `firstState()` is still answered normally.
  script_->before = [](const TokenCommand& command) {
    if (std::holds_alternative<interaction::Run>(command.second.command))
      throw std::runtime_error("no run");
  };
  start();
  const std::shared_ptr<const target::Driver> driver = firstState()._driver;
  auto own = std::make_shared<target::ResponseChannel>();
  const auto instance = keptInstance(4);
  // Even rounds take the refused path and odd rounds the failing one. Round 0 gives "10 Error
  // interrupted Lua instance 4" and round 1 "11 Error internal error: no run". The many
  // repetitions give a wrong order of answer and count a chance to show, as it would do so only at
  // some timings.
  for (std::int64_t round = 0; round < 200; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool refused = round % 2 == 0;
    Token token = interaction::numToken(10 + round);
    token.tokenResponseChannel = {own, instance};
    // The token takes the interrupt count as it is now. In even rounds the interrupt follows, so
    // the token is out of date when the kernel looks at it and the command is refused. With the
    // two steps swapped, the command would run.
    token.tokenLuaCallInterrupts = luaCallInterrupts();
    if (refused)
      interruptLuaCalls();
    kernel_->commandChannel->write({token, interaction::Run{}});
    std::optional<std::pair<TokenResponse, std::uint64_t>> answered;
    // Polls without sleeping, unlike `awaitAnswers`: a pause would give a count that is lowered
    // late the time to catch up and hide the error.
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !answered && std::chrono::steady_clock::now() < deadline;)
      answered = atomically([&](Transaction& tx)
                                -> std::optional<std::pair<TokenResponse, std::uint64_t>> {
        std::optional<TokenResponse> answer = own->tryRead(tx);
        if (!answer)
          return std::nullopt;
        // Reading the count in the transaction that takes the answer shows both as of one moment.
        // A second transaction could see a count lowered in between.
        return std::pair{std::move(*answer), driver->rendezvous->stopActions.read(tx).killsComing};
      });
    ASSERT_TRUE(answered);
    EXPECT_EQ(answerText(answered->first),
              std::to_string(10 + round) + (refused ? " Error interrupted Lua instance 4"
                                                    : " Error internal error: no run"));
    ASSERT_EQ(answered->second, 0u);
    // Takes the round's marker off the channel, so the first thing the next round reads is its own
    // answer.
    EXPECT_EQ(awaitAnswers(*own, 1),
              (std::vector<std::string>{std::to_string(10 + round) + " Accepting"}));
  }
}

TEST_F(KernelSession, AWrappedCommandsAnswerIsWrappedAndItsMarkerIsNot) {
  start();
  firstState();
  // The two empty functions stand for the receivers of wrapped answers and notifications. The
  // scripted executor wraps its `RespDone`; the marker comes from the kernel's loop, not from the
  // executor, and so stays plain.
  const Command wrapped = interaction::WrapCommand{
      interaction::Interpreter::MI, [](const TokenResponse&) {}, [](const TokenNotification&) {},
      std::make_shared<const Command>(interaction::NullCommand{})};
  kernel_->commandChannel->write({interaction::numToken(2), wrapped});
  EXPECT_EQ(awaitAnswers(*kernel_->responseChannel, 2),
            (std::vector<std::string>{"2 Wrapped RespDone", "2 Accepting"}));
}

lua::CallBackOwner plugin(std::string name) { return lua::PluginOwner{std::move(name)}; }

lua::CallBackOwner luaInstance(std::int64_t number) { return lua::LuaOwner{keptInstance(number)}; }

interaction::CallBack noCallBack() { return {}; }

// Keeps the order of the list, which the tests compare as well as the names.
std::vector<std::string> names(const ExtraConsoleCommands& commands) {
  std::vector<std::string> listed;
  for (const auto& command : commands)
    listed.push_back(command.name);
  return listed;
}

TEST_F(KernelSession, AddingANameWithTheSameWordsReplacesTheEntry) {
  start();
  const KernelState state = firstState();
  const auto& external = *script_->external;
  external.addCommand(plugin("p"), "a b", std::nullopt, noCallBack());
  // Differs from the first name in spacing alone, and has another owner and argument kind. It
  // still replaces the entry, and the list keeps the new spelling.
  external.addCommand(luaInstance(1), "a  b", interaction::ArgKind::ArgKindRaw, noCallBack());
  const ExtraConsoleCommands commands = state._extraConsoleCommands->read();
  EXPECT_EQ(names(commands), (std::vector<std::string>{"a  b"}));
  EXPECT_TRUE(std::holds_alternative<lua::LuaOwner>(commands.front().owner));
}

TEST_F(KernelSession, AddedCommandsAreListedNewestFirstAndAnnouncedInCallOrder) {
  start();
  const KernelState state = firstState();
  // Drops what is left from starting, so that the announcements read below belong to the two
  // calls.
  notificationsOn(*kernel_->notificationChannel);
  script_->external->addCommand(plugin("p"), "first", std::nullopt, noCallBack());
  script_->external->addCommand(plugin("p"), "second", std::nullopt, noCallBack());
  EXPECT_EQ(names(state._extraConsoleCommands->read()),
            (std::vector<std::string>{"second", "first"}));
  std::vector<std::string> announced;
  for (const auto& [token, notification] : notificationsOn(*kernel_->notificationChannel)) {
    // The commands were not added on behalf of a numbered command, so the announcements carry no
    // token.
    EXPECT_EQ(token, interaction::noToken);
    if (const auto* added = std::get_if<interaction::NotifyNewCommand>(&notification.notification))
      announced.push_back(added->command.name);
  }
  EXPECT_EQ(announced, (std::vector<std::string>{"first", "second"}));
}

TEST_F(KernelSession, ConcurrentAddersLoseNoEntry) {
  start();
  const KernelState state = firstState();
  const auto external = *script_->external;
  std::vector<std::thread> adders;
  for (int thread = 0; thread < 8; ++thread)
    adders.emplace_back([&external, thread] {
      // The names run from "c0_0" to "c7_199" and are all different, so none replaces another and
      // 8 times 200 gives 1600 entries. An adder that read the list and wrote it back in separate
      // steps would lose some.
      for (int n = 0; n < 200; ++n)
        external.addCommand(plugin("p"), "c" + std::to_string(thread) + "_" + std::to_string(n),
                            std::nullopt, noCallBack());
    });
  for (auto& adder : adders)
    adder.join();
  EXPECT_EQ(state._extraConsoleCommands->read().size(), 1600u);
}

// The threads of this process, as the system lists them.
std::size_t liveThreads() {
  // Linux keeps one directory entry per thread here. The iterator is used up by counting, so each
  // call opens a new one.
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// The thread count once it has fallen to `limit` (a joined thread may stay
// listed for a moment), or after 10 s.
std::size_t liveThreadsAtMost(std::size_t limit) {
  // Returns the last count even when it is still above the limit, so the caller's check fails and
  // shows the number.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  std::size_t count = liveThreads();
  while (count > limit && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
    count = liveThreads();
  }
  return count;
}

TEST_F(KernelSession, EndingJoinsTheKernelExecutorAndDisplayThreads) {
  // Taken before `start()`, so the comparison does not depend on threads the test program already
  // has.
  const std::size_t before = liveThreads();
  start();
  firstState();
  // The program is set running so that the executor is among the threads `end()` has to stop and
  // join.
  target::runProgram(kernel_->driver, interaction::noTokenPlus, "", {}, false);
  // The kernel thread, the display updater and the executor.
  EXPECT_GE(liveThreads(), before + 3);
  kernel_->session->end();
  EXPECT_LE(liveThreadsAtMost(before), before);
}

TEST_F(KernelSession, EndingStopsTheDelivererItStarted) {
  std::atomic<bool> delivererStopped = false;
  services_.startNotificationDeliverer = [&](const DebuggerConfig&, const target::Driver&,
                                             std::shared_ptr<SharedCell<interaction::LogError>>) {
    // Leaves its loop only on a stop request. The flag is read right after `end()` returns, so
    // `end()` must both request the stop and wait for the thread. Ending the session inside the
    // test also keeps the thread from outliving the local flag it refers to.
    return std::jthread([&](std::stop_token stop) {
      while (!stop.stop_requested())
        std::this_thread::sleep_for(1ms);
      delivererStopped = true;
    });
  };
  start();
  firstState();
  kernel_->session->end();
  EXPECT_TRUE(delivererStopped);
}

TEST_F(KernelSession, TheLastCopyOfAnUnendedSessionEndsIt) {
  const std::size_t before = liveThreads();
  start();
  firstState();
  // The script still holds the recorded state and the external interaction, so the test also shows
  // that neither of them keeps the session running.
  kernel_.reset();
  EXPECT_LE(liveThreadsAtMost(before), before);
}

TEST_F(KernelSession, SendCommandAppendsToTheCommandChannel) {
  start();
  firstState();
  // A command sent this way takes the same path as one written by the tests: it is answered on the
  // main channel and followed by its marker.
  script_->external->sendCommand(numbered(2));
  EXPECT_EQ(awaitAnswers(*kernel_->responseChannel, 2),
            (std::vector<std::string>{"2 RespDone", "2 Accepting"}));
}

TEST_F(KernelSession, TheDelivererGetsTheSessionsErrorLog) {
  std::shared_ptr<SharedCell<interaction::LogError>> handed;
  services_.startNotificationDeliverer =
      [&](const DebuggerConfig&, const target::Driver&,
          std::shared_ptr<SharedCell<interaction::LogError>> log) {
        handed = std::move(log);
        // An empty `jthread` has no thread behind it, so the session must also end properly with a
        // deliverer that was not started.
        return std::jthread();
      };
  start();
  const KernelState state = firstState();
  EXPECT_EQ(handed, state._luaLogError);
  EXPECT_EQ(script_->external->logError, state._luaLogError);
}

// Breakpoints 1 (the plug-in's), 2 (the Lua instance's) and 3 (none).
interaction::BreakpointTable ownedBreakpoints() {
  interaction::BreakpointTable table;
  const auto owned = [](std::int64_t number, std::optional<lua::CallBackOwner> owner) {
    Breakpoint breakpoint{};
    breakpoint.bpId = BPNo{number};
    // Without an owner the callback pointer stays null, the case that removing a plug-in has to
    // pass over for breakpoint 3.
    if (owner)
      breakpoint.bpCallBack =
          std::make_shared<const lua::BreakpointCallBack>(lua::BreakpointCallBack{*owner, {}});
    return breakpoint;
  };
  table.insert_or_assign(BPNo{1}, owned(1, plugin("p")));
  table.insert_or_assign(BPNo{2}, owned(2, luaInstance(1)));
  table.insert_or_assign(BPNo{3}, owned(3, std::nullopt));
  return table;
}

TEST_F(KernelSession, RemovingAPluginKeepsLuaCommandsOfTheSameName) {
  start();
  KernelState state = firstState();
  state = withField<&KernelState::_activePlugins>(
      state, std::map<std::string, lua::Plugin>{{"p", {"p", {}}}, {"q", {"q", {}}}});
  // Written to the cell directly because `addCommand` would let the second "cmd" replace the
  // first. Here two owners must hold the same name, to show that removal goes by owner.
  state._extraConsoleCommands->write({{plugin("p"), "cmd", std::nullopt, {}},
                                      {luaInstance(1), "cmd", std::nullopt, {}},
                                      {plugin("q"), "other", std::nullopt, {}}});
  const target::Driver& driver = kernel_->driver;
  // The flag is cleared together with writing the table, so finding it set afterwards proves that
  // the removal announced the changed breakpoints.
  atomically([&](Transaction& tx) {
    driver.rendezvous->currentBreakpoints.write(tx, ownedBreakpoints());
    driver.rendezvous->breakpointsUpdated.write(tx, false);
  });
  notificationsOn(*kernel_->notificationChannel);

  const KernelState after = removePluginInstance(*state._notificationChannel, "p", driver, state);

  EXPECT_EQ(names(after._extraConsoleCommands->read()), (std::vector<std::string>{"cmd", "other"}));
  EXPECT_TRUE(std::holds_alternative<lua::LuaOwner>(after._extraConsoleCommands->read()[0].owner));
  // The removal must change the list inside the shared cell. A new cell would leave older copies
  // of the state, and the functions that add commands, with the old list.
  EXPECT_EQ(after._extraConsoleCommands, state._extraConsoleCommands);
  EXPECT_FALSE(after._activePlugins->contains("p"));
  EXPECT_TRUE(after._activePlugins->contains("q"));
  const auto [breakpoints, updated] = atomically([&](Transaction& tx) {
    return std::pair{driver.rendezvous->currentBreakpoints.read(tx),
                     driver.rendezvous->breakpointsUpdated.read(tx)};
  });
  std::vector<BPId> kept;
  for (const auto& [id, breakpoint] : breakpoints)
    kept.push_back(id);
  EXPECT_EQ(kept, (std::vector<BPId>{BPNo{2}, BPNo{3}}));
  EXPECT_TRUE(updated);
  const auto posted = notificationsOn(*kernel_->notificationChannel);
  ASSERT_EQ(posted.size(), 1u);
  const auto* reconfigured =
      std::get_if<interaction::NotifyReconfigureCommands>(&posted.front().second.notification);
  ASSERT_TRUE(reconfigured);
  // The notification carries the whole remaining set, not the removed names, so a receiver can
  // replace what it had.
  EXPECT_EQ(names(reconfigured->commands), (std::vector<std::string>{"cmd", "other"}));
}

TEST_F(KernelSession, RemovingAPluginWithoutCommandsStillAnnouncesTheCommandSet) {
  start();
  KernelState state = firstState();
  state = withField<&KernelState::_activePlugins>(
      state, std::map<std::string, lua::Plugin>{{"branch-coverage", {"branch-coverage", {}}}});
  notificationsOn(*kernel_->notificationChannel);
  const KernelState after =
      removePluginInstance(*state._notificationChannel, "branch-coverage", kernel_->driver, state);
  EXPECT_TRUE(after._activePlugins->empty());
  const auto posted = notificationsOn(*kernel_->notificationChannel);
  // One notification is due although the plug-in had no commands; its empty list is the complete
  // command set.
  ASSERT_EQ(posted.size(), 1u);
  const auto* reconfigured =
      std::get_if<interaction::NotifyReconfigureCommands>(&posted.front().second.notification);
  ASSERT_TRUE(reconfigured);
  EXPECT_TRUE(reconfigured->commands.empty());
  // Removing a name that is not active is no error and leaves the set of plug-ins as it was.
  const KernelState unknown =
      removePluginInstance(*state._notificationChannel, "none", kernel_->driver, after);
  EXPECT_TRUE(unknown._activePlugins->empty());
}

} // namespace
} // namespace vornale::debugger::kernel
