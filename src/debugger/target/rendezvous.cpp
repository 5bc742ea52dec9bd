/*
 * Builds the state shared by the debugger kernel and the target, and supplies the small steps that
 * read it, answer commands and post notifications. Answers go through respond and events through
 * notify; both apply the token's wrapper before the value reaches a channel. notify also passes
 * the event, unwrapped, to the Lua subscriptions and raises their wake-up flag. Steps that take a
 * Transaction& join the caller's transaction, so their writes commit together, while
 * getCurrentPrompt runs its own.
 */
#include "debugger/target/rendezvous.hpp"

#include "debugger/target/stop_notification.hpp"

#include <utility>
#include <vector>

namespace vornale::debugger::target {

using namespace kernel::interaction;

namespace {

// The map key and the inferior's own identifier must agree; both are 1 here, which is why the
// constructor starts nextInferiorId at 2.
Inferiors firstInferior() {
  return {{InferiorId{1}, kernel::Inferior{InferiorId{1}, std::nullopt, std::nullopt, nullptr}}};
}

// A token-plus built without a wrapper passes its answers and events
// unchanged.
template <typename T, typename Wrapper> T wrapped(const Wrapper& wrapper, T value) {
  if (!wrapper)
    return value;
  // The wrapper receives shared ownership of an immutable value, so it can keep the original
  // inside its result without copying it.
  return *wrapper(std::make_shared<const T>(std::move(value)));
}

} // namespace

// Threads and thread groups start empty, so their identifier supplies begin at 1, whereas inferior
// 1 exists and is current from the start. The look-up functions begin as ones that return the
// location unchanged, so they can be called before setSourceLocationLookup installs others.
Rendezvous::Rendezvous(std::shared_ptr<NotificationChannel> notifications,
                       std::shared_ptr<ResponseChannel> responses, std::string prompt,
                       Cores initialCores, Interpreter interpreter)
    : responseChannel(std::move(responses)), notificationChannel(std::move(notifications)),
      targetStop(TargetStop{false, {}, noTokenPlus}), stopAwaitsRestart{false},
      coresTakingRequests{{}}, servedThreads{{}}, runsTold{{}}, hitsJudged{{}},
      registerReadsOwed{{}}, stepCommands{{}}, currentBreakpoints{{}},
      enabledBreakpointAddresses{nullptr}, breakpointsUpdated{false}, installedBreakpoints{{}},
      displayExpressions{{}}, heldStopRecord{nullptr}, stopActions{{}},
      restoreOpcodesList{{}}, lastHit{std::nullopt}, activeInterpreter(interpreter),
      upgradeLocationWithDisasm(noUpgradeWithDisasm),
      upgradeLocationSource([](const Location& location) { return location; }), debugInfo{nullptr},
      unwindStack{std::nullopt}, currentPrompt(std::move(prompt)), threadMap{{}},
      currentThread{std::nullopt}, currentFrame{std::nullopt}, nextThreadId{1},
      nextThreadGroupId{1}, stepStopFunction{std::nullopt},
      cores(std::move(initialCores)), execControl{std::nullopt}, threadGroups{{}},
      inferiors(firstInferior()), currentInferior{InferiorId{1}}, nextInferiorId{2},
      luaNotifications{{}}, luaWakeUp{false}, mVisitSemiHostingBreakpoint{nullptr},
      semiHostingInterrupt(std::make_shared<platform::ReadInterrupt>()) {}

std::shared_ptr<Rendezvous> newRendezvous(Transaction&,
                                          std::shared_ptr<NotificationChannel> notifications,
                                          std::shared_ptr<ResponseChannel> responses,
                                          std::string prompt, Cores cores,
                                          Interpreter interpreter) {
  return std::make_shared<Rendezvous>(std::move(notifications), std::move(responses),
                                      std::move(prompt), std::move(cores), interpreter);
}

std::string debuggerPrompt(const common::ToolArch& debugger) {
  return "(" + debugger.toolName + ") ";
}

Location noUpgradeWithDisasm(const Driver&, const Core&, const Location& location) {
  return location;
}

// A thread with no run state counts as running. With thread 1 stopped and thread 2 without a
// state, this posts AttachTarget{false}, then AttachTarget{true}, and only then the answer. With
// no threads there is just the answer.
void attachToTarget(Transaction& tx, const Driver& driver, const TokenPlus& token) {
  const kernel::Threads threads = driver.rendezvous->threadMap.read(tx);
  const auto stopped = [](const kernel::Thread& thread) {
    return thread.threadRunState && *thread.threadRunState == RunState{RunStateKind::Stopped};
  };
  for (const auto& [id, thread] : threads)
    notify(tx, driver, token, AttachTarget{!stopped(thread)});
  respond(tx, driver, token, AcceptingCommands{allThreadsStopped(threads)});
}

void setRendezvousDebugInfo(Transaction& tx, const Driver& driver,
                            std::shared_ptr<const kernel::ProgramDebugInfo> debugInfo) {
  // The variable must take its copy of the pointer first: the next line moves the pointer away,
  // and writing afterwards would store null.
  driver.rendezvous->debugInfo.write(tx, debugInfo);
  notify(tx, driver, noTokenPlus, SetDebugInfo{std::move(debugInfo)});
}

void setSourceLocationLookup(Transaction& tx, const Driver& driver, SourceUpgrade source,
                             DisassemblyUpgrade disassembly) {
  driver.rendezvous->upgradeLocationSource.write(tx, std::move(source));
  driver.rendezvous->upgradeLocationWithDisasm.write(tx, std::move(disassembly));
}

Cores getCores(Transaction& tx, const Driver& driver) { return driver.rendezvous->cores.read(tx); }

std::string getCurrentPrompt(const Driver& driver) {
  return atomically([&](Transaction& tx) { return driver.rendezvous->currentPrompt.read(tx); });
}

std::optional<ExecutionHandle> executor(Transaction& tx, const Driver& driver) {
  return driver.rendezvous->execControl.read(tx);
}

void respond(Transaction& tx, const Driver& driver, const TokenPlus& token, Response response) {
  routeAnswer(tx, *driver.rendezvous->responseChannel, token.token,
              wrapped(token.wrapr, std::move(response)));
}

TokenNotification postedNotification(const TokenPlus& token, Notification notification) {
  return {token.token, wrapped(token.wrapn, std::move(notification))};
}

void notify(Transaction& tx, const Driver& driver, const TokenPlus& token,
            Notification notification) {
  // postedNotification takes its argument by value, so the wrapper works on a copy. Moving the
  // notification here would leave the Lua filters below a moved-from value.
  driver.rendezvous->notificationChannel->write(tx, postedNotification(token, notification));
  notifyLuaSubscriptions(tx, driver, notification);
}

void notifyLuaSubscriptions(Transaction& tx, const Driver& driver,
                            const Notification& notification) {
  Rendezvous& rendezvous = *driver.rendezvous;
  // Appended where the lists lie: what waits uncollected is never copied,
  // so a post costs the same however much waits.
  rendezvous.luaNotifications.amend(tx, [&](LuaSubscriptions& subscriptions) {
    // Remembers which subscriptions accepted the notification, so that the undo touches those
    // lists alone. Map keys are unique, so each identifier is recorded at most once and stands for
    // one appended entry.
    std::vector<lua::LuaId> took;
    for (auto& [id, subscription] : subscriptions) {
      lua::LuaNotifications& wanted = subscription.notifications;
      if (wanted.lnFilter(notification)) {
        wanted.lnNotifications.push_back(notification);
        took.push_back(id);
      }
    }
    // Reverses the append by dropping the last entry of each list that took one. This is right
    // only while that entry is still last and the subscription is still in the map, since at()
    // throws for a missing identifier; later changes must therefore be undone first.
    return [took = std::move(took)](LuaSubscriptions& appended) {
      for (const lua::LuaId id : took)
        appended.at(id).notifications.lnNotifications.pop_back();
    };
  });
  // Raised even when no filter accepted the notification, so whoever waits on the flag may find
  // every list empty.
  rendezvous.luaWakeUp.write(tx, true);
}

} // namespace vornale::debugger::target
