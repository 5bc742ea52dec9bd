// The command executor in the real kernel on the simulated HP-41: commands
// go to the kernel's command channel and their answers are read from its
// answer channel. Threads are made with the rendezvous's own operations.
// Where the handler of a command that uses a shared operation has not landed
// yet, the tests put a handler of their own in its entry that runs the
// operation and answers what it was handed.

#include "simulator_session.hpp"

#include "debugger/kernel/command_control.hpp"
#include "debugger/kernel/command_dispatch.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/nut/simulator.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"
#include "translator/target/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::e2e {
namespace {

namespace kernel = debugger::kernel;
namespace nut = debugger::target::nut;
namespace target = debugger::target;
using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::CoreId;
using debugger::FrameId;
using debugger::InferiorId;
using debugger::Location;
using debugger::ThreadGroupId;
using debugger::ThreadId;
using debugger::Transaction;
using kernel::ActiveFrame;
using kernel::CommandRun;
using kernel::KernelState;

using namespace std::chrono_literals;

// "Error text", "Text text", "Done", "Features a,b", "Accepting",
// "Wrapped " and the inner answer; others by number.
std::string answerText(const Response& answer) {
  const auto joined = [](const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& item : texts)
      text += (text.empty() ? "" : ",") + item;
    return text;
  };
  if (const auto* wrapped = std::get_if<WrapResp>(&answer.response))
    return "Wrapped " + answerText(*wrapped->response);
  if (const auto* features = std::get_if<RespFeatures>(&answer.response))
    return "Features " + joined(features->features);
  if (const auto* features = std::get_if<RespTargetFeatures>(&answer.response))
    return "TargetFeatures " + joined(features->features);
  if (const auto* error = std::get_if<ErrorMessage>(&answer.response))
    return "Error " + error->message;
  if (const auto* text = std::get_if<RespOnlyText>(&answer.response))
    return "Text " + text->text;
  if (std::holds_alternative<RespDone>(answer.response))
    return "Done";
  if (const auto* accepting = std::get_if<AcceptingCommands>(&answer.response))
    return accepting->accepting ? "Accepting" : "NotAccepting";
  return "answer " + std::to_string(answer.index());
}

// Frames 0 to 2 at 0x100 to 0x102, frame 1 selected.
debugger::FrameContext threeFrames() {
  debugger::FrameContext context{FrameId{1}, {}};
  for (std::uint64_t n = 0; n < 3; ++n)
    context._frames.emplace(FrameId{static_cast<std::int64_t>(n)},
                            debugger::Frame{target::test_support::at(0x100 + n), nullptr,
                                            std::nullopt, std::nullopt, std::nullopt});
  return context;
}

struct ThreadSpec {
  // Absent: the thread has no core.
  std::optional<CoreId> core;
  std::optional<debugger::FrameContext> frames;
};

ThreadSpec onCore(std::optional<debugger::FrameContext> frames = std::nullopt) {
  return ThreadSpec{CoreId{0}, std::move(frames)};
}

// What a handler was handed, as the text it answers.
std::string describe(const std::optional<kernel::Thread>& thread,
                     const std::optional<target::Core>& core, const target::Driver& driver,
                     const ActiveFrame& frame) {
  std::string text = "thread " + (thread ? std::to_string(thread->threadId.value()) : "-");
  text += " core " + (core ? std::to_string(core->coreId.value()) : "-");
  text += frame.mFctx ? " context" : "";
  text += frame.mFrame ? " frame" : "";
  text += " loc " + (frame.mLoc ? std::to_string(frame.mLoc->locAdr._address._unAddress) : "-");
  if (frame.xtview)
    text += frame.xtview->target_type() == driver.targetView.target_type() ? " driver view"
                                                                           : " frame view";
  text += frame.xcore ? " xcore " + std::to_string(frame.xcore->coreId.value()) : "";
  return text;
}

