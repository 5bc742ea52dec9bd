#pragma once
// The command executor's end-to-end fixture: the real kernel on the
// simulated HP-41, whose command channel the tests write and whose answer
// channel they read, with threads made by the rendezvous's own operations.
// Where the handler of a command that uses a shared operation has not
// landed yet, the fixture's dispatch table holds a handler of its own in
// its entry that runs the operation and answers what it was handed: `Step`
// runs `withCommandThread`, `Print` `withActiveFrame`, `Registers`
// `withCoreFrame`, `Continue` `forSelectedThreads`, `Show` answers the
// setting's value, `StackListFrames` answers the numbers of the frames
// `withFrameRange` hands over, `StackInfoFrame` and `SelectFrame` run
// `respondFrameInfo`, verbose and not.

#include "simulator_session.hpp"

#include "debugger/frame.hpp"
#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/run_state.hpp"
#include "object/nut/options.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::e2e {

// Services that run scripts as the debugger does, and nothing else.
debugger::kernel::KernelServices scriptServices();

struct ThreadSpec {
  // Absent: the thread has no core.
  std::optional<debugger::CoreId> core;
  std::optional<debugger::FrameContext> frames;
};

// A thread on core 0, with the frames given.
ThreadSpec onCore(std::optional<debugger::FrameContext> frames = std::nullopt);

// Frames 0 to 2 at 0x100 to 0x102, frame 1 selected.
debugger::FrameContext threeFrames();

// Each command's answers are read as texts: "Error text", "Text text",
// "Done", "Features a,b", "Accepting", "Wrapped " and the inner answer,
// "Version name", "Exit n", "Running", "Stepping", "InterruptDone", "Killed
// [pids]", "Show value" (or "Show nothing"), "ThreadInfo [ids] current n"
// (or "-"), "ThreadGroupInfo g:[ids] ...", "ThreadSelected n",
// "Stopped" for a stop report, "Depth 3", "SourceFiles" (or "SourceFiles
// none"), "SourceFile a.s:4", "InfoFrame verbose 2", "Names a,b", "Values
// 0:a,2:c[1]", "Changed 0,1".
class CommandExecutor : public ::testing::Test {
protected:
  // The members' construction and destruction, with the kernel's, are
  // compiled once, in command_executor_session.cpp.
  CommandExecutor();
  ~CommandExecutor() override;

  // Starts the kernel on the simulator, with the test's probes in the
  // dispatch table or with the session's own executor; without
  // `allowRunWithoutDebugee` the target's configuration asks for a loaded
  // program.
  void start(bool allowRunWithoutDebugee = true, bool withProbes = true);
  // Links `loopProgram` with debug information and starts the session's
  // own executor on it, conditions evaluated.
  void startLoopProgram();

  // New threads with one process group, in one transaction, stopped at
  // 0x0042; the first becomes current when asked.
  void addProgram(const std::vector<ThreadSpec>& specs, bool selectFirst = true);

  // The answers of one command, without its marker (which must follow).
  std::vector<std::string> run(debugger::kernel::interaction::Command command,
                               debugger::kernel::interaction::Token token = {});

  // The one answer of a command as the kernel sent it under the command's
  // token; its marker must follow. The answers under other tokens that come
  // meanwhile stay for the next reader. `ErrorMessage` "no answer" when
  // none came in time; a test failure names the answers of the command
  // when they are not the answer and the marker.
  debugger::kernel::interaction::Response answerOf(debugger::kernel::interaction::Command command,
                                                   debugger::kernel::interaction::Token token = {});

  // The one answer of the command as the alternative expected; a test
  // failure (with the error's text, if it is one) and an empty answer
  // otherwise.
  template <typename Answer>
  Answer answerAs(debugger::kernel::interaction::Command command,
                  debugger::kernel::interaction::Token token = {}) {
    const debugger::kernel::interaction::Response answer =
        answerOf(std::move(command), std::move(token));
    if (const auto* typed = std::get_if<Answer>(&answer.response))
      return *typed;
    const auto* error = std::get_if<debugger::kernel::interaction::ErrorMessage>(&answer.response);
    ADD_FAILURE() << "unexpected answer " << answer.index() << " "
                  << (error ? error->message : std::string());
    return Answer{};
  }

  // Writes the command without waiting for an answer; gives its token.
  debugger::kernel::interaction::Token send(debugger::kernel::interaction::Command command,
                                            debugger::kernel::interaction::Token token = {});

  // The answers until one passes the test (that one included) or the time
  // is up; the answers after it stay for the next reader.
  std::vector<debugger::kernel::interaction::Response>
  answersUntil(const std::function<bool(const debugger::kernel::interaction::Response&)>& last,
               std::chrono::milliseconds time = std::chrono::seconds(10));

  // The next answer with its token, those held back by an earlier reader
  // first; none when none comes by the deadline. Every reader of the
  // kernel's answers goes through it, so that none takes another's.
  std::optional<debugger::kernel::interaction::TokenResponse>
  nextAnswer(std::chrono::steady_clock::time_point deadline);

  // Waits up to 10 s for that many answers; gives those that came.
  std::vector<std::string> awaitAnswers(std::size_t count);
  // The same with the token number of each answer (0: none).
  std::vector<std::pair<std::int64_t, std::string>> awaitNumberedAnswers(std::size_t count);
  // The answers that came so far, without waiting.
  std::vector<std::string> takeAnswers();

  // The notifications posted so far, as texts: "Console text" for console
  // lines, otherwise as the rendezvous tests describe them.
  std::vector<std::string> takeNotifications();

  // Waits up to 10 s until the program has threads and the run state of
  // each passes the test.
  void awaitRunState(const std::function<bool(const debugger::target::RunState&)>& test);

  // The working directory as the test began: the debugger's commands may
  // change it (setting the working directory), and the tests that follow in
  // the same process must start where this one did.
  std::filesystem::path startDirectory_;
  ScratchDirectory dir_;
  // The program the session loads before its first command; absent: none.
  std::optional<std::string> executable_;
  // The interpreter the debugger runs with.
  debugger::kernel::interaction::Interpreter interpreter_;
  // The debugger's options and services for the session.
  translator::target::nut::NutOptions options_;
  debugger::kernel::KernelServices services_;
  // Changes the dispatch table before the kernel starts.
  std::function<void(debugger::kernel::DispatchTable&)> extraHandlers_;
  // Changes the simulator's driver before the kernel gets it.
  std::function<void(debugger::target::Driver&)> adjustDriver_;
  // How the session turns numbers into addresses and back.
  debugger::target::AddressConversion addressConversion_;
  // The lookups that Lua's command lines go through; empty ones at first.
  std::shared_ptr<debugger::LockedCell<debugger::kernel::interaction::CommandLookup>>
      commandLookup_;
  std::shared_ptr<debugger::LockedCell<debugger::kernel::interaction::MICommandLookup>>
      miCommandLookup_;
  // The session's dormant plug-ins.
  std::vector<debugger::lua::DormantPlugin> plugins_;
  debugger::target::Core core_;
  std::optional<debugger::kernel::Kernel<debugger::target::nut::FrontEndActions>> kernel_;
  std::int64_t lastToken_;

private:
  // The answers taken from the channel that no reader has had yet.
  std::deque<debugger::kernel::interaction::TokenResponse> held_;
};

} // namespace vornale::e2e
