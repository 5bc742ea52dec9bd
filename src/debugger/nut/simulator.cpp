#include "debugger/nut/simulator.hpp"

#include "debugger/cpu/cpu_return_watch.hpp"
#include "debugger/cpu/cpu_saved_state.hpp"
#include "debugger/kernel/interaction/token.hpp"
#include "debugger/nut/core.hpp"
#include "debugger/nut/debug_file.hpp"
#include "debugger/nut/debugger_services.hpp"
#include "debugger/nut/disassembler.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/step_functions.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_control.hpp"
#include "debugger/target/without_breakpoints.hpp"
#include "debugger/transaction.hpp"
#include "file/dwarf/cfi_read.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using translator::target::nut::Reg;

inline constexpr const char* processDescription = "HP-41 Nut";

// What the driver's operations and the front-end actions share. The driver
// and the configuration are filled once, before anything can call them.
struct Shared {
  SimulatorSetup setup;
  Core core;
  std::shared_ptr<UIUpdater> displayUpdater;
  DisplayUpdate updateDisplay;
  DebuggerConfig config;
  Driver driver;
  // The key entries' view of the debugger.
  KeyControl keys;
};

void sendStrategy(TChan<CoreCommand>& channel, ExecutionStrategy strategy) {
  atomically([&](Transaction& tx) {
    channel.write(tx,
                  ExecuteCommand{ExecutionToken{kernel::interaction::noTokenPlus, 1, strategy}});
  });
}

std::optional<kernel::Thread> currentThread(const Driver& driver, const Core& core) {
  return atomically([&](Transaction& tx) -> std::optional<kernel::Thread> {
    const std::optional<ThreadId> bound = core.coreThread->read(tx);
    if (!bound)
      return std::nullopt;
    return getThread(tx, driver, *bound);
  });
}

// A write of the pc that ended the calculator's sleep at a stop ends with
// it the pass over the breakpoints where it slept (`lastHit`: the wake
// would have met them there): the program goes on from the written pc once
// it is resumed. (A calculator asleep in its run is running: its registers
// are not written, `asleepViewNut`.)
void endPassOverAtTheSleep(Rendezvous& rendezvous) {
  atomically([&](Transaction& tx) { rendezvous.lastHit.write(tx, std::nullopt); });
}

// The core's view, whose register writes end the pass over the
// breakpoints of a sleep that they end.
frame::TargetView targetViewOfDriver(const std::shared_ptr<Rendezvous>& rendezvous,
                                     const Core& core) {
  frame::TargetView view = targetViewNut(core);
  view.setRegisterValue =
      [rendezvous, core](const frame::ViewRegisterArgument& which,
                         const frame::ViewValue& value) -> std::expected<void, std::string> {
    const std::expected<bool, std::string> written = writeRegisterNut(core, which, value);
    if (!written)
      return std::unexpected(written.error());
    if (*written)
      endPassOverAtTheSleep(*rendezvous);
    return {};
  };
  return view;
}

// How the debugger holds the calculator, in one transaction: a thread it
// is in control of takes keys for a run on its way, holds them while a
// stop's list is left to run, and drops them once none is; a thread that
// starts takes them for its start.
KeyHold keyHold(const Driver& driver, const Core& core) {
  return atomically([&](Transaction& tx) {
    const std::optional<ThreadId> bound = core.coreThread->read(tx);
    const std::optional<kernel::Thread> thread =
        bound ? getThread(tx, driver, *bound) : std::nullopt;
    if (!thread || !thread->threadRunState)
      return KeyHold::NoProgram;
    const RunState& state = *thread->threadRunState;
    if (isStarting(state))
      return KeyHold::Resuming;
    if (state == RunState{RunStateKind::Sleeping})
      return KeyHold::Asleep;
    if (!debuggerInControl(state))
      return KeyHold::Free;
    if (runOnItsWay(tx, driver, *thread))
      return KeyHold::Resuming;
    const StopActions actions = driver.rendezvous->stopActions.read(tx);
    return actions.listsRun < actions.listsPosted ? KeyHold::ForList : KeyHold::AtRest;
  });
}

