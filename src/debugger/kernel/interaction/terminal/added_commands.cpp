/*
 * Inserts added commands one by one into a console command tree, and returns the tree together
 * with messages for the entries that could not be placed.
 */
#include "debugger/kernel/interaction/terminal/added_commands.hpp"

#include "debugger/kernel/interaction/interpreter/console/settings_commands.hpp"

#include <ranges>
#include <utility>

namespace vornale::debugger::kernel::interaction::terminal {

namespace console = interpreter::console;

console::CommandDescPtr addedCommandDesc(const DebuggerConfig& context, const AddedCommand& entry) {
  return console::sharedDesc(
      commandArgument(context, entry.kind, entry.handler, console::fileNameCompleter()));
}

ExtendedCommandTree extendCommandTree(const DebuggerConfig& context,
                                      console::ConsoleCommandTree tree,
                                      const std::vector<AddedCommand>& entries) {
  ExtendedCommandTree extended{std::move(tree), {}};
  // Goes from the last entry to the first, so that in a list with the newest in front the oldest
  // is inserted first and the newest last.
  for (const AddedCommand& entry : entries | std::views::reverse) {
    const std::vector<std::string> words = console::commandWords(entry.name);
    // A name that yields no words has no place in the tree: it leaves a message, and the other
    // entries are still added.
    if (words.empty()) {
      extended.messages.emplace_back("cannot add a console command without a name");
      continue;
    }
    extended.tree =
        console::insertCommand(words, addedCommandDesc(context, entry), std::move(extended.tree));
  }
  return extended;
}

} // namespace vornale::debugger::kernel::interaction::terminal
