#pragma once
// Console commands that Lua scripts and plug-ins add while the debugger
// runs: their descriptors and the front end's command tree extended by them.

#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/response.hpp"
#include "debugger/kernel/pending_types.hpp"
#include "debugger/terminal/logging.hpp"
#include "debugger/terminal/lookups.hpp"

#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::terminal {

// The descriptor of an added command: its argument kind read under
// `context` (which must outlive it), a file name completed as one.
interpreter::console::CommandDescPtr addedCommandDesc(const DebuggerConfig& context,
                                                      const AddedCommand& entry);

struct ExtendedCommandTree {
  interpreter::console::ConsoleCommandTree tree;
  // One text for each entry that could not be added.
  std::vector<std::string> messages;
};

// `tree` with the entries inserted from the last to the first, so that of
// two entries with the same words the first wins; a name that is already
// there takes the entry's descriptor and keeps the longer names below it.
// An entry whose name has no word is left out with the message "cannot add
// a console command without a name"; the others are still added.
ExtendedCommandTree extendCommandTree(const DebuggerConfig& context,
                                      interpreter::console::ConsoleCommandTree tree,
                                      const std::vector<AddedCommand>& entries);

// Makes the current tree extended by `entries` current in the state, in
// both lookup cells and in the kernel's completer, all bound to the debug
// information and language read with the tree; an empty list rebinds them
// all the same. Each text of an entry left out goes to `printMessage`. Runs
// on the notification thread and never holds two locks at once.
void installAddedCommands(const CommandPlaces& places, const MessagePrinter& printMessage,
                          const std::vector<AddedCommand>& entries);

} // namespace vornale::debugger::kernel::interaction::terminal