// The program's thread on the core, bound to it, in a process group of its
// own and made current, all in one transaction. It starts running: "run"
// starts the processor at address 0 as a wake from off with no key down,
// so that the program runs until a breakpoint, a stop request or its
// power-off. Until run control posts that start it waits for it
// (`Starting`): the end of the killed program's run, which the executor
// may tell meanwhile, must not take the new program for running.
void registerProgramThread(const Driver& driver, const Core& core) {
  atomically([&](Transaction& tx) {
    const kernel::Thread started = newThread(tx, driver, [&](ThreadId id) {
      return kernel::Thread{std::nullopt,
                            std::make_shared<const RunState>(Starting(RunStateKind::Running)),
                            nullptr,
                            std::nullopt,
                            std::nullopt,
                            core.coreId,
                            id};
    });
    core.coreThread->write(tx, started.threadId);
    newThreadGroupProcess(tx, driver, {started.threadId}, processDescription);
    setThreadContext(tx, driver, started.threadId, true);
  });
}

ExecutionHandle runProcess(const std::shared_ptr<Shared>& shared,
                           const std::optional<ExecutionHandle>& previous) {
  // Nothing of the keys of a run before reaches this one, also none that
  // came as that run was killed.
  dropKeysOfEndedRun(*shared->setup.uiCell, *shared->core.coreStateVar, shared->keys);
  registerProgramThread(shared->driver, shared->core);
  if (previous)
    return *previous;
  return std::make_shared<std::jthread>(newExecutor(ExecutorSetup{
      shared->setup.options._optStorageFile, shared->setup.notifier, shared->updateDisplay,
      shared->config, shared->driver, shared->setup.activity, shared->core,
      std::make_shared<SystemClock>(), shared->setup.services, [shared](KeyMoment moment) {
        releaseHeldKey(*shared->setup.uiCell, *shared->core.coreStateVar, shared->keys, moment);
      }}));
}

// The executor is stopped and joined before the transaction, which must not
// wait for it.
void stopExecutor(const ExecutionHandle& executor) {
  if (executor) {
    executor->request_stop();
    if (executor->joinable())
      executor->join();
  }
}

void terminateThreads(const Driver& driver, const ExecutionHandle& executor,
                      const std::vector<kernel::Thread>& threads) {
  stopExecutor(executor);
  atomically([&](Transaction& tx) {
    for (const kernel::Thread& thread : threads)
      threadTerminated(tx, driver, thread);
  });
}

// The program's debug information with its functions naming only the
// places in their own memory (`inFunctionMemory`): elsewhere a place is in
// no function, as in no code of the program. The memory of the function
// that names a place is its code (`functionCode`), and the functions' code
// makes the program's units.
std::shared_ptr<const kernel::ProgramDebugInfo>
namingWithinFunctionMemory(const std::shared_ptr<const kernel::ProgramDebugInfo>& read,
                           const FunctionSizes& sizes) {
  if (!read)
    return read;
  kernel::ProgramDebugInfo info = *read;
  const auto shared = std::make_shared<const FunctionSizes>(sizes);
  info._locationSymbolLE = [within = std::move(info._locationSymbolLE), sizes = shared](
                               const FullAddress& place) -> std::optional<kernel::SymbolOffset> {
    auto named = within(place);
    if (!named)
      return named;
    FullAddress start = place;
    start._address._unAddress -= named->offset;
    if (!inFunctionMemory(*sizes, start, place))
      return std::nullopt;
    return named;
  };
  info._sourceLocationFunction = [locate = std::move(info._sourceLocationFunction),
                                  named = info._locationSymbolLE](const Location& location) {
    Location found = locate(location);
    if (found.locFunction && !named(location.locAdr))
      found.locFunction.reset();
    return found;
  };
  info._functionCode = [named = info._locationSymbolLE, sizes = shared](
                           const FullAddress& place) -> std::optional<FullAddressRange> {
    const auto symbol = named(place);
    if (!symbol)
      return std::nullopt;
    FullAddress start = place;
    start._address._unAddress -= symbol->offset;
    return functionCode(*sizes, start);
  };
  if (!sizes.empty()) {
    std::vector<FullAddressRange> spans;
    for (const auto& [start, size] : sizes)
      spans.push_back(functionCode(sizes, start));
    info._codeUnits =
        std::make_shared<const std::vector<FullAddressRange>>(codeUnits(std::move(spans)));
  }
  return std::make_shared<const kernel::ProgramDebugInfo>(std::move(info));
}

