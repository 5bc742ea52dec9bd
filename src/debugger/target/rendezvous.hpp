#pragma once
// The state that the debugger kernel and the target share: the kernel's
// answer and notification channels, the breakpoint tables, the threads,
// thread groups and inferiors of the program under test, the current
// selection, the Lua notification subscriptions and the target's execution.
// The kernel thread, the simulator's executor, the front end and the Lua
// notification deliverer all reach it through the driver.
//
// Every member but the interpreter and the installation mutex is a
// transactional variable or channel, so each operation below is either a
// transaction step (it takes the caller's `Transaction&` and does nothing
// once that transaction is abandoned) or runs one transaction of its own;
// none of them waits.

#include "common/address.hpp"
#include "common/tool.hpp"
#include "debugger/fair_mutex.hpp"
#include "debugger/frame.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/kernel/inferior.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/interpreter.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/kernel/scripts/notifications.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/types.hpp"
#include "debugger/transaction.hpp"
#include "debugger/types.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

using ResponseChannel = TChan<kernel::interaction::TokenResponse>;
using NotificationChannel = TChan<kernel::interaction::TokenNotification>;

// A pending stop request: whether one is pending, the threads it is for and
// the command it serves.
using TargetStop = std::tuple<bool, std::set<ThreadId>, kernel::interaction::TokenPlus>;

// A thread as one run of the program knows it: its number and its
// program's thread group. A restart gives the new program's thread the
// number of the one it killed, in a group of its own.
struct RunThread {
  ThreadId thread;
  std::optional<ThreadGroupId> group;
};

// The front end runs each stop's displays and command list for the
// kernel, at the console as in an MI session. The stops count what they posted, the kernel what
// has run; while something posted has not run, the kernel takes no later
// command (only the parts of those actions, and an interrupt or a quit).
struct StopActions {
  std::uint64_t displaysPosted = 0;
  std::uint64_t displaysRun = 0;
  std::uint64_t listsPosted = 0;
  std::uint64_t listsRun = 0;
  // The posts when the kernel took the command that runs now; none for a
  // part of a stop's actions. A stop with actions that comes after it was
  // taken makes a resume of that command find the program running: it was
  // taken while the program ran.
  std::optional<std::uint64_t> takenAfter;
  // Whether the command that runs now is a script's call, whose answers go
  // to the script alone.
  bool takenFromScript = false;
  // Whether the command that runs now is a command of a stop's list.
  bool takenFromList = false;
  // Whether the program runs on a resume (a `continue`, a step) that a
  // stop's list made, from that resume until a stop is told: an interrupt
  // then stops it and ends the lists, as while a list is left to run,
  // whatever else runs (a script of the session's, whose end alone would
  // leave the log point's lists running the program on).
  bool listResumed = false;
  // The program's run, counted up by each kill or restart that a user's
  // command makes: the actions of the stops posted before it are void
  // (`kernel::interaction::Command::programRun`).
  std::uint64_t programRun = 1;
  // The same for the commands of the stops' lists alone, counted up with
  // `programRun` and also by an interrupt that ends the lists left: their
  // commands are void then, while the displays of the stops told still run.
  std::uint64_t listProgramRun = 1;
  // The user's kills and restarts that the kernel has read (taken, or
  // waiting for the actions of the stops before them) and neither carried
  // out nor answered without killing: until then the program's run waits
  // where it stands, and no stop of it is told, to anyone; a kill that is
  // refused or fails lets it go on. A stop that came before one of them
  // runs its actions first.
  std::uint64_t killsComing = 0;
  // Whether the command that runs now is one of them, not yet carried out.
  bool killTaken = false;
  // Whether the last stop told was silent: its list began with `silent`.
  bool lastStopSilent = false;
  // The displays posted when a line's breakpoint edit told a stop ahead of
  // its displays (`breakpointsEdited`): the stop is the client's now, and
  // no later line, even one taken before the stop came, goes before them.
  std::uint64_t displaysOfToldStop = 0;

