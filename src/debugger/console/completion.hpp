#pragma once
// The console's TAB completion: the text left of the cursor is looked up in
// the command word tree with completion on, and the answer becomes the line
// editor's candidates: the rest of a command word, the words an ambiguous
// beginning may stand for, a blank after a finished word, or what the
// matched command's own argument completer offers.

#include "common/language.hpp"
#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/command_desc.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <string_view>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

// The candidates for the answer of looking up the text left of the cursor
// (its `matchInputLine`), given the text right of the cursor. Calls the
// completer of the answer's entry when the argument word is its to complete.
std::vector<Completion> completionCandidates(const MatchInfo& info, std::string_view right);

// The line editor's completion over `tree`. It keeps the whole left text, so
// every candidate is inserted at the cursor. `debugInfo` (null when no
// program is loaded) must outlive the function; it and `language` reach the
// commands' parsers as in an ordinary lookup.
CompletionFunction completion(ConsoleCommandTree tree, const ProgramDebugInfo* debugInfo,
                              common::Language language);

} // namespace vornale::debugger::kernel::interaction::interpreter::console
