#pragma once
// Carrying out one command line: a console line through the console command
// table, an MI line through the MI decoder, and the lines that
// "interpreter-exec" runs under an interpreter of their own, to any depth.
// A finished command of a line whose interpreter is not the front end's
// goes to the kernel inside `WrapCommand`, with the handlers that show its
// answers in the front end's form. Every failure is a text for the caller
// to report.

#include "common/options/internal.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/mi/line.hpp"
#include "debugger/mi/render.hpp"
#include "debugger/terminal/line_source.hpp"
#include "debugger/terminal/state.hpp"

#include <cstdio>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction::terminal {

using common::options::Interpreter;

// The handlers that a wrapped command carries: those of a console command
// in an MI front end, and those of an MI command in a console front end.
struct CrossInterpreterHandlers {
  ResponseSink consoleResponseWrapper;
  NotificationSink consoleNotificationWrapper;
  ResponseSink miResponseWrapper;
  NotificationSink miNotificationWrapper;
};

// What the line interpreter is bound to when the front end starts.
struct LineInterpreter {
  // The interpreter that the front end was started with.
  Interpreter frontEnd;
  StateCell& cState;
  CommandChannel& commandChannel;
  // The target's MI command table; its configuration renders MI records.
  std::shared_ptr<const interpreter::mi::MIDecoder> decoder;
  interpreter::mi::ExpressionDisplayContext registerText;
  CrossInterpreterHandlers handlers;
  // Where the instruction of a command block goes: standard output.
  std::FILE* output;
  // In an MI session, how a command block prompts for its next line.
  std::function<void()> blockPromptMI = {};
  // In an MI session, whose lines go to the kernel without waiting, waits
  // until the lines sent before are answered: a "commands" line finds the
  // breakpoints that they made.
  std::function<void()> awaitSentLines = {};
  // The kernel's breakpoints as they stand: what a "commands" line checks
  // its numbers against, however the breakpoints were made (a line of
  // either interpreter, a script, a temporary one).
  std::function<BreakpointTable()> kernelBreakpoints = {};
  // The first thread that a token names and the program does not have, as
  // the kernel's threads stand: what a line around an MI line checks its
  // `--thread` against as it begins.
  std::function<std::optional<ThreadId>(const Token&)> unknownThread = {};
};

// Why a line was not carried out: the interpreter of the line that failed,
// the token it came with, and the text to report. A line nested in
// "interpreter-exec" on the machine interface leaves the tokens of the
// lines around it, innermost first, each to be answered with a done record
// after the failure.
struct LineFailure {
  Interpreter interpreter;
  Token token;
  std::string text;
  std::vector<Token> enclosing = {};
};

// Where a line's commands went to the kernel: under which interpreter and
// under which token.
struct LineEnd {
  Interpreter interpreter;
  Token token;
};
using LineOutcome = std::expected<LineEnd, LineFailure>;

// Carries out `line` under `interpreter`, reading the lines of a command
// block from `lines`. A console line's commands go under `token`; an MI
// line's go under the token it starts with (`noToken` without one), but in
// a console front end, where they go under `token` too and only their
// answers show the MI line's token. A line it fails to decode gives that
// token's digits followed by the error record.
LineOutcome interpretLine(const LineInterpreter& setup, const LookupContext& context,
                          const Token& token, Interpreter interpreter, std::string_view line,
                          LineSource& lines);

// An MI input line: `interpretLine` under `MI`.
LineOutcome executeMILine(const LineInterpreter& setup, LineSource& lines, std::string_view line,
                          const LookupContext& context);

// Whether the line of `interpreter` interrupts: `-exec-interrupt` or a
// console `interrupt`, also inside "interpreter-exec" lines of either
// interpreter, however deeply nested. A line that does not decode or match
// is no interrupt.
bool isInterruptLine(const LineInterpreter& setup, const LookupContext& context,
                     Interpreter interpreter, std::string_view line);

// Whether the line sources a script, the same way.
bool isSourceLine(const LineInterpreter& setup, const LookupContext& context,
                  Interpreter interpreter, std::string_view line);

// Whether the line resumes or restarts the program (a continue, a step of
// any kind, a run), the same way.
bool isRunLine(const LineInterpreter& setup, const LookupContext& context, Interpreter interpreter,
               std::string_view line);

// Carries out a looked-up console line: finishes its command with the
// entry's parser where the lookup left that open, runs an
// "interpreter-exec" line (then `ProbeAccepting` under `token` when its
// commands went under another token), reads the
// block of "commands" (once its breakpoints are known) and "step-commands",
// and submits the rest under `token`. A refused `line` that names a block
// command has its block read to its end, none of it run, before the
// refusal. Success means that something was submitted; an error, nothing,
// and an empty text has nothing to report.
std::expected<void, std::string>
executeMatch(const LineInterpreter& setup, const LookupContext& context, const Token& token,
             std::expected<interpreter::console::MatchInfo, std::string> lookup,
             std::string_view line, LineSource& lines);

} // namespace vornale::debugger::kernel::interaction::terminal
