// The calculator's power-on path to sleep, as a module image drives it: a
// generated image at ROM page 0, run from address 0 through the start-up
// (cpuStartUp) in slices of 33 until the processor sleeps. The image
// clears main memory register by register (RAM select and data write),
// reads every register back, shows a message on the display (display
// select, register writes and reads, display on), asks the keyboard and
// the flag lines, runs a field arithmetic loop in decimal mode, calls a
// subroutine, and powers off. Reports instructions per second over whole
// boots, and the allocations per instruction, counted by the replaced
// operator new (allocation_count.hpp).

#include "allocation_count.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/executor.hpp"
#include "debugger/nut/test_program.hpp"
#include "nut_loop.hpp"
#include "simulator/rom.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace {

using namespace vornale::debugger::target;
using namespace vornale::debugger::target::nut;

// The image's code from address 0; SHOW at 0x0040 is the subroutine.
constexpr const char* powerOnImage = R"(
SHOW    .equ    0x0040
        .section code
        sethex
        clrabc
        ldi     0x200           ; the end of main memory
        a=c     x
        ldi     0x0C0           ; its first register
clear:  dadd=c
        data=c
        c=c+1   x
        ?a#c    x
        goc     clear
        ldi     0x0C0
check:  dadd=c
        bcex    x               ; B.X holds the address
        c=data
        c=b     x
        c=c+1   x
        ?a#c    x
        goc     check
        gosub   SHOW
        setdec
        clrabc
        ldi     0x255           ; 255 rounds of decimal arithmetic
count:  a=a+1   w
        a=a+c   m
        c=c-1   x
        ?c#0    x
        goc     count
        chk kb
        ?f3=1
        rst kb
        powoff
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
        .con    0
show:   ldi     0x0FD           ; 0x0040: the display
        pfad=c
        ldi     0x0A5
        regn=c  0
        regn=c  1
        regn=c  2
        c=regn  3
        regn=c  4
        c=regn  5
        distog
        ldi     0
        pfad=c
        rtn
)";

// The processor off at address 0 with the image in page 0; the benchmark
// is skipped with the reason when the image does not assemble or does not
// sit where SHOW says.
std::optional<NutState> poweredOff(benchmark::State& bench) {
  const auto words = testing::assembledCode(powerOnImage);
  if (!words) {
    bench.SkipWithError(words.error().c_str());
    return std::nullopt;
  }
  if (words->size() <= 0x40 || (*words)[0x40] != 0x130) {
    bench.SkipWithError("the subroutine does not start at 0x0040");
    return std::nullopt;
  }
  NutState state = testing::newState();
  vornale::simulator::RomPages page = vornale::simulator::emptyPage();
  page.romPage = vornale::simulator::createPage(*words);
  state._mem._rompages[0] = std::make_shared<const vornale::simulator::RomPages>(std::move(page));
  return state;
}

// One boot of the state, in slices, to the state the processor ends in:
// nothing when it does not stop within a million steps.
std::optional<RunState> boot(NutState& state) {
  cpuStartUp(state);
  for (std::uint64_t steps = 0; steps < 1'000'000; steps += sliceLength) {
    const StepResult result = multiStep(sliceLength, state);
    if (result.runState != RunState{RunStateKind::Running})
      return result.runState;
  }
  return std::nullopt;
}

// The instructions of one boot, stepped one at a time.
std::uint64_t bootInstructions(const NutState& off) {
  NutState state = off;
  cpuStartUp(state);
  std::uint64_t steps = 1;
  while (singleStep(state).runState == RunState{RunStateKind::Running} && steps < 1'000'000)
    ++steps;
  return steps;
}

void BM_PowerOnToSleep(benchmark::State& bench) {
  auto off = poweredOff(bench);
  if (!off)
    return;
  const std::uint64_t perBoot = bootInstructions(*off);
  std::uint64_t instructions = 0;
  std::uint64_t allocationsDuring = 0;
  for (auto _ : bench) {
    NutState state = *off;
    const std::uint64_t before = vornale::bench::allocations.load();
    const std::optional<RunState> end = boot(state);
    allocationsDuring += vornale::bench::allocations.load() - before;
    if (end != RunState{RunStateKind::Sleeping}) {
      bench.SkipWithError("the image did not reach sleep");
      return;
    }
    instructions += perBoot;
  }
  vornale::bench::countInstructions(bench, instructions);
  bench.counters["instr/boot"] = static_cast<double>(perBoot);
  bench.counters["allocs/instr"] =
      static_cast<double>(allocationsDuring) / static_cast<double>(instructions);
}
BENCHMARK(BM_PowerOnToSleep);

} // namespace

BENCHMARK_MAIN();
