// The CPU's flag test through the peripheral bus with the timer chip on the
// bus and its clocks and interval timer running, and a display register read
// through the bus: the two bus accesses a running calculator program makes
// most often. The real calculator runs 6,786 cycles a second.

#include "simulator/peripherals.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vornale::simulator;

Peripherals busWithRunningTimer() {
  vornale::file::nut::ModFile timerModule;
  timerModule.hardware = Hardware::HW_TIMER;
  const std::vector<vornale::file::nut::Plugin> plugins{
      vornale::file::nut::PortModule{{}, timerModule}};
  Peripherals bus = peripheralUpdateHardware(newPeripherals(), plugins).first;
  bus._phineas._a._alarm = 0x99999999999999;
  bus._phineas._a._enableAlarm = true;
  bus._phineas._b._runningClock = true;
  // The interval timer counts to ten minutes.
  bus._phineas = writePhineas(std::move(bus._phineas), 0, 5, 0x60000);
  return peripheralSelect(phineasSelect, std::move(bus));
}

void BM_FlagTestWithTimer(benchmark::State& state) {
  Peripherals bus = busWithRunningTimer();
  Word cycles = 0;
  for (auto _ : state) {
    auto [after, set] = peripheralFlagSet(0, std::move(bus), ++cycles, 13);
    benchmark::DoNotOptimize(set);
    bus = std::move(after);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FlagTestWithTimer);

void BM_DisplayReadThroughBus(benchmark::State& state) {
  Peripherals bus = peripheralSelect(lcdSelect, newPeripherals());
  Word cycles = 0;
  for (auto _ : state) {
    const std::optional<Peripheral> device = activeDevice(bus);
    auto [value, after] = device->read(std::move(bus), ++cycles, 0);
    benchmark::DoNotOptimize(value);
    bus = std::move(after);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DisplayReadThroughBus);

} // namespace

BENCHMARK_MAIN();
