#include "debugger/kernel/commands/command_control.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/kernel/commands/variable_commands.hpp"
#include "debugger/target/breakpoint_hit.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/target/run_state.hpp"
#include "object/nut/instruction.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

using interaction::ErrorMessage;

const interaction::RespFeatures& debuggerFeatures() {
  static const interaction::RespFeatures features{
      {"thread-info", "frozen-varobjs", "pending-breakpoints"}};
  return features;
}

const interaction::RespTargetFeatures& targetFeatures() {
  static const interaction::RespTargetFeatures features{{"async"}};
  return features;
}

std::string withoutDebugInfoText(interaction::VariablesKind kind) {
  return std::string(interaction::variablesKindText(kind)) + " without debug info";
}

bool withoutNeededProgram(const KernelState& state, const DebuggerConfig& config) {
  return !state._executable && !config.allowRunWithoutDebugee;
}

bool isThreadContext(const ThreadContext& context) {
  return std::holds_alternative<ThreadIdContext>(context);
}

bool isInferiorContext(const ThreadContext& context) {
  return std::holds_alternative<InferiorContext>(context);
}

namespace {

std::optional<ThreadId> firstThreadEntry(const std::vector<ThreadContext>& contexts) {
  const auto found = std::find_if(contexts.begin(), contexts.end(), isThreadContext);
  if (found == contexts.end())
    return std::nullopt;
  return std::get<ThreadIdContext>(*found).thread;
}

// The view, with every register write that succeeds noted in `written`; no
// view stays none.
frame::ViewFunction notingRegisterWrites(frame::ViewFunction view, std::shared_ptr<bool> written) {
  if (!view)
    return view;
  return [view = std::move(view), written = std::move(written)](const target::Core& core) {
    frame::TargetView noted = view(core);
    noted.setRegisterValue = [store = std::move(noted.setRegisterValue),
                              written](const frame::ViewRegisterArgument& which,
                                       const frame::ViewValue& value) {
      std::expected<void, std::string> stored = store(which, value);
      if (stored)
        *written = true;
      return stored;
    };
    return noted;
  };
}

// The frames with every frame's view noting its register writes in
// `written`, so that a write through any frame of the thread (the frame a
// command works in, the frame a variable object is bound to) is noted.
FrameContext notingFrameWrites(FrameContext context, const std::shared_ptr<bool>& written) {
  for (auto& [level, frame] : context._frames)
    frame.frameView = notingRegisterWrites(std::move(frame.frameView), written);
  return context;
}

// The view with its registers refused, as GDB refuses those of a running
// thread, and its memory read and written as it stands; no view stays none.
frame::ViewFunction refusingRegisters(frame::ViewFunction view) {
  if (!view)
    return view;
  return [view = std::move(view)](const target::Core& core) {
    frame::TargetView refused = view(core);
    const auto running = [] { return std::unexpected(std::string(selectedThreadRunningText)); };
    refused.registerValue = [running](const frame::ViewRegisterArgument&)
        -> std::expected<frame::ViewValue, std::string> { return running(); };
    refused.setRegisterValue =
        [running](const frame::ViewRegisterArgument&,
                  const frame::ViewValue&) -> std::expected<void, std::string> {
      return running();
    };
    refused.registerValues =
        [running]() -> std::expected<std::vector<std::pair<frame::ViewRegister, frame::ViewValue>>,
                                     std::string> { return running(); };
    refused.registerArrays =
        [running]() -> std::expected<std::vector<frame::ViewRegisterArray>, std::string> {
      return running();
    };
    return refused;
  };
}

// The result, with a refusal because the core has woken noted in `woke`.
template <typename Result> Result notingWake(Result result, bool& woke) {
  if (!result && result.error() == selectedThreadRunningText)
    woke = true;
  return result;
}

// The registers of a frame of a thread asleep in a run: frame 0's those of
// the core while it sleeps on (`Driver::asleepView`), each refusal once it
// has woken noted in `woke`; the others refused, as no stop unwound the
// stack they stand on.
frame::ViewFunction asleepFrameView(const target::Driver& driver, FrameId level,
                                    frame::ViewFunction view, std::shared_ptr<bool> woke) {
  if (!view || level.value() != 0)
    return refusingRegisters(std::move(view));
  if (!driver.asleepView)
    return view;
  return [asleep = driver.asleepView, woke = std::move(woke)](const target::Core& core) {
    frame::TargetView noted = asleep(core, selectedThreadRunningText);
    noted.registerValue = [read = std::move(noted.registerValue),
                           woke](const frame::ViewRegisterArgument& which) {
      return notingWake(read(which), *woke);
    };
    noted.setRegisterValue = [store = std::move(noted.setRegisterValue),
                              woke](const frame::ViewRegisterArgument& which,
                                    const frame::ViewValue& value) {
      return notingWake(store(which, value), *woke);
    };
    noted.registerValues = [list = std::move(noted.registerValues), woke] {
      return notingWake(list(), *woke);
    };
    noted.registerArrays = [list = std::move(noted.registerArrays), woke] {
      return notingWake(list(), *woke);
    };
    return noted;
  };
}

// The thread once in `registerReadsOwed` while the command that judged its
// registers answers, from the judging transaction (`owe`) to the end of
// the command's work on its frame; none when it owes nothing.
class OwedRegisterRead {
public:
  explicit OwedRegisterRead(const target::Driver& driver) : driver_(driver) {}
  OwedRegisterRead(const OwedRegisterRead&) = delete;
  OwedRegisterRead& operator=(const OwedRegisterRead&) = delete;
  ~OwedRegisterRead() {
    if (!owed_)
      return;
    atomically([&](Transaction& tx) {
      driver_.rendezvous->registerReadsOwed.modify(tx, [&](std::multiset<ThreadId> owed) {
        owed.erase(owed.find(*owed_));
        return owed;
      });
    });
  }

