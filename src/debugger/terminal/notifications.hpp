#pragma once
// The console's side of the kernel's notifications: the text of each, a
// stop completed with its source lines from the state's cache, the
// bookkeeping that shows a reconnect only when it repeats, and the handler
// that keeps the front end's state in step with the kernel.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/location.hpp"
#include "debugger/terminal/logging.hpp"
#include "debugger/terminal/lookups.hpp"
#include "debugger/terminal/state.hpp"
#include "object/nut/options.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace vornale::debugger::kernel::interaction::terminal {

// The stop location with the source lines of its window, taken from the
// state's cache, which reads a file on its first use (while the state is
// held: only regular files of bounded size are read). A file that cannot
// be read gives one line on standard error and the location unchanged.
Location upgradeCachedLocation(StateCell& cState, const Location& location);

// How the console shows notifications.
struct ConsoleRendering {
  // Null when there are none.
  const translator::target::nut::NutOptions* options;
  const DebuggerConfig& config;
};

// The console text of a notification; a stop gets its source lines first.
TextReturn renderNotification(StateCell& cState, const ConsoleRendering& rendering,
                              const Notification& notification);
// Writes the text on standard output with its log copy: `Text` with a line
// feed, `TextNoNewline` without, and nothing at all for `EmptyResult`.
void printTextReturn(StateCell& cState, const TextReturn& text);
void printNotification(StateCell& cState, const ConsoleRendering& rendering,
                       const Notification& notification);

// The reconnect times after a `Reconnect` with `text` at `now`: `show` runs
// first when the previous one with that text came less than 3 s earlier
// (a clock set back counts as earlier). When `show` fails, the failure
// propagates and the caller's cell keeps the times as they were.
ReconnectTimes recordReconnect(const ReconnectTimes& times, const std::string& text,
                               std::chrono::system_clock::time_point now,
                               const std::function<void()>& show);

using Clock = std::function<std::chrono::system_clock::time_point()>;

// What the notification handlers of both interpreters are bound to at
// start-up.
struct ConsoleNotificationSetup {
  CommandPlaces places;
  ReconnectsCell& reconnects;
  std::shared_ptr<const ConsoleCommandTree> originalCommandTree;
  // Its options also say whether the session ends with the program
  // (`_optTerminateOnExit`: `Quit` with the program's status) and whether it
  // is a batch (`_optBatch`: `Quit 0` once the last script has ended and no
  // start-up line remains); neither without options.
  ConsoleRendering rendering;
  // The time of a `Reconnect`.
  Clock clock;
  MessagePrinter printMessage;
  // Runs what a stop hands over (`EnqueueCommands`): `runStopActions`.
  std::function<void(const Command&)> runStopActions;
};

// The state after a script's end: one script fewer when the kernel counted
// it. In batch mode, with no script left and no start-up line queued,
// (`noToken`, `Quit 0`) is submitted, from inside the state's update.
CmdState noteScriptStopped(const ConsoleNotificationSetup& setup, bool counted,
                           const CmdState& state);

// Submits (`noToken`, `Quit STATUS`) when the stop is the program's exit
// with STATUS and the session ends with the program; never without options.
void quitOnProgramExit(const translator::target::nut::NutOptions* options, StateCell& cState,
                       CommandChannel& channel, const AsyncStopped& stop);

// Shows one notification in the session's form.
using NotificationOutput = std::function<void(const Notification&)>;

// Keeps the front end in step with the notifications about itself: added
// and reconfigured commands, the source language and debug information
// (each followed by the lookups), logging, script ends and the kernel's
// command blocks; none of them is shown. A `Reconnect` goes to `output`
// only when it repeats within 3 s; every other notification goes to
// `output` unchanged. Failures propagate; a cell whose update failed keeps
// its value.
void handleMINotification(const ConsoleNotificationSetup& setup, const Notification& notification,
                          const NotificationOutput& output);

// Handles one notification in console mode (never `Terminate`, which the
// reader handles): `handleMINotification` with the console text as output,
// a stop shown with its source lines after the `Quit` of a program exit
// that ends the session. Failures propagate.
void consoleNotificationHandler(const ConsoleNotificationSetup& setup,
                                const Notification& notification);

} // namespace vornale::debugger::kernel::interaction::terminal