// `Step` runs `withCommandThread`, `Print` `withActiveFrame`, `Registers`
// `withCoreFrame` and `Continue` `forSelectedThreads`; each answers what it
// was handed. `Show` answers the setting's value from the state it is
// given; the feature commands answer the fixed lists.
kernel::DispatchTable tableWithProbes() {
  kernel::DispatchTable table = kernel::dispatchTable();
  kernel::setHandler<Step>(table, [](const CommandRun& run, const Step&, KernelState& state) {
    run.control.withCommandThread(
        state, [&](KernelState&, const kernel::Thread& thread, const target::Driver&) {
          run.answers.sendAnswer(RespOnlyText{"thread " + std::to_string(thread.threadId.value())});
        });
  });
  kernel::setHandler<Print>(table, [](const CommandRun& run, const Print&, KernelState& state) {
    run.control.withActiveFrame(state, [&](KernelState&,
                                           const std::optional<kernel::Thread>& thread,
                                           const std::optional<target::Core>& core,
                                           const target::Driver& driver, const ActiveFrame& frame) {
      run.answers.sendAnswer(RespOnlyText{describe(thread, core, driver, frame)});
    });
  });
  kernel::setHandler<Registers>(
      table, [](const CommandRun& run, const Registers&, KernelState& state) {
        run.control.withCoreFrame(state, [&](KernelState&, const kernel::Thread& thread,
                                             const target::Core& core, const target::Driver& driver,
                                             const ActiveFrame& frame) {
          run.answers.sendAnswer(RespOnlyText{describe(thread, core, driver, frame)});
        });
      });
  kernel::setHandler<Continue>(
      table, [](const CommandRun& run, const Continue& command, KernelState& state) {
        run.control.forSelectedThreads(
            state, command.all,
            [&](KernelState&, const std::vector<kernel::Thread>& threads, const target::Driver&) {
              std::string text;
              for (const kernel::Thread& thread : threads)
                text += (text.empty() ? "" : ",") + std::to_string(thread.threadId.value());
              run.answers.sendAnswer(RespOnlyText{"[" + text + "]"});
            });
      });
  kernel::setHandler<Show>(table, [](const CommandRun& run, const Show& show, KernelState& state) {
    run.answers.sendAnswer(
        RespOnlyText{kernel::parameterValue(*kernel::getParameter(show.parameter, state))});
  });
  kernel::setHandler<ListFeatures>(table,
                                   [](const CommandRun& run, const ListFeatures&, KernelState&) {
                                     run.answers.sendAnswer(kernel::debuggerFeatures());
                                   });
  kernel::setHandler<ListTargetFeatures>(
      table, [](const CommandRun& run, const ListTargetFeatures&, KernelState&) {
        run.answers.sendAnswer(kernel::targetFeatures());
      });
  return table;
}

class CommandExecutor : public ::testing::Test {
protected:
  // Starts the kernel on the simulator, with the test's probes in the
  // dispatch table or with the session's own executor; without
  // `allowRunWithoutDebugee` the target's configuration asks for a loaded
  // program.
  void start(bool allowRunWithoutDebugee = true, bool withProbes = true) {
    const auto& tools = translator::target::nut::toolsNut();
    const auto options = translator::target::nut::defaultOptionsNut();
    kernel::KernelSetup setup{tools.debuggerTool,
                              options,
                              std::make_shared<debugger::LockedCell<CommandLookup>>(nullptr),
                              std::make_shared<debugger::LockedCell<MICommandLookup>>(nullptr),
                              Interpreter::Console,
                              std::nullopt,
                              {},
                              target::AddressConversion{}};
    const kernel::TargetConstructor<nut::FrontEndActions> constructTarget =
        [&](std::shared_ptr<target::ResponseChannel> responses,
            std::shared_ptr<target::NotificationChannel> notifications,
            kernel::NotificationWriter writer) {
          nut::SimulatorSetup simulatorSet =
              simulatorSetup(target::makeCores({core_}), (dir_ / "state").string());
          simulatorSet.responses = std::move(responses);
          simulatorSet.notifications = std::move(notifications);
          simulatorSet.postNotification = std::move(writer);
          nut::Simulator simulator = nut::newSimulator(std::move(simulatorSet));
          simulator.config.allowRunWithoutDebugee = allowRunWithoutDebugee;
          return kernel::TargetParts<nut::FrontEndActions>{simulator.config, simulator.driver,
                                                           simulator.frontEnd};
        };
    if (withProbes)
      kernel_ = kernel::newKernel(std::move(setup), constructTarget,
                                  kernel::commandExecutor(tools.debuggerTool, options,
                                                          tableWithProbes()),
                                  kernel::KernelServices{});
    else
      kernel_ = kernel::runKernel(std::move(setup), constructTarget, kernel::KernelServices{});
    // Attaching the target answers a marker first.
    EXPECT_EQ(awaitAnswers(1), std::vector<std::string>{"Accepting"});
  }

