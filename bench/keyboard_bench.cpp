// What keys cost the simulator, on the paths every key and every look at
// the keyboard take: (a) a program that polls the keyboard (a reset, a key
// code read and a key test in a loop, no key down), run in slices of 33 as
// the executor runs it; (b) one key stroke of a front end reaching the
// sleeping calculator, its press (which wakes it) and its release, and the
// program's reset that takes both, and one to a program that polls, which
// its look finds; (c) the offer of a waiting stroke after a slice, with the
// program not yet ready for it, as every slice makes while keys wait.

#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"
#include "debugger/nut/executor.hpp"
#include "debugger/nut/ui.hpp"
#include "nut_loop.hpp"
#include "simulator/peripherals.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace {

using namespace vornale::debugger::target;
using namespace vornale::debugger::target::nut;

// Never leaves the loop: with no key down the test clears the carry.
constexpr const char* pollLoop = R"(
        .section code
loop:   rstkb
        c=keys
        chkkb
        gonc    loop
)";

void BM_PollingLoop(benchmark::State& bench) {
  auto state = vornale::bench::loopState(bench, pollLoop);
  if (!state)
    return;
  std::uint64_t instructions = 0;
  for (auto _ : bench) {
    const StepResult result = multiStep(sliceLength, *state);
    if (result.runState != RunState{RunStateKind::Running}) {
      bench.SkipWithError("the loop stopped");
      return;
    }
    instructions += sliceLength;
  }
  vornale::bench::countInstructions(bench, instructions);
}
BENCHMARK(BM_PollingLoop);

// The cells of the key entries, the calculator asleep (or, `running`, its
// program at work and not yet ready for a key).
struct Keys {
  explicit Keys(bool running) : hold(running ? KeyHold::Free : KeyHold::Asleep) {
    cpu->modify([&](const NutState& before) {
      NutState state = before;
      state._cycles = 100000;
      state._cpuMode = running ? CpuMode::Safe : CpuMode::Off;
      state._pers._lcd._lcdOn = true;
      state._asleep = !running;
      return state;
    });
  }

  std::shared_ptr<UICell> ui = std::make_shared<UICell>(newUI(vornale::simulator::newLCD));
  std::shared_ptr<CPUStateCell> cpu = std::make_shared<CPUStateCell>(testing::newState());
  KeyHold hold;
  KeyControl control{[this] { return hold; }, [] {}, [](const std::string&) {},
                     [] { return std::uint64_t{0}; }};
};

void BM_KeyStrokeToTheSleepingCalculator(benchmark::State& bench) {
  Keys keys(false);
  std::uint64_t stamp = 1000;
  for (auto _ : bench) {
    const bool pressed = addKeyEvent(*keys.ui, *keys.cpu, keys.control, 0x36,
                                     vornale::simulator::KeyStatus::KeyPressed, stamp)
                             .has_value();
    const bool released = addKeyEvent(*keys.ui, *keys.cpu, keys.control, 0x36,
                                      vornale::simulator::KeyStatus::KeyReleased, stamp + 100)
                              .has_value();
    keys.cpu->modify([](const NutState& before) {
      NutState state = before;
      state._pers = vornale::simulator::rstkb(state._cycles + 100000, std::move(state._pers));
      return state;
    });
    if (!pressed || !released) {
      bench.SkipWithError("a key was refused");
      return;
    }
    stamp += 200;
  }
}
BENCHMARK(BM_KeyStrokeToTheSleepingCalculator);

// A key stroke of a front end to a program that polls the keyboard (it
// has gone on finding no key down for a while): its press and release,
// the program's look that finds it, and its reset that takes both.
void BM_KeyStrokeToAPollingProgram(benchmark::State& bench) {
  Keys keys(true);
  std::uint64_t stamp = 1000;
  for (auto _ : bench) {
    keys.cpu->update([](NutState& state) { state._pers._keyboardIdle = true; });
    const bool pressed = addKeyEvent(*keys.ui, *keys.cpu, keys.control, 0x36,
                                     vornale::simulator::KeyStatus::KeyPressed, stamp)
                             .has_value();
    const bool released = addKeyEvent(*keys.ui, *keys.cpu, keys.control, 0x36,
                                      vornale::simulator::KeyStatus::KeyReleased, stamp + 100)
                              .has_value();
    bool found = false;
    keys.cpu->update([&](NutState& state) {
      found = vornale::simulator::testKeyboard(state._cycles, state._pers);
      vornale::simulator::resetKeyboard(state._cycles + 100000, state._pers);
    });
    if (!pressed || !released || !found) {
      bench.SkipWithError("a key was refused or not found");
      return;
    }
    stamp += 200;
  }
}
BENCHMARK(BM_KeyStrokeToAPollingProgram);

void BM_WaitingStrokeOfferedAfterASlice(benchmark::State& bench) {
  Keys keys(true);
  // The first press goes to the queue or waits; the second waits behind it.
  for (const std::int64_t code : {0x36, 0x35})
    if (!addKeyEvent(*keys.ui, *keys.cpu, keys.control, code,
                     vornale::simulator::KeyStatus::KeyPressed, 1000)) {
      bench.SkipWithError("a key was refused");
      return;
    }
  for (auto _ : bench)
    releaseHeldKey(*keys.ui, *keys.cpu, keys.control, KeyMoment::SliceEnd);
}
BENCHMARK(BM_WaitingStrokeOfferedAfterASlice);

} // namespace

BENCHMARK_MAIN();
