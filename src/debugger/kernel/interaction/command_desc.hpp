#pragma once
// How a front end that reads command lines turns the rest of a line into a
// `Command`: one descriptor per command word, with the parser of its
// argument, the parser of its format modifier and the completer of its
// argument; the descriptor of a command that takes no argument; and the
// per-command help text and repeat rule of the console.

#include "common/language.hpp"
#include "debugger/kernel/interaction/arg_kind.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/format.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction {

// One candidate of the line editor's completion: the text inserted, the text
// a listing of candidates shows, and whether a blank follows the text when
// it is the only candidate.
struct Completion {
  std::string replacement;
  std::string display;
  bool isFinished = false;
  friend bool operator==(const Completion&, const Completion&) = default;
};

// The line editor's completion: given the text left of the cursor with its
// characters in reverse order and the text right of it, yields the part of
// the left text that stays (reversed too) and the candidates, which replace
// what lies between that part and the cursor.
using CompletionFunction = std::function<std::pair<std::string, std::vector<Completion>>(
    const std::string& leftReversed, const std::string& right)>;

// Turns the argument text (the rest of the line after the command words)
// into a command, given the loaded program's debug information (null when
// none is loaded), the current source language and the formatter read from
// the command's format modifier (absent without one).
using CommandParser = std::function<std::expected<Command, std::string>(
    const ProgramDebugInfo* debugInfo, common::Language language,
    const std::optional<DisplayFormatter>& formatter, std::string_view argument)>;

// Reads a format modifier.
using ModifierParser =
    std::function<std::expected<DisplayFormatter, std::string>(std::string_view)>;

struct CommandDesc {
  CommandParser cdParser;
  // Present only for commands that accept a format modifier.
  std::optional<ModifierParser> cdFormatter;
  // Absent when the command completes nothing.
  std::optional<CompletionFunction> cdCompleter;
};

// The descriptor of a command that takes no argument: an argument text of
// white space only gives the command; anything else is refused with
// "unexpected extra characters after command: " and the text as received.
CommandDesc noArgs(Command command);

// The descriptor of a command that a script or plug-in adds, whose callback
// gets the argument as its one `ArgString`. Without a kind the command takes
// no argument and the callback gets none. `ArgKindRaw` passes the argument
// text without the white space at its ends and never fails. `ArgKindFilename`
// reads one file path with the argument runner under `context` (which must
// outlive the descriptor), passes on the runner's error text, and completes
// the argument with `fileNameCompleter`.
CommandDesc commandArgument(const DebuggerConfig& context, std::optional<ArgKind> kind,
                            CallBack callBack, CompletionFunction fileNameCompleter);

// The one-line help of a command; whatever its fields hold. Empty for the
// commands that have none.
std::string commandHelp(const Command& command);

// Whether an empty console line must not repeat the command.
bool preventCommandRepeat(const Command& command);

// Whether the command loads a program (or drops it), and so changes the
// debug information and the language that later lines are read with; a
// wrapped command is the one it wraps.
bool loadsProgram(const Command& command);

} // namespace vornale::debugger::kernel::interaction
