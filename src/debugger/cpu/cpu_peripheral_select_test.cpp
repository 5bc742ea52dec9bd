#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using testing::newState;
using testing::withWords;

// PRPHSLCT 0 (peripheral select 0): its words follow it.
constexpr std::uint16_t selectWord = 0x024;
// Words that, outside a sequence, are a taken long jump's first word, a
// breakpoint and a one-word jump: inside one they are the peripheral's.
constexpr std::uint16_t breakWord = 0x080;
constexpr std::uint16_t shortJumpBack = 0x3FB;

NutState at(std::uint16_t pc, const std::vector<std::pair<std::uint16_t, std::uint16_t>>& words) {
  NutState s = withWords(newState(), words);
  s._pc = pc;
  s._cpuMode = CpuMode::Safe;
  s._carry = true;
  return s;
}

TEST(PeripheralSelect, TheWordsAfterItGoToThePeripheralUpToTheOddOne) {
  NutState s = at(0x0100, {{0x0100, selectWord},
                           {0x0101, breakWord},
                           {0x0102, shortJumpBack & 0x3FE},
                           {0x0103, 0x00B},
                           {0x0104, breakWord}});
  // The select and its three words take a step and a cycle each; the
  // breakpoint word inside the sequence is not a breakpoint.
  const std::uint16_t pcs[] = {0x0101, 0x0102, 0x0103, 0x0104};
  const CpuMode modes[] = {CpuMode::PeripheralWords, CpuMode::PeripheralWords,
                           CpuMode::PeripheralWords, CpuMode::Safe};
  for (std::size_t k = 0; k < 4; ++k) {
    const StepResult r = singleStep(s);
    EXPECT_EQ(r.runState, RunState{RunStateKind::Running}) << k;
    EXPECT_EQ(s._pc, pcs[k]) << k;
    EXPECT_EQ(s._cycles, k + 1) << k;
    EXPECT_EQ(s._cpuMode, modes[k]) << k;
    EXPECT_FALSE(s._carry) << k;
  }
  // The word after the sequence executes again.
  EXPECT_EQ(singleStep(s).runState, RunState{RunStateKind::HitBreakpoint});
}

TEST(PeripheralSelect, ARunThroughZerosAfterASelectTakesAStepAWord) {
  // A select at the start of an empty page: every zero after it is a
  // peripheral word, each one step, whatever lies far beyond.
  NutState s = at(0x3000, {{0x3000, selectWord}});
  const StepResult r = multiStep(4096, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
  EXPECT_EQ(s._pc, 0x4000);
  EXPECT_EQ(s._cycles, 4096u);
  EXPECT_EQ(s._cpuMode, CpuMode::PeripheralWords);
}

TEST(PeripheralSelect, SlicesStopInsideASequenceAndGoOnFromThere) {
  NutState whole = at(0x0200, {{0x0200, selectWord}, {0x0201, 0x002}, {0x0202, 0x003}});
  NutState sliced = whole;
  multiStep(3, whole);
  multiStep(2, sliced);
  EXPECT_EQ(sliced._cpuMode, CpuMode::PeripheralWords);
  multiStep(1, sliced);
  EXPECT_EQ(sliced._pc, whole._pc);
  EXPECT_EQ(sliced._cycles, whole._cycles);
  EXPECT_EQ(sliced._cpuMode, CpuMode::Safe);
}

} // namespace
} // namespace vornale::debugger::target::nut