  std::uint64_t posted() const { return displaysPosted + listsPosted; }
  bool due() const { return displaysRun < displaysPosted || listsRun < listsPosted; }
  bool stopSinceTaken() const { return takenAfter && *takenAfter != posted(); }
  bool toldStopsDisplaysDue() const { return displaysRun < displaysOfToldStop; }
  // Whether the command that runs now is a line of the client (not a
  // script's call) that was taken before a stop with actions came.
  bool clientLineBeforeStop() const { return stopSinceTaken() && !takenFromScript; }
  // The command that runs now, a kill or restart, has killed the program
  // (or ended without it): it comes no more.
  void killCarriedOut() {
    if (killTaken && killsComing > 0)
      --killsComing;
    killTaken = false;
  }
};

// The breakpoints at each code address.
using BreakpointLocations = std::map<FullAddress, std::vector<kernel::BPId>>;

// The table's enabled breakpoints, each with an address as the table names
// it, under the number of that address, in ascending identity (one that
// names an address twice is there twice), taken from the table at its
// change count `tableChanges`: a look-up by place costs one probe however
// many there are. The map is shared: a change that moves no breakpoint's
// address or enabling keeps it under the new count.
struct EnabledBreakpointAddresses {
  std::uint64_t tableChanges = 0;
  std::shared_ptr<
      const std::unordered_map<std::uint64_t, std::vector<std::pair<FullAddress, kernel::BPId>>>>
      breakpoints;
};

// Completes a stop location with its disassembly.
using DisassemblyUpgrade = std::function<Location(const Driver&, const Core&, const Location&)>;
// Completes a location with its source information.
using SourceUpgrade = std::function<Location(const Location&)>;

using Inferiors = std::map<InferiorId, kernel::Inferior>;

// The frames of the core's stack at the location, numbered from the
// innermost, unwound with the program's debug information.
using StackUnwinder = std::function<std::map<FrameId, Frame>(
    const DebuggerConfig&, const kernel::ProgramDebugInfo&, const frame::ViewFunction&, const Core&,
    const Location&)>;

// The Lua instances' notification subscriptions, by instance number.
using LuaSubscriptions = std::map<lua::LuaId, lua::LuaSubscription>;

struct Rendezvous {
  // Gives every variable its initial value; no transaction sees the record
  // before the one that creates it commits. The initial values are given in
  // rendezvous.cpp rather than beside the members: a member's initializer
  // compiles the variable's constructor, and the making of its value's
  // shared cell, in every source that includes this header.
  Rendezvous(std::shared_ptr<NotificationChannel> notifications,
             std::shared_ptr<ResponseChannel> responses, std::string prompt, Cores initialCores,
             kernel::interaction::Interpreter interpreter);
  Rendezvous(const Rendezvous&) = delete;
  Rendezvous& operator=(const Rendezvous&) = delete;

