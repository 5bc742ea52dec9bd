// The session and run-control commands in the real kernel on the simulated
// HP-41 with no program loaded: what each answers, what it asks of run
// control, and what it leaves in the session record.

#include "command_executor_session.hpp"

#include "common/show.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/semihosting.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::e2e {
namespace {

namespace kernel = debugger::kernel;
namespace interaction = debugger::kernel::interaction;
namespace target = debugger::target;
using namespace debugger::kernel::interaction;
using debugger::ThreadGroupId;
using debugger::ThreadId;
using kernel::KernelState;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// `Echo` answers what the session record holds: the remote address, the
// program's arguments, whether the program's terminal is open in the record
// and in the semihosting state, and the address conversion's number of
// address 0.
void addStateProbe(kernel::DispatchTable& table) {
  kernel::setHandler<Echo>(table, [](const kernel::CommandRun& run, const Echo&,
                                     KernelState& state) {
    std::string text =
        "remote " + (state._remoteAddress ? common::show(*state._remoteAddress) : std::string("-"));
    text += " args";
    for (const std::string& argument : *state._programArguments)
      text += " " + argument;
    text += state._inferiorTTY ? " tty" : " no-tty";
    const target::HostHandle semihosting =
        state._semiHostingState->with([](const target::SemiHostingState& s) { return s.mTty; });
    text += semihosting ? " semihosting-tty" : " no-semihosting-tty";
    if (state._addressConversion.addressToNumber)
      text += " conversion " +
              std::to_string(state._addressConversion.addressToNumber(debugger::FullAddress{}));
    run.answers.sendAnswer(RespOnlyText{text});
  });
}

// Lua instances whose scripts run, as `Source` would leave them: `PluginList`
// records two (numbers 1 and 2), keeping their stop flags; `LuaInstances`
// answers the running scripts' numbers and the flags.
struct RunningScripts {
  std::vector<debugger::lua::KeptLuaState> scripts;

  void addProbes(kernel::DispatchTable& table) {
    for (const std::int64_t number : {1, 2})
      scripts.push_back(debugger::lua::KeptLuaState{
          nullptr, debugger::lua::LuaId{number}, std::make_shared<std::mutex>(),
          std::make_shared<std::atomic<bool>>(false), nullptr});
    kernel::setHandler<PluginList>(
        table, [this](const kernel::CommandRun& run, const PluginList&, KernelState& state) {
          state = kernel::withField<&KernelState::_runningScripts>(std::move(state), scripts);
          run.answers.sendAnswer(RespDone{});
        });
    kernel::setHandler<LuaInstances>(
        table, [this](const kernel::CommandRun& run, const LuaInstances&, KernelState& state) {
          std::string text = "running";
          for (const auto& script : *state._runningScripts)
            text += " " + std::to_string(script.luaId.unLuaId);
          text += " stopped";
          for (const auto& script : scripts)
            text += script.luaStop->load() ? " " + std::to_string(script.luaId.unLuaId) : "";
          run.answers.sendAnswer(RespOnlyText{text});
        });
  }
};

class SessionCommands : public CommandExecutor {
protected:
  void startSession(bool allowRunWithoutDebugee = true) {
    extraHandlers_ = addStateProbe;
    start(allowRunWithoutDebugee, false);
    // The start-up load has posted its notifications once a command ran.
    run(NullCommand{});
    takeNotifications();
  }

  std::string probeState() {
    const Strings answers = run(Echo{""});
    return answers.empty() ? std::string() : answers.front();
  }

