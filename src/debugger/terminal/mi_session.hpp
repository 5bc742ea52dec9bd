#pragma once
// The machine-interface session: the main thread reads command lines (the
// start-up lines first, then standard input) and carries them out, and a
// second thread prints the kernel's answers as they arrive. There is no
// prompt: the "(gdb) " line after each answer plays its part for the
// program that drives the debugger.

#include "debugger/target/rendezvous.hpp"

#include <functional>
#include <stdexcept>
#include <string>

namespace vornale::debugger::kernel::interaction::terminal {

class LineSource;
class MainThreadGate;
class OutputOrder;
struct LineFailure;
struct LineInterpreter;
struct MIAnswerSetup;

// What the session is bound to when the front end starts.
struct MiSessionSetup {
  // The state cell, the console lock and the renderings.
  const MIAnswerSetup& answers;
  const LineInterpreter& lineInterpreter;
  target::ResponseChannel& responses;
  // Where a Ctrl-C at the prompt posts its "Quit" notice.
  target::NotificationChannel& notifications;
  // Where Ctrl-C and the exit reach the main thread.
  MainThreadGate& gate;
  // The current prompt, which goes before each line in the command log.
  std::function<std::string()> prompt;
  // Batch mode: the session quits once the start-up lines are done.
  bool batch = false;
  // The turns of the response thread and the notification reader
  // (`MiResponseSetup::order`); none in tests that print no notifications.
  OutputOrder* order = nullptr;
};

// The answer of the input loop to a line that it answers itself, as one
// output under the console lock, ended by the "(gdb) " line and a flush: an
// MI failure's text, which is a whole record line already, or the token's
// digits and a done record when it has no text; a console failure's text
// as a console-stream record and then inside an error record behind the
// token's digits, or a done record without digits when it has no text.
void printLineAnswer(const MIAnswerSetup& setup, const LineFailure& failure);

// Standard input ended before any character of a further line.
struct EndOfInput : std::runtime_error {
  EndOfInput() : std::runtime_error("end of input") {}
};

// Runs the session on the calling thread, the main thread, reading standard
// input from `input`: plain lines, with no prompt, no line editing and no
// history (an `FdLineSource` over descriptor 0 that waits through the
// gate); the lines of a command block are read from it too. While a script
// that an earlier line sourced runs, a line waits for its end, unless it
// interrupts. A line that the kernel answers is answered by the response
// thread; a line answered here gets a done or error record and the "(gdb) "
// line. A Ctrl-C is handled
// with `handleUserInterrupt` and the reading goes on. It never returns: it
// ends with `ExitRequest` (after the kernel's answer to a quit), with
// `EndOfInput` (once the kernel has answered the lines read before and
// their answers are printed, so that a quit among them still ends with its
// exit record and status), or with any other failure, and the response
// thread is stopped on the way out.
[[noreturn]] void miFrontEnd(const MiSessionSetup& setup, LineSource& input);

} // namespace vornale::debugger::kernel::interaction::terminal