  // New threads with one process group, in one transaction; the first
  // becomes current when asked.
  void addProgram(const std::vector<ThreadSpec>& specs, bool selectFirst = true) {
    const target::Driver& driver = kernel_->driver;
    atomically([&](Transaction& tx) {
      std::vector<ThreadId> ids;
      for (const ThreadSpec& spec : specs)
        ids.push_back(target::newThread(tx, driver, [&](ThreadId id) {
                        kernel::Thread thread = target::test_support::thread(
                            id, target::RunStateKind::Sleeping, std::nullopt, spec.core);
                        thread.threadLocation =
                            std::make_shared<const Location>(target::test_support::at(0x42));
                        thread._frameContext = spec.frames;
                        return thread;
                      }).threadId);
      target::newThreadGroupProcess(tx, driver, ids, "HP-41 Nut");
      if (selectFirst)
        target::setThreadContext(tx, driver, ids.front(), false);
    });
  }

  // The answers of one command, without its marker (which must follow).
  std::vector<std::string> run(Command command, Token token = {}) {
    token.tokenNumber = ++lastToken_;
    kernel_->commandChannel->write({token, std::move(command)});
    std::vector<std::string> answers = awaitAnswers(2);
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers.empty() ? "" : answers.back(), "Accepting");
    if (!answers.empty())
      answers.pop_back();
    return answers;
  }

  std::vector<std::string> awaitAnswers(std::size_t count) {
    std::vector<std::string> texts;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (texts.size() < count && std::chrono::steady_clock::now() < deadline) {
      for (const TokenResponse& answer :
           target::test_support::takeResponses(*kernel_->responseChannel))
        texts.push_back(answerText(answer.second));
      if (texts.size() < count)
        std::this_thread::sleep_for(2ms);
    }
    return texts;
  }

  ScratchDirectory dir_{"executor"};
  target::Core core_ = newNutCore();
  std::optional<kernel::Kernel<nut::FrontEndActions>> kernel_;
  std::int64_t lastToken_ = 0;
};

Token tokenWith(std::vector<kernel::ThreadContext> contexts,
                std::optional<FrameId> frame = std::nullopt) {
  Token token;
  token.tokenThreadContext = std::move(contexts);
  token.tokenFrame = frame;
  return token;
}

const std::string notBound = "Error thread not bound to a core";

struct ResolutionCase {
  std::string situation;
  bool allowRunWithoutDebugee;
  std::vector<ThreadSpec> program; // empty: none
  bool current;
  Token token;
  Command command;
  std::string answer;
};

class Resolution : public CommandExecutor, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(Resolution, AnswersWhatTheCommandWorksOnOrWhyNot) {
  const ResolutionCase& c = GetParam();
  start(c.allowRunWithoutDebugee);
  if (!c.program.empty())
    addProgram(c.program, c.current);
  EXPECT_EQ(run(c.command, c.token), std::vector<std::string>{c.answer}) << c.situation;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Resolution,
    ::testing::Values(
        ResolutionCase{"nothing loaded, a program needed: thread",
                       false,
                       {onCore()},
                       true,
                       {},
                       Step{1},
                       "Error no executable loaded (try 'exec-file <filename>')"},
        ResolutionCase{"nothing loaded, a program needed: frame",
                       false,
                       {onCore()},
                       true,
                       {},
                       Print{},
                       "Text thread - core - loc -"},
        ResolutionCase{"no thread, no program",
                       true,
                       {},
                       false,
                       {},
                       Step{1},
                       "Error program not running, maybe you want to use the 'run' command to "
                       "start it?"},
        ResolutionCase{"a program, no current thread",
                       true,
                       {onCore()},
                       false,
                       {},
                       Step{1},
                       "Error no thread specified and no current thread"},
        ResolutionCase{"no current thread: frame",
                       true,
                       {onCore()},
                       false,
                       {},
                       Print{},
                       "Text thread - core - loc -"},
        ResolutionCase{"token thread 9 unknown: thread",
                       true,
                       {onCore()},
                       true,
                       tokenWith({kernel::ThreadIdContext{ThreadId{9}}}),
                       Step{1},
                       "Error invalid thread id: 9"},
        ResolutionCase{"token thread 9 unknown: core frame",
                       true,
                       {onCore()},
                       true,
                       tokenWith({kernel::ThreadIdContext{ThreadId{9}}}),
                       Registers{},
                       notBound},
        ResolutionCase{"thread without a core: frame",
                       true,
                       {ThreadSpec{}},
                       true,
                       {},
                       Print{},
                       "Text thread 1 core - loc -"},
        ResolutionCase{"thread without a core: core frame",
                       true,
                       {ThreadSpec{}},
                       true,
                       {},
                       Registers{},
                       notBound},
        ResolutionCase{"core missing from the table",
                       true,
                       {ThreadSpec{CoreId{7}, {}}},
                       true,
                       {},
                       Print{},
                       notBound},
        ResolutionCase{"token frame 5 of frames 0-2",
                       true,
                       {onCore(threeFrames())},
                       true,
                       tokenWith({}, FrameId{5}),
                       Print{},
                       "Error no such frame: 5"},
        ResolutionCase{"token frame -1",
                       true,
                       {onCore(threeFrames())},
                       true,
                       tokenWith({}, FrameId{-1}),
                       Registers{},
                       "Error no such frame: -1"},
        ResolutionCase{"token frame, no frame context",
                       true,
                       {onCore()},
                       true,
                       tokenWith({}, FrameId{0}),
                       Print{},
                       "Error no such frame: 0"},
        ResolutionCase{"token frame 2 of frames 0-2",
                       true,
                       {onCore(threeFrames())},
                       true,
                       tokenWith({}, FrameId{2}),
                       Registers{},
                       "Text thread 1 core 0 context frame loc 258 frame view xcore 0"},
        ResolutionCase{"the context's selected frame",
                       true,
                       {onCore(threeFrames())},
                       true,
                       {},
                       Print{},
                       "Text thread 1 core 0 context frame loc 257 frame view xcore 0"},
        ResolutionCase{"no frame context",
                       true,
                       {onCore()},
                       true,
                       {},
                       Registers{},
                       "Text thread 1 core 0 loc 66 driver view xcore 0"},
        ResolutionCase{"group entry before a thread entry",
                       true,
                       {onCore(), onCore()},
                       true,
                       tokenWith({kernel::ThreadGroupContext{ThreadGroupId{1}},
                                  kernel::ThreadIdContext{ThreadId{2}}}),
                       Step{1},
                       "Text thread 2"},
        ResolutionCase{"group and inferior entries only",
                       true,
                       {onCore(), onCore()},
                       true,
                       tokenWith({kernel::ThreadGroupContext{ThreadGroupId{1}},
                                  kernel::InferiorContext{InferiorId{1}}}),
                       Step{1},
                       "Text thread 1"}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) {
      return "Case" + std::to_string(info.index);
    });

