#pragma once
// How a stop of the program under test is announced to the interpreter that
// drives the debugger: one stop record with the stopped and all threads,
// the display of the active auto-display expressions, and the commands
// attached to the hit breakpoints or to the step that ended. The machine
// interface receives them as notifications; the console as answers to the
// command under which the program ran. Also the completion of a stop
// request as each thread it names reaches the target loop, the end of a
// run whose program was killed, and the two questions the target loop asks
// of the thread map. A stop's record waits while a command that judged the
// thread's registers moving has not answered (`registerReadsOwed`).

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/signal.hpp"
#include "debugger/kernel/thread.hpp"
#include "debugger/location.hpp"
#include "debugger/target/core.hpp"
#include "debugger/target/driver.hpp"
#include "debugger/target/run_state.hpp"
#include "debugger/transaction.hpp"
#include "debugger/types.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger::target {

// Builds the stop record from the core, the stopping thread, the stopped
// threads, all threads and the stop location.
using StopRecordMaker = std::function<kernel::interaction::Notification(
    CoreId, ThreadId, std::vector<ThreadId>, std::vector<ThreadId>, Location)>;

// `AsyncStopped` for this reason.
StopRecordMaker asyncStopped(kernel::interaction::StopReason reason);

// The signal by which a core that stopped in a fault state is announced:
// an illegal or a stop instruction, a bus error or a segmentation fault.
// Nothing for any other run state.
std::optional<kernel::Signal> faultSignal(const RunState& state);

// Records the upgraded stop location in the thread, then announces the
// stop in one transaction of its own: the stop record (left out when a
// `SilentStop` is among the commands queued with it), the active display
// expressions, and the step's or the hit breakpoints' commands. The same
// transaction makes a known thread `Stopped`, so that no client sees the
// stop while the thread still runs; it answers the console nothing of that.
// The stop of a thread that the core no longer holds (a kill or a restart
// took its program) is not announced: the new run has begun for the client.
// One that comes once the kernel has read a user's kill or restart
// (`StopActions::killsComing`) waits untold for what becomes of it: the
// kill ends the program's run with it, and a kill answered without killing
// (refused, failed) lets it be told.
void stoppedNotification(const Driver& driver, const Core& core, ThreadId thread,
                         const kernel::interaction::TokenPlus& tp, const StopRecordMaker& maker,
                         const Location& stopLocation);

// What became of a breakpoint hit handed to `tellBreakpointHit`.
enum class HitTelling {
  // Told, with the commands of its breakpoints.
  Told,
  // Every reported breakpoint was deleted before the stop was told: it
  // stops nothing, and the run goes on.
  BreakpointsGone,
  // An edit changed how some reported breakpoints judge a hit (disabled,
  // a new condition, ignore count, thread or function) after their hit was
  // judged: nothing is told, and those hits are judged again.
  BreakpointsChanged,
  // A kill or a restart took the thread: nothing is told.
  ThreadGone,
};

// Tells the stop of a user breakpoint hit as `stoppedNotification` does, in
// one transaction that also reads the hit breakpoints as they are now: the
// reported ones deleted meanwhile are left out (none left: nothing is
// told); those that an edit changed since their hit was judged on `judged`
// (`judgedAlike`) are left in `changed`, and then nothing is told. The
// commands queued are those the breakpoints have then, taken before the
// hit is recorded in the table (hit counts grown, temporary breakpoints
// deleted). The same transaction records `seen` as the last hit, selects
// the thread and takes a pending stop request that names the thread: its
// requester's token is left in `requester`, for `answerStopRequester`, and
// the stop, which serves the interrupt, runs no list (an interrupt ends the
// lists that would resume the program).
HitTelling tellBreakpointHit(const Driver& driver, const Core& core, ThreadId thread,
                             const kernel::interaction::TokenPlus& tp,
                             const kernel::interaction::BreakpointTable& judged,
                             const std::vector<kernel::BPId>& reported, const kernel::BPHit& seen,
                             const Location& stopLocation,
                             std::optional<kernel::interaction::TokenPlus>& requester,
                             std::vector<kernel::BPId>& changed);

// In an MI session a stop's record waits for its displays, which the front
// end sends, so that they come before it. `postHeldStop` posts `held` once
// they are answered, unless it is told already; `tellHeldStop` posts the
// record that waits, if one does: a restart tells a record still waiting
// (one of a stop that came before the kernel took the restart; those that
// came after are void, see `voidStopActions`) first, in the transaction
// that starts the new run, so that no `*running` comes before the stop it
// leaves. A continue or step waits for the displays (`StopActions`).
void postHeldStop(Transaction& tx, const Driver& driver,
                  const std::shared_ptr<const kernel::interaction::TokenNotification>& held);
void tellHeldStop(Transaction& tx, const Driver& driver);

// Whether the record of the thread's stop waits for the stop's displays
// (`postHeldStop`): until it is told, the thread reads as running to the
// client's views, whose answers would otherwise come before the stop.
bool stopRecordHeld(Transaction& tx, const Driver& driver, ThreadId thread);