  // Answers whose token carries no channel of its own.
  const std::shared_ptr<ResponseChannel> responseChannel;
  // Every notification, with the token of the command it is posted for.
  const std::shared_ptr<NotificationChannel> notificationChannel;
  TVar<TargetStop> targetStop;
  // The pending stop request came while a user's kill or restart was on
  // its way (`StopActions::killsComing`): it stops the run that the
  // restart starts, and ends with the program that a kill ends.
  TVar<bool> stopAwaitsRestart;
  // The cores whose executor has taken a request and has neither begun the
  // run it asks for nor dropped it: their threads still read stopped, yet
  // an interrupt that comes now is for that run.
  TVar<std::set<CoreId>> coresTakingRequests;
  // The thread that each core's executor serves a request for, from the
  // moment `runTarget` finds it to the request's end. A run stands for its
  // own thread alone: once a kill or a restart took that thread from the
  // core, nothing the run meets is told of the core's new thread, even one
  // of the same number.
  TVar<std::map<CoreId, RunThread>> servedThreads;
  // The threads whose run was told and whose stop has not been told since.
  // A run that ends for a kill or a restart that has come tells no stop:
  // until that is carried out, its thread runs for the client.
  TVar<std::set<ThreadId>> runsTold;
  // The threads whose hit a breakpoint's function judges now: the processor
  // stands at the hit while the function reads it.
  TVar<std::set<ThreadId>> hitsJudged;
  // A thread once for each command that judged its registers moving or
  // asleep (`registersMove`, `registersAsleep`) and has not yet answered:
  // no stop of the thread is told meanwhile, so that the command's answer,
  // a refusal say, comes before the record of the stop that ends the run,
  // as it was judged before that record.
  TVar<std::multiset<ThreadId>> registerReadsOwed;
  // The commands attached to the current step.
  TVar<std::vector<kernel::interaction::Command>> stepCommands;
  TVar<kernel::interaction::BreakpointTable> currentBreakpoints;
  // The enabled breakpoints' addresses of the table as it last was looked
  // up (`breakpointTakesEffectAt`); null before the first look-up.
  TVar<std::shared_ptr<const EnabledBreakpointAddresses>> enabledBreakpointAddresses;
  // The breakpoint table changed since the target side last refreshed.
  TVar<bool> breakpointsUpdated;
  // Where the breakpoints were last installed.
  TVar<BreakpointLocations> installedBreakpoints;
  TVar<std::map<std::int64_t, std::shared_ptr<const expression::DisplayExpression>>>
      displayExpressions;
  // In an MI session, the record of a stop that waits for its displays
  // (`DisplayExpressions::heldStop`); null when none waits.
  TVar<std::shared_ptr<const kernel::interaction::TokenNotification>> heldStopRecord;
  TVar<StopActions> stopActions;
  // The target words that the installed breakpoints replaced, in ascending
  // address order.
  TVar<AddressWords> restoreOpcodesList;
  // Held across a breakpoint installation or removal (the driver calls and
  // the transactions around them) so that two never interleave. Taken
  // before a core's cell and before a transaction. Handed over in the order
  // asked for: the slice runner takes it for every slice, and a kernel
  // thread that reads memory in a loop must not keep it from the run.
  FairMutex installationMutex;
  // The breakpoints reported since the last continue.
  TVar<std::optional<kernel::BPHit>> lastHit;
  const kernel::interaction::Interpreter activeInterpreter;
  TVar<DisassemblyUpgrade> upgradeLocationWithDisasm;
  TVar<SourceUpgrade> upgradeLocationSource;
  // Null when no program with debug information is loaded.
  TVar<std::shared_ptr<const kernel::ProgramDebugInfo>> debugInfo;
  // Installed by the kernel; absent while none is.
  TVar<std::optional<StackUnwinder>> unwindStack;
  TVar<std::string> currentPrompt;
  TVar<kernel::Threads> threadMap;
  TVar<std::optional<ThreadId>> currentThread;
  TVar<std::optional<Location>> currentFrame;
  // The identifier supplies hold the next identifier to hand out.
  TVar<std::int64_t> nextThreadId;
  TVar<std::int64_t> nextThreadGroupId;
  TVar<std::optional<std::function<bool(const Location&)>>> stepStopFunction;
  TVar<Cores> cores;
  // The driver's handle of the current execution.
  TVar<std::optional<ExecutionHandle>> execControl;
  TVar<kernel::ThreadGroups> threadGroups;
  TVar<Inferiors> inferiors;
  TVar<std::optional<InferiorId>> currentInferior;
  TVar<std::int64_t> nextInferiorId;
  TVar<LuaSubscriptions> luaNotifications;
  // Wakes the Lua notification deliverer.
  TVar<bool> luaWakeUp;
  // Null when the loaded program has no semihosting handler.
  TVar<std::shared_ptr<const SemiHosting>> mVisitSemiHostingBreakpoint;
  // Wakes a semihosted terminal read; here because the kernel and the
  // target's threads both raise it.
  const std::shared_ptr<platform::ReadInterrupt> semiHostingInterrupt;
};

// The record around the kernel's two channels, with the console prompt, the
// target's cores and the session's interpreter.
std::shared_ptr<Rendezvous> newRendezvous(Transaction& tx,
                                          std::shared_ptr<NotificationChannel> notifications,
                                          std::shared_ptr<ResponseChannel> responses,
                                          std::string prompt, Cores cores,
                                          kernel::interaction::Interpreter interpreter);

// The debugger's console prompt: "(" and the tool's short name and ") ".
std::string debuggerPrompt(const common::ToolArch& debugger);

// The location unchanged: no disassembly is added.
Location noUpgradeWithDisasm(const Driver& driver, const Core& core, const Location& location);

// Tells the kernel whether each thread runs (`AttachTarget`, in thread
// order) and answers whether every thread is stopped (`AcceptingCommands`).
void attachToTarget(Transaction& tx, const Driver& driver,
                    const kernel::interaction::TokenPlus& token);

