#include "debugger/kernel/commands/command_disassembly.hpp"

#include "debugger/kernel/commands/command_control.hpp"
#include "debugger/kernel/disassembler.hpp"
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
std::optional<target::Core> disassemblyCore(const CommandRun& run, const target::Driver& driver) {
  return atomically([&](Transaction& tx) -> std::optional<target::Core> {
    const target::Cores cores = driver.rendezvous->cores.read(tx);
    if (const auto thread = run.control.resolveThread(tx, driver); thread && thread->threadCore)
      if (const auto found = cores.find(*thread->threadCore); found != cores.end())
        return found->second;
    if (cores.empty())
      return std::nullopt;
    return cores.begin()->second;
  });
}

// The executable is checked before the cores, so that a target with
// neither answers the missing executable.
void dataDisassemble(const CommandRun& run, const DataDisassemble& command, KernelState& state) {
  const target::Driver& driver = *state._driver;
  const std::optional<target::Core> core = disassemblyCore(run, driver);
  if (withoutNeededProgram(state, run.env.config)) {
    run.answers.sendAnswer(ErrorMessage{noExecutableLoadedText});
    return;
  }
  if (!core) {
    run.answers.sendAnswer(ErrorMessage{noSuitableCoreText});
    return;
  }
  // Read with the breakpoint words out of the way, as a memory read is, so
  // that the program's own words are shown also while a stop still has
  // them planted.
  auto lines = target::safeWithoutBreakpoints(run.env.config, driver, *core, [&] {
    return disassembler::disassembler(run.env.config, driver, currentEndian(state), *core,
                                      state._addressConversion, state._debugInfo,
                                      *state._valueHistory, *command.range);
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

} // namespace

void addDisassemblyCommands(DispatchTable& table) {
  setHandler<DataDisassemble>(table, dataDisassemble);
}

} // namespace vornale::debugger::kernel
