/*
 * Checks the instructions that clear, rotate and combine registers, and the one that selects the
 * number base. Each test sets the registers it needs in a new state, runs executeInstruction and
 * reads the state back. Registers that must keep their contents are given nonzero values, so that
 * an unwanted write is noticed.
 */
#include "debugger/cpu/cpu_registers.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace in = translator::target::nut;
using testing::newState;

TEST(RegisterUtility, ClearStatusKeepsTheHighStatusBits) {
  NutState s = newState();
  s._stl = 0xFF;
  s._sth = 0x3F;
  executeInstruction(in::CLRST{}, s);
  EXPECT_EQ(s._stl, 0);
  EXPECT_EQ(s._sth, 0x3F);
}

TEST(RegisterUtility, ClearABCClearsThoseThree) {
  NutState s = newState();
  s._a = 1;
  s._b = 2;
  s._c = 3;
  s._m = 4;
  executeInstruction(in::CLRABC{}, s);
  EXPECT_EQ(s._a, 0u);
  EXPECT_EQ(s._b, 0u);
  EXPECT_EQ(s._c, 0u);
  EXPECT_EQ(s._m, 4u);
}

// Both values are set in turn, so the test holds whichever base a new state starts with.
TEST(RegisterUtility, SetHexSelectsTheBase) {
  NutState s = newState();
  executeInstruction(in::SETHEX{false}, s);
  EXPECT_FALSE(s._hexmode);
  executeInstruction(in::SETHEX{true}, s);
  EXPECT_TRUE(s._hexmode);
}

TEST(RegisterUtility, RotateCRightByWholeDigits) {
  struct RotateCase {
    std::uint16_t count;
    Word expected;
  };
  // Counts are taken modulo 14: 15 acts as 1 and moves the F from digit 0 to digit 13, while 14
  // acts as 0. A count of 13 equals one digit to the left, hence 0xF0.
  const std::vector<RotateCase> cases = {
      {1, 0xF0000000000000},  {13, 0xF0},           {0, 0xF}, {14, 0xF},
      {15, 0xF0000000000000}, {2, 0xF000000000000},
  };
  for (const RotateCase& t : cases) {
    SCOPED_TRACE(t.count);
    NutState s = newState();
    s._c = 0xF;
    executeInstruction(in::RCR<std::uint16_t>{t.count}, s);
    EXPECT_EQ(simulator::hex14(s._c), simulator::hex14(t.expected));
  }
}

TEST(RegisterUtility, RotatingByFourteenDigitsInStepsRestoresC) {
  NutState s = newState();
  const Word c = 0x12345678ABCDEF;
  s._c = c;
  // 3 + 5 + 6 = 14, a full turn.
  for (std::uint16_t n : {3, 5, 6})
    executeInstruction(in::RCR<std::uint16_t>{n}, s);
  EXPECT_EQ(s._c, c);
}

struct LogicCase {
  const char* name;
  DecodedInstr instr;
  CpuMode mode;
  Word c;
  Word a;
  Word expectedC;
  Word expectedA;
};

TEST(RegisterUtility, AndAndOrOfCAndA) {
  // In the first BugCY case the AND gives 0x10000000000004; its digit 0, a 4, then replaces the 1
  // in digit 13 of C and of A. The LastCall case shows that this mode leaves A alone.
  const std::vector<LogicCase> cases = {
      {"AND", in::AND{}, CpuMode::Safe, 0x0F0F0F0F0F0F0F, 0x33333333333333, 0x03030303030303,
       0x33333333333333},
      {"OR leaves A", in::OR{}, CpuMode::LastCall, 0x0F0F0F0F0F0F0F, 0x30000000000001,
       0x3F0F0F0F0F0F0F, 0x30000000000001},
      {"AND after BugCY copies digit 0 to digit 13 of both", in::AND{}, CpuMode::BugCY,
       0xFFFFFFFFFFFFFF, 0x10000000000004, 0x40000000000004, 0x40000000000004},
      {"OR after BugCY", in::OR{}, CpuMode::BugCY, 0x0000000000000A, 0x50000000000100,
       0xA000000000010A, 0xA0000000000100},
  };
  for (const LogicCase& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = newState();
    s._cpuMode = t.mode;
    s._c = t.c;
    s._a = t.a;
    executeInstruction(t.instr, s);
    EXPECT_EQ(simulator::hex14(s._c), simulator::hex14(t.expectedC));
    EXPECT_EQ(simulator::hex14(s._a), simulator::hex14(t.expectedA));
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
