// The executor's slice loop as a run cycle drives it: slices of 33 steps
// through runSliceTarget, each followed by the display debounce and the
// pacing, over an endless loop of two one-cycle instructions.
//
// Unpaced: a clock whose sleeps return at once, for 10^7 instructions:
// simulated cycles per second of real time and the ratio to the real
// calculator's 6786 (the headroom pacing has on a loaded machine).
// Paced: the system clock for 10 s of real time: simulated cycles divided
// by the 6786 a second the real calculator runs in that time.

#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/executor.hpp"
#include "debugger/nut/test_program.hpp"
#include "debugger/target/slice_run_test_support.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

using namespace vornale::debugger;
using namespace vornale::debugger::target;
using namespace vornale::debugger::target::nut;

constexpr const char* endlessLoop = R"(
        .section code
loop:   nop
        goto    loop
)";

// The system's time; sleeps return at once.
class NeverSleeps : public SystemClock {
public:
  void sleep(std::stop_token, std::int64_t) override {}
};

struct Cycle {
  explicit Cycle(std::shared_ptr<Clock> clock) {
    auto program = testing::programState(endlessLoop);
    if (!program)
      throw std::runtime_error(program.error());
    program->_pers._lcd._lcdOn = true;
    target = std::make_unique<test_support::NutTarget>(std::move(*program));
    LockedCell<NutState>& cpu = *target->core.coreStateVar;
    c0 = cpu.with([](const NutState& s) { return s._cycles; });
    start = cpu.modifyYielding([](const NutState& before) {
      NutState state = before;
      Location location = cpuStartUp(state);
      return std::pair{std::move(state), std::move(location)};
    });
    const vornale::simulator::LCD lcd0 = cpu.with([](const NutState& s) { return s._pers._lcd; });
    pacing =
        std::make_shared<SlicePacing>(SlicePacing::Setup{"", [](const vornale::simulator::LCD&) {},
                                                         target->core.coreStateVar, clock},
                                      c0, clock->now(), lcd0);
  }

  // Runs the slice loop until the stop is requested; the simulated cycles.
  std::uint64_t run(std::stop_token stop) {
    const SliceRunner runner = pacedSliceRunner({{}, target->config, target->driver, target->core},
                                                pacing, std::move(stop));
    try {
      runner(kernel::interaction::noTokenPlus, start);
    } catch (const ExecutorStopped&) {
    }
    return target->core.coreStateVar->with([](const NutState& s) { return s._cycles; }) - c0;
  }

  std::unique_ptr<test_support::NutTarget> target;
  std::uint64_t c0 = 0;
  Location start;
  std::shared_ptr<SlicePacing> pacing;
};

// Stops the run once `cycles` cycles have been simulated.
std::uint64_t runFor(Cycle& cycle, std::uint64_t cycles) {
  std::stop_source stop;
  std::jthread watcher([&](std::stop_token ended) {
    while (!ended.stop_requested()) {
      if (cycle.target->core.coreStateVar->with([](const NutState& s) { return s._cycles; }) -
              cycle.c0 >=
          cycles) {
        stop.request_stop();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  return cycle.run(stop.get_token());
}

void BM_SliceLoopUnpaced(benchmark::State& state) {
  constexpr std::uint64_t instructions = 10'000'000;
  for (auto _ : state) {
    Cycle cycle(std::make_shared<NeverSleeps>());
    const auto begin = std::chrono::steady_clock::now();
    const std::uint64_t simulated = runFor(cycle, instructions);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    const double perSecond = static_cast<double>(simulated) / elapsed.count();
    state.counters["cycles_per_s"] = perSecond;
    state.counters["ratio_to_6786"] =
        perSecond / static_cast<double>(vornale::simulator::cyclesPerSecond);
  }
}
BENCHMARK(BM_SliceLoopUnpaced)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SliceLoopPacedTenSeconds(benchmark::State& state) {
  for (auto _ : state) {
    Cycle cycle(std::make_shared<SystemClock>());
    std::stop_source stop;
    const auto begin = std::chrono::steady_clock::now();
    std::jthread timer([&] {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      stop.request_stop();
    });
    const std::uint64_t simulated = cycle.run(stop.get_token());
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - begin;
    state.counters["simulated_over_expected"] =
        static_cast<double>(simulated) /
        (elapsed.count() * static_cast<double>(vornale::simulator::cyclesPerSecond));
  }
}
BENCHMARK(BM_SliceLoopPacedTenSeconds)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