  // A step of the judging transaction; taken back with it.
  void owe(Transaction& tx, ThreadId thread) {
    driver_.rendezvous->registerReadsOwed.modify(tx, [&](std::multiset<ThreadId> owed) {
      owed.insert(thread);
      return owed;
    });
  }
  // Once the judging transaction has committed.
  void committed(std::optional<ThreadId> thread) { owed_ = thread; }

private:
  const target::Driver& driver_;
  std::optional<ThreadId> owed_;
};

// A register write (the program counter, the return stack) leaves the
// stopped thread's location and kept frames behind the core's state: the
// thread is placed afresh at the program counter (`relocateThread`). A
// thread that runs meanwhile gets its location from its next stop.
void relocateAfterRegisterWrite(const DebuggerConfig& config, const KernelState& state,
                                const target::Driver& driver, const target::Core& core, ThreadId id,
                                FrameId selected) {
  const Threads threads =
      atomically([&](Transaction& tx) { return driver.rendezvous->threadMap.read(tx); });
  const auto thread = threads.find(id);
  if (thread == threads.end() || !thread->second.threadLocation || !thread->second.threadRunState ||
      !target::debuggerInControl(*thread->second.threadRunState))
    return;
  const auto pc = driver.targetView(core).registerValue(
      frame::ViewRegisterArgument{translator::target::nut::Reg::PC, std::nullopt});
  const auto* address = pc ? std::get_if<expression::AddressValue<expression::DQT>>(&*pc) : nullptr;
  if (!address)
    return;
  relocateThread(config, driver, state, core, id, address->address, selected);
}

// Whether the state holds variable objects, the console's or a script's.
bool holdsVariableObjects(const KernelState& state) {
  return !state._variables->_varMap.empty() ||
         std::ranges::any_of(*state._luaVariables,
                             [](const auto& entry) { return !entry.second._varMap.empty(); });
}

// The places of the thread's frames on the return stack, frame 0 at its
// location.
std::vector<std::optional<FramePlace>>
threadPlaces(const DebuggerConfig& config, const KernelState& state, const target::Driver& driver,
             const target::Core& core, const Thread& thread) {
  if (!thread.threadLocation)
    return {};
  return varFramePlaces(varEvalContext(config, state, thread, core, driver.targetView),
                        simpleFrameContext(driver.targetView, *thread.threadLocation));
}

// The variable objects of every table after a register write of the
// thread moved its frames from the places `before`.
void keepStandingObjects(const DebuggerConfig& config, KernelState& state,
                         const target::Driver& driver, const target::Core& core, ThreadId id,
                         const std::vector<std::optional<FramePlace>>& before) {
  const Threads threads =
      atomically([&](Transaction& tx) { return driver.rendezvous->threadMap.read(tx); });
  const auto thread = threads.find(id);
  if (thread == threads.end())
    return;
  const auto after = threadPlaces(config, state, driver, core, thread->second);
  const std::shared_ptr<const target::RunState>& stop = thread->second.threadRunState;
  state._variables = std::make_shared<const Variables>(
      varPlacesAfterWrite(*state._variables, id, stop, before, after));
  auto tables = *state._luaVariables;
  for (auto& [lua, table] : tables)
    table = varPlacesAfterWrite(table, id, stop, before, after);
  state._luaVariables = std::make_shared<const std::map<lua::LuaId, Variables>>(std::move(tables));
}

// The frames of the thread's stop: those it keeps, else its stack unwound
// now (and kept), so that every frame of a stop can be named from the first
// command after it; none while the thread executes or before its first
// stop; or why the stack cannot be unwound.
std::expected<std::optional<FrameContext>, std::string>
stopFrames(const DebuggerConfig& config, const target::Driver& driver, const KernelState& state,
           const Thread& thread, const target::Core& core) {
  if (thread._frameContext)
    return thread._frameContext;
  const Location* stop = stoppedLocation(thread);
  if (!stop)
    return std::nullopt;
  auto unwound = determineFrameContext(config, driver, state, ThreadFrames{thread, core, *stop});
  if (!unwound)
    return std::unexpected(std::move(unwound.error()));
  return std::optional<FrameContext>(std::move(*unwound));
}

} // namespace

