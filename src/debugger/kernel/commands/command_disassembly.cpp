#include "debugger/kernel/commands/command_disassembly.hpp"

#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/commands/display_evaluation.hpp"
#include "debugger/kernel/disassembler.hpp"
#include "debugger/kernel/state.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/without_breakpoints.hpp"
#include "debugger/transaction.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace vornale::debugger::kernel {

using namespace interaction;

namespace {

// The core of the command's thread when it has one in the table; else the
// lowest-numbered core, a failed resolution being no failure here; none in
// an empty table. Threads and cores are read in one transaction.
struct DisassemblyCore {
  target::Core core;
  // Whether the core is the thread's.
  bool thread = false;
};

std::optional<DisassemblyCore> disassemblyCore(const CommandRun& run,
                                               const target::Driver& driver) {
  return atomically([&](Transaction& tx) -> std::optional<DisassemblyCore> {
    const target::Cores cores = driver.rendezvous->cores.read(tx);
    if (const auto thread = run.control.resolveThread(tx, driver); thread && thread->threadCore)
      if (const auto found = cores.find(*thread->threadCore); found != cores.end())
        return DisassemblyCore{found->second, true};
    if (cores.empty())
      return std::nullopt;
    return DisassemblyCore{cores.begin()->second, false};
  });
}

// Answers the lines of the range on the core, its expressions evaluated
// with the view's registers in the context given (none: no core's). The
// words are read with the breakpoint words out of the way, as a memory
// read is, so that the program's own words are shown also while a stop
// still has them planted.
void answerLines(const CommandRun& run, const DataDisassemble& command, const KernelState& state,
                 const target::Driver& driver, const target::Core& core,
                 const std::optional<frame::ViewFunction>& view, const NutEvalContext& context) {
  auto lines = target::safeWithoutBreakpoints(run.env.config, driver, core, [&] {
    return disassembler::disassembler(run.env.config, driver, currentEndian(state), core, view,
                                      state._addressConversion, state._debugInfo, context,
                                      *command.range);
  });
  if (!lines) {
    run.answers.sendAnswer(ErrorMessage{lines.error()});
    return;
  }
  RespDisassembler answer{command.mode, {}};
  for (auto& line : *lines)
    answer.lines.push_back(
        std::make_shared<const disassembler::DisassemblerEntry>(std::move(line)));
  run.answers.sendAnswer(std::move(answer));
}

// The executable is checked before the cores, so that a target with
// neither answers the missing executable. The range's expressions are
// evaluated as `print` evaluates them: on the thread's core in the frame
// the command works in, its registers refused while the thread runs;
// without a thread on a core (before a run, after a kill) in the global
// scope with no core's registers or memory, refused as `print $pc` is,
// while the words are read on the lowest-numbered core.
void dataDisassemble(const CommandRun& run, const DataDisassemble& command, KernelState& state) {
  const std::shared_ptr<const target::Driver> driver = state._driver;
  const std::optional<DisassemblyCore> chosen = disassemblyCore(run, *driver);
  if (withoutNeededProgram(state, run.env.config)) {
    run.answers.sendAnswer(ErrorMessage{noExecutableLoadedText});
    return;
  }
  if (!chosen) {
    run.answers.sendAnswer(ErrorMessage{noSuitableCoreText});
    return;
  }
  if (!chosen->thread) {
    answerLines(run, command, state, *driver, chosen->core, std::nullopt,
                evalContextThread(state, std::nullopt));
    return;
  }
  run.control.withActiveFrame(state, [&](KernelState& current, const std::optional<Thread>&,
                                         const std::optional<target::Core>&,
                                         const target::Driver& frameDriver,
                                         const ActiveFrame& frame) {
    // The thread has gone since it was read: as without a thread.
    if (!frame.xcore || !frame.xtview) {
      answerLines(run, command, current, frameDriver, chosen->core, std::nullopt,
                  evalContextThread(current, std::nullopt));
      return;
    }
    answerLines(run, command, current, frameDriver, *frame.xcore, *frame.xtview,
                evalContextThread(current, frame.mLoc));
  });
}

} // namespace

void addDisassemblyCommands(DispatchTable& table) {
  setHandler<DataDisassemble>(table, dataDisassemble);
}

} // namespace vornale::debugger::kernel