// A user's kill or restart, taken while the program ran, ended the
// program's run after a stop with displays or a list came
// (`StopActions::stopSinceTaken`): that stop is told to no one. The record
// that waits for its displays is dropped, and what is left of the stop's
// displays and lists is void (`voidStopAction`): the front end still hands
// it over, and the kernel runs nothing for it. Nothing changes for a kill
// that a list's command makes, nor for one taken after the stop. Called
// once the kill is carried out, it also ends that kill's coming
// (`StopActions::killCarriedOut`): the stops of the program that a restart
// starts next are told.
void voidStopActions(Transaction& tx, const Driver& driver);
bool voidStopAction(Transaction& tx, const Driver& driver,
                    const kernel::interaction::Command& command);

// An interrupt ended the lists of the stops posted so far: what is left of
// them is void (`voidStopAction`), as after a kill, so that no resume of
// theirs moves the program from its hit. Their displays still run: their
// stops were told, and an MI session tells a stop's record once its
// displays are answered.
void voidListsLeft(Transaction& tx, const Driver& driver);

// When a pending stop request names the thread that the core's run serves:
// takes the thread off the request (ending the request with the last one)
// in the transaction that announces the interrupt to the requester's token
// and makes the thread stopped, and answers true.
// Otherwise false and nothing changes; so also when a kill or a restart
// took the run's thread (`servedThreadIn`, judged in the same transaction
// as the request): a restart's interrupt is the new run's to serve, never
// the old run's.
// `run` is the token of the run being stopped: when a script started it, a
// console requester (an `interrupt` typed while the script's run goes on)
// hears no end of that run, so it is told with the stop that commands are
// accepted.
bool reportRequestedStop(const Driver& driver, const Core& core, const Location& location,
                         const kernel::interaction::TokenPlus& run);

// Once every list of the stops has run: a pending stop request whose
// threads are all at rest (or gone) was made while a list was left to run
// (`requestStop`), and the lists ended without a resume for it to stop. It
// is ended: at the console, when the last stop told was silent (its list
// began with `silent`, which the interrupt ended), the interrupt's stop is
// told to the requester where the program rests, so that the user sees
// where it stopped; otherwise, and in an MI session, which answered the
// interrupt as done, nothing is told. Then the requester is told that
// commands are accepted. A request that waits for a restart on its way
// (`Rendezvous::stopAwaitsRestart`) is left for the run that it starts.
void endStopRequestAtRest(Transaction& tx, const Driver& driver);

// The user's kills and restarts on their way have all ended without
// killing (refused, failed): a pending stop request that waited for the
// run a restart would start (`Rendezvous::stopAwaitsRestart`) is the
// program's as it stands. It stops a run that goes on, and with no list
// left to resume the program it ends where the program rests
// (`endStopRequestAtRest`), rather than stop the next run at once.
void stopRequestAfterKillsRefused(Transaction& tx, const Driver& driver);

// Whether a pending stop request names the thread.
bool stopRequested(const Driver& driver, ThreadId thread);

// A stop of the thread for another reason serves a pending request that
// names it: takes the thread off the request as `reportRequestedStop` does
// and gives the requester's token, which `answerStopRequester` answers once
// the stop is announced. Nothing when no request names the thread.
std::optional<kernel::interaction::TokenPlus> takeStopRequest(const Driver& driver,
                                                              ThreadId thread);
// After the stop of `run`'s thread: when a script started the run, or no
// line did (a stop's list resumed the program, a key woke it), a console
// line that asked for the stop (an `interrupt` typed while the run goes on)
// hears no end of that run, so it is told that commands are accepted.
void answerStopRequester(const Driver& driver, const kernel::interaction::TokenPlus& run,
                         const kernel::interaction::TokenPlus& requester);

// Whether the thread of that number is the one whose request the core's
// executor serves (`servedThreads`), not the new program's thread that a
// restart gave the number of the one it killed; outside a request, judged
// by the number alone.
bool servedRecord(Transaction& tx, const Driver& driver, const Core& core, ThreadId thread);

// The thread whose request the core's executor serves (`servedThreads`),
// while it lives, the core still holds it and it waits for no start;
// nothing once a kill or a restart took it, even when the core holds the
// new program's thread already (a restart kills first and binds the new
// thread, of the same number, before its start is taken), and nothing
// between requests. While a user's kill or restart is coming
// (`StopActions::killsComing`) the question waits for what becomes of it,
// so that the run stands held where it is: a kill answered without killing
// lets it go on.
std::optional<ThreadId> servedThreadIn(Transaction& tx, const Driver& driver, const Core& core);
std::optional<ThreadId> servedThread(const Driver& driver, const Core& core);

// Whether the program that the core's run serves was killed under it (no
// `servedThread`). Such a run ends before its next slice or step,
// announcing nothing, so that the executor takes the kill and the start
// waiting for it; nothing of the new program's stops or stop requests goes
// to the old run. While a kill or a restart is coming the answer waits for
// what becomes of it.
bool coreProgramKilled(const Driver& driver, const Core& core);

// The threads whose run state satisfies the predicate, and all threads;
// both in ascending order.
std::pair<std::vector<ThreadId>, std::vector<ThreadId>>
threadIdsWithRunState(Transaction& tx, const TVar<kernel::Threads>& threadMap,
                      const std::function<bool(const RunState&)>& predicate);

// Whether every thread is `Stopped` (true for none at all).
bool allThreadsStopped(const kernel::Threads& threads);

} // namespace vornale::debugger::target
