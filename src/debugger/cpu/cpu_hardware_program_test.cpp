// Assembled Nut routines that reach the RAM, the status bits and the power
// switch, run on the simulated processor to their worked-out results.

#include "debugger/cpu/cpu.hpp"
#include "debugger/nut/test_program.hpp"

#include "simulator/ram.hpp"
#include "simulator/rom.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace vornale::debugger::target::nut {
namespace {

using testing::programState;

// Builds a value in C from a constant and two digits, writes it into RAM
// register 0x0C5, overwrites C and reads the register back, with status
// bits set and tested on the way; the breakpoint opcode ends it.
constexpr const char* ramRoundTrip = R"(
        .section code
        ldi     0x0C5           ; 0x8000, two words: C = 0C5
        dadd=c                  ; 0x8002: register 0x0C5
        pt=     5               ; 0x8003
        lc      10              ; 0x8004: digit 5, pt 4
        lc      11              ; 0x8005: digit 4, pt 3
        data=c                  ; 0x8006: AB00C5 into the register
        st=1    3               ; 0x8007
        st=1    13              ; 0x8008
        ldi     0x3FF           ; 0x8009, two words: C = AB03FF
        c=data                  ; 0x800B: C = AB00C5 again
        ?st=1   3               ; 0x800C: carry set
        ?pt=    3               ; 0x800D: carry set
        ?st=1   13              ; 0x800E: carry set
        .con    0x080           ; 0x800F: break
)";

TEST(CpuHardwareProgram, ARamRegisterWrittenAndReadBackStopsAtTheBreakpoint) {
  auto state = programState(ramRoundTrip);
  ASSERT_TRUE(state.has_value()) << state.error();
  NutState& s = *state;
  const StepResult r = multiStep(33, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::HitBreakpoint});
  EXPECT_EQ(r.location.locAdr, (FullAddress{Address{0x800F}, MemoryKind::Code, std::nullopt}));
  EXPECT_EQ(s._pc, 0x800F);
  EXPECT_EQ(simulator::hex14(s._c), simulator::hex14(0xAB00C5));
  EXPECT_EQ(simulator::readExplicit(s._ram, FullAddress{Address{0x0C5}, MemoryKind::Data, {}}),
            0xAB00C5u);
  EXPECT_EQ(s._ram.daddValue, 0x0C5);
  EXPECT_EQ(s._p, 3);
  EXPECT_EQ(s._stl, 0x08);
  EXPECT_EQ(s._sth, 0x20);
  EXPECT_TRUE(s._carry);
  // Two cycles for each constant load, one for each of the other eleven.
  EXPECT_EQ(s._cycles, 15u);
  EXPECT_EQ(s._cpuMode, CpuMode::Safe);
}

// Switches the display off and the calculator with it.
constexpr const char* switchOff = R"(
        .section code
        ldi     0x123           ; 0x8000, two words
        st=1    5               ; 0x8002
        disoff                  ; 0x8003
        powoff                  ; 0x8004, two words
        ldi     0x3FF           ; never reached
)";

TEST(CpuHardwareProgram, PowerOffSleepsAtAddressZero) {
  auto state = programState(switchOff);
  ASSERT_TRUE(state.has_value()) << state.error();
  NutState& s = *state;
  s._pers._lcd._lcdOn = true;
  const StepResult r = multiStep(33, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::Sleeping});
  EXPECT_EQ(r.location.locAdr, (FullAddress{Address{0}, MemoryKind::Code, std::nullopt}));
  EXPECT_EQ(s._pc, 0);
  EXPECT_EQ(s._cpuMode, CpuMode::Off);
  EXPECT_FALSE(s._pers._lcd._lcdOn);
  EXPECT_EQ(simulator::hex14(s._c), simulator::hex14(0x123));
  EXPECT_EQ(s._stl, 0x20);
  EXPECT_EQ(s._cycles, 6u);
}

// Reads a table word with cxisa, loads a constant, hands two words to a
// peripheral and jumps over a word: every word it reads besides the
// instructions it executes.
constexpr const char* readsItsWords = R"(
        .section code
tail    .equ    0x8011
        c=0     w               ; 0x8000
        pt=     6               ; 0x8001
        lc      8               ; 0x8002
        lc      0               ; 0x8003
        lc      1               ; 0x8004
        lc      2               ; 0x8005: C's ADR field 0x8012, the table word
        cxisa                   ; 0x8006: two cycles
        bcex    x               ; 0x8007
        ldi     0x2A5           ; 0x8008, two words
        a=c     x               ; 0x800A
        .con    0x024           ; 0x800B: peripheral select 0
        .con    0x002           ; 0x800C: the peripheral's first word
        .con    0x00B           ; 0x800D: its last, bit 0 set
        golong  tail            ; 0x800E, two words
        .con    0x080           ; 0x8010: break, skipped
        .con    0x080           ; 0x8011: break, the end
        .con    0x123           ; 0x8012: the table word
)";

TEST(CpuHardwareProgram, ABreakpointOnAWordTheProgramReadsChangesNothing) {
  auto program = programState(readsItsWords);
  ASSERT_TRUE(program.has_value()) << program.error();
  struct Row {
    const char* what;
    std::optional<std::uint16_t> breakpoint;
  };
  const Row rows[] = {
      {"no breakpoint", std::nullopt},         {"the table word", 0x8012},
      {"the constant's word", 0x8009},         {"the peripheral's last word", 0x800D},
      {"the long jump's second word", 0x800F},
  };
  for (const Row& row : rows) {
    NutState s = *program;
    if (row.breakpoint) {
      const FullAddress at{Address{*row.breakpoint}, MemoryKind::Code, std::nullopt};
      s._mem = simulator::setBreakpoints(s._mem, {{at, 0x080}}).first;
    }
    const StepResult r = multiStep(100, s);
    EXPECT_EQ(r.runState, RunState{RunStateKind::HitBreakpoint}) << row.what;
    EXPECT_EQ(s._pc, 0x8011) << row.what;
    EXPECT_EQ(s._b & 0xFFF, 0x123u) << row.what;
    EXPECT_EQ(s._a & 0xFFF, 0x2A5u) << row.what;
    // One cycle a word, two for cxisa, the constant and the jump.
    EXPECT_EQ(s._cycles, 17u) << row.what;
    EXPECT_EQ(s._cpuMode, CpuMode::Safe) << row.what;
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
