#pragma once
// The commands that set how the session finds and shows things: pretty
// printing (accepted, with nothing to change), the source search path
// (merged with the one in force or reset), the host, target and target-wide
// character sets (set together, shown together), and command-line
// completion through the completer that the terminal front end installs.

#include "debugger/kernel/commands/command_dispatch.hpp"
#include "debugger/kernel/search_path.hpp"

namespace vornale::debugger::kernel {

// The search path after a directory command: the directories first, in the
// order given, then (unless reset) the path in force, then "$cdir" and
// "$cwd"; every entry kept at its first place only, texts compared exactly.
SearchPath mergedSearchPath(bool reset, const SearchPath& directories, const SearchPath& current);

void addPresentationCommands(DispatchTable& table);

} // namespace vornale::debugger::kernel
