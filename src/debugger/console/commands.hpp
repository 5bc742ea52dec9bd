#pragma once
// The console's command table: every command name the console knows at
// start-up with its descriptor, and the commands the target adds to it. The
// groups of run control, the display list and registers, printing,
// breakpoints, threads and frames, and files and directories each yield
// their names with their descriptors, in the order of the table.

#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/argument_parser.hpp"
#include "debugger/kernel/pending_types.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::console {

// A command name as typed (its words separated by blanks) and its descriptor.
using CommandEntry = std::pair<std::string, CommandDescPtr>;
using CommandEntries = std::vector<CommandEntry>;

// The tree with every entry inserted under the words of its name, in order.
ConsoleCommandTree insertEntries(const CommandEntries& entries, ConsoleCommandTree tree);

// The tree with `desc` under the words of `name`, which has at least one
// (white space around and between them makes no empty word). A name already
// there takes the new descriptor and keeps the longer names below it.
ConsoleCommandTree addCommand(std::string_view name, CommandDescPtr desc, ConsoleCommandTree tree);

// What a target adds to the finished table: the table with the target's own
// commands added by `addCommand`.
using CommandRegistration = std::function<ConsoleCommandTree(ConsoleCommandTree)>;

// The console's whole vocabulary: the table's names (the four plug-in
// commands only with `pluginSupport`), then what `registration` adds. The
// descriptors keep `registers` and `config`, which must outlive them.
// Failures of the registration reach the caller.
ConsoleCommandTree consoleCommands(const TargetRegisters& registers, const DebuggerConfig& config,
                                   bool pluginSupport, const CommandRegistration& registration);

// The descriptor of a command whose one argument is an optional count, 1
// when absent: `make` of the count read under `config` (which must outlive
// the descriptor). No formatter, no completer.
CommandDescPtr optionalCountDesc(const DebuggerConfig& config,
                                 std::function<Command(std::int64_t)> make);

// The descriptors below keep `config` and `registers`, which must outlive
// them.

// "interrupt" is left out: the table starts with it. Then stepping by
// source lines and instructions, continuing, running, killing, the
// program's arguments and "step-commands".
CommandEntries runControlCommands(const DebuggerConfig& config);

// "display" (with the console formatter), deleting, disabling and enabling
// displays, "info display" and the register listings.
CommandEntries displayCommands(const DebuggerConfig& config, const TargetRegisters& registers);

// "p" and "print" (with the console formatter) and "disassemble".
CommandEntries printCommands(const DebuggerConfig& config, const TargetRegisters& registers);

// Creating, clearing, deleting, enabling, disabling, conditioning and listing
// breakpoints, their ignore counts and commands, and "silent".
CommandEntries breakpointCommands(const DebuggerConfig& config, const TargetRegisters& registers);

// "output" (with the console formatter) and "echo".
CommandEntries outputCommands(const DebuggerConfig& config, const TargetRegisters& registers);

// Listing and selecting threads, describing, selecting and moving between
// frames, listing locals, arguments and the stack.
CommandEntries stackCommands(const DebuggerConfig& config);

// Loading the program or a raw image, the program's source files, the
// interpreter, the working directory and the source directories. The
// commands that take a path complete file names.
CommandEntries fileCommands(const DebuggerConfig& config, const TargetRegisters& registers);

} // namespace vornale::debugger::kernel::interaction::interpreter::console
