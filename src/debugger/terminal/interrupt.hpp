#pragma once
// Ctrl-C in the terminal front end. The program blocks SIGINT in every
// thread; one watcher thread takes each SIGINT with sigwait and raises a
// Ctrl-C in the main-thread gate, so that a terminal's Ctrl-C and a
// client's `kill -INT` take the same path. The main thread meets it at its
// next input wait and runs `handleUserInterrupt`.
//
// SIGTERM and SIGHUP (a `kill PID`, a closed terminal, a shutdown) end the
// debugger as a quit does: the target's state is kept, whether the program
// runs or not, and the process ends through the same gate, then dies of the
// signal, so that whoever ran it sees that it was ended. Both are blocked in
// every thread too; another watcher thread takes them.

#include "common/options/internal.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/state.hpp"

#include <functional>
#include <optional>
#include <thread>

namespace vornale::debugger::kernel::interaction::terminal {

// What a Ctrl-C acts on: fixed when the front end starts.
struct InterruptSetup {
  common::options::Interpreter interpreter;
  // The front end's notification channel: in machine-interface mode the
  // "Quit" notice goes there.
  target::NotificationChannel& notifications;
  StateCell& cState;
  CommandChannel& commands;
  // At the console, the writer of the answers to the interrupt that ends a
  // stop's list (`listInterruptAnswersConsole`); none elsewhere.
  ResponseSink listInterruptAnswers = {};
  // The gate that the Ctrl-C came through, told when it is served; none
  // when nothing waits for it.
  MainThreadGate* gate = nullptr;
};

// What `handleUserInterrupt` took a Ctrl-C for.
struct TakenInterrupt {
  // The token whose answers the session waits for.
  Token token;
  // A script that the session started ran: the interrupt ends the scripts,
  // not the program.
  bool ofScripts = false;
  // A stop's actions ran, or the program ran for one of them: the interrupt
  // ends the list, and the program's run with it.
  bool ofList = false;
};

// Once the notifications posted so far are handled when a script that the
// session started is counted as running (its end may be among them), in
// one locked update of the state: while such a script runs, sends
// `Interrupt` (all threads) under no token with its answer dropped, which
// ends the running scripts, whose ends answer their own lines, and writes
// an empty line in console mode; else at the console, while a stop's
// actions run or the program runs for one of them (a list's `continue`),
// whether a line waits or not: drops the queued lists (`queuedDisplays`), sets
// `_listInterrupt` `Asked` (the lists of the stops that come until the
// interrupt is served are dropped too), sends a quiet `Interrupt` (all
// threads) under no token to `listInterruptAnswers`, writes an empty line
// and returns the next token, so that a late answer of the line that
// waited ends no later line's wait; else while a command runs, sends
// `Interrupt` with the token and writes an empty line; at the prompt, shows
// "Quit" (a line in console mode, a log-stream notice in machine-interface
// mode), sends a quiet `Interrupt` (all threads) with the token, which
// stops a program that runs meanwhile and else only answers the marker,
// and drops the queued lists. The kernel's interrupt ends every Lua call
// that runs, in each case once it has asked for the stop. Either way
// `_lastCommand` is cleared. Standard output is written directly, not
// logged. The token is `awaited`, the one whose answers the session waits
// for, where the caller knows it, else `_aToken`; it is returned, with
// whether the scripts were the interrupt's, and `_aToken` stays. The
// gate is then told that the Ctrl-C is served: a stop's list that waited
// for it goes on (`MainThreadGate::unlessInterruptComes`).
TakenInterrupt handleUserInterrupt(const InterruptSetup& setup,
                                   const std::optional<Token>& awaited = std::nullopt);

// Blocks SIGINT in the calling thread, and so in every thread it starts
// later. The program entry calls it before it starts any thread.
void blockInterruptSignal();

// Whether a SIGINT is pending for the process (blocked in every thread, it
// waits there for the watcher).
bool interruptSignalPending();

// Raises a Ctrl-C in `gate` for each SIGINT that the process receives,
// from a thread of its own, as long as it lives, taking the signal as it
// raises: from the signal's coming until the Ctrl-C is served, a SIGINT is
// pending or the gate holds the Ctrl-C. SIGINT must be blocked in every
// thread (`blockInterruptSignal`), or the signal may end the process
// instead.
class InterruptWatcher {
public:
  explicit InterruptWatcher(MainThreadGate& gate);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

private:
  // Readable while a SIGINT is pending.
  int signals_ = -1;
  std::jthread thread_;
};

// Blocks SIGTERM and SIGHUP in the calling thread, and so in every thread
// it starts later. The program entry calls it before it starts any thread.
void blockTerminationSignals();

// For the first SIGTERM or SIGHUP that the process receives while it lives,
// from a thread of its own: runs `keepState` (none: nothing to keep), then
// requests the exit in `gate` by that signal (status 128 plus its number).
// Both signals must be blocked in every thread (`blockTerminationSignals`),
// or they may end the process instead.
class TerminationWatcher {
public:
  TerminationWatcher(MainThreadGate& gate, std::function<bool()> keepState);
  ~TerminationWatcher();
  TerminationWatcher(const TerminationWatcher&) = delete;
  TerminationWatcher& operator=(const TerminationWatcher&) = delete;

private:
  std::jthread thread_;
};

} // namespace vornale::debugger::kernel::interaction::terminal
