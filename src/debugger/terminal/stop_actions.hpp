#pragma once
// How the front end runs a stop's displays and command list for the
// kernel, which takes no later command until they have run: the queued
// commands go one at a time, each marked as a part of the stop's actions
// and sent once the one before is answered, in the kernel's order; once
// none is left, the kernel is told how many lists the front end received,
// all of which have run then. While a Ctrl-C is on its way to the kernel,
// the next command waits until the interrupt is sent, which ends the list.

#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/state.hpp"

namespace vornale::debugger::kernel::interaction::terminal {

struct StopActionRunner {
  StateCell& cState;
  CommandChannel& channel;
  // Prints the answers of the queued commands.
  ResponseSink answers;
  // Prints the notifications of a list's commands.
  NotificationSink notifications;
  // Where a Ctrl-C reaches the main thread; none when none can come.
  MainThreadGate* gate = nullptr;
};

// Queues what a stop hands over (`EnqueueCommands`: its displays, a
// breakpoint's or the step's commands) and, unless a queued command is on
// its way already, sends the first command. A command that resumes the
// program ends its list (`handleConsoleResponse`): its next stop brings a
// list of its own.
void runStopActions(const StopActionRunner& runner, const Command& carried);

// Whether a queued `source` of a stop's list is on its way: its script
// runs (`_queuedScript`). A line that sources a script goes to the kernel
// meanwhile, as an interrupt does: its script may be what ends the list.
bool listScriptRuns(StateCell& cState);

} // namespace vornale::debugger::kernel::interaction::terminal
