#pragma once
// The kernel's answers in machine-interface form: the printer of one answer
// as a record line behind its token's number, and the answer callbacks of
// commands run under the other interpreter, which print each answer in the
// session's own form: a console command in an MI session as console-stream
// records and a done record, an MI command in a console session as MI
// records without the prompt line.

#include "common/options/internal.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/mi/render.hpp"
#include "debugger/terminal/console_answers.hpp"
#include "debugger/terminal/messages.hpp"
#include "debugger/terminal/state.hpp"

#include <mutex>

namespace vornale::debugger::kernel::interaction::terminal {

// What the MI answer printers are bound to for a session. Copied into the
// callbacks it makes: the cell, the lock and the configuration it refers to
// outlive them.
struct MIAnswerSetup {
  StateCell& cState;
  // Held while one answer is written, so that its lines stay together.
  std::mutex& consoleLock;
  // The interpreter the front end runs: in `MI` every record is followed by
  // the prompt line and a flush.
  common::options::Interpreter interpreter;
  // How registers are named in the records.
  interpreter::mi::ExpressionDisplayContext registerText;
  const DebuggerConfig& config;
  // The records of notifications for the same target (`miRecordText`).
  MIRecordText recordText;
};

// Writes the answer's MI record, behind the digits of the token's number
// when it has one, under the console lock; in an MI front end then the line
// "(gdb) " and a flush of standard output. An answer without an MI record
// writes nothing and takes no lock. The caller holds neither the console
// lock nor the state cell. A failed write propagates once the lock is free.
void printResponseMI(const MIAnswerSetup& setup, const Token& token, const Response& response);

// One answer of a console command in an MI session: the console handling of
// the answer (state effects included), its text, if any, as one console-
// stream record line outside the console lock, then `RespDone` for the
// token with `printResponseMI`: so every answer gets its own done record,
// but for the answer of a command that starts the program (`RespRunning`,
// `RespStepping`), whose record is its own running record. A marker
// (`AcceptingCommands`) is no answer: it prints nothing.
// A failure (`ErrorMessage`) is told as GDB tells it: its message as a
// log-stream record, then the error record under the token, so that a
// client sees the command fail.
void printConsoleResultMI(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console,
                          const Token& token, const Response& response);
// `printConsoleResultMI` as the answer callback of a wrapped console
// command.
ResponseSink consoleResponseWrapper(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console);

// The answer callback of a console command that the front end submits by
// itself (a stop's displays, a breakpoint's command list, the prompt of a
// command block's line): its text as console-stream records, a failure as
// a log-stream record, and no result record, which answers only a
// client's line; the marker prints nothing.
ResponseSink consoleStreamAnswersMI(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console);

// One answer of an MI command in a console session: `AcceptingCommands`
// prints nothing and changes nothing; every answer else keeps the console's
// state in step (`followAnswer`: a stop's displays and list run as for a
// console line's run, a resume ends the list that runs) and goes to
// `printResponseMI`.
void printWrappedResponseMI(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console,
                            const Token& token, const Response& response);
// `printWrappedResponseMI` as the answer callback of a wrapped MI command.
ResponseSink responseCallbackMI(const MIAnswerSetup& mi, const ConsoleAnswerSetup& console);

} // namespace vornale::debugger::kernel::interaction::terminal