struct SelectionCase {
  std::string situation;
  bool all;
  std::vector<kernel::ThreadContext> contexts;
  std::string answer;
};

class Selection : public CommandExecutor, public ::testing::WithParamInterface<SelectionCase> {};

// Threads 1 and 2 in group 1 (inferior 1), thread 3 in group 2 (inferior
// 2), thread 4 in group 3 (inferior 3), which gets group 2 as a sub-group.
TEST_P(Selection, SelectsInAscendingThreadOrder) {
  const SelectionCase& c = GetParam();
  start();
  addProgram({onCore(), onCore()});
  addProgram({onCore()}, false);
  addProgram({onCore()}, false);
  atomically([&](Transaction& tx) {
    kernel_->driver.rendezvous->threadGroups.modify(tx, [](kernel::ThreadGroups groups) {
      groups.at(ThreadGroupId{3}).threadGroupThreadGroups.push_back(ThreadGroupId{2});
      return groups;
    });
  });
  EXPECT_EQ(run(Continue{c.all}, tokenWith(c.contexts)), std::vector<std::string>{c.answer})
      << c.situation;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Selection,
    ::testing::Values(
        SelectionCase{"all, whatever the context",
                      true,
                      {kernel::ThreadGroupContext{ThreadGroupId{4}}},
                      "Text [1,2,3,4]"},
        SelectionCase{"empty context", false, {}, "Text [1,2,3,4]"},
        SelectionCase{"thread 2", false, {kernel::ThreadIdContext{ThreadId{2}}}, "Text [2]"},
        SelectionCase{"thread 9", false, {kernel::ThreadIdContext{ThreadId{9}}}, "Text []"},
        SelectionCase{"group 4",
                      false,
                      {kernel::ThreadGroupContext{ThreadGroupId{4}}},
                      "Error no such thread group: 4"},
        SelectionCase{"inferior 2", false, {kernel::InferiorContext{InferiorId{2}}}, "Text [3]"},
        SelectionCase{"inferior 9",
                      false,
                      {kernel::InferiorContext{InferiorId{9}}},
                      "Error no such inferior: i9"},
        SelectionCase{"group with a sub-group",
                      false,
                      {kernel::ThreadGroupContext{ThreadGroupId{3}}},
                      "Text [3,4]"},
        SelectionCase{
            "group entry, then thread entry",
            false,
            {kernel::ThreadGroupContext{ThreadGroupId{1}}, kernel::ThreadIdContext{ThreadId{3}}},
            "Text [1,2]"}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) {
      return "Case" + std::to_string(info.index);
    });

