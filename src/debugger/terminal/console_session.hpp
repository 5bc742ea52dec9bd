#pragma once
// The console session's read loop on the main thread: the lines queued at
// start-up first (with the commands their stops queued), then a probe of
// the kernel, then the prompt. The first probe only asks whether commands
// are accepted; the one after a Ctrl-C waits until they are. Each line is
// carried out under the current command token, and after anything went to
// the kernel the loop waits until the kernel accepts commands again, and
// until the notifications posted before that answer have been shown,
// before it reads on; only then does the token's number rise. A Ctrl-C, at
// the prompt or during the wait, runs the Ctrl-C action and starts the loop
// again from the start-up queue.

#include "debugger/target/rendezvous.hpp"
#include "debugger/terminal/console_answers.hpp"
#include "debugger/terminal/interrupt.hpp"
#include "debugger/terminal/line_interpreter.hpp"
#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/main_thread.hpp"

#include <functional>
#include <string>

namespace vornale::debugger::kernel::interaction::terminal {

struct ConsoleSessionSetup {
  const LineInterpreter& lineInterpreter;
  // The state cell and the console's rendering of answers.
  const ConsoleAnswerSetup& answers;
  target::ResponseChannel& responses;
  MainThreadGate& gate;
  InterruptSetup interrupt;
  // The prompt now: asked before each read and again for the command log.
  std::function<std::string()> prompt;
  // Batch mode: once the start-up lines are done the session quits, or,
  // while a script it started runs, quits when the last one ends; it reads
  // no line of its own.
  bool batch = false;
  // After each answer: waits until the notification reader has shown what
  // the kernel posted before it (`awaitNotificationsShown`), so that it
  // comes before the next prompt or echo. None where no reader runs.
  std::function<void()> awaitNotificationsShown = {};
};

// Runs the session on the calling thread, reading typed lines from
// `lines`. Where the input is no terminal, its end (with no queued command
// left) is taken as the line "quit"; at a terminal an end-of-input key is
// ignored. It never returns: it ends with `ExitRequest` (the kernel's answer
// to a quit) or with any failure other than a Ctrl-C.
[[noreturn]] void consoleSession(const ConsoleSessionSetup& setup, LineSource& lines);

} // namespace vornale::debugger::kernel::interaction::terminal
