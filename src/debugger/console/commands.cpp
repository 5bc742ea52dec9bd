/*
 * Builds the console's command tree by inserting named descriptors one after another. The tree is
 * passed by value and returned extended, so each step moves it onward instead of copying it. Order
 * matters: a later insertion under the same name replaces the earlier descriptor, and the target's
 * registration comes last, so it can override anything in the table.
 */
#include "debugger/console/commands.hpp"

#include "debugger/console/control_commands.hpp"
#include "debugger/console/settings_commands.hpp"

#include <utility>

namespace vornale::debugger::kernel::interaction::interpreter::console {

ConsoleCommandTree insertEntries(const CommandEntries& entries, ConsoleCommandTree tree) {
  for (const auto& [name, desc] : entries)
    tree = addCommand(name, desc, std::move(tree));
  return tree;
}

ConsoleCommandTree addCommand(std::string_view name, CommandDescPtr desc, ConsoleCommandTree tree) {
  return insertCommand(commandWords(name), std::move(desc), std::move(tree));
}

ConsoleCommandTree consoleCommands(const TargetRegisters& registers, const DebuggerConfig& config,
                                   bool pluginSupport, const CommandRegistration& registration) {
  ConsoleCommandTree tree = addCommand("interrupt", sharedDesc(noArgs(Interrupt{true})), {});
  for (const CommandEntries& group :
       {runControlCommands(config), displayCommands(config, registers),
        printCommands(config, registers), breakpointCommands(config, registers),
        outputCommands(config, registers), stackCommands(config), fileCommands(config, registers)})
    tree = insertEntries(group, std::move(tree));
  tree = insertSettingsCommands(config, std::move(tree));
  tree = insertTargetSettingsCommands(config, std::move(tree));
  tree = insertControlCommands(config, pluginSupport, std::move(tree));
  // An empty `registration` throws `std::bad_function_call`; a target with nothing to add must
  // supply a function that returns the tree unchanged.
  return registration(std::move(tree));
}

} // namespace vornale::debugger::kernel::interaction::interpreter::console