std::expected<LoadedExecutable, std::string>
loadExecutable(const SimulatorSetup& setup, const Core& core,
               const std::optional<ExecutableHandle>& previous, const std::string& path,
               const info::AddSourceFile& addSourceFile,
               const kernel::EnvironmentDirectories& directories) {
  const auto& asConfig = setup.asConfig;
  const auto build = [&asConfig](const DebugInfoInputs& inputs) {
    auto read =
        kernel::readDebugInfo<Reg>(file::dwarf::registerOfOrdinal<Reg>, asConfig, inputs.path,
                                   inputs.debugSections, inputs.convertAddress, inputs.symbolTable,
                                   inputs.absSymbolTable, inputs.addSourceFile, inputs.directories);
    return std::pair{namingWithinFunctionMemory(read.info, inputs.functionSizes),
                     std::move(read.failures)};
  };
  auto loaded =
      loadELF(asConfig, *core.coreStateVar, previous, path, addSourceFile, directories, build);
  if (!loaded)
    return std::unexpected(std::move(loaded.error()));
  std::optional<std::string> warning;
  if (!loaded->warnings.empty())
    warning = joinDistinctMessages(loaded->warnings);
  return LoadedExecutable{std::move(loaded->handle), std::move(loaded->debugInfo),
                          std::move(warning)};
}

// Changes the ROM's words (a program or a module loaded or taken out) with
// the breakpoint words of a running program lifted, and plants the table's
// breakpoints again in the words the change leaves: the new words are what
// their file holds, and a later lift restores them, not the words of what
// the page held before.
template <typename Change> auto changingRomWords(const Shared& shared, Change&& change) {
  return safeWithoutBreakpoints(shared.config, shared.driver, shared.core,
                                std::forward<Change>(change));
}

// The simulator's commands, which put modules in and take them out while
// the program may run.
CommandExecutor romChangingCommands(const std::shared_ptr<Shared>& shared) {
  return [shared](const Command& command) {
    return changingRomWords(*shared, [&] { return shared->setup.doCommand(command); });
  };
}