CommandControl::CommandControl(const DebuggerConfig& config, const StopDisassembly& disassembly,
                               const interaction::Token& token, AnswerOperation answer)
    : config_(config), disassembly_(disassembly), token_(token), answer_(std::move(answer)),
      tokenThread_(firstThreadEntry(token.tokenThreadContext)) {}

std::expected<Thread, std::string>
CommandControl::resolveThread(Transaction& tx, const target::Driver& driver) const {
  const target::Rendezvous& rendezvous = *driver.rendezvous;
  std::optional<ThreadId> id = tokenThread_;
  if (!id)
    id = rendezvous.currentThread.read(tx);
  if (!id)
    return std::unexpected(target::programExists(tx, driver) ? noCurrentThreadText
                                                             : programNotRunningText);
  const Threads threads = rendezvous.threadMap.read(tx);
  const auto found = threads.find(*id);
  if (found == threads.end())
    return std::unexpected("invalid thread id: " + std::to_string(id->value()));
  return found->second;
}

interaction::CommandContext CommandControl::currentCommandContext(const KernelState& state) const {
  const target::Driver& driver = *state._driver;
  return atomically([&](Transaction& tx) {
    const std::expected<Thread, std::string> thread = resolveThread(tx, driver);
    if (!thread)
      return emptyCommandContext;
    if (!thread->threadCore)
      return interaction::CommandContext{std::nullopt, *thread};
    const target::Cores cores = target::getCores(tx, driver);
    const auto core = cores.find(*thread->threadCore);
    return interaction::CommandContext{
        core == cores.end() ? std::nullopt : std::optional<target::Core>(core->second), *thread};
  });
}

void CommandControl::withCommandThread(KernelState& state,
                                       const ThreadContinuation& continuation) const {
  if (withoutNeededProgram(state, config_)) {
    sendAnswer(ErrorMessage{noExecutableLoadedText});
    return;
  }
  // The continuation may replace the state's driver; this one stays alive.
  const std::shared_ptr<const target::Driver> driver = state._driver;
  const std::expected<Thread, std::string> thread =
      atomically([&](Transaction& tx) { return resolveThread(tx, *driver); });
  if (!thread) {
    sendAnswer(ErrorMessage{thread.error()});
    return;
  }
  continuation(state, *thread, *driver);
}

void CommandControl::withActiveFrame(KernelState& state,
                                     const ActiveFrameContinuation& continuation) const {
  withFrameOf(state, nullptr, continuation);
}

