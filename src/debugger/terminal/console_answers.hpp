#pragma once
// The console front end's side of the kernel's answers: the text of each
// (frames with their source lines from the state's cache), which of them
// show while the front end runs commands it queued itself, and the wait
// after a command until the kernel accepts commands again for its token.

#include "debugger/console/response.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/notifications.hpp"
#include "debugger/terminal/state.hpp"

#include <functional>

namespace vornale::debugger::kernel::interaction::terminal {

// What the console's answer handling is bound to for a session.
struct ConsoleAnswerSetup {
  StateCell& cState;
  // Where `Quit` goes when the program's exit ends the session.
  CommandChannel& commandChannel;
  interpreter::console::RegisterText registerText;
  // Its options say whether the session ends with the program
  // (`_optTerminateOnExit`); it does not without options.
  ConsoleRendering rendering;
  // Runs what a stop hands over (`EnqueueCommands`): `runStopActions`,
  // with whether its list holds the next line (`_queuedRunning`).
  std::function<void(const Command&, bool holdsLine)> runStopActions;
};

// The console text of an answer. `RespInfoFrame` and `RespAtFrame` get
// the source lines of their location first, through the state's cache
// (which holds the state while a file is read); no other answer takes the
// state. A failure there leaves the state as it was.
TextReturn renderResponseConsole(const ConsoleAnswerSetup& setup, const Response& response);

// The text to print for an answer, with the state kept in step:
// `EnqueueCommands` goes to `runStopActions` (with `holdsLine`) and shows
// nothing; a stop is always shown with its source lines, and a program
// exit that ends the session submits (`noToken`, `Quit STATUS`) before the
// text is returned; a stop, and what a stop hands over (all that a silent
// one brings), ends `_queuedRunning` and serves a Ctrl-C's requested stop
// (`_listInterrupt`); `RespRunning` and `RespStepping` drop the rest of the
// block that runs (a list's resume or step ends its list) and show only
// when the queue was empty; every other answer shows as it does on its own
// line, and ends the dropping of the lists of a stop that served a Ctrl-C.
TextReturn handleConsoleResponse(const ConsoleAnswerSetup& setup, const Response& response,
                                 bool holdsLine = false);

// The state kept in step with an answer as `handleConsoleResponse` keeps
// it, the text left out: whether the answer has a text to show. For the
// answers of a console line's MI command too, which are shown as MI records.
bool followAnswer(const ConsoleAnswerSetup& setup, const Response& response, bool holdsLine);

// Prints the answers read from `responses` until an `AcceptingCommands
// true` ends the wait for `awaited`: one under the awaited number, or one
// under no token once the awaited line's own answers said that its run
// goes on (the end of the run of no line that a key's wake of the asleep
// calculator began; one before that is the end of a run that came before
// the line), or where `awaited` has no number either. Each `AcceptingCommands` under no token or
// under the awaited number records its value with the awaited token (one of an earlier line's says
// nothing of this one's); the breakpoint answers replace the cached table before they are printed;
// a `WrapResp` goes to its own writer with the arriving token, and one under no token (a command of
// the front end's own) takes the marker that the kernel wrote with it, which ends no wait. Standard
// output is flushed once, at the end. A Ctrl-C or an exit request at the read of the channel ends
// the wait as `UserInterrupt` or `ExitRequest`, with no answer lost. With `UntilAnswered` an
// `AcceptingCommands false` for the awaited number ends the wait too: the kernel's answer to a
// probe, while a program that no console command started runs on.
enum class AcceptingWait { UntilAccepting, UntilAnswered };
void awaitAccepting(const ConsoleAnswerSetup& setup, MainThreadGate& gate,
                    target::ResponseChannel& responses, const Token& awaited,
                    AcceptingWait wait = AcceptingWait::UntilAccepting);

// The writer of the answers to the commands of a stop's actions at the
// console: each shows as `handleConsoleResponse` says (the lists that
// their stops hand over hold the next line as this one does), an
// `AcceptingCommands` shows nothing, and where the list holds the next
// line, a `RespRunning` or `RespStepping` (a list's `continue`, `run` or
// step) sets `_queuedRunning` until the program stops. The marker says
// nothing there: the end of the run before may come after the answer to
// the resume.
ResponseSink stopActionAnswersConsole(const ConsoleAnswerSetup& setup, bool holdsLine);

// The writer of the answers to the interrupt that a Ctrl-C sends while a
// stop's actions run or the program runs for one of them
// (`_listInterrupt`): `RespInterruptDone` says that the stop is requested;
// an `AcceptingCommands true` that nothing ran, or that the lists ended
// without a resume for the requested stop to serve, so that no stop comes
// (the program's run for a list is over too); a stop (the interrupt's own) is
// shown and serves it; any other answer is shown and ends it.
ResponseSink listInterruptAnswersConsole(const ConsoleAnswerSetup& setup);

// Shows an answer that came while no line waits, as `awaitAccepting` shows
// it: a `WrapResp` goes to its writer, a marker under no token records its
// value in `_accepting`, any other answer is printed.
void showAnswerOfNoLine(const ConsoleAnswerSetup& setup, target::ResponseChannel& responses,
                        const TokenResponse& answer);

// Prints the answers read from `responses`, as `awaitAccepting` does, while
// a stop's actions run (`_runningQueued`), the program runs for one of
// them that holds the next line (`_queuedRunning`), or a Ctrl-C that ends
// a list awaits its stop (`_listInterrupt` `Asked` or `Requested`): the
// console shows them before its next line, as GDB runs a stop's displays
// and commands before its prompt. Then the displays and lists that head the
// channel (those that the last stop handed over with it) are taken too, and
// the wait goes on while they run. Returns at once when none runs and none
// heads the channel. With `untilOnlyAListRuns` it returns as well once
// only the program's run for a list's resume goes on
// (`onlyAListsRunGoesOn`): the console reads a line meanwhile, which may
// be an interrupt.
void awaitStopActions(const ConsoleAnswerSetup& setup, MainThreadGate& gate,
                      target::ResponseChannel& responses, bool untilOnlyAListRuns = false);

// Takes the displays and lists that head the channel, those that the stop
// just shown handed over with it, and starts them; whether there were any.
// Never waits. Before a Ctrl-C or an interrupt line is judged, so that a
// list that has just stopped the program and will resume it is seen as
// running.
bool takeHandedOverActions(const ConsoleAnswerSetup& setup, target::ResponseChannel& responses);

// Whether the program runs for the resume of a stop's list that holds the
// next line (`_queuedRunning`) and no queued command is on its way, or a
// list's script runs (`_queuedScript`), and no Ctrl-C awaits its stop.
bool onlyAListsRunGoesOn(StateCell& cState);

// Takes the marker that the kernel's start answers for the target's attach,
// an `AcceptingCommands` under no token, when it heads the channel, and
// records its value. Left there, it would end the wait of the first line
// the console submits before that line's answers arrive. Never waits.
void takeAttachMarker(StateCell& cState, target::ResponseChannel& responses);

} // namespace vornale::debugger::kernel::interaction::terminal
