// A core running freely as the debugger runs it for `continue`:
// runUntilStop with a slice runner that does not pace, over a loop of
// register arithmetic, tests and a relative jump, for 10^7 instructions,
// with no breakpoint and with 20 breakpoints planted outside the loop.
// Beside it, the parts of one slice's cost: the bare slice (multiStep of
// 33), the slice as the run applies it (on the state in place under the
// core's lock), the stop-request check, the breakpoint refresh transaction, the
// bank table snapshot, and a whole runSliceTarget.

#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/executor.hpp"
#include "debugger/nut/memory_access.hpp"
#include "debugger/nut/step_functions.hpp"
#include "debugger/target/breakpoint_table.hpp"
#include "debugger/target/rendezvous_test_support.hpp"
#include "debugger/target/slice_run.hpp"
#include "debugger/target/stop_notification.hpp"
#include "nut_loop.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using namespace vornale::debugger;
using namespace vornale::debugger::target;
using kernel::interaction::numToken;
using kernel::interaction::TokenPlus;

constexpr std::uint64_t runLength = 10'000'000;

// The simulator's driver over one core holding the loop, bound to the
// program's thread; the table holds `breakpoints` breakpoints from 0x8100
// on, past the loop.
struct Target {
  explicit Target(int breakpoints) {
    auto program = nut::testing::programState(vornale::bench::arithmeticLoop);
    if (!program)
      throw std::runtime_error(program.error());
    core = nut::testing::coreOf(std::move(*program));
    driver.rendezvous = atomically([&](Transaction& tx) {
      return newRendezvous(tx, std::make_shared<NotificationChannel>(),
                           std::make_shared<ResponseChannel>(), "(tavrel) ", makeCores({core}),
                           kernel::interaction::Interpreter::MI);
    });
    driver.setBreakpoints = nut::setBreakpointsNut;
    driver.resetBreakpoints = nut::resetBreakpointsNut;
    driver.defaultBankAtAddress = nut::defaultBankAtAddress;
    config.softBreakpointOpcode = 0x080;
    atomically([&](Transaction& tx) {
      test_support::startProgram(tx, driver);
      kernel::interaction::BreakpointTable table;
      for (int k = 1; k <= breakpoints; ++k) {
        kernel::Breakpoint b;
        b.bpId = kernel::BPNo{k};
        b.bpAddress =
            FullAddress{Address{0x8100U + static_cast<unsigned>(k)}, MemoryKind::Code, {}};
        b.bpActive = true;
        table.emplace(b.bpId, b);
      }
      driver.rendezvous->currentBreakpoints.write(tx, std::move(table));
    });
  }

  Location location() const { return nut::stateLocation(nut::testing::stateOf(core)); }

  BreakpointLocations locations() const {
    const BankAtAddress bankAt = nut::defaultBankAtAddress(core);
    return atomically(
        [&](Transaction& tx) { return breakpointLocations(tx, *driver.rendezvous, bankAt); });
  }

  Core core;
  Driver driver;
  DebuggerConfig config;
  ExpressionServices services;
  TokenPlus token{numToken(1), nullptr, nullptr, std::nullopt};
};

void BM_RunUntilStop(benchmark::State& bench) {
  Target target(static_cast<int>(bench.range(0)));
  std::uint64_t remaining = 0;
  // The loop never stops by itself: the slice that completes the run's
  // instructions ends it.
  const SliceFunction countedSlice = [&remaining](CoreState& state) {
    StopPair result = nut::sliceNut(state);
    remaining = remaining > nut::sliceLength ? remaining - nut::sliceLength : 0;
    if (remaining == 0)
      result.first = RunStateKind::Stopped;
    return result;
  };
  const SliceRunner runner = unpacedSliceRunner(target.services, target.config, target.driver,
                                                target.core, countedSlice, nut::stepNut);
  std::uint64_t instructions = 0;
  for (auto _ : bench) {
    remaining = runLength;
    const StopPair stop = runUntilStop(target.config, target.driver, target.core, target.token,
                                       runner, target.locations(), target.location());
    if (stop.first != RunState{RunStateKind::Stopped}) {
      bench.SkipWithError("the loop stopped");
      return;
    }
    instructions += runLength;
  }
  vornale::bench::countInstructions(bench, instructions);
}
BENCHMARK(BM_RunUntilStop)->Arg(0)->Arg(20)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_BareSlice(benchmark::State& bench) {
  auto state = vornale::bench::loopState(bench, vornale::bench::arithmeticLoop);
  if (!state)
    return;
  std::uint64_t instructions = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(nut::multiStep(nut::sliceLength, *state));
    instructions += nut::sliceLength;
  }
  vornale::bench::countInstructions(bench, instructions);
}
BENCHMARK(BM_BareSlice);

void BM_SliceUnderTheCoreLock(benchmark::State& bench) {
  const Target target(0);
  std::uint64_t instructions = 0;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(target.core.coreStateVar->update(nut::sliceNut));
    instructions += nut::sliceLength;
  }
  vornale::bench::countInstructions(bench, instructions);
}
BENCHMARK(BM_SliceUnderTheCoreLock);

void BM_StopCheck(benchmark::State& bench) {
  const Target target(0);
  const Location location = target.location();
  for (auto _ : bench)
    benchmark::DoNotOptimize(reportRequestedStop(target.driver, target.core, location,
                                                 kernel::interaction::noTokenPlus));
}
BENCHMARK(BM_StopCheck);

void BM_RefreshTransaction(benchmark::State& bench) {
  const Target target(20);
  Rendezvous& rendezvous = *target.driver.rendezvous;
  for (auto _ : bench)
    benchmark::DoNotOptimize(
        atomically([&](Transaction& tx) { return rendezvous.breakpointsUpdated.read(tx); }));
}
BENCHMARK(BM_RefreshTransaction);

void BM_BankTable(benchmark::State& bench) {
  const Target target(0);
  for (auto _ : bench)
    benchmark::DoNotOptimize(nut::defaultBankAtAddress(target.core));
}
BENCHMARK(BM_BankTable);

void BM_RunSliceTarget(benchmark::State& bench) {
  const Target target(0);
  Location location = target.location();
  std::uint64_t instructions = 0;
  for (auto _ : bench) {
    location = runSliceTarget(target.services, target.config, target.driver, target.core,
                              target.token, location, nut::sliceNut, nut::stepNut)
                   .second;
    instructions += nut::sliceLength;
  }
  vornale::bench::countInstructions(bench, instructions);
}
BENCHMARK(BM_RunSliceTarget);

} // namespace

BENCHMARK_MAIN();
