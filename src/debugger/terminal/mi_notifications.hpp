#pragma once
// The machine interface's side of the kernel's notifications: the step that
// the notification reader runs for each, which keeps `_accepting` in step
// with the program under test, and the notification callbacks of commands
// run under the other interpreter: an MI command run from the console
// prints its notifications as MI records, a console command run from an MI
// session prints its console texts as console-stream records.

#include "common/options/internal.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/terminal/messages.hpp"
#include "debugger/terminal/notification_reader.hpp"
#include "debugger/terminal/notifications.hpp"

#include <mutex>

namespace vornale::debugger::kernel::interaction::terminal {

// What the MI notification step and callbacks are bound to at start-up.
// Copied into the callbacks it makes: the cells, the channel and the lock
// it refers to outlive them.
struct MINotificationSetup {
  // What the handler of the front end's own notifications is bound to. Its
  // options also say whether a program exit ends the session.
  ConsoleNotificationSetup handler;
  // Held while a record line is written.
  std::mutex& consoleLock;
  // The target's MI records (`miRecordText`).
  MIRecordText recordText;
  // Prints the answers to the commands that a stop hands over (its
  // displays, its command list) as console-stream records.
  ResponseSink streamAnswers;
  // Where a Ctrl-C reaches the main thread (`StopActionRunner::gate`).
  MainThreadGate* gate = nullptr;
};

// One notification of an MI command: `AsyncRunning` makes `_accepting`
// false and `AsyncStopped` true before anything is sent or printed; a stop
// that is the program's exit submits (`noToken`, `Quit STATUS`) first when
// the session ends with the program, and is then printed. Every other
// notification, a `WrapNotify` unopened, goes to `handleMINotification`,
// which prints it. The displays of a stop (`EnqueueCommands` of
// `DisplayExpressions`) are submitted under `noToken`, their answer printed
// by `streamAnswers`; the kernel posts the stop's record after it. A stop's
// command list (`EnqueueCommands` of `BreakCommands` or `StepCommands`)
// runs after the record, one command at a time, up to one that resumes the
// program, the answers printed by `streamAnswers`. No
// record carries the token of the command that caused it: as GDB's, only
// result records do. Failures propagate.
void notificationCallbackMI(const MINotificationSetup& setup, const Notification& notification);
// The same as the notification callback of a wrapped MI command.
NotificationSink notificationCallbackMI(const MINotificationSetup& setup);

// The notification reader's step for the session's interpreter: the
// console handler, or `notificationCallbackMI`.
NotificationStep notificationStep(common::options::Interpreter interpreter,
                                  const MINotificationSetup& setup);

// One notification of a console command run in an MI session: its console
// text (a stop with its source lines) as one console-stream record line,
// behind no token; nothing when it has no text. A run and a stop then go
// to `notificationCallbackMI` too, as they would from an MI command: the
// stop's text is followed by its `*stopped` record; the displays of a stop
// come between the two. A `WrapNotify` goes
// whole to its own callback, with the token and the notification it
// carries, and nothing is printed. No lock is taken besides the writers'
// own.
void printConsoleNotificationMI(const MINotificationSetup& setup, const Token& token,
                                const Notification& notification);
// The same as the notification callback of a wrapped console command.
NotificationSink printConsoleNotificationMI(const MINotificationSetup& setup);

} // namespace vornale::debugger::kernel::interaction::terminal
