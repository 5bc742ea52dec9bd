#pragma once
// What the terminal front end prints of its own: machine-interface lines of
// notifications, with no token in front, and one-line messages in the form
// of the session's interpreter.

#include "common/options/internal.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/mi/output.hpp"
#include "debugger/terminal/state.hpp"

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vornale::debugger::kernel::interaction::terminal {

// The text of a notification's machine-interface record, without a line
// end; nothing for one that has no record.
using MIRecordText = std::function<std::optional<std::string>(const Notification&)>;

// The machine-interface records of the debugger's own renderer, for the
// target that `config` describes.
MIRecordText miRecordText(const DebuggerConfig& config);

// Writes the record line of the innermost notification of `notification`
// (through any `WrapNotify`) on standard output, under the console lock. A
// notification without a record writes nothing. As GDB writes them, no
// stream, async or notify record carries a token, whichever command caused
// it: a client pairs only result records with its commands.
void printNotificationMI(std::mutex& consoleLock, StateCell& cState, const MIRecordText& recordText,
                         const Notification& notification);

// Writes the record and a line end on standard output; a result record
// behind the digits of the token's number, when it has one, any other
// record (a notification's stream record that answers a command) without
// them. The caller holds the console lock, so that the line stays whole.
void putTokenRecord(StateCell& cState, const Token& token, const interpreter::mi::MiOutput& record);

// Writes the console-stream record of `StreamOutput` with `text` as one
// line on standard output, behind no token, when it has a record. No lock is
// taken besides the writers' own.
void printConsoleStreamMI(StateCell& cState, const MIRecordText& recordText,
                          const std::string& text);
// The same with the log-stream record of `text` and a line end: where a
// console command's failure is told, as GDB tells it, beside its error
// record.
void printLogStreamMI(StateCell& cState, const MIRecordText& recordText, const std::string& text);
// The console-stream record for a console text; `TextNoNewline` too makes
// a whole record line, so that the next record does not run on behind it,
// but its text gets no newline. `EmptyResult` writes nothing.
void printConsoleStreamMI(StateCell& cState, const MIRecordText& recordText,
                          const TextReturn& text);

// Writes `text` as one line on standard output: unchanged in console mode,
// as the console-stream record of `StreamOutput` in machine-interface mode,
// behind no token.
void printMessage(common::options::Interpreter interpreter, StateCell& cState,
                  const MIRecordText& recordText, const std::string& text);

} // namespace vornale::debugger::kernel::interaction::terminal
