#pragma once
// The console front end's side of the kernel's answers: the text of each
// (frames with their source lines from the state's cache), which of them
// show while the front end runs commands it queued itself, the copy of the
// kernel's breakpoint table, and the wait after a command until the kernel
// accepts commands again for its token.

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

// `_breakpoints` becomes `table`; nothing else changes.
void setBreakpointCache(StateCell& cState, BreakpointTable table);
BreakpointTable getBreakpointCache(StateCell& cState);
// `setBreakpointCache` with the table that a breakpoint answer
// (`RespBreakpoint`, `RespBreakList`, `RespDeleted`) carries; any other
// answer leaves the cache alone.
void cacheCarriedBreakpoints(StateCell& cState, const Response& response);

// What the console's answer handling is bound to for a session.
struct ConsoleAnswerSetup {
  StateCell& cState;
  // Where `Quit` goes when the program's exit ends the session.
  CommandChannel& commandChannel;
  interpreter::console::RegisterText registerText;
  // Its options say whether the session ends with the program
  // (`_optTerminateOnExit`); it does not without options.
  ConsoleRendering rendering;
  // Runs what a stop hands over (`EnqueueCommands`): `runStopActions`.
  std::function<void(const Command&)> runStopActions;
};

// The console text of an answer. `RespInfoFrame` and `RespAtFrame` get
// the source lines of their location first, through the state's cache
// (which holds the state while a file is read); no other answer takes the
// state. A failure there leaves the state as it was.
TextReturn renderResponseConsole(const ConsoleAnswerSetup& setup, const Response& response);

// The text to print for an answer, with the state kept in step:
// `EnqueueCommands` goes to `runStopActions` and shows nothing; a stop is always
// shown with its source lines, and a program exit that ends the session
// submits (`noToken`, `Quit STATUS`) before the text is returned;
// `RespRunning` drops the rest of the block that runs (a list's resume
// ends its list) and shows only when the queue was empty; every
// other answer shows as it does on its own line.
TextReturn handleConsoleResponse(const ConsoleAnswerSetup& setup, const Response& response);

// Prints the answers read from `responses` until an `AcceptingCommands
// true` ends the wait for `awaited`: one whose token has no number or has
// the awaited number. Each `AcceptingCommands` records its value with the
// awaited token; the breakpoint answers replace the cached table before
// they are printed; a `WrapResp` goes to its own writer with the arriving
// token, and one under no token (a command of the front end's own) takes
// the marker that the kernel wrote with it, which ends no wait. Standard
// output is flushed once, at the end. A Ctrl-C or an exit
// request at the read of the channel ends the wait as `UserInterrupt` or
// `ExitRequest`, with no answer lost. With `UntilAnswered` an
// `AcceptingCommands false` for the awaited number ends the wait too: the
// kernel's answer to a probe, while a program that no console command
// started runs on.
enum class AcceptingWait { UntilAccepting, UntilAnswered };
void awaitAccepting(const ConsoleAnswerSetup& setup, MainThreadGate& gate,
                    target::ResponseChannel& responses, const Token& awaited,
                    AcceptingWait wait = AcceptingWait::UntilAccepting);

// The writer of the answers to the commands of a stop's actions at the
// console: each shows as `handleConsoleResponse` says, and an
// `AcceptingCommands` records in `_queuedRunning` whether the program runs
// for such a command (a list's `continue`).
ResponseSink stopActionAnswersConsole(const ConsoleAnswerSetup& setup);

// Shows an answer that came while no line waits, as `awaitAccepting` shows
// it: a `WrapResp` goes to its writer, a marker under no token records its
// value in `_accepting`, any other answer is printed.
void showAnswerOfNoLine(const ConsoleAnswerSetup& setup, target::ResponseChannel& responses,
                        const TokenResponse& answer);

// Prints the answers read from `responses`, as `awaitAccepting` does, while
// a stop's actions run (`_runningQueued`) or the program runs for one of
// them (`_queuedRunning`): the console shows them before its next line, as
// GDB runs a stop's displays and commands before its prompt. Returns at
// once when none runs.
void awaitStopActions(const ConsoleAnswerSetup& setup, MainThreadGate& gate,
                      target::ResponseChannel& responses);

// Takes the marker that the kernel's start answers for the target's attach,
// an `AcceptingCommands` under no token, when it heads the channel, and
// records its value. Left there, it would end the wait of the first line
// the console submits before that line's answers arrive. Never waits.
void takeAttachMarker(StateCell& cState, target::ResponseChannel& responses);

} // namespace vornale::debugger::kernel::interaction::terminal
