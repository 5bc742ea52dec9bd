/*
 * Runs a debugger kernel on a simulated Nut core inside the test process and turns its answers
 * into short texts that a test can compare. `start` assembles the kernel from the session's
 * members, so what a test changes in them has to be set before that call. From then on a command
 * goes out under a fresh token number, and the methods that read responses all draw them through
 * `nextAnswer`. Answers taken off the channel but not yet wanted wait in `held_`, in order of
 * arrival. Waits poll against a deadline, so a silent kernel ends a wait instead of hanging the
 * test.
 */
#include "command_executor_session.hpp"

#include "run_control_support.hpp"

#include "debugger/expression/evaluation/services.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/commands/frame_commands.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/lua/instance.hpp"
#include "debugger/lua/source.hpp"
#include "debugger/nut/command.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/transaction.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/target/nut/tools.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

namespace vornale::e2e {

namespace kernel = debugger::kernel;
namespace nut = debugger::target::nut;
namespace target = debugger::target;
using namespace debugger::kernel::interaction;
using debugger::atomically;
using debugger::CoreId;
using debugger::FrameId;
using debugger::Location;
using debugger::ThreadId;
using debugger::Transaction;
using kernel::ActiveFrame;
using kernel::CommandRun;
using kernel::KernelState;

using namespace std::chrono_literals;

// Only the script services are filled in here. Expression services are added by
// `startLoopProgram`, before it starts the kernel.
kernel::KernelServices scriptServices() {
  kernel::KernelServices services;
  services.runScript = debugger::lua::sourceLua;
  services.newScriptInstance = debugger::lua::newLuaState;
  return services;
}

namespace {

// Threads 1 and 2 give "[1,2]", in the order of the vector; no threads give "[]".
std::string threadNumbers(const std::vector<kernel::Thread>& threads) {
  std::string text;
  for (const kernel::Thread& thread : threads)
    text += (text.empty() ? "" : ",") + std::to_string(thread.threadId.value());
  return "[" + text + "]";
}

// As the fixture's header says; others by number.
std::string answerText(const Response& answer) {
  // Separates with a bare comma, so the texts "a" and "b" become "a,b" and an empty list leaves
  // nothing after the answer's name.
  const auto joined = [](const std::vector<std::string>& texts) {
    std::string text;
    for (const std::string& item : texts)
      text += (text.empty() ? "" : ",") + item;
    return text;
  };
  // The wrapped response is described by the same function, so a wrapped `RespDone` reads "Wrapped
  // Done".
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
  // "Accepting" is the text that `run` expects as the last of a command's answers; `answerOf`
  // stops at the same marker by testing the response itself.
  if (const auto* accepting = std::get_if<AcceptingCommands>(&answer.response))
    return accepting->accepting ? "Accepting" : "NotAccepting";
  if (const auto* depth = std::get_if<RespDepth>(&answer.response))
    return "Depth " + std::to_string(depth->depth);
  if (const auto* files = std::get_if<RespSourceFiles>(&answer.response))
    return files->sourceFiles ? "SourceFiles" : "SourceFiles none";
  if (const auto* file = std::get_if<RespCurrentSourceFile>(&answer.response))
    return "SourceFile " + file->position->posFile._sourceFilename + ":" +
           std::to_string(file->position->posLine);
  // Frame 2 reads "InfoFrame verbose 2" or "InfoFrame 2". Only the request's verbosity and frame
  // number are told, nothing of the frame itself.
  if (const auto* info = std::get_if<RespInfoFrame>(&answer.response))
    return std::string("InfoFrame ") + (info->verbose.verbose ? "verbose " : "") +
           std::to_string(info->frameId.value());
  if (const auto* names = std::get_if<RespRegisterNames>(&answer.response))
    return "Names " + joined(names->names);
  if (const auto* values = std::get_if<RespRegisterValues>(&answer.response)) {
    std::vector<std::string> entries;
    // An entry is the register's number, a colon, its name and then its value with no separator. A
    // register without a value ends after its name.
    for (const auto& [number, entry] : values->registers)
      entries.push_back(std::to_string(number) + ":" +
                        std::string(translator::target::nut::regText(entry.first.first.treg)) +
                        entry.first.second.value_or(""));
    return "Values " + joined(entries);
  }
  if (const auto* changed = std::get_if<RespChangedRegisters>(&answer.response)) {
    std::vector<std::string> numbers;
    for (const std::int64_t number : changed->registers)
      numbers.push_back(std::to_string(number));
    return "Changed " + joined(numbers);
  }
  if (const auto* version = std::get_if<RespVersion>(&answer.response))
    return "Version " + version->tool.toolName;
  // A stop is cut down to one word, so tests that compare it do not depend on its details; other
  // notifications are spelled out.
  if (const auto* report = std::get_if<WrappedNotification>(&answer.response))
    return std::holds_alternative<AsyncStopped>(report->notification.notification)
               ? "Stopped"
               : "Notification " + target::test_support::describe(report->notification);
  if (const auto* exit = std::get_if<RespExit>(&answer.response))
    return "Exit " + std::to_string(exit->status);
  if (std::holds_alternative<RespRunning>(answer.response))
    return "Running";
  if (std::holds_alternative<RespStepping>(answer.response))
    return "Stepping";
  if (std::holds_alternative<RespInterruptDone>(answer.response))
    return "InterruptDone";
  if (const auto* killed = std::get_if<RespKilled>(&answer.response)) {
    std::string text;
    for (const auto& process : killed->processes)
      text += (text.empty() ? "" : ",") + std::to_string(process.value());
    return "Killed [" + text + "]";
  }
  // An answer without a parameter reads "Show nothing", which keeps the pointer from being
  // followed when it is empty.
  if (const auto* show = std::get_if<RespShowParameter>(&answer.response))
    return "Show " + (show->parameter ? kernel::parameterValue(*show->parameter) : "nothing");
  // Threads 1 and 2 with 2 current read "ThreadInfo [1,2] current 2"; with no current thread the
  // text ends in "-".
  if (const auto* info = std::get_if<RespThreadInfo>(&answer.response))
    return "ThreadInfo " + threadNumbers(info->threads) + " current " +
           (info->current ? std::to_string(info->current->value()) : "-");
  // Groups with their threads come first, then the inferiors not started, marked by "i": group 1
  // with threads 1 and 2, and inferior 2 unstarted, give "ThreadGroupInfo 1:[1,2] i2".
  if (const auto* info = std::get_if<RespThreadGroupInfo>(&answer.response)) {
    std::string text = "ThreadGroupInfo";
    for (const auto& [group, threads] : info->listed)
      text += " " + std::to_string(group.threadGroupId.value()) + ":" + threadNumbers(threads);
    for (const debugger::InferiorId inferior : info->unstarted)
      text += " i" + std::to_string(inferior.value());
    return text;
  }
  if (const auto* selected = std::get_if<RespThreadSelected>(&answer.response))
    return "ThreadSelected " + std::to_string(selected->thread.threadId.value());
  return "answer " + std::to_string(answer.index());
}

// What a handler was handed, as the text it answers.
std::string describe(const std::optional<kernel::Thread>& thread,
                     const std::optional<target::Core>& core, const target::Driver& driver,
                     const ActiveFrame& frame) {
  // A missing thread, core or location is written as "-", while a missing context, frame, view or
  // frame core leaves its word out. Addresses are in decimal, so 0x42 shows as "loc 66".
  std::string text = "thread " + (thread ? std::to_string(thread->threadId.value()) : "-");
  text += " core " + (core ? std::to_string(core->coreId.value()) : "-");
  text += frame.mFctx ? " context" : "";
  text += frame.mFrame ? " frame" : "";
  text += " loc " + (frame.mLoc ? std::to_string(frame.mLoc->locAdr._address._unAddress) : "-");
  // The driver's view reads the core's live registers; the frames of these
  // sessions have no view of their own.
  if (frame.xtview) {
    // The two views are told apart by the PC that each reads on the same core: equal values count
    // as the driver's view. A view that is empty, or one without a core to read, is told as "frame
    // view".
    const debugger::frame::ViewRegisterArgument pc{translator::target::nut::Reg::PC, std::nullopt};
    const bool live = *frame.xtview && frame.xcore &&
                      (*frame.xtview)(*frame.xcore).registerValue(pc) ==
                          driver.targetView(*frame.xcore).registerValue(pc);
    text += live ? " driver view" : " frame view";
  }
  text += frame.xcore ? " xcore " + std::to_string(frame.xcore->coreId.value()) : "";
  return text;
}

// `Step` runs `withCommandThread`, `Print` `withActiveFrame`, `Registers`
// `withCoreFrame` and `Continue` `forSelectedThreads`; each answers what it
// was handed. `Show` answers the setting's value from the state it is
// given; the feature commands answer the fixed lists.
kernel::DispatchTable tableWithProbes() {
  // Starts from the kernel's full table, so a command without a probe below keeps its real
  // handler.
  kernel::DispatchTable table = kernel::dispatchTable();
  kernel::setHandler<Step>(table, [](const CommandRun& run, const Step&, KernelState& state) {
    run.control.withCommandThread(
        state, [&](KernelState&, const kernel::Thread& thread, const target::Driver&) {
          run.answers.sendAnswer(RespOnlyText{"thread " + std::to_string(thread.threadId.value())});
        });
  });
  kernel::setHandler<Print>(table, [](const CommandRun& run, const Print&, KernelState& state) {
    // Thread and core may be missing here, whereas `withCoreFrame` below hands over both.
    // `describe` takes optionals so that it can serve the two probes alike.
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
  // `command.all` is passed on unchanged, so the answer shows which threads the kernel picks for
  // either value of it, for example "[1,2]" or "[1]".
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
  // Lists the frame numbers of the context that `withFrameRange` hands over, in that context's
  // order. An empty context leaves "frames " with its trailing blank.
  kernel::setHandler<StackListFrames>(
      table, [](const CommandRun& run, const StackListFrames& command, KernelState& state) {
        kernel::withFrameRange(run, state, command.frames,
                               [&](KernelState&, const kernel::Thread&, const target::Core&,
                                   const target::Driver&, const debugger::FrameContext& context) {
                                 std::string text;
                                 for (const auto& [number, frame] : context._frames)
                                   text +=
                                       (text.empty() ? "" : ",") + std::to_string(number.value());
                                 run.answers.sendAnswer(RespOnlyText{"frames " + text});
                               });
      });
  // Shares `respondFrameInfo` with the `SelectFrame` probe. The two differ in the verbose flag
  // alone, which `answerText` shows as the word "verbose".
  kernel::setHandler<StackInfoFrame>(
      table, [](const CommandRun& run, const StackInfoFrame& command, KernelState& state) {
        kernel::respondFrameInfo(run, state, command.frame, Verbose{true});
      });
  kernel::setHandler<SelectFrame>(
      table, [](const CommandRun& run, const SelectFrame& command, KernelState& state) {
        kernel::respondFrameInfo(run, state, command.frame, Verbose{false});
      });
  // The value goes out as plain text, so with the probes in place the answer reads "Text ..." and
  // not "Show ...", which is kept for `RespShowParameter`.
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

} // namespace

ThreadSpec onCore(std::optional<debugger::FrameContext> frames) {
  return ThreadSpec{CoreId{0}, std::move(frames)};
}

// Frames 0, 1 and 2 lie at 0x100, 0x101 and 0x102, so `describe` tells them apart as "loc 256",
// "loc 257" and "loc 258". The context is given frame id 1, which a result that merely fell back
// to frame 0 would not match.
debugger::FrameContext threeFrames() {
  debugger::FrameContext context{FrameId{1}, {}};
  for (std::uint64_t n = 0; n < 3; ++n)
    context._frames.emplace(FrameId{static_cast<std::int64_t>(n)},
                            debugger::Frame{target::test_support::at(0x100 + n), nullptr,
                                            std::nullopt, std::nullopt, std::nullopt});
  return context;
}

// The core exists from here on, before any kernel does. Both command lookups begin as null in
// shared cells, which `start` passes to the kernel. The token counter begins at 0, so the first
// command sent is number 1.
CommandExecutor::CommandExecutor()
    : startDirectory_{std::filesystem::current_path()}, dir_{"executor"},
      interpreter_{kernel::interaction::Interpreter::Console},
      options_{translator::target::nut::defaultOptionsNut()}, services_{scriptServices()},
      commandLookup_{
          std::make_shared<debugger::LockedCell<kernel::interaction::CommandLookup>>(nullptr)},
      miCommandLookup_{
          std::make_shared<debugger::LockedCell<kernel::interaction::MICommandLookup>>(nullptr)},
      core_{newNutCore()}, lastToken_{0} {}

// The working directory belongs to the whole process, so a change made during the session would
// reach the tests after it. The body runs before the members are destroyed, so `dir_` is no longer
// the current directory when its turn comes. The `error_code` overload keeps a failure from
// throwing out of the destructor, which would end the test program.
CommandExecutor::~CommandExecutor() {
  std::error_code ignored;
  std::filesystem::current_path(startDirectory_, ignored);
}

// `adjustDriver_` and `extraHandlers_` are called in here, and `executable_`, `options_` and
// `services_` are handed to the kernel, so a test sets them first. `withProbes` chooses between
// the answering probes and the kernel's real handlers.
void CommandExecutor::start(bool allowRunWithoutDebugee, bool withProbes) {
  const auto& tools = translator::target::nut::toolsNut();
  const auto options = options_;
  kernel::KernelSetup setup{tools.debuggerTool, options,     commandLookup_, miCommandLookup_,
                            interpreter_,       executable_, plugins_,       addressConversion_};
  // The lambda refers to the parameters of `start`, so it may only be called while `start` runs.
  const kernel::TargetConstructor<nut::FrontEndActions> constructTarget =
      [&](std::shared_ptr<target::ResponseChannel> responses,
          std::shared_ptr<target::NotificationChannel> notifications,
          kernel::NotificationWriter writer) {
        // The simulator has to use the channels it is given: `nextAnswer` reads the kernel's
        // response channel, and answers written elsewhere would never reach a test.
        nut::SimulatorSetup simulatorSet =
            simulatorSetup(target::makeCores({core_}), (dir_ / "state").string());
        simulatorSet.options._optInterpreter = interpreter_;
        simulatorSet.responses = std::move(responses);
        simulatorSet.notifications = std::move(notifications);
        simulatorSet.postNotification = std::move(writer);
        // The simulator's own commands run on the core, as in the debugger.
        simulatorSet.doCommand = [cell = core_.coreStateVar](const nut::Command& command) {
          return nut::doCommand([](const simulator::Notification&) {}, *cell, command);
        };
        nut::Simulator simulator = nut::newSimulator(std::move(simulatorSet));
        // Both adjustments are made before the simulator's parts are handed over below, so the
        // kernel is built with them.
        simulator.config.allowRunWithoutDebugee = allowRunWithoutDebugee;
        if (adjustDriver_)
          adjustDriver_(simulator.driver);
        return kernel::TargetParts<nut::FrontEndActions>{simulator.config, simulator.driver,
                                                         simulator.frontEnd, simulator.ending};
      };
  // The extra handlers come last, on a table that already holds the probes, so a test can put its
  // own handler in place of a probe as well.
  kernel::DispatchTable table = withProbes ? tableWithProbes() : kernel::dispatchTable();
  if (extraHandlers_)
    extraHandlers_(table);
  // The marker is taken right after this, as `run` counts answers without looking at their tokens:
  // a leftover "Accepting" would be taken for the first command's answer, and the real answer for
  // its marker.
  kernel_ = kernel::newKernel(
      std::move(setup), constructTarget,
      kernel::commandExecutor(tools.debuggerTool, options, std::move(table)), services_);
  // Attaching the target answers a marker first.
  EXPECT_EQ(awaitAnswers(1), std::vector<std::string>{"Accepting"});
}

// Enters threads straight into the driver's state, without running a program. It needs a started
// kernel, and `specs` must not be empty when `selectFirst` is set, since the first id is then
// read.
void CommandExecutor::addProgram(const std::vector<ThreadSpec>& specs, bool selectFirst) {
  const target::Driver& driver = kernel_->driver;
  // One transaction covers threads, group and selection, so the kernel's own threads see either
  // the whole program or none of it.
  atomically([&](Transaction& tx) {
    std::vector<ThreadId> ids;
    // Ids are gathered in the order of `specs`, which makes the thread selected below the one of
    // the first spec.
    for (const ThreadSpec& spec : specs)
      ids.push_back(target::newThread(tx, driver, [&](ThreadId id) {
                      kernel::Thread thread = target::test_support::thread(
                          id, target::RunStateKind::Stopped, std::nullopt, spec.core);
                      // Each thread stands at 0x42, an address apart from those of `threeFrames`,
                      // so a text shows whether a location came from the thread or from a frame.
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

// For tests that run real code: the program is linked with debug information, and the kernel gets
// its real handlers, not the probes.
void CommandExecutor::startLoopProgram() {
  linkOnePageProgram(dir_, loopProgram, DebugInformation::With);
  // The path and the expression services are set before `start`, which passes both on to the
  // kernel.
  executable_ = (dir_ / "prog.elf").string();
  services_.load.expressions = debugger::expression::nutExpressionServices();
  start(true, false);
}

// Any number already in `token` is overwritten, while its other fields are kept. Returns at once;
// the token returned carries the number by which the answers can be matched.
Token CommandExecutor::send(Command command, Token token) {
  token.tokenNumber = ++lastToken_;
  kernel_->commandChannel->write({token, std::move(command)});
  return token;
}

// For a command with exactly one answer before its marker. The two answers are counted whatever
// their tokens, so nothing else should be answering meanwhile; `answerOf` is the one that sorts by
// token.
std::vector<std::string> CommandExecutor::run(Command command, Token token) {
  send(std::move(command), std::move(token));
  std::vector<std::string> answers = awaitAnswers(2);
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers.empty() ? "" : answers.back(), "Accepting");
  // The last text is dropped as the marker. If only one text came in time the result is empty, and
  // the count expected above has already failed.
  if (!answers.empty())
    answers.pop_back();
  return answers;
}

// Hands out held answers first, since they arrived before what is still in the channel. Returns
// nothing once the deadline has passed with both empty.
std::optional<TokenResponse>
CommandExecutor::nextAnswer(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    if (!held_.empty()) {
      TokenResponse answer = std::move(held_.front());
      held_.pop_front();
      return answer;
    }
    for (TokenResponse& answer : target::test_support::takeResponses(*kernel_->responseChannel))
      held_.push_back(std::move(answer));
    // The deadline is looked at only after the channel, so a call whose deadline is already past
    // still gets an answer that is there. `takeAnswers` relies on this.
    if (held_.empty()) {
      if (std::chrono::steady_clock::now() >= deadline)
        return std::nullopt;
      std::this_thread::sleep_for(2ms);
    }
  }
}

// Collects the answers that bear the command's own number up to its marker, and leaves the rest
// for later calls. It thus works while a running program sends answers of its own.
Response CommandExecutor::answerOf(Command command, Token token) {
  const std::optional<std::int64_t> number = send(std::move(command), std::move(token)).tokenNumber;
  std::vector<Response> answers;
  // Kept apart during the loop: put back into `held_` at once, they would be handed out again and
  // again, and `nextAnswer` would reach neither the channel nor its deadline check.
  std::deque<TokenResponse> others;
  // One limit of ten seconds for the whole exchange, not for each answer.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (answers.empty() || !isAccepting(answers.back())) {
    std::optional<TokenResponse> answer = nextAnswer(deadline);
    if (!answer)
      break;
    if (answer->first.tokenNumber == number)
      answers.push_back(std::move(answer->second));
    else
      others.push_back(std::move(*answer));
  }
  // The others go back before what the channel held after them.
  held_.insert(held_.begin(), others.begin(), others.end());
  std::string got;
  for (const Response& answer : answers)
    got += " [" + answerText(answer) + "]";
  EXPECT_EQ(answers.size(), 2u) << "the command's answers:" << got;
  // The failure is recorded above without ending the test, so the caller still needs a response:
  // it gets one that reads "Error no answer".
  if (answers.size() != 2)
    return ErrorMessage{"no answer"};
  return answers.front();
}

// Takes answers of any token, and the one that satisfies `last` is included. Running out of time
// records no failure and returns what came, so the caller has to check that the awaited answer is
// there.
std::vector<Response>
CommandExecutor::answersUntil(const std::function<bool(const Response&)>& last,
                              std::chrono::milliseconds time) {
  std::vector<Response> answers;
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::optional<TokenResponse> answer = nextAnswer(deadline)) {
    answers.push_back(std::move(answer->second));
    if (last(answers.back()))
      break;
  }
  return answers;
}

std::vector<std::string> CommandExecutor::awaitAnswers(std::size_t count) {
  std::vector<std::string> texts;
  for (auto& [token, text] : awaitNumberedAnswers(count))
    texts.push_back(std::move(text));
  return texts;
}

// May return fewer than `count` when ten seconds pass, without recording a failure. Answers beyond
// `count` stay in `held_` for the next call. A token without a number is given as 0, which no
// command from `send` has.
std::vector<std::pair<std::int64_t, std::string>>
CommandExecutor::awaitNumberedAnswers(std::size_t count) {
  std::vector<std::pair<std::int64_t, std::string>> answers;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (answers.size() < count)
    if (std::optional<TokenResponse> answer = nextAnswer(deadline))
      answers.emplace_back(answer->first.tokenNumber.value_or(0), answerText(answer->second));
    else
      break;
  return answers;
}

// Does not wait: each round's deadline is the present moment, so the loop ends the first time that
// `held_` and the channel are both empty.
std::vector<std::string> CommandExecutor::takeAnswers() {
  std::vector<std::string> texts;
  while (std::optional<TokenResponse> answer = nextAnswer(std::chrono::steady_clock::now()))
    texts.push_back(answerText(answer->second));
  return texts;
}

// Notifications come from the driver and not from the response channel, so this leaves `held_`
// untouched. Console output keeps its text as sent, line end included, after the word "Console".
std::vector<std::string> CommandExecutor::takeNotifications() {
  std::vector<std::string> texts;
  for (const auto& [token, notification] :
       target::test_support::takeNotifications(kernel_->driver)) {
    if (const auto* line = std::get_if<StreamOutput>(&notification.notification);
        line && line->stream == Stream::ConsoleStream)
      texts.push_back("Console " + line->text);
    else
      texts.push_back(target::test_support::describe(notification));
  }
  return texts;
}

// The test has to hold for all threads in one reading of the map. Each round reads it in a
// transaction of its own, so a change between rounds is seen.
void CommandExecutor::awaitRunState(const std::function<bool(const target::RunState&)>& test) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto threads = debugger::atomically(
        [&](debugger::Transaction& tx) { return kernel_->driver.rendezvous->threadMap.read(tx); });
    // Without this an empty map would pass at once, before the program has any thread. A thread
    // with no run state yet also counts as not there.
    bool all = !threads.empty();
    for (const auto& [id, thread] : threads)
      all = all && thread.threadRunState && test(*thread.threadRunState);
    if (all)
      return;
    std::this_thread::sleep_for(2ms);
  }
  // Records the failure but lets the test go on, so the expectations after the call still run.
  ADD_FAILURE() << "the program did not reach the run state";
}

} // namespace vornale::e2e