Driver newDriver(const std::shared_ptr<Shared>& shared) {
  const Core& core = shared->core;
  Driver driver;
  driver.rendezvous = atomically([&](Transaction& tx) {
    return newRendezvous(tx, shared->setup.notifications, shared->setup.responses,
                         debuggerPrompt(shared->setup.tool), shared->setup.cores,
                         shared->setup.options._optInterpreter);
  });
  driver.remoteTarget = false;
  driver.interruptExecution = [](Transaction&, const Core&) {};
  driver.stepOverCall = stepOverCallNut;
  driver.openCalls = openCallsNut;
  driver.watchReturn = watchReturnNut;
  driver.targetView = [rendezvous = driver.rendezvous](const Core& c) {
    return targetViewOfDriver(rendezvous, c);
  };
  driver.asleepView = asleepViewNut;
  driver.setBreakpoints = setBreakpointsNut;
  driver.resetBreakpoints = resetBreakpointsNut;
  driver.defaultBankAtAddress = defaultBankAtAddress;
  driver.bankAbsence = bankAbsenceNut;
  driver.loadExecutable = [shared](const std::optional<ExecutableHandle>& previous,
                                   const std::string& path,
                                   const info::AddSourceFile& addSourceFile,
                                   const kernel::EnvironmentDirectories& directories) {
    return changingRomWords(*shared, [&] {
      return loadExecutable(shared->setup, shared->core, previous, path, addSourceFile,
                            directories);
    });
  };
  driver.unloadExecutable = [shared](const std::optional<ExecutableHandle>& handle) {
    changingRomWords(*shared, [&] { unloadModule(*shared->core.coreStateVar, handle); });
  };
  // The shared record holds the driver, which calls back into it: the
  // pointer kept here is what keeps the record alive with the driver.
  driver.runProcess = [shared](const std::string&, const std::vector<std::string>&, bool,
                               const std::optional<ExecutionHandle>& previous) {
    return runProcess(shared, previous);
  };
  driver.terminateThreads = [shared](const ExecutionHandle& executor,
                                     const std::vector<kernel::Thread>& threads) {
    terminateThreads(shared->driver, executor, threads);
  };
  driver.branchWillTake = branchWillTakeNut;
  driver.fetchInstruction = fetchInstructionNut;
  driver.killProcess = [shared](const kernel::ThreadGroup&) {
    dropKeysOfEndedRun(*shared->setup.uiCell, *shared->core.coreStateVar, shared->keys);
    sendStrategy(*shared->setup.executorChannel, Kill{});
  };
  driver.disassemble = [shared](const Core& c, const SymbolLookup& lookup,
                                kernel::disassembler::DisassembleStyle style,
                                const FullAddress& address) {
    return disassembleNut(shared->setup.options, c, lookup, style, address);
  };
  driver.listsEndedAtRest = [shared] { dropHeldKeysAtRest(*shared->setup.uiCell, shared->keys); };
  driver.judgingHit = [shared](bool judging) {
    judgingHit(*shared->setup.uiCell, *shared->core.coreStateVar, shared->keys, judging);
  };
  driver.coreAsleep = [](const Core& c) {
    return c.coreStateVar->with([](const NutState& state) { return state._asleep; });
  };
  driver.readExitCode = [](const Core&) -> std::int64_t { return 0; };
  driver.setSymbolLookup = [](const SymbolResolver&, const Core&) {};
  // Written under the cell, between two slices of a running calculator. An
  // empty path names no state file: nothing is kept.
  if (const std::string& path = shared->setup.options._optStorageFile; !path.empty())
    driver.keepState = [cell = core.coreStateVar, path] {
      return cell->with([&](const NutState& state) { return saveState(path, state); });
    };
  return driver;
}

// Joins the executor (which posts display states) before the display
// updater. The driver's operations, the configuration's key handlers and
// commands and the key entries' view of the debugger hold the record that
// holds them:
// dropping the record's copies ends that cycle, so that the record goes
// with the last outside copy.
void endSimulator(Shared& shared) {
  Rendezvous& rendezvous = *shared.driver.rendezvous;
  stopExecutor(atomically([&](Transaction& tx) {
    const std::optional<ExecutionHandle> executor = rendezvous.execControl.read(tx);
    rendezvous.execControl.write(tx, std::nullopt);
    return executor.value_or(nullptr);
  }));
  shared.displayUpdater.reset();
  shared.driver = Driver{};
  shared.config = DebuggerConfig{};
  shared.keys = KeyControl{};
}

} // namespace

frame::TargetView targetViewNut(const Core& core) {
  frame::TargetView view;
  view.registerValue = std::bind_front(registerValueNut, core);
  view.setRegisterValue = std::bind_front(setRegisterValueNut, core);
  view.registerValues = std::bind_front(registerValuesNut, core);
  view.registerArrays = std::bind_front(registerArraysNut, core);
  view.readMemory = [core](const FullAddress& address, std::int64_t count) {
    return readMemoryNut(core, address, count);
  };
  view.writeMemory = [core](const FullAddress& address, const std::vector<std::uint64_t>& values) {
    return writeMemoryNut(core, address, values);
  };
  return view;
}

