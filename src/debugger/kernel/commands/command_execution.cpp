#include "debugger/kernel/commands/command_execution.hpp"

#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/command_frame_selection.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/target/stop_notification.hpp"
#include "debugger/transaction.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace execution_commands {
namespace {

// A run-control step of the command's thread: `step`, `next`,
// `stepInstruction` or `nextInstruction`.
using StepOperation = void (*)(Transaction&, const Thread&, std::int64_t, const target::Driver&,
                               const TokenPlus&);

// A count of 0 runs no step: the selected frame is shown with its source
// lines, as at a stop.
template <typename Command> void addStepping(DispatchTable& table, StepOperation operation) {
  setHandler<Command>(
      table, [operation](const CommandRun& run, const Command& command, KernelState& state) {
        run.control.withCommandThread(
            state, [&](KernelState& current, const Thread& thread, const target::Driver& driver) {
              if (command.count <= 0) {
                answerSelectedFrame(run, current);
                return;
              }
              atomically([&](Transaction& tx) {
                operation(tx, thread, command.count, driver, run.tokenPlus);
              });
            });
      });
}

// Starts the program from the beginning, its semihosted files closed. A
// restart that the kernel took while the program ran, which stopped with
// displays or a list before the kill took it, tells that stop to no one
// and runs none of its actions: they were the killed program's.
void runCommand(const CommandRun& run, const Run& command, KernelState& state) {
  if (withoutNeededProgram(state, run.env.config)) {
    run.answers.sendAnswer(ErrorMessage{noExecutableLoadedText});
    return;
  }
  closeSemiHostedFiles(state);
  (void)target::killProgram(*state._driver, false);
  atomically([&](Transaction& tx) { target::voidStopActions(tx, *state._driver); });
  target::runProgram(*state._driver, run.tokenPlus, command.text, command.arguments, command.all);
}

// Kills the program. The semihosting interrupt is raised while the kill
// waits, so that a program blocked in a terminal read lets go, and cleared
// with the semihosting state held once the program is gone.
void abortCommand(const CommandRun& run, const Abort&, KernelState& state) {
  if (withoutNeededProgram(state, run.env.config)) {
    run.answers.sendAnswer(ErrorMessage{noExecutableLoadedText});
    return;
  }
  closeSemiHostedFiles(state);
  target::raiseSemiHostingInterrupt(*state._driver);
  std::expected<Response, std::string> killed = target::killProgram(*state._driver, true);
  atomically([&](Transaction& tx) {
    target::voidStopActions(tx, *state._driver);
    target::endStopRequestOfKilled(tx, *state._driver);
  });
  state._semiHostingState->modify([&](const target::SemiHostingState& semihosting) {
    target::clearSemiHostingInterrupt(*state._driver);
    return semihosting;
  });
  if (killed)
    run.answers.sendAnswer(std::move(*killed));
  else
    run.answers.sendAnswer(ErrorMessage{std::move(killed.error())});
}

} // namespace
} // namespace execution_commands

void addExecutionCommands(DispatchTable& table) {
  using namespace execution_commands;
  addStepping<Step>(table, target::step);
  addStepping<StepInstruction>(table, target::stepInstruction);
  addStepping<Next>(table, target::next);
  addStepping<NextInstruction>(table, target::nextInstruction);
  setHandler<Continue>(
      table, [](const CommandRun& run, const Continue& command, KernelState& state) {
        run.control.forSelectedThreads(
            state, command.all,
            [&](KernelState&, const std::vector<Thread>& threads, const target::Driver& driver) {
              atomically([&](Transaction& tx) {
                target::continueExecution(tx, driver, threads, run.tokenPlus);
              });
            });
      });
  setHandler<Run>(table, runCommand);
  setHandler<ProgramArguments>(
      table, [](const CommandRun& run, const ProgramArguments& command, KernelState& state) {
        run.answers.sendAnswer(RespDone{});
        state = withField<&KernelState::_programArguments>(std::move(state), command.arguments);
      });
  setHandler<Abort>(table, abortCommand);
}

} // namespace vornale::debugger::kernel