void CommandControl::withFrameOf(KernelState& state,
                                 const std::function<void(Transaction&)>* refuseRunning,
                                 const ActiveFrameContinuation& continuation) const {
  const std::shared_ptr<const target::Driver> driver = state._driver;
  if (withoutNeededProgram(state, config_)) {
    continuation(state, std::nullopt, std::nullopt, *driver, emptyActiveFrame);
    return;
  }
  // The thread and the cores in one read: the core is the one the thread
  // has in it, and a refused thread is judged on the thread read.
  bool refused = false;
  // Whether the thread's registers move (`target::registersMove`): every
  // view of it then refuses them, frame 0's and those of the frames it
  // keeps from its last stop alike. Or whether it sleeps in a run
  // (`target::registersAsleep`): frame 0's are then read while the core
  // sleeps on. Either way the thread's next stop is told only once the
  // command is done (`OwedRegisterRead`), so that what it answers from this
  // reading comes before that stop's record.
  bool moving = false;
  bool asleep = false;
  OwedRegisterRead owed(*driver);
  const auto [thread, cores] = atomically([&](Transaction& tx) {
    std::expected<Thread, std::string> resolved = resolveThread(tx, *driver);
    refused = false;
    if (resolved && refuseRunning && target::readsRunning(tx, *driver, *resolved)) {
      (*refuseRunning)(tx);
      refused = true;
    }
    moving = resolved && !refused && target::registersMove(tx, *driver, *resolved);
    asleep = resolved && !refused && !moving && target::registersAsleep(tx, *driver, *resolved);
    if (moving || asleep)
      owed.owe(tx, resolved->threadId);
    return std::pair{std::move(resolved), target::getCores(tx, *driver)};
  });
  if (moving || asleep)
    owed.committed(thread->threadId);
  registersMoved_ = moving;
  registersAsleep_ = asleep;
  const auto woke = std::make_shared<bool>(false);
  registersWoke_ = woke;
  if (refused)
    return;
  if (!thread) {
    continuation(state, std::nullopt, std::nullopt, *driver, emptyActiveFrame);
    return;
  }
  if (!thread->threadCore) {
    continuation(state, *thread, std::nullopt, *driver, emptyActiveFrame);
    return;
  }
  const auto core = cores.find(*thread->threadCore);
  if (core == cores.end()) {
    sendAnswer(ErrorMessage{threadNotBoundText});
    return;
  }
  const auto written = std::make_shared<bool>(false);
  // A thread that moves is not unwound: its registers are no stop's.
  auto frames = moving
                    ? std::expected<std::optional<FrameContext>, std::string>(thread->_frameContext)
                    : stopFrames(config_, *driver, state, *thread, core->second);
  // A stack that cannot be unwound leaves a command that names no frame
  // the thread's own location.
  if (!frames && token_.tokenFrame) {
    sendAnswer(ErrorMessage{std::move(frames.error())});
    return;
  }
  if (frames && *frames && (moving || asleep))
    for (auto& [level, kept] : (*frames)->_frames)
      kept.frameView = moving ? refusingRegisters(std::move(kept.frameView))
                              : asleepFrameView(*driver, level, std::move(kept.frameView), woke);
  const Thread current = frameContext(
      *thread, frames && *frames ? std::optional(notingFrameWrites(std::move(**frames), written))
                                 : std::nullopt);
  const std::optional<FrameContext>& context = current._frameContext;
  // Where the frames stood before a write the command may make, for the
  // variable objects bound to them.
  const auto before = holdsVariableObjects(state) && !moving
                          ? threadPlaces(config_, state, *driver, core->second, *thread)
                          : std::vector<std::optional<FramePlace>>{};
  if (!token_.tokenFrame && !context) {
    const ActiveFrame frameless{
        std::nullopt, std::nullopt,
        thread->threadLocation ? std::optional<Location>(*thread->threadLocation) : std::nullopt,
        notingRegisterWrites(moving ? refusingRegisters(driver->targetView)
                             : asleep
                                 ? asleepFrameView(*driver, FrameId{0}, driver->targetView, woke)
                                 : driver->targetView,
                             written),
        core->second};
    continuation(state, current, core->second, *driver, frameless);
  } else {
    const FrameId number = token_.tokenFrame ? *token_.tokenFrame : context->_activeFrame;
    const Frame* frame = nullptr;
    if (context) {
      const auto found = context->_frames.find(number);
      frame = found == context->_frames.end() ? nullptr : &found->second;
    }
    if (!frame) {
      sendAnswer(ErrorMessage{"no such frame: " + std::to_string(number.value())});
      return;
    }
    const ActiveFrame selected{*context, *frame, frame->frameLocation, frame->frameView,
                               core->second};
    continuation(state, current, core->second, *driver, selected);
  }
  if (*written) {
    relocateAfterRegisterWrite(config_, state, *driver, core->second, thread->threadId,
                               context ? context->_activeFrame : FrameId{0});
    if (!before.empty())
      keepStandingObjects(config_, state, *driver, core->second, thread->threadId, before);
  }
}

void CommandControl::withCoreFrame(KernelState& state,
                                   const CoreFrameContinuation& continuation) const {
  withCoreFrameOf(state, nullptr, continuation);
}

void CommandControl::withStoppedCoreFrame(KernelState& state,
                                          const std::function<void(Transaction&)>& refuseRunning,
                                          const CoreFrameContinuation& continuation) const {
  withCoreFrameOf(state, &refuseRunning, continuation);
}

void CommandControl::withCoreFrameOf(KernelState& state,
                                     const std::function<void(Transaction&)>* refuseRunning,
                                     const CoreFrameContinuation& continuation) const {
  withFrameOf(state, refuseRunning,
              [&](KernelState& current, const std::optional<Thread>& thread,
                  const std::optional<target::Core>&, const target::Driver& driver,
                  const ActiveFrame& frame) {
                if (!thread || !frame.xtview || !frame.xcore) {
                  sendAnswer(ErrorMessage{threadNotBoundText});
                  return;
                }
                continuation(current, *thread, *frame.xcore, driver, frame);
              });
}