namespace {

// `read` of the core's state while the calculator sleeps on, in the same
// hold of the cell; the refusal once it has woken.
template <typename T, typename Read>
std::expected<T, std::string> whileAsleep(const Core& core, const std::string& refusal, Read read) {
  return core.coreStateVar->with([&](const NutState& state) -> std::expected<T, std::string> {
    if (!sleepsOn(state))
      return std::unexpected(refusal);
    return read(state);
  });
}

} // namespace

frame::TargetView asleepViewNut(const Core& core, const std::string& refusal) {
  frame::TargetView view = targetViewNut(core);
  view.registerValue = [core, refusal](const frame::ViewRegisterArgument& which) {
    return whileAsleep<frame::ViewValue>(
        core, refusal, [&](const NutState& state) -> std::expected<frame::ViewValue, std::string> {
          std::expected<RegisterReading, std::string> reading = readRegister(state, which);
          if (!reading)
            return std::unexpected(std::move(reading.error()));
          return std::move(reading->value);
        });
  };
  view.registerValues = [core, refusal] {
    return whileAsleep<std::vector<std::pair<frame::ViewRegister, frame::ViewValue>>>(
        core, refusal, registerValuesIn);
  };
  view.registerArrays = [core, refusal] {
    return whileAsleep<std::vector<frame::ViewRegisterArray>>(core, refusal, registerArraysIn);
  };
  // The thread runs, asleep: as a running thread's, its registers are not
  // written (a write of the pc would wake it under the command's own read
  // of what it wrote).
  view.setRegisterValue = [refusal](const frame::ViewRegisterArgument&,
                                    const frame::ViewValue&) -> std::expected<void, std::string> {
    return std::unexpected(refusal);
  };
  return view;
}

Simulator newSimulator(SimulatorSetup setup) {
  auto shared = std::make_shared<Shared>();
  shared->core = onlyCore(setup.cores, "newSimulator");
  shared->setup = std::move(setup);
  const Core& core = shared->core;
  shared->displayUpdater =
      uiUpdater(shared->setup.postNotification, shared->setup.uiCell, core.coreStateVar);
  shared->updateDisplay = shared->displayUpdater->post();
  shared->driver = newDriver(shared);
  // From here on the record holds itself: a failure below still ends it.
  auto ending = std::make_shared<SessionEnd>([shared] { endSimulator(*shared); });

  const CurrentThreadQuery threadQuery = [shared] {
    return currentThread(shared->driver, shared->core);
  };
  const WakeAction wake = [channel = shared->setup.executorChannel] {
    sendStrategy(*channel, Wake{});
  };
  const KeyControl keys{[shared] { return keyHold(shared->driver, shared->core); }, wake,
                        shared->setup.keyDropped};
  const KeyEventHandler keyEvent = [ui = shared->setup.uiCell, cpu = core.coreStateVar,
                                    keys](std::int64_t code, simulator::KeyStatus status,
                                          std::uint64_t timestamp) {
    return addKeyEvent(*ui, *cpu, keys, code, status, timestamp, scriptKeySender);
  };
  const RpcKeyEvent frontEndKeyEvent = [ui = shared->setup.uiCell, cpu = core.coreStateVar,
                                        keys](std::int64_t code, simulator::KeyStatus status,
                                              std::uint64_t timestamp, std::uint64_t link) {
    return addKeyEvent(*ui, *cpu, keys, code, status, timestamp, link);
  };
  const KeyPressHandler keyPressed = [ui = shared->setup.uiCell, cpu = core.coreStateVar,
                                      keys](std::int64_t code, std::uint64_t holdTime) {
    return addKeyPressed(*ui, *cpu, keys, code, holdTime);
  };
  shared->keys = keys;
  const CommandExecutor commands = romChangingCommands(shared);
  shared->config = shared->setup.makeConfig(commands, keyEvent, keyPressed);
  return Simulator{shared->config, shared->driver,
                   FrontEndActions{shared->updateDisplay, threadQuery, frontEndKeyEvent, wake},
                   commands, std::move(ending)};
}

} // namespace vornale::debugger::target::nut
