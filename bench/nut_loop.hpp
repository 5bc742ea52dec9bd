#pragma once
// What the benchmarks of the simulated Nut processor share: a loop of
// register arithmetic that never ends, the processor with a loop in its
// ROM, and the instruction rates they report.

#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/test_program.hpp"
#include "simulator/types.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <utility>

namespace vornale::bench {

// Register arithmetic, tests and a relative jump in decimal mode. Never
// leaves the loop: the sign digit of C stays 0, so the test before the jump
// always clears the carry.
inline constexpr const char* arithmeticLoop = R"(
        .section code
        setdec
        clrabc
loop:   a=a+1   w
        c=a+c   m
        ?a<c    x
        b=a     w
        a=a-1   x
        c=c+1   xs
        ?c#0    s
        gonc    loop
)";

// The processor about to run `source` from the start of ROM page 8; when
// the source does not assemble, the benchmark is skipped with the reason
// and there is none.
inline std::optional<debugger::target::nut::NutState> loopState(benchmark::State& bench,
                                                                const char* source) {
  auto program = debugger::target::nut::testing::programState(source);
  if (!program) {
    bench.SkipWithError(program.error().c_str());
    return std::nullopt;
  }
  return std::move(*program);
}

// Reports `instructions` run over the timed iterations as instructions per
// second and as the ratio to the real calculator's cycles per second.
inline void countInstructions(benchmark::State& bench, std::uint64_t instructions) {
  const auto counted = static_cast<double>(instructions);
  bench.counters["instr/s"] = benchmark::Counter(counted, benchmark::Counter::kIsRate);
  bench.counters["x_real"] = benchmark::Counter(
      counted / static_cast<double>(simulator::cyclesPerSecond), benchmark::Counter::kIsRate);
}

} // namespace vornale::bench