// Keeps the debug information (null: none) and posts `SetDebugInfo`.
void setRendezvousDebugInfo(Transaction& tx, const Driver& driver,
                            std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo);

void setSourceLocationLookup(Transaction& tx, const Driver& driver, SourceUpgrade source,
                             DisassemblyUpgrade disassembly);

Cores getCores(Transaction& tx, const Driver& driver);

// Runs its own transaction.
std::string getCurrentPrompt(const Driver& driver);

std::optional<ExecutionHandle> executor(Transaction& tx, const Driver& driver);

// Answers the token's command with the response rewritten by the token's
// answer wrapper: on the token's own channel when it carries one, otherwise
// on `responseChannel`.
void respond(Transaction& tx, const Driver& driver, const kernel::interaction::TokenPlus& token,
             kernel::interaction::Response response);

// The notification as `notify` posts it: behind the token, rewritten by its
// notification wrapper.
kernel::interaction::TokenNotification
postedNotification(const kernel::interaction::TokenPlus& token,
                   kernel::interaction::Notification notification);

// Posts the notification, rewritten by the token's notification wrapper, on
// `notificationChannel`; hands it as given to every Lua subscription whose
// filter accepts it; and wakes the Lua notification deliverer.
void notify(Transaction& tx, const Driver& driver, const kernel::interaction::TokenPlus& token,
            kernel::interaction::Notification notification);

// Hands the notification to every Lua subscription whose filter accepts it
// and wakes the Lua notification deliverer; `notify` does this beside its
// post, and a stop that is answered to a console command's token does it
// alone, so that scripts see every stop.
void notifyLuaSubscriptions(Transaction& tx, const Driver& driver,
                            const kernel::interaction::Notification& notification);

// ---------------------------------------------------------------------------
// Threads, thread groups and inferiors (rendezvous_threads.cpp). Their
// notifications carry `noToken` and pass unchanged.

// Registers the thread that `make` builds for the next thread identifier:
// 1 again once no thread is left, as GDB numbers a new run's threads.
kernel::Thread newThread(Transaction& tx, const Driver& driver,
                         const std::function<kernel::Thread(ThreadId)>& make);

// A new process group of the threads, bound to the current inferior while
// that has none, otherwise to a new inferior; announces it and its threads.
ThreadGroupId newThreadGroupProcess(Transaction& tx, const Driver& driver,
                                    const std::vector<ThreadId>& threads, std::string description);

// Retires the thread: from its groups (dropping those left empty), from the
// thread map and from its core.
void threadTerminated(Transaction& tx, const Driver& driver, const kernel::Thread& thread);

// Makes the thread current, announcing it when asked; nothing when it is
// current already. The thread is not looked up.
void setThreadContext(Transaction& tx, const Driver& driver, ThreadId thread,
                      bool announceSelection);

// Makes a known thread current for the command, announcing the change to a
// console; none for an unknown thread.
std::optional<kernel::Thread> setActiveThread(Transaction& tx, const Driver& driver,
                                              ThreadId thread,
                                              const kernel::interaction::TokenPlus& token);

std::optional<kernel::Thread> activeThread(Transaction& tx, const Driver& driver);

std::optional<kernel::Thread> getThread(Transaction& tx, const Driver& driver, ThreadId thread);

// Replaces a known thread by update(thread).
void updateThread(Transaction& tx, const Driver& driver, ThreadId thread,
                  const std::function<kernel::Thread(const kernel::Thread&)>& update);

// The current thread, the threads and the thread groups, read together.
struct ThreadInfo {
  std::optional<ThreadId> current;
  kernel::Threads threads;
  kernel::ThreadGroups groups;
};

// Each thread as the views show it (`asShown`).
ThreadInfo threadInfo(Transaction& tx, const Driver& driver);
// Runs its own transaction.
ThreadInfo threadInfo(const Driver& driver);

// The inferior of that identifier, or the current one; runs its own
// transaction.
std::optional<kernel::Inferior> lookupInferior(const Driver& driver,
                                               std::optional<InferiorId> inferior);

// The current inferior's executable becomes the handle (null: none).
void executableLoaded(Transaction& tx, const Driver& driver,
                      std::shared_ptr<const ExecutableHandle> executable);

} // namespace vornale::debugger::target
