#pragma once
// What every command handler shares: the executor's fixed inputs, the fixed
// answers, the frame context a command works in (`ActiveFrame`), and the
// operations bound to one command: its answers and notifications, and the
// steps that find its thread, core and frame, select the threads of a
// run-control command and change a setting, each answering the fixed text
// that says why it cannot go on.

#include "common/tool.hpp"
#include "debugger/frame.hpp"
#include "debugger/frame/view.hpp"
#include "debugger/kernel/command_answers.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/kernel/parameter.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/script_threads.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/transaction.hpp"
#include "debugger/types.hpp"
#include "object/nut/options.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vornale::debugger::kernel {

// ---------------------------------------------------------------------------
// Fixed answers

// The features of `ListFeatures` and `ListTargetFeatures`, whatever is loaded.
const interaction::RespFeatures& debuggerFeatures();     // thread-info, frozen-varobjs, ...
const interaction::RespTargetFeatures& targetFeatures(); // async

// The refusals that several commands share.
inline constexpr const char* noExecutableLoadedText =
    "no executable loaded (try 'exec-file <filename>')";
inline constexpr const char* threadNotBoundText = "thread not bound to a core";
inline constexpr const char* notEnoughFramesText = "not enough frames in stack";
inline constexpr const char* noCurrentLocationText = "no current location for thread";
inline constexpr const char* noSuchThreadText = "no such thread";
inline constexpr const char* noSuitableCoreText = "no suitable core";
inline constexpr const char* noValidThreadGroupText = "no valid thread group";
inline constexpr const char* noCurrentSourceFileText = "no current source file";
inline constexpr const char* noCoreText = "no core";
inline constexpr const char* noCurrentInferiorText = "no current inferior";
inline constexpr const char* expectsAddressText = "expects address expression";
inline constexpr const char* historyEmptyText = "history is empty";
inline constexpr const char* onlyLuaSourcesText =
    "can only source Lua files, which need to have .lua extension";
inline constexpr const char* programNotRunningText =
    "program not running, maybe you want to use the 'run' command to start it?";
inline constexpr const char* noCurrentThreadText = "no thread specified and no current thread";

// "stack-args without debug info" and the like.
std::string withoutDebugInfoText(interaction::VariablesKind kind);

// Whether no program is loaded while the target needs one to run.
bool withoutNeededProgram(const KernelState& state, const DebuggerConfig& config);

bool isThreadContext(const ThreadContext& context);
bool isInferiorContext(const ThreadContext& context);

// ---------------------------------------------------------------------------
// The frame context of a command

// Every field is absent in `emptyActiveFrame`. With a selected frame all five
// are present (the frame's location and view); without a frame the context
// and frame are absent, the location is the thread's own and the view the
// driver's.
struct ActiveFrame {
  std::optional<FrameContext> mFctx;
  std::optional<Frame> mFrame;
  std::optional<Location> mLoc;
  // Register and memory access, given the core.
  std::optional<frame::ViewFunction> xtview;
  std::optional<target::Core> xcore;
};

inline const ActiveFrame emptyActiveFrame{};

inline const interaction::CommandContext emptyCommandContext{};

// ---------------------------------------------------------------------------
// The operations bound to one command

// Sends one answer of the command, followed by the end-of-command marker.
using AnswerOperation = std::function<void(interaction::Response)>;

// The rest of a command; it changes the state in place. An operation that
// answers a refusal itself does not call it and leaves the state as it was.
using ThreadContinuation = std::function<void(KernelState&, const Thread&, const target::Driver&)>;
using ActiveFrameContinuation = std::function<void(KernelState&, const std::optional<Thread>&,
                                                   const std::optional<target::Core>&,
                                                   const target::Driver&, const ActiveFrame&)>;
// The frame's view and core are present.
using CoreFrameContinuation = std::function<void(KernelState&, const Thread&, const target::Core&,
                                                 const target::Driver&, const ActiveFrame&)>;
using SelectedThreadsContinuation =
    std::function<void(KernelState&, const std::vector<Thread>&, const target::Driver&)>;

class CommandControl {
public:
  // The stop-location displays that a changed setting rebuilds go through
  // `disassembly`.
  CommandControl(const DebuggerConfig& config, const StopDisassembly& disassembly,
                 const interaction::Token& token, AnswerOperation answer);

  // The thread of the first thread entry of the token's context; group and
  // inferior entries are skipped.
  const std::optional<ThreadId>& tokenThread() const { return tokenThread_; }

  // The token's thread, else the current one, looked up in the driver's
  // thread table; or the text that says why there is none. Reads only.
  std::expected<Thread, std::string> resolveThread(Transaction& tx,
                                                   const target::Driver& driver) const;

  // The thread and its core, either absent when they do not resolve; in one
  // transaction.
  interaction::CommandContext currentCommandContext(const KernelState& state) const;

  // Runs the rest of a command that needs a thread, or answers why there is
  // none (no program loaded while one is needed, or the resolution's text).
  void withCommandThread(KernelState& state, const ThreadContinuation& continuation) const;

