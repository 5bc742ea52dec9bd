#pragma once
// Run control: how the kernel continues, steps, stops, starts and kills the
// program under test, posts the program's output and ends the debugger.
//
// The operations never drive a processor themselves: they post run requests
// to the cores' command channels, where each core's executor takes them;
// they record a stop request in the rendezvous; and they answer the
// command's token. Those that take a `Transaction&` are steps of the
// caller's transaction and never wait; the others run transactions of their
// own and call the driver between them, outside any transaction.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/execution_strategy.hpp"
#include "debugger/transaction.hpp"
#include "debugger/types.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

// Whether a continue or step just posted for the thread may still wait in
// its core's channel, or the executor may have taken it and not yet begun
// the run, while the thread reads stopped: it runs for every command.
bool runOnItsWay(Transaction& tx, const Driver& driver, const kernel::Thread& thread);

// Whether the thread reads as running to the client's views: it executes
// now (`kernel::executesNow`), a run of it is on its way (`runOnItsWay`),
// its stop is not yet told (`stopRecordHeld`), or its run ended untold
// for a kill or a restart that has come (`runsTold`), as the thread map has it
// now, whatever copy the caller holds: a thread runs from the telling of
// its run to the telling of its stop. Its frames are then not known, and
// it is listed as running.
bool readsRunning(Transaction& tx, const Driver& driver, const kernel::Thread& thread);

// Whether the thread's registers are refused to the commands that read or
// write them, as GDB refuses those of a running thread: the last record
// told of it says running. So it executes (`kernel::executesNow`), a run
// of it is on its way (`runOnItsWay`), its run is told and its stop not
// yet (`runsTold`), or its stop's record waits for the stop's displays and
// the command is none of them. A processor that stands keeps them: at a
// hit that a breakpoint's function judges (`hitsJudged`), and asleep in a
// run (`registersAsleep`).
bool registersMove(Transaction& tx, const Driver& driver, const kernel::Thread& thread);

// Whether the thread sleeps in a run, with no run of it on its way: its
// registers stand while the core itself sleeps on, which only the core's
// state tells as it is read (`Driver::asleepView`).
bool registersAsleep(Transaction& tx, const Driver& driver, const kernel::Thread& thread);

// The thread as the views show it: one that reads as running
// (`readsRunning`) while its record still says stopped is shown running.
kernel::Thread asShown(Transaction& tx, const Driver& driver, kernel::Thread thread);

// Continues the stopped threads among the given ones and yields them; when
// none is stopped, refuses (followed by `AcceptingCommands` true) and yields
// none.
std::vector<kernel::Thread> continueExecution(Transaction& tx, const Driver& driver,
                                              const std::vector<kernel::Thread>& threads,
                                              const kernel::interaction::TokenPlus& tp);

// One step command for the thread; refused while the thread runs, sleeps or
// starts.
void stepInstruction(Transaction& tx, const kernel::Thread& thread, std::int64_t count,
                     const Driver& driver, const kernel::interaction::TokenPlus& tp);
void nextInstruction(Transaction& tx, const kernel::Thread& thread, std::int64_t count,
                     const Driver& driver, const kernel::interaction::TokenPlus& tp);
// Source-level steps: single steps (or steps over calls) until a new step
// point is reached.
void step(Transaction& tx, const kernel::Thread& thread, std::int64_t count, const Driver& driver,
          const kernel::interaction::TokenPlus& tp);
void next(Transaction& tx, const kernel::Thread& thread, std::int64_t count, const Driver& driver,
          const kernel::interaction::TokenPlus& tp);

// Records a stop request for the threads, unless all of them are stopped
// already with no continue or step on its way to their cores, no list of a
// stop is left to run and no kill or restart is on its way (refused then,
// but done in an MI session, as GDB's MI answers), and nudges the sleeping
// ones (on a remote target: interrupts their cores). A request made while
// a kill or a restart is on its way stops the run that the restart starts
// (`passStopRequestOn`). While a stop's list is left to run, the program
// at rest may be resumed by it: the request is recorded, and the list's
// resume is stopped at once; lists that end without one leave the request
// to `endStopRequestAtRest`.
void requestStop(Transaction& tx, const Driver& driver, const std::vector<kernel::Thread>& threads,
                 const kernel::interaction::TokenPlus& tp);

// `requestStop` while any of the threads runs, or a stop's list may resume
// them; otherwise only the marker answers, with no failure.
void requestStopOfRunning(Transaction& tx, const Driver& driver,
                          const std::vector<kernel::Thread>& threads,
                          const kernel::interaction::TokenPlus& tp);

// A pending stop request's threads and token.
struct StopRequest {
  std::set<ThreadId> threads;
  kernel::interaction::TokenPlus tokenPlus;
};

// Takes the pending stop request, if any: the request stays recorded but is
// no longer pending. Runs its own transaction.
std::optional<StopRequest> interrupted(const Driver& driver);

// Answers whether every thread is stopped with no continue or step on its
// way to its core.
void probeAccepting(Transaction& tx, const Driver& driver,
                    const kernel::interaction::TokenPlus& tp);

// Wakes the Lua notification deliverer.
void someScriptReady(Transaction& tx, const Driver& driver);

// Kills the running program (if `mustExist` and there is none: the error
// text) and yields `RespKilled` with the killed processes. Runs its own
// transactions.
std::expected<kernel::interaction::Response, std::string> killProgram(const Driver& driver,
                                                                      bool mustExist);

// A pending stop request whose threads a kill or a restart ended: a
// request that came while that kill or restart was on its way
// (`Rendezvous::stopAwaitsRestart`) passes to the threads that the restart
// starts (`passStopRequestOn`, in the transaction that starts them), so
// that it stops their run; any other ends, its run gone, and so does every
// one at a kill (`endStopRequestOfKilled`). The console's requester is
// told that commands are accepted as the request ends.
void endStopRequestOfKilled(Transaction& tx, const Driver& driver);
void passStopRequestOn(Transaction& tx, const Driver& driver, const std::vector<ThreadId>& started);

// Kills the previous program, starts the program through the driver and
// posts a start request to every core of its threads. Runs its own
// transactions.
void runProgram(const Driver& driver, const kernel::interaction::TokenPlus& tp,
                const std::string& program, const std::vector<std::string>& arguments, bool flag);

// Whether there is a thread of a program.
bool programExists(Transaction& tx, const Driver& driver);

// Post what the program under test wrote, as a line or as bare text.
void notifyTargetOutput(Transaction& tx, const Driver& driver,
                        const kernel::interaction::TokenPlus& tp, std::string text);
void notifyTargetOutputOnlyText(Transaction& tx, const Driver& driver,
                                const kernel::interaction::TokenPlus& tp, std::string text);

// Starts the thread that ends the debugger: it posts `Terminate`, gives up
// the execution and then terminates the target's threads. The caller joins
// the thread before the process exits.
std::jthread exitDebugger(const Driver& driver, std::int64_t status);

} // namespace vornale::debugger::target
