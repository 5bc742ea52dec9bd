/*
 * Turns added entries into command descriptors, inserts them into a copy of the current command
 * tree and puts the result in use. An installation reads the context, builds the tree, stores it
 * in the state, rebinds the lookups and prints the messages, in that order, so a message appears
 * once the new tree is current. State and lookups share one constant tree, which a later addition
 * replaces and does not change.
 */
#include "debugger/terminal/added_commands.hpp"

#include "debugger/console/settings_commands.hpp"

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
  // An insertion replaces the descriptor at its words: of two entries named "a" the second goes in
  // first, and the first then takes its place.
  for (const AddedCommand& entry : entries | std::views::reverse) {
    const std::vector<std::string> words = console::commandWords(entry.name);
    if (words.empty()) {
      extended.messages.emplace_back("cannot add a console command without a name");
      continue;
    }
    extended.tree =
        console::insertCommand(words, addedCommandDesc(context, entry), std::move(extended.tree));
  }
  return extended;
}

void installAddedCommands(const CommandPlaces& places, const MessagePrinter& printMessage,
                          const std::vector<AddedCommand>& entries) {
  LookupContext context = readInterpreterContext(places.cState);
  std::vector<std::string> messages;
  // No entry leaves the very tree in place.
  if (!entries.empty()) {
    // The shared tree is constant and is copied into the parameter, so whoever still holds the old
    // pointer sees no change.
    ExtendedCommandTree extended =
        extendCommandTree(*places.decoder->targetConfig, *context.commandTree, entries);
    context.commandTree =
        std::make_shared<const console::ConsoleCommandTree>(std::move(extended.tree));
    messages = std::move(extended.messages);
  }
  // Only the tree is written: the debug information and the language may
  // have changed since the read, and those of the state stay.
  lockedUpdate(places.cState, [&](const CmdState& state) {
    CmdState next = state;
    next._commandTree = context.commandTree;
    return next;
  });
  bindLookups(places, context);
  for (const std::string& message : messages)
    printMessage(message);
}

} // namespace vornale::debugger::kernel::interaction::terminal