  // Runs the rest of a command with its thread, core and frame, each absent
  // when it does not resolve (no program loaded while one is needed, no
  // thread, a thread without a core). A stopped thread's frames are those
  // it keeps, else its stack unwound now; the thread handed on carries
  // them. Answers only a core missing from the core table, a frame number
  // that the thread lacks, and a stack that cannot be unwound when the
  // command names a frame.
  void withActiveFrame(KernelState& state, const ActiveFrameContinuation& continuation) const;

  // As `withActiveFrame`, answering "thread not bound to a core" when the
  // thread, the view or the core is missing.
  void withCoreFrame(KernelState& state, const CoreFrameContinuation& continuation) const;

  // As `withCoreFrame` for a command that shows the thread's frames: the
  // thread is read with its core in one transaction, which answers the
  // refusal (`refuseRunning`, a step of that transaction) instead when the
  // thread reads running (`target::readsRunning`). So the frames are those
  // of the stop last told, read from one state of the thread, and a refusal
  // comes before the record of the stop that ends the run.
  void withStoppedCoreFrame(KernelState& state,
                            const std::function<void(Transaction&)>& refuseRunning,
                            const CoreFrameContinuation& continuation) const;

  // Runs a run-control command on every thread (with `all`, or when the
  // token names none), or on what the token's first context entry names:
  // a thread (none when it does not exist) or the threads of a thread group
  // or of an inferior's group, with its sub-groups. Ascending thread order.
  // Answers an unknown group or inferior.
  void forSelectedThreads(KernelState& state, bool all,
                          const SelectedThreadsContinuation& continuation) const;

  // Changes one setting and answers `RespDone` or the refusal; the state is
  // the one the change yields in both cases.
  void setParameterAndRespond(KernelState& state, const Parameter& parameter) const;

  void sendAnswer(interaction::Response answer) const { answer_(std::move(answer)); }

  // Whether the last frame step found the thread's registers moving
  // (`target::registersMove`), so that its views refuse them.
  bool registersMoved() const { return registersMoved_; }
  // Whether it found the thread asleep in a run (`target::registersAsleep`),
  // so that frame 0's registers read while the core sleeps on.
  bool registersAsleep() const { return registersAsleep_; }
  // Whether a register of that sleeping thread has been refused since, its
  // core woken: from then on its registers move.
  bool registersWoke() const { return registersWoke_ && *registersWoke_; }

private:
  // `withActiveFrame` and `withCoreFrame`, refusing a thread that reads
  // running when `refuseRunning` is given.
  void withFrameOf(KernelState& state, const std::function<void(Transaction&)>* refuseRunning,
                   const ActiveFrameContinuation& continuation) const;
  void withCoreFrameOf(KernelState& state, const std::function<void(Transaction&)>* refuseRunning,
                       const CoreFrameContinuation& continuation) const;

  // The executor's, which outlive every command.
  const DebuggerConfig& config_;
  const StopDisassembly& disassembly_;
  interaction::Token token_;
  AnswerOperation answer_;
  std::optional<ThreadId> tokenThread_;
  mutable bool registersMoved_ = false;
  mutable bool registersAsleep_ = false;
  mutable std::shared_ptr<const bool> registersWoke_;
};

// ---------------------------------------------------------------------------
// The executor's inputs and one command's binding

// What stays fixed while the kernel runs: the tool and options that the
// debugger's main program gives, and what the kernel gives when it starts.
// The register type's enumeration, equality and text form are those of the
// Nut's `Reg`, which the handlers use directly.
struct ExecutorEnv {
  // Answered by `Version`.
  common::ToolArch tool;
  // For loading programs.
  translator::target::nut::NutOptions options;
  DebuggerConfig config;
  KernelServices services;
  interaction::ExternalInteraction external;
  // The kernel thread reads it; `Source` queues its script's end there.
  std::shared_ptr<CommandChannel> commandChannel;
  // The answers of tokens that carry no channel of their own.
  std::shared_ptr<target::ResponseChannel> responseChannel;
  std::shared_ptr<target::NotificationChannel> notificationChannel;
  // The threads of the scripts that `Source` started; joined when the
  // executor goes.
  std::shared_ptr<ScriptThreads> scriptThreads = std::make_shared<ScriptThreads>();
  // The threads that `Quit` started to end the debugger. They are joined
  // when the executor goes, after the kernel thread's last command and
  // before the target ends.
  std::shared_ptr<std::vector<std::jthread>> endingThreads =
      std::make_shared<std::vector<std::jthread>>();
};

// A command as the handlers see it: its token with the rewriting of its
// answers and events, the operations bound to them, and the command to
// dispatch on (the inner one of a `WrapCommand`).
struct CommandRun {
  const ExecutorEnv& env;
  interaction::TokenPlus tokenPlus;
  CommandAnswers answers;
  CommandControl control;
  const interaction::Command& command;
  // The command as it arrived, its `WrapCommand` included.
  const interaction::Command& received;
};

// Binds the operations to the command. A `WrapCommand` is unwrapped one
// level: its answers become `WrapResp` and its events `WrapNotify` with its
// writers, and its interpreter is recorded; a plain command's pass as they
// are. `env` and `command` outlive the result.
CommandRun bindCommand(const ExecutorEnv& env, const interaction::TokenCommand& command);

} // namespace vornale::debugger::kernel
