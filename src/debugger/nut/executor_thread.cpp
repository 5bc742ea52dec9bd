#include "debugger/nut/executor.hpp"
#include "debugger/nut/step_functions.hpp"
#include "debugger/target/execution_strategy.hpp"
#include "debugger/target/rendezvous.hpp"
#include "debugger/target/run_loop.hpp"
#include "debugger/target/semihosting.hpp"
#include "debugger/transaction.hpp"
#include "simulator/rom.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace vornale::debugger::target::nut {

namespace {

// The executor's only way to the channel: each read waits while the
// channel is empty, and gives up once a stop is requested. A stop also
// fails a semihosted terminal read that the program waits in. A continue
// or step is marked as taken with the take, and settled when it is dropped.
class RequestReader {
public:
  RequestReader(std::stop_token stop, const Driver& driver, const Core& core)
      : driver_(driver), core_(core.coreId), channel_(core.coreExecutorChan),
        stopped_(std::make_shared<TVar<bool>>(false)),
        // A committed write wakes the transaction waiting on the channel.
        wakeOnStop_(std::move(stop), [stopped = stopped_, driver] {
          raiseSemiHostingInterrupt(driver);
          atomically([&](Transaction& tx) { stopped->write(tx, true); });
        }) {}

  ExecutionToken next() const {
    const std::optional<CoreCommand> command =
        atomically([&](Transaction& tx) -> std::optional<CoreCommand> {
          if (stopped_->read(tx))
            return std::nullopt;
          CoreCommand taken = channel_->read(tx);
          if (goesOnFromAStopP(std::get<ExecuteCommand>(taken).executionToken.execStrategy))
            markRequestTaken(tx, driver_, core_);
          return taken;
        });
    if (!command)
      throw ExecutorStopped{};
    return std::get<ExecuteCommand>(*command).executionToken;
  }

