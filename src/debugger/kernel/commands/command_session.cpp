#include "debugger/kernel/commands/command_session.hpp"

#include "common/io_failure.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/command_scripts.hpp"
#include "debugger/kernel/scripts/call_interrupts.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/stop_notification.hpp"
#include "debugger/transaction.hpp"

#include <memory>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace session_commands {
namespace {

// The running Lua scripts other than the one that issued the command: a
// script's own interrupt is meant for the program, not for itself.
std::vector<lua::KeptLuaState> otherScripts(const KernelState& state,
                                            const interaction::Token& issuer) {
  std::vector<lua::KeptLuaState> others;
  const lua::KeptLuaState* own =
      issuer.tokenResponseChannel ? issuer.tokenResponseChannel->second.get() : nullptr;
  for (const lua::KeptLuaState& script : *state._runningScripts)
    if (own == nullptr || script.luaId != own->luaId)
      others.push_back(script);
  return others;
}

// Whether the command is one of a stop's command list, which the front end
// runs for the kernel.
bool ofStopList(const CommandRun& run) {
  const auto* wrap = std::get_if<WrapCommand>(&run.received.command);
  return wrap != nullptr && wrap->stopAction == StopActionPart::ListCommand;
}

// Ends the debugger: the target's state kept, the one answer (no marker
// follows, the kernel takes no more commands), the program's terminal
// closed, then the ending thread started. The state is kept first, since
// the answer may end the process; a state that could not be kept ends it
// with status 1 whatever the quit asked, as the state is lost. The
// interrupt first lets go a program blocked in a terminal read, which
// holds the semihosting state that the close updates.
void quit(const CommandRun& run, const Quit& command, KernelState& state) {
  // A line's quit, with a token or without, comes after the lines before
  // it that sourced a script: they are answered, once their scripts have
  // ended, before the exit. The front end's own quit ends the session at
  // once, and the session's end stops the scripts. A stop's list ends the
  // session at its quit whatever started the run: the scripts that run
  // (one whose run or key reached the stop) end here, as an interrupt ends
  // them, so that nothing of them runs after it.
  if (ofStopList(run)) {
    // Held here: the state that holds them moves into each removal.
    const std::shared_ptr<target::NotificationChannel> notifications = state._notificationChannel;
    const std::shared_ptr<const target::Driver> driver = state._driver;
    for (const lua::KeptLuaState& script : otherScripts(state, run.tokenPlus.token))
      state = removeLuaInstance(*notifications, script.luaId, *driver, std::move(state));
    interruptLuaCalls();
  } else if (!command.atOnce && holdUntilScriptsEnd(run, state)) {
    return;
  }
  std::int64_t status = command.status;
  if (state._driver->keepState && !state._driver->keepState())
    status = 1;
  run.answers.sendLastAnswer(RespExit{status});
  target::raiseSemiHostingInterrupt(*state._driver);
  try {
    state = closeInferiorTTY(state);
  } catch (const common::IOFailure&) {
    // The descriptor is released all the same; the debugger ends anyway.
    state._inferiorTTY = nullptr;
  }
  run.env.endingThreads->push_back(target::exitDebugger(*state._driver, status));
}

// The pending stop request, if any, answered under no token: a stop that
// no command asked for.
void tellStopToNoOne(Transaction& tx, const target::Driver& driver) {
  auto [pending, threads, requester] = driver.rendezvous->targetStop.read(tx);
  if (pending)
    driver.rendezvous->targetStop.write(tx,
                                        target::TargetStop{true, std::move(threads), noTokenPlus});
}

// The stop request that `tellStopToNoOne` left, while it is still
// pending, becomes `tp`'s, so that its stop answers that command; whether
// there was one.
bool takeStopOfNoOne(Transaction& tx, const target::Driver& driver, const TokenPlus& tp) {
  auto [pending, threads, requester] = driver.rendezvous->targetStop.read(tx);
  const bool ofNoOne = pending && !requester.token.tokenNumber &&
                       !requester.token.tokenResponseChannel && !requester.minterp;
  if (ofNoOne)
    driver.rendezvous->targetStop.write(tx, target::TargetStop{true, std::move(threads), tp});
  return ofNoOne;
}

// Whether a stop's command list is left to run, or the program runs on a
// list's resume.
bool listRunsTheProgram(const target::Driver& driver) {
  return atomically([&](Transaction& tx) {
    const target::StopActions actions = driver.rendezvous->stopActions.read(tx);
    return actions.listsRun < actions.listsPosted || actions.listResumed;
  });
}

// Stops the running Lua scripts, but the issuer, when there are any,
// otherwise asks the selected threads to stop, which run control answers
// and whose stop report ends the command (a quiet one only those that run). Then the Lua calls that
// run end (unless a Lua instance issued the interrupt: its own interrupt is meant for the program):
// only after the stop request, so that the stop of a breakpoint function that ends serves it.
// While a stop's list is left to run, the scripts that run are a list's
// (the session's own hold its lines until they end, and an interrupt of
// them says so): the interrupt ends the list with its script, and so does
// an interrupt of the session's scripts that finds them ended (the list's
// ended as it came), and so does a script's interrupt, whatever else runs.
// So does one that meets a script of the session's while a list's resume
// runs the program: ending the script alone would leave the lists running
// the program on. The stop is asked for first and the rest of the lists is
// void, so that the program stays at its hit, where the lists' end serves
// the request, or the resume's run stops.
void interrupt(const CommandRun& run, const interaction::Interrupt& command, KernelState& state) {
  // The user's interrupts that this one serves are run once it has ended
  // what it ends, however it ends: a script that waits for them goes on.
  struct Served {
    std::uint64_t userInterrupts;
    ~Served() { userInterruptsRun(userInterrupts); }
  } const served{command.userInterrupts};
  const bool fromScript = run.tokenPlus.token.tokenResponseChannel.has_value();
  run.control.forSelectedThreads(
      state, command.all,
      [&](KernelState& current, const std::vector<Thread>& threads, const target::Driver& driver) {
        const std::vector<lua::KeptLuaState> scripts = otherScripts(current, run.tokenPlus.token);
        // A session's `source` that waits for a stop's actions ends as its
        // script starts: its script is one that the interrupt meets.
        const bool endsScripts = !scripts.empty() || command.meetsWaitingScripts;
        const bool ofList =
            (endsScripts || command.ofScripts || fromScript) && listRunsTheProgram(driver);
        if (!endsScripts || ofList) {
          atomically([&](Transaction& tx) {
            if (ofList)
              target::voidListsLeft(tx, driver);
            if (command.quietWhenStopped) {
              target::requestStopOfRunning(tx, driver, threads, run.tokenPlus);
              return;
            }
            target::requestStop(tx, driver, threads, run.tokenPlus);
            if (command.ofScripts)
              tellStopToNoOne(tx, driver);
            // No thread will stop and report, so the marker follows at
            // once: the front end would otherwise wait for ever.
            if (threads.empty())
              routeAnswer(tx, *driver.rendezvous->responseChannel, run.tokenPlus.token,
                          AcceptingCommands{true});
          });
          if (!ofList)
            return;
        }
        const std::shared_ptr<target::NotificationChannel> notifications =
            current._notificationChannel;
        for (const lua::KeptLuaState& script : scripts)
          current = removeLuaInstance(*notifications, script.luaId, driver, std::move(current));
        if (!ofList)
          run.answers.sendAnswer(RespDone{});
      });
  if (!fromScript)
    interruptLuaCalls();
}

} // namespace
} // namespace session_commands

