#pragma once
// The lookup of a typed console line in the command word tree. Exact words
// win, a unique beginning stands for its whole word, and a word that begins
// several words is settled by the words after it. A display modifier written
// after "/" (print/x, or print /x) goes to the command's formatter; the
// argument text goes to the command's parser exactly as typed, so a
// successful lookup yields the command with its arguments parsed. With the
// completion flag set the same lookup of the text left of the cursor tells
// the line editor how the last word can be completed.

#include "common/language.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <expected>
#include <string>
#include <string_view>

namespace vornale::debugger::kernel::interaction::interpreter::console {

// Looks `line` up in `tree`. `debugInfo` (null when no program is loaded)
// and `language` are handed unchanged to every parser called. The result is
// the failure text of a formatter or parser, "not expecting command
// modifier" for a modifier given to a command without a formatter, or an
// answer whose `matchInputLine` is `line`. Changes nothing; any thread may
// call it. Exceptions of a command's parser pass to the caller.
std::expected<MatchInfo, std::string> matchCommand(const ProgramDebugInfo* debugInfo,
                                                   common::Language language, std::string_view line,
                                                   bool completing, const ConsoleCommandTree& tree);

} // namespace vornale::debugger::kernel::interaction::interpreter::console
