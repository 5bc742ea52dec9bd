// Assembled Nut routines run on the simulated processor to their results.
// The code lies at 0x8000 unlinked, so call targets are absolute values.

#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/test_program.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::target::nut {
namespace {

using testing::programState;

// Sums 1 to 10 in decimal: C counts up in a subroutine, A adds it up.
constexpr const char* countingLoop = R"(
INCC    .equ    0x8006
        .section code
        setdec                  ; 0x8000
        clrabc                  ; 0x8001
loop:   gosub   INCC            ; 0x8002, two words
        a=a+c   w               ; 0x8004
        gonc    loop            ; 0x8005
        c=c+1   w               ; 0x8006: INCC
        rtn                     ; 0x8007
)";

TEST(CpuProgram, ASubroutineLoopSumsOneToTen) {
  auto state = programState(countingLoop);
  ASSERT_TRUE(state.has_value()) << state.error();
  NutState& s = *state;
  // setdec and clrabc, then ten rounds of gosub, c=c+1, rtn, a=a+c, gonc.
  const StepResult r = multiStep(2 + 10 * 5, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
  EXPECT_EQ(simulator::hex14(s._a), simulator::hex14(0x55));
  EXPECT_EQ(simulator::hex14(s._c), simulator::hex14(0x10));
  EXPECT_TRUE(s._stack.empty());
  EXPECT_EQ(s._pc, 0x8002);
  EXPECT_FALSE(s._hexmode);
  // One cycle each for setdec and clrabc; per round two for the gosub and
  // one each for the other four: 2 + 10 x 6.
  EXPECT_EQ(s._cycles, 62u);
}

// Builds digits with field arithmetic, moves them with rotations and
// combines them with OR and AND, the AND right after a subtraction over
// the whole register.
constexpr const char* rotateAndMask = R"(
        .section code
        sethex
        clrabc
        c=c+1   x               ; C = ...001
        c=c+c   x               ; 002
        c=c+1   x               ; 003
        c=c+c   x               ; 006
        c=c+1   x               ; 007
        rcr     13              ; 00000000000070: one digit to the left
        a=c     w               ; A = 00000000000070
        rcr     3               ; 07000000000000: digit 1 to digit 12
        c=c|a                   ; 07000000000070
        c=c-1   x               ; 0700000000006F
        a=c     w               ; A = 0700000000006F
        c=c-1   w               ; 0700000000006E, and the field reached digit 13
        c=c&a                   ; 0700000000006E, its digit 0 into digit 13 of C and A
        rcr     1               ; E700000000006E to EE700000000006
)";

TEST(CpuProgram, RotationsAndMasksBuildTheWorkedOutValue) {
  auto state = programState(rotateAndMask);
  ASSERT_TRUE(state.has_value()) << state.error();
  NutState& s = *state;
  multiStep(16, s);
  EXPECT_EQ(simulator::hex14(s._c), "ee700000000006");
  EXPECT_EQ(simulator::hex14(s._a), "e700000000006f");
  EXPECT_EQ(s._pc, 0x8010);
  EXPECT_EQ(s._cycles, 16u);
  EXPECT_FALSE(s._carry);
  EXPECT_EQ(s._cpuMode, CpuMode::Safe);
}

} // namespace
} // namespace vornale::debugger::target::nut