void CommandControl::forSelectedThreads(KernelState& state, bool all,
                                        const SelectedThreadsContinuation& continuation) const {
  const std::shared_ptr<const target::Driver> driver = state._driver;
  const target::Rendezvous& rendezvous = *driver->rendezvous;
  const auto [threads, groups] = atomically([&](Transaction& tx) {
    return std::pair(rendezvous.threadMap.read(tx), rendezvous.threadGroups.read(tx));
  });
  const auto everyThread = [&] {
    std::vector<Thread> selection;
    for (const auto& [id, thread] : threads)
      selection.push_back(thread);
    return selection;
  };
  // The threads of the group and its sub-groups that the table holds.
  const auto groupThreads = [&](ThreadGroupId group) -> std::optional<std::vector<Thread>> {
    if (!groups.contains(group)) {
      sendAnswer(ErrorMessage{"no such thread group: " + std::to_string(group.value())});
      return std::nullopt;
    }
    const std::vector<ThreadId> members = allThreadsInGroup(group, groups);
    const std::set<ThreadId> wanted(members.begin(), members.end());
    std::vector<Thread> selection;
    for (const auto& [id, thread] : threads)
      if (wanted.contains(id))
        selection.push_back(thread);
    return selection;
  };

  const std::vector<ThreadContext>& contexts = token_.tokenThreadContext;
  if (all || contexts.empty()) {
    continuation(state, everyThread(), *driver);
    return;
  }
  const std::optional<std::vector<Thread>> selection = std::visit(
      common::overloaded{
          [&](const ThreadIdContext& entry) -> std::optional<std::vector<Thread>> {
            const auto found = threads.find(entry.thread);
            if (found == threads.end())
              return std::vector<Thread>{};
            return std::vector<Thread>{found->second};
          },
          [&](const ThreadGroupContext& entry) { return groupThreads(entry.group); },
          [&](const InferiorContext& entry) -> std::optional<std::vector<Thread>> {
            const std::optional<Inferior> inferior =
                target::lookupInferior(*driver, entry.inferior);
            if (!inferior) {
              sendAnswer(ErrorMessage{"no such inferior: " + common::show(entry.inferior)});
              return std::nullopt;
            }
            // An inferior whose program has not started has no threads.
            if (!inferior->inferiorThreadGroup)
              return std::vector<Thread>{};
            return groupThreads(*inferior->inferiorThreadGroup);
          },
      },
      contexts.front());
  if (selection)
    continuation(state, *selection, *driver);
}

void CommandControl::setParameterAndRespond(KernelState& state, const Parameter& parameter) const {
  SetParameterResult changed = setParameter(config_, disassembly_, parameter, std::move(state));
  state = std::move(changed.second);
  if (changed.first)
    sendAnswer(interaction::RespDone{});
  else
    sendAnswer(ErrorMessage{changed.first.error()});
}

CommandRun bindCommand(const ExecutorEnv& env, const interaction::TokenCommand& command) {
  const auto& [token, outer] = command;
  const auto* wrap = std::get_if<interaction::WrapCommand>(&outer.command);
  const AnswerWrapper answerWrapper =
      wrap ? wrapAnswersFor(wrap->responses) : AnswerWrapper(unwrappedAnswer);
  interaction::TokenPlus tokenPlus = interaction::noTokenPlus;
  tokenPlus.token = token;
  if (wrap) {
    tokenPlus.wrapr = [answerWrapper](std::shared_ptr<const interaction::Response> answer) {
      return std::make_shared<const interaction::Response>(answerWrapper(*answer));
    };
    tokenPlus.wrapn =
        [writer = wrap->notifications](std::shared_ptr<const interaction::Notification> event) {
          return std::make_shared<const interaction::Notification>(
              interaction::WrapNotify{writer, std::move(event)});
        };
    tokenPlus.minterp = wrap->interpreter;
  }
  CommandAnswers answers(token, env.responseChannel, env.notificationChannel, answerWrapper);
  CommandControl control(
      env.config, env.services.load.disassembly, token,
      [answers](interaction::Response answer) { answers.sendAnswer(std::move(answer)); });
  return CommandRun{env,
                    std::move(tokenPlus),
                    std::move(answers),
                    std::move(control),
                    wrap ? *wrap->command : outer,
                    outer};
}

} // namespace vornale::debugger::kernel
