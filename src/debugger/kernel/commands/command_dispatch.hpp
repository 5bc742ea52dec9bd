#pragma once
// The command executor: binds the shared operations to each command and
// runs the handler of the command's alternative from one table, indexed by
// the alternative's number. An alternative without a handler answers that
// it is not handled yet, so that no front end waits for ever.

#include "common/tool.hpp"
#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/interaction/command.hpp"
#include "debugger/kernel/interaction/external.hpp"
#include "debugger/kernel/kernel.hpp"
#include "debugger/kernel/state.hpp"
#include "object/nut/options.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>
#include <variant>

namespace vornale::debugger::kernel {

// Runs one command; it changes the state in place.
using CommandHandler = std::function<void(const CommandRun&, KernelState&)>;

using DispatchTable = std::array<CommandHandler, interaction::commandCount>;

namespace dispatch_detail {
template <typename Alternative, typename Variant> struct IndexIn;
template <typename Alternative, typename... Alternatives>
struct IndexIn<Alternative, std::variant<Alternatives...>> {
  static constexpr std::size_t value = [] {
    constexpr bool matches[] = {std::is_same_v<Alternative, Alternatives>...};
    std::size_t index = 0;
    while (!matches[index])
      ++index;
    return index;
  }();
};
} // namespace dispatch_detail

// The alternative's number in the table.
template <typename Alternative>
inline constexpr std::size_t commandIndex =
    dispatch_detail::IndexIn<Alternative, interaction::Command::Alternatives>::value;

// Makes handler(run, the alternative's fields, state) the entry of the
// alternative.
template <typename Alternative, typename F> void setHandler(DispatchTable& table, F handler) {
  table[commandIndex<Alternative>] = [handler = std::move(handler)](const CommandRun& run,
                                                                    KernelState& state) {
    handler(run, std::get<Alternative>(run.command.command), state);
  };
}

// The handlers of the alternatives that have them. `EndMarker`,
// `InterpreterExec` and a nested `WrapCommand` never reach the kernel: the
// front ends resolve them, so their entries raise an internal error.
DispatchTable dispatchTable();

// Runs the command with the table's handler and gives the state to keep.
// Once a quit has begun the session's end (`endingThreads`), no command
// runs: the state stays and nothing is answered.
KernelState handleCommand(const ExecutorEnv& env, const DispatchTable& table,
                          const interaction::TokenCommand& command, const KernelState& state);

// The executor that the kernel binds to its configuration, services,
// external interaction and channels.
CommandExecutor commandExecutor(common::ToolArch tool, translator::target::nut::NutOptions options,
                                DispatchTable table = dispatchTable());

// A debugging session whose kernel runs the commands with the executor of
// the session's tool and options.
template <typename Extra>
Kernel<Extra> runKernel(KernelSetup setup, const TargetConstructor<Extra>& constructTarget,
                        KernelServices services) {
  CommandExecutor executor = commandExecutor(setup.tool, setup.options);
  return newKernel(std::move(setup), constructTarget, std::move(executor), std::move(services));
}

} // namespace vornale::debugger::kernel