void addSessionCommands(DispatchTable& table) {
  using namespace session_commands;
  setHandler<Version>(table, [](const CommandRun& run, const Version&, KernelState&) {
    run.answers.sendAnswer(RespVersion{run.env.tool});
  });
  setHandler<NullCommand>(table, [](const CommandRun& run, const NullCommand&, KernelState&) {
    run.answers.sendAnswer(RespDone{});
  });
  setHandler<Quit>(table, quit);
  setHandler<interaction::Interrupt>(table, interrupt);
  // The answer is the only message: `AcceptingCommands` is the answer.
  setHandler<ProbeAccepting>(
      table, [](const CommandRun& run, const ProbeAccepting& probe, KernelState& state) {
        if (probe.afterScripts && holdUntilScriptsEnd(run, state))
          return;
        atomically([&](Transaction& tx) {
          if (probe.takesStopOfNoOne && takeStopOfNoOne(tx, *state._driver, run.tokenPlus))
            return;
          target::probeAccepting(tx, *state._driver, run.tokenPlus);
        });
      });
  // Sent by the debugger's main program, which waits for no answer.
  setHandler<ReconfigureMemory>(
      table, [](const CommandRun&, const ReconfigureMemory& reconfigure, KernelState& state) {
        if (reconfigure.conversion)
          state._addressConversion = *reconfigure.conversion;
      });
  setHandler<Show>(table, [](const CommandRun& run, const Show& show, KernelState& state) {
    run.answers.sendAnswer(
        RespShowParameter{lookupParameter(show.parameter, getParameters(state))});
  });
  setHandler<TargetRemote>(
      table, [](const CommandRun& run, const TargetRemote& remote, KernelState& state) {
        run.answers.sendAnswer(RespDone{});
        state = setTargetDevice(std::move(state), remote.address);
      });
  // The simulator is the only target and always selected: nothing changes.
  setHandler<TargetSelectNative>(table,
                                 [](const CommandRun& run, const TargetSelectNative&,
                                    KernelState&) { run.answers.sendAnswer(RespConnected{}); });
}

} // namespace vornale::debugger::kernel