TEST_F(CommandExecutor, SelectionOfThreadNineAmongTwoAndOfAMissingInferior) {
  start();
  addProgram({onCore(), onCore()});
  EXPECT_EQ(run(Continue{false}, tokenWith({kernel::ThreadIdContext{ThreadId{9}}})),
            std::vector<std::string>{"Text []"});
  EXPECT_EQ(run(Continue{false}, tokenWith({kernel::InferiorContext{InferiorId{2}}})),
            std::vector<std::string>{"Error no such inferior: i2"});
  EXPECT_EQ(run(Continue{false}), std::vector<std::string>{"Text [1,2]"});
}

TEST_F(CommandExecutor, SetAnswersAndTheNextCommandSeesTheNewState) {
  start();
  EXPECT_EQ(run(Set{kernel::PageHeight{24}}), std::vector<std::string>{"Done"});
  EXPECT_EQ(run(Show{kernel::PageHeight{0}}), std::vector<std::string>{"Text 24"});
  EXPECT_EQ(run(Set{kernel::Interpreter{Interpreter::MI}}),
            std::vector<std::string>{"Error interpreter not allowed to change"});
  EXPECT_EQ(run(Show{kernel::Interpreter{Interpreter::MI}}),
            std::vector<std::string>{"Text console"});
}

TEST_F(CommandExecutor, TheSessionsOwnExecutorChangesSettingsAndSaysWhatItCannotRunYet) {
  start(true, false);
  EXPECT_EQ(run(Set{kernel::PageHeight{24}}), std::vector<std::string>{"Done"});
  EXPECT_EQ(run(Show{kernel::PageHeight{0}}),
            std::vector<std::string>{"Error command not handled yet: Show"});
}

TEST_F(CommandExecutor, FeaturesAreTheSameWithOrWithoutAProgram) {
  start();
  const std::vector<std::string> features{
      "Features thread-info,frozen-varobjs,pending-breakpoints"};
  const std::vector<std::string> targetFeatures{"TargetFeatures async"};
  EXPECT_EQ(run(ListFeatures{}), features);
  EXPECT_EQ(run(ListTargetFeatures{}), targetFeatures);
  addProgram({onCore()});
  EXPECT_EQ(run(ListFeatures{}), features);
  EXPECT_EQ(run(ListTargetFeatures{}), targetFeatures);
}

TEST_F(CommandExecutor, ACommandWithoutHandlerSaysSo) {
  start();
  EXPECT_EQ(run(Echo{"hello"}), std::vector<std::string>{"Error command not handled yet: Echo"});
  EXPECT_EQ(run(SetCompleter{}),
            std::vector<std::string>{"Error command not handled yet: SetCompleter"});
}

TEST_F(CommandExecutor, AWrappedCommandsAnswerIsWrappedAndItsMarkerIsNot) {
  start();
  const auto wrapped = [](Command inner) {
    return WrapCommand{Interpreter::MI, [](const TokenResponse&) {},
                       [](const TokenNotification&) {},
                       std::make_shared<const Command>(std::move(inner))};
  };
  EXPECT_EQ(run(wrapped(Set{kernel::PageHeight{3}})), std::vector<std::string>{"Wrapped Done"});
  EXPECT_EQ(run(wrapped(Echo{"x"})),
            std::vector<std::string>{"Wrapped Error command not handled yet: Echo"});
}

TEST_F(CommandExecutor, CommandsThatNeverReachTheKernelAreInternalErrorsAndTheSessionGoesOn) {
  start();
  const auto nested = std::make_shared<const Command>(
      WrapCommand{Interpreter::MI, {}, {}, std::make_shared<const Command>(Echo{"x"})});
  const std::vector<std::pair<Command, std::string>> cases{
      {EndMarker{},
       "Error internal error: handleCommand: EndMarker closes a queued block and never reaches "
       "the kernel"},
      {InterpreterExec{Interpreter::Console, "echo"},
       "Error internal error: handleCommand: InterpreterExec is run by its interpreter and never "
       "reaches the kernel"},
      {WrapCommand{Interpreter::Console, {}, {}, nested},
       "Error internal error: handleCommand: a WrapCommand inside a WrapCommand"},
  };
  for (const auto& [command, answer] : cases)
    EXPECT_EQ(run(command), std::vector<std::string>{answer});
  EXPECT_EQ(run(Set{kernel::PageHeight{5}}), std::vector<std::string>{"Done"});
}

} // namespace
} // namespace vornale::e2e
