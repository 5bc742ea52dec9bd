#pragma once
// Ctrl-C in the terminal front end. The program blocks SIGINT in every
// thread; one watcher thread takes each SIGINT with sigwait and raises a
// Ctrl-C in the main-thread gate, so that a terminal's Ctrl-C and a
// client's `kill -INT` take the same path. The main thread meets it at its
// next input wait and runs `handleUserInterrupt`.

#include "common/options/internal.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/terminal/main_thread.hpp"
#include "debugger/terminal/state.hpp"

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
};

// In one locked update of the state: while a command runs, sends
// `Interrupt` (all threads) with `_aToken` and writes an empty line; at the
// prompt, shows "Quit" (a line in console mode, a log-stream notice in
// machine-interface mode), sends `ProbeAccepting` with `_aToken` and drops
// the queued commands. Either way `_lastCommand` is cleared. Standard
// output is written directly, not logged. Returns `_aToken`, which stays.
Token handleUserInterrupt(const InterruptSetup& setup);

// Blocks SIGINT in the calling thread, and so in every thread it starts
// later. The program entry calls it before it starts any thread.
void blockInterruptSignal();

// Raises a Ctrl-C in `gate` for each SIGINT that the process receives,
// from a thread of its own, as long as it lives. SIGINT must be blocked in
// every thread (`blockInterruptSignal`), or the signal may end the process
// instead.
class InterruptWatcher {
public:
  explicit InterruptWatcher(MainThreadGate& gate);
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

private:
  std::jthread thread_;
};

} // namespace vornale::debugger::kernel::interaction::terminal
