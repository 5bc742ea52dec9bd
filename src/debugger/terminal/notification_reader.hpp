#pragma once
// The front end's thread that reads the kernel's notifications, strictly
// one at a time in channel order, for either interpreter.

#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/state.hpp"

#include <functional>
#include <stop_token>

namespace vornale::debugger::kernel::interaction::terminal {

class OutputOrder;

// What the session does with a notification other than `Terminate` and
// `WrapNotify`: the console handler or the machine interface's.
using NotificationStep = std::function<void(const Token&, const Notification&)>;

// Hands the notification that `wrapped` carries, with `token`, to the
// callback that it carries; nothing when either is missing.
void deliverWrapped(const Token& token, const WrapNotify& wrapped);

struct NotificationReaderSetup {
  target::NotificationChannel& channel;
  StateCell& cState;
  MainThreadGate& gate;
  NotificationStep notificationStep;
  // In a machine-interface session: each notification is taken from the
  // channel only once the answers written before it have been handled by
  // the response thread. None in a console session, whose main thread
  // reads the answers.
  OutputOrder* order = nullptr;
};

// Reads until `stop` is requested. `Terminate n` closes the log file (with
// its pending text) under the state cell and asks the main thread to end
// the program with `processStatus(n)`; standard output is not flushed (in
// a machine-interface session the answer to a quit, written before it, has
// been handled by then). A `WrapNotify` goes to its own callback with the
// token and the inner notification, and nothing is shown. Any other goes
// to the step, then standard output is flushed. A failure of one
// notification is reported as "tavrel: TEXT" on standard error and the
// reading goes on, so that a `Terminate` is always handled.
void notificationReader(const std::stop_token& stop, const NotificationReaderSetup& setup);

// Puts a marker on `channel` and waits, on the main thread, until the
// reader has handled it: every notification posted before the marker has
// then been shown. The kernel posts what a command shows before its
// answer, so a console that calls this after the answer keeps that text
// ahead of its next prompt or echo. A Ctrl-C or an exit request at the wait
// raises as `MainThreadGate::readChannel` does; the marker then stays
// queued and is handled harmlessly later.
void awaitNotificationsShown(target::NotificationChannel& channel, MainThreadGate& gate);

// The same wait on a thread other than the main thread: nothing breaks it.
void awaitNotificationsHandled(target::NotificationChannel& channel);

} // namespace vornale::debugger::kernel::interaction::terminal