  // Drops every request until one to start from the beginning.
  ExecutionToken nextStart() const {
    for (;;) {
      ExecutionToken token = next();
      if (startBeginningP(token.execStrategy))
        return token;
      atomically([&](Transaction& tx) { settleTakenRequest(tx, driver_, core_); });
    }
  }

private:
  const Driver& driver_;
  CoreId core_;
  std::shared_ptr<TChan<CoreCommand>> channel_;
  std::shared_ptr<TVar<bool>> stopped_;
  std::stop_callback<std::function<void()>> wakeOnStop_;
};

// The calculator switched off before a run starts, or as a kill ends one:
// every banked page back on bank 1, the return stack empty and no look at
// the keyboard yet, so that each run starts in the banks and with the
// return stack of a new session, whatever the last one left there, and
// gets no key before its program has looked for one.
simulator::LCD applyResetCPU(LockedCell<NutState>& cpu) {
  simulator::LCD lcd;
  cpu.modify([&](const NutState& before) {
    NutState state = before;
    lcd = resetCPU(state);
    state._mem = simulator::enromAll(simulator::defaultBank, state._mem);
    state._stack.clear();
    state._pers._noKeySince.reset();
    state._pers._keyboardIdle = false;
    return state;
  });
  return lcd;
}

// How the request meets a calculator asleep: a run's start and a wake (a
// key, the timer) wake it; a resume or an interrupt leaves it asleep, and
// a step waits for the wake as a continue does, since nothing runs until
// then.
ExecutionToken meetingTheSleep(bool asleep, const ExecutionToken& token) {
  if (!asleep || !stepP(token.execStrategy))
    return token;
  ExecutionToken resume = token;
  resume.execStrategy = Go{};
  return resume;
}

// Whether the program's thread stands stopped, as a run left it: the
// debugger holds the calculator there.
bool heldAtStop(const Driver& driver, const Core& core) {
  return atomically([&](Transaction& tx) {
    const std::optional<ThreadId> bound = core.coreThread->read(tx);
    const std::optional<kernel::Thread> thread =
        bound ? getThread(tx, driver, *bound) : std::nullopt;
    return thread && thread->threadRunState && debuggerInControl(*thread->threadRunState);
  });
}

bool wakesTheCalculator(const ExecutionStrategy& strategy) {
  return startBeginningP(strategy) || wakeP(strategy);
}

// One wake-up of the CPU, from its power-up to its sleep.
void runCycle(std::stop_token stop, const ExecutorSetup& setup, const ExecutionToken& token) {
  LockedCell<NutState>& cpu = *setup.core.coreStateVar;
  if (setup.releaseHeldKey)
    setup.releaseHeldKey(KeyMoment::RunStart);
  const std::uint64_t c0 = cpu.with([](const NutState& state) { return state._cycles; });
  const WallTime t0 = setup.clock->now();
  const bool wakes = wakesTheCalculator(token.execStrategy);
  bool asleep = false;
  const Location start = cpu.modifyYielding([&](const NutState& before) {
    NutState state = before;
    asleep = !wakes && sleepsOn(state);
    if (wakes)
      state._asleep = false;
    // A calculator left asleep does not start up: its timer chip sleeps on.
    // A key that waits wakes it as the run executes its first instruction
    // (`stepNut`, `sliceNut`), so that the run meets the breakpoints where
    // it rests as the wake's.
    Location location = state._asleep ? stateLocation(state) : cpuStartUp(state);
    return std::pair{std::move(state), std::move(location)};
  });
  markRunCycleStarted(*setup.activity);
  simulator::notify(setup.notifier, simulator::NotifyRunning{});
  const simulator::LCD lcd0 = cpu.with([](const NutState& state) { return state._pers._lcd; });
  auto pacing =
      std::make_shared<SlicePacing>(SlicePacing::Setup{setup.storageFile, setup.postDisplay,
                                                       setup.core.coreStateVar, setup.clock},
                                    c0, t0, lcd0);
  // The keys that wait go on with the program as it moves, whichever way:
  // after each slice of a run, and after each instruction of a step that
  // leaves the program ready for a key (it has gone on finding no key down
  // for 100 ms), which the step itself tells, so that the other steps cost
  // no look at the keys.
  std::function<void()> offerKeys;
  std::function<void()> offerKeysAfterStep;
  bool readyAfterStep = false;
  const StateFunction step = [&readyAfterStep](const CoreState& state) {
    std::pair<CoreState, StopPair> stepped = stepNut(state);
    readyAfterStep = stepped.first._pers._keyboardIdle;
    return stepped;
  };
  if (setup.releaseHeldKey) {
    offerKeys = [&setup] { setup.releaseHeldKey(KeyMoment::SliceEnd); };
    offerKeysAfterStep = [&offerKeys, &readyAfterStep] {
      if (readyAfterStep)
        offerKeys();
    };
  }
  const SliceRunner sliceRunner = pacedSliceRunner(
      {setup.services, setup.config, setup.driver, setup.core, offerKeys}, std::move(pacing), stop);
  runTarget(setup.services, setup.config, setup.driver, setup.core, meetingTheSleep(asleep, token),
            start, step, sliceRunner, offerKeysAfterStep);
  markRunCycleEnded(*setup.activity, setup.clock->now(), heldAtStop(setup.driver, setup.core));
  if (cpu.with([](const NutState& state) { return ison(state); }))
    simulator::notify(setup.notifier, simulator::NotifyLightSleep{});
  else
    simulator::notify(setup.notifier, simulator::NotifyDeepSleep{});
  // A key that waited for the calculator wakes it now, as a key pressed
  // after it went to sleep does.
  if (setup.releaseHeldKey)
    setup.releaseHeldKey(KeyMoment::RunEnd);
}

} // namespace

void runExecutor(std::stop_token stop, const ExecutorSetup& setup) {
  const RequestReader requests(stop, setup.driver, setup.core);
  LockedCell<NutState>& cpu = *setup.core.coreStateVar;
  try {
    ExecutionToken token = requests.nextStart();
    for (;;) {
      applyResetCPU(cpu);
      for (;;) {
        runCycle(stop, setup, token);
        token = requests.next();
        if (startBeginningP(token.execStrategy))
          break;
        if (std::holds_alternative<Kill>(token.execStrategy)) {
          setup.postDisplay(applyResetCPU(cpu));
          token = requests.nextStart();
          break;
        }
      }
    }
  } catch (const ExecutorStopped&) {
  }
}

std::jthread newExecutor(ExecutorSetup setup) {
  return std::jthread([setup = std::move(setup)](std::stop_token stop) {
    try {
      runExecutor(stop, setup);
    } catch (const std::exception& e) {
      // Told to the session's user as console output.
      const std::string text = std::string("executor thread ended: ") + e.what();
      atomically([&](Transaction& tx) {
        notify(tx, setup.driver, kernel::interaction::noTokenPlus,
               kernel::interaction::StreamOutput{kernel::interaction::Stream::ConsoleStream, text});
      });
    }
  });
}

} // namespace vornale::debugger::target::nut
