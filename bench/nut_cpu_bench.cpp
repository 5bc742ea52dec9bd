// The simulated Nut processor running assembled loops in slices of 33
// instructions, as the simulator's executor runs them: (a) register
// arithmetic, tests and relative jumps in decimal mode; (b) a mixed loop
// with a subroutine call and return, a RAM register written and read back,
// a constant load and a ROM read. Each reports instructions per second, the
// ratio to the real calculator's 6,786 cycles per second (one instruction
// per cycle or two), and the allocations per instruction, counted by the
// replaced operator new (allocation_count.hpp).

#include "allocation_count.hpp"
#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/executor.hpp"
#include "nut_loop.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace vornale::debugger::target;
using namespace vornale::debugger::target::nut;

// The return clears the carry, so the jump after the call is always taken.
constexpr const char* mixedLoop = R"(
SUB     .equ    0x800A
        .section code
        ldi     0x0C0
        dadd=c                  ; register 0x0C0
loop:   ldi     0x123           ; 0x8003, two words
        data=c
        c=data
        gosub   SUB             ; 0x8007, two words
        gonc    loop            ; 0x8009
        cxisa                   ; 0x800A: SUB, reads the word at address 0
        rtn
)";

void runLoop(benchmark::State& bench, const char* source) {
  auto state = vornale::bench::loopState(bench, source);
  if (!state)
    return;
  std::uint64_t instructions = 0;
  const std::uint64_t allocationsBefore = vornale::bench::allocations.load();
  for (auto _ : bench) {
    const StepResult result = multiStep(sliceLength, *state);
    if (result.runState != RunState{RunStateKind::Running}) {
      bench.SkipWithError("the loop stopped");
      return;
    }
    instructions += sliceLength;
  }
  vornale::bench::countInstructions(bench, instructions);
  bench.counters["allocs/instr"] =
      static_cast<double>(vornale::bench::allocations.load() - allocationsBefore) /
      static_cast<double>(instructions);
}

void BM_ArithmeticLoop(benchmark::State& bench) { runLoop(bench, vornale::bench::arithmeticLoop); }
BENCHMARK(BM_ArithmeticLoop);

void BM_MixedLoop(benchmark::State& bench) { runLoop(bench, mixedLoop); }
BENCHMARK(BM_MixedLoop);

} // namespace

BENCHMARK_MAIN();
