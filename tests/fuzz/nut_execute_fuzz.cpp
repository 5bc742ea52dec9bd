// Fuzz target of the Nut CPU: the input, two bytes per word (big-endian,
// low 10 bits kept, at most one page of 4096 words), fills ROM page 0 of a
// fresh calculator from address 0 (the rest of the page holds zeros). Every
// other page holds `gonc +1`, a jump to the next word, so that a run that
// leaves page 0 comes back round to it. The CPU runs 100,000 steps from
// address 0 in slices of 33. No step may raise an
// exception (an uncaught one aborts the run), and pc and the cycle count
// move as the slices report. A processor that sleeps is woken at once, and
// a breakpoint opcode is stepped over, as the debugger would.

#include "debugger/cpu/cpu.hpp"
#include "fuzz_check.hpp"
#include "object/nut/options.hpp"
#include "simulator/peripherals.hpp"
#include "simulator/rom.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

namespace nut = vornale::debugger::target::nut;
using vornale::debugger::target::RunStateKind;

constexpr std::size_t maxWords = 4096;
constexpr std::uint64_t steps = 100000;
constexpr std::uint64_t slice = 33;
// A short jump to the next word on carry clear.
constexpr std::uint16_t jumpToNext = 0x00B;

nut::NutState calculatorWith(const std::uint8_t* data, std::size_t size) {
  nut::NutState state = nut::newNutState(vornale::translator::target::nut::defaultOptionsNut(),
                                         vornale::simulator::newPeripherals());
  vornale::simulator::RomPages page = *state._mem._rompages[0];
  const std::size_t count = size / 2 < maxWords ? size / 2 : maxWords;
  for (std::size_t i = 0; i < count; ++i)
    page.romPage[i] = static_cast<std::uint16_t>(((data[2 * i] << 8) | data[2 * i + 1]) & 0x3FF);
  state._mem._rompages[0] = std::make_shared<const vornale::simulator::RomPages>(page);
  vornale::simulator::RomPages rest = vornale::simulator::emptyPage();
  rest.romPage.fill(jumpToNext);
  const auto shared = std::make_shared<const vornale::simulator::RomPages>(rest);
  for (std::size_t p = 1; p < state._mem._rompages.size(); ++p)
    state._mem._rompages[p] = shared;
  return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  nut::NutState state = calculatorWith(data, size);
  std::uint64_t done = 0;
  while (done < steps) {
    const std::uint64_t cyclesBefore = state._cycles;
    const nut::StepResult result = nut::multiStep(slice, state);
    check(result.location.locAdr._address._unAddress == state._pc);
    check(state._cycles >= cyclesBefore);
    done += slice;
    switch (result.runState.base) {
    case RunStateKind::Running: break;
    case RunStateKind::Sleeping:
      check(state._pc == 0 && state._cpuMode == nut::CpuMode::Off);
      nut::cpuStartUp(state);
      break;
    case RunStateKind::HitBreakpoint: ++state._pc; break;
    default: check(false);
    }
  }
  return 0;
}