  // The answers of a command that run control answers itself, with their
  // token numbers.
  std::vector<std::pair<std::int64_t, std::string>> runControl(Command command, std::size_t count,
                                                               Token token = {}) {
    send(std::move(command), std::move(token));
    return awaitNumberedAnswers(count);
  }
};

std::vector<std::pair<std::int64_t, std::string>> numbered(std::int64_t token,
                                                           const Strings& texts) {
  std::vector<std::pair<std::int64_t, std::string>> answers;
  for (const std::string& text : texts)
    answers.emplace_back(token, text);
  return answers;
}

TEST_F(SessionCommands, SimpleCommandsAnswerWithTheirMarker) {
  startSession();
  EXPECT_EQ(run(NullCommand{}), Strings{"Done"});
  EXPECT_EQ(run(Version{}),
            Strings{"Version " + translator::target::nut::toolsNut().debuggerTool.toolName});
  EXPECT_EQ(run(Show{kernel::ShowLogging{}}), Strings{"Show nothing"});
  EXPECT_EQ(takeNotifications(), Strings{});
}

TEST_F(SessionCommands, AnInterruptOfNoThreadEndsAtOnce) {
  startSession();
  send(Interrupt{});
  EXPECT_EQ(awaitAnswers(2), (Strings{"InterruptDone", "Accepting"}));
}

TEST_F(SessionCommands, TheProbeIsItsOwnAnswer) {
  startSession();
  send(ProbeAccepting{});
  send(NullCommand{});
  EXPECT_EQ(awaitAnswers(3), (Strings{"Accepting", "Done", "Accepting"}));
}

// One program started without an executable, through its life: run,
// refused steps, interrupts, a single step, continues and kills. The
// started calculator runs through its empty memory: the interrupt answers
// through its own token, and the run it ends (or the kill) is told that
// commands are accepted again through the run's token.
TEST_F(SessionCommands, RunControlAnswersThroughTheCommandsToken) {
  startSession();
  const std::int64_t runToken = lastToken_ + 1;
  EXPECT_EQ(runControl(interaction::Run{}, 2), numbered(runToken, {"Running", "NotAccepting"}));
  const Strings started = takeNotifications();
  EXPECT_NE(std::find(started.begin(), started.end(), "NotifyThreadCreated (1, 1)"), started.end());
  send(ProbeAccepting{});
  EXPECT_EQ(awaitAnswers(1), Strings{"NotAccepting"});

  // Refused as a continue is, the marker after it lets the next line run.
  EXPECT_EQ(run(Step{3}), Strings{"Error cannot step, target is running"});
  send(ProbeAccepting{});
  EXPECT_EQ(awaitAnswers(1), Strings{"NotAccepting"});

  std::int64_t token = lastToken_ + 1;
  EXPECT_EQ(runControl(Interrupt{}, 3),
            (std::vector<std::pair<std::int64_t, std::string>>{
                {token, "InterruptDone"}, {token, "Stopped"}, {runToken, "Accepting"}}));
  EXPECT_EQ(run(Interrupt{}), Strings{"Error target already stopped"});

  token = lastToken_ + 1;
  EXPECT_EQ(runControl(StepInstruction{1}, 4),
            numbered(token, {"Stepping", "NotAccepting", "Stopped", "Accepting"}));

  const std::int64_t continued = lastToken_ + 1;
  EXPECT_EQ(runControl(Continue{}, 2), numbered(continued, {"Running", "NotAccepting"}));
  EXPECT_EQ(run(Continue{}), Strings{"Error cannot continue, target not stopped"});

  Token group;
  group.tokenThreadContext = {kernel::ThreadGroupContext{ThreadGroupId{4}}};
  EXPECT_EQ(run(Interrupt{}, group), Strings{"Error no such thread group: 4"});
  send(ProbeAccepting{});
  EXPECT_EQ(awaitAnswers(1), Strings{"NotAccepting"}) << "no stop was requested";

  // The kill ends the run at once, which tells the run's token that
  // commands are accepted again, beside the kill's own answers.
  token = lastToken_ + 1;
  std::vector<std::pair<std::int64_t, std::string>> killed = runControl(Abort{}, 3);
  std::ranges::sort(killed);
  EXPECT_EQ(killed, (std::vector<std::pair<std::int64_t, std::string>>{
                        {continued, "Accepting"}, {token, "Accepting"}, {token, "Killed [1]"}}));
  EXPECT_EQ(run(Abort{}), Strings{"Error process does not exist"});
}

TEST_F(SessionCommands, InterruptStopsTheRunningScriptsInsteadOfTheProgram) {
  RunningScripts lua;
  extraHandlers_ = [&](kernel::DispatchTable& table) {
    addStateProbe(table);
    lua.addProbes(table);
  };
  start(true, false);
  send(interaction::Run{});
  EXPECT_EQ(awaitAnswers(2), (Strings{"Running", "NotAccepting"}));
  EXPECT_EQ(run(PluginList{}), Strings{"Done"});
  EXPECT_EQ(run(LuaInstances{}), Strings{"Text running 1 2 stopped"});
  EXPECT_EQ(run(Interrupt{}), Strings{"Done"});
  EXPECT_EQ(run(LuaInstances{}), Strings{"Text running stopped 1 2"});
  send(ProbeAccepting{});
  EXPECT_EQ(awaitAnswers(1), Strings{"NotAccepting"}) << "the program runs on";
  takeNotifications();
}

// The probe after a Ctrl-C taken for the scripts takes a stop request that
// the interrupt left to no one, finding no script to end, while it is still
// pending: the stop answers the probe, which answers nothing itself. A
// request that a command made stays that command's; with none pending, and
// for any other probe, the probe answers at once. (Thread 7 is no thread of
// a program: run control serves no request of it.)
TEST_F(SessionCommands, AScriptInterruptsProbeTakesTheStopAskedForByNoOne) {
  startSession();
  const auto request = [&](bool pending, const TokenPlus& requester) {
    debugger::atomically([&](debugger::Transaction& tx) {
      kernel_->driver.rendezvous->targetStop.write(
          tx, target::TargetStop{pending, {ThreadId{7}}, requester});
    });
  };
  const auto requester = [&] {
    return debugger::atomically([&](debugger::Transaction& tx) {
      return std::get<2>(kernel_->driver.rendezvous->targetStop.read(tx)).token.tokenNumber;
    });
  };
  const ProbeAccepting afterScripts{.takesStopOfNoOne = true};

  request(true, noTokenPlus);
  send(ProbeAccepting{});
  EXPECT_EQ(awaitAnswers(1), Strings{"Accepting"}) << "a plain probe only asks";
  EXPECT_FALSE(requester());
  const Token probe = send(afterScripts);
  EXPECT_EQ(run(NullCommand{}), Strings{"Done"}) << "the probe gave no answer of its own";
  EXPECT_EQ(requester(), probe.tokenNumber);

  TokenPlus command;
  command.token = interaction::numToken(500);
  request(true, command);
  send(afterScripts);
  EXPECT_EQ(awaitAnswers(1), Strings{"Accepting"});
  EXPECT_EQ(requester(), 500);

  request(false, noTokenPlus);
  send(afterScripts);
  EXPECT_EQ(awaitAnswers(1), Strings{"Accepting"});
  EXPECT_FALSE(requester());
}

TEST_F(SessionCommands, WithoutAProgramWhereOneIsNeededNothingRuns) {
  startSession(false);
  const Strings refused{"Error no executable loaded (try 'exec-file <filename>')"};
  EXPECT_EQ(run(Step{1}), refused);
  EXPECT_EQ(run(interaction::Run{}), refused);
  EXPECT_EQ(run(Abort{}), refused);
  EXPECT_EQ(takeNotifications(), Strings{}) << "no program was started";
}

TEST_F(SessionCommands, SettingsOfTheRecordAreReplacedWhole) {
  startSession();
  EXPECT_EQ(run(ProgramArguments{{"a", "b"}}), Strings{"Done"});
  EXPECT_EQ(probeState(), "Text remote - args a b no-tty no-semihosting-tty");
  EXPECT_EQ(run(ProgramArguments{{}}), Strings{"Done"});
  EXPECT_EQ(probeState(), "Text remote - args no-tty no-semihosting-tty");

  EXPECT_EQ(run(TargetRemote{RemoteDevice{"/dev/ttyS0"}}), Strings{"Done"});
  EXPECT_EQ(run(TargetRemote{RemoteHostAddress{std::nullopt, "calc", 0}}), Strings{"Done"});
  EXPECT_EQ(probeState(), "Text remote calc:0 args no-tty no-semihosting-tty");

  EXPECT_EQ(run(Set{kernel::PageHeight{24}}), Strings{"Done"});
  EXPECT_EQ(run(Show{kernel::PageHeight{0}}), Strings{"Show 24"});
}

TEST_F(SessionCommands, ANewAddressConversionIsNeverAnswered) {
  startSession();
  auto conversion = std::make_shared<target::AddressConversion>();
  conversion->addressToNumber = [](const debugger::FullAddress&) { return 77; };
  send(ReconfigureMemory{conversion});
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(takeAnswers(), Strings{});
  EXPECT_EQ(probeState(), "Text remote - args no-tty no-semihosting-tty conversion 77");
  EXPECT_EQ(takeNotifications(), Strings{});
}

TEST_F(SessionCommands, QuitAnswersOnceWithoutMarkerAndEndsTheDebugger) {
  startSession();
  const std::int64_t token = lastToken_ + 1;
  send(Quit{3});
  EXPECT_EQ(awaitNumberedAnswers(1), numbered(token, {"Exit 3"}));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(takeAnswers(), Strings{});
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  Strings posted;
  while (posted.empty() && std::chrono::steady_clock::now() < deadline) {
    posted = takeNotifications();
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(posted, Strings{"Terminate 3"});
}

TEST_F(SessionCommands, QuitThroughAWrapAnswersWrapped) {
  startSession();
  send(WrapCommand{Interpreter::MI, [](const TokenResponse&) {}, [](const TokenNotification&) {},
                   std::make_shared<const Command>(Quit{5})});
  EXPECT_EQ(awaitAnswers(1), Strings{"Wrapped Exit 5"});
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(takeAnswers(), Strings{});
}

// The terminal that the test holds by its controlling side.
struct Terminal {
  Terminal() {
    int device = -1;
    char name[256];
    if (::openpty(&controller, &device, name, nullptr, nullptr) == 0) {
      path = name;
      ::close(device);
    }
  }
  ~Terminal() { ::close(controller); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Whether the other side has been closed by everyone, waiting a little.
  bool hungUp() const {
    pollfd entry{controller, POLLIN, 0};
    return ::poll(&entry, 1, 200) == 1 && (entry.revents & POLLHUP) != 0;
  }

  int controller = -1;
  std::string path;
};

TEST_F(SessionCommands, QuitClosesTheProgramsTerminalEverywhere) {
  Terminal terminal;
  ASSERT_FALSE(terminal.path.empty());
  options_._optTTY = terminal.path;
  startSession();
  EXPECT_EQ(probeState(), "Text remote - args tty semihosting-tty");
  EXPECT_FALSE(terminal.hungUp());
  send(Quit{0});
  EXPECT_EQ(awaitAnswers(1), Strings{"Exit 0"});
  EXPECT_TRUE(terminal.hungUp());
  // The kernel still reads commands until the debugger has ended, but runs
  // none: nothing happens after a quit.
  send(Echo{""});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(takeAnswers(), Strings{});
}

} // namespace
} // namespace vornale::e2e
