#pragma once
// The simulator's console commands "module insert", "module remove" and
// "module list", and the callbacks behind them, which the Lua functions of
// the same names share. The kernel runs the callbacks on its thread.

#include "debugger/console/structure.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/scripts/types.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/ui.hpp"
#include "debugger/target/description.hpp"

#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::target::nut {

using ModuleArguments = std::vector<lua::CommandArgument>;

// Inserts the module file named by the one text argument ("expecting single
// argument" otherwise), made absolute against the process's directory at
// the time of the call and `homeDirectory`; the simulator's failure text or
// done.
kernel::interaction::CallBackResult moduleInsert(const CommandExecutor& doCommand,
                                                 const std::string& homeDirectory,
                                                 const ModuleArguments& arguments);

// Removes the module at the ROM page of the one integer argument; the
// simulator's refusal of the page ("no module in page 5") is the answer.
kernel::interaction::CallBackResult moduleDetach(const CommandExecutor& doCommand,
                                                 const ModuleArguments& arguments);

// The attached modules in the ROM's order, each with its text and pages;
// the arguments are not looked at.
kernel::interaction::CallBackResult moduleList(CPUStateCell& cpu, const ModuleArguments& arguments);

// The three callbacks in the kernel's callback shape; the instance and the
// directories the kernel passes play no part.
kernel::interaction::CallBack moduleInsertCallBack(CommandExecutor doCommand,
                                                   std::string homeDirectory);
kernel::interaction::CallBack moduleDetachCallBack(CommandExecutor doCommand);
kernel::interaction::CallBack moduleListCallBack(std::shared_ptr<CPUStateCell> cpu);

// The tree with "module insert" (a file path, completed as a file name),
// "module remove" (a decimal integer) and "module list" (no argument)
// added, in this order. The parsers keep `config`, which must outlive them.
kernel::interaction::interpreter::console::ConsoleCommandTree
registerTargetCommands(kernel::interaction::interpreter::console::ConsoleCommandTree tree,
                       const DebuggerConfig& config, CommandExecutor doCommand,
                       std::shared_ptr<CPUStateCell> cpu, std::string homeDirectory);

} // namespace vornale::debugger::target::nut
