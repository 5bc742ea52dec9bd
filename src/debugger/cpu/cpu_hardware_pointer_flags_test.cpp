/*
 * Runs single Nut instructions on a new state and checks what each leaves in the pointers, the
 * status bits, C, the carry, the pc, the cycle count and the processor mode. Tables hold the
 * cases, and each row starts from its own state, so no row depends on an earlier one. Nearly all
 * instructions are handed over already decoded through executeInstruction; the last test steps
 * from ROM words instead, so that fetching and decoding take part. Where an instruction should
 * clear the carry, the carry is set first.
 */
#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace in = translator::target::nut;
using testing::newState;
using O = std::uint16_t;

// The state with the active pointer (P or Q) at pt; the other at 7.
NutState atPointer(std::int64_t pt, bool pActive = true) {
  NutState s = newState();
  s._p_active = pActive;
  (pActive ? s._p : s._q) = pt;
  (pActive ? s._q : s._p) = 7;
  // Set beforehand, so that a clear carry afterwards shows that the instruction cleared it.
  s._carry = true;
  return s;
}

// Follows the same selection flag as the handlers, so a check reads whichever pointer the
// instruction should have changed.
std::int64_t active(const NutState& s) { return s._p_active ? s._p : s._q; }

// The values before and after belong to the active pointer; the mode is the one left for the next
// instruction.
struct PointerCase {
  const char* name;
  DecodedInstr instr;
  std::int64_t before;
  std::int64_t after;
  CpuMode mode;
};

// Only 0 and 13 wrap into each other: from 14 a step goes to 13 or 15. BugPT depends on the way to
// 13 as well: PT 13, DECPT from 0 and INCPT from 12 enter it, while DECPT from 14 reaches 13 in
// mode Safe.
TEST(PointerInstructions, SetStepAndWrapTheActivePointer) {
  const std::vector<PointerCase> cases = {
      {"PT 13", in::PT<O>{13}, 4, 13, CpuMode::BugPT},
      {"PT 0", in::PT<O>{0}, 4, 0, CpuMode::Safe},
      {"PT 14", in::PT<O>{14}, 4, 14, CpuMode::Safe},
      {"DECPT at 0", in::DECPT{}, 0, 13, CpuMode::BugPT},
      {"DECPT at 5", in::DECPT{}, 5, 4, CpuMode::Safe},
      {"DECPT at 14", in::DECPT{}, 14, 13, CpuMode::Safe},
      {"INCPT at 12", in::INCPT{}, 12, 13, CpuMode::BugPT},
      {"INCPT at 13", in::INCPT{}, 13, 0, CpuMode::Safe},
      {"INCPT at 14", in::INCPT{}, 14, 15, CpuMode::Safe},
  };
  for (const bool pActive : {true, false}) {
    for (const PointerCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (pActive ? " with P" : " with Q"));
      NutState s = atPointer(c.before, pActive);
      // A pc other than 0 shows that the instruction steps on from its own address.
      s._pc = 0x0200;
      const StepResult r = executeInstruction(c.instr, s);
      EXPECT_EQ(active(s), c.after);
      EXPECT_EQ(pActive ? s._q : s._p, 7) << "the other pointer stays";
      EXPECT_EQ(s._cpuMode, c.mode);
      EXPECT_FALSE(s._carry);
      EXPECT_EQ(s._pc, 0x0201);
      EXPECT_EQ(s._cycles, 1u);
      EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
    }
  }
}

// SLCTP finds P already active, so the mode is the visible change: any instruction that completes
// in the ordinary way returns it to Safe.
TEST(PointerInstructions, BugPTLastsOneInstruction) {
  NutState s = atPointer(0);
  executeInstruction(in::DECPT{}, s);
  ASSERT_EQ(s._cpuMode, CpuMode::BugPT);
  executeInstruction(in::SLCTP{}, s);
  EXPECT_EQ(s._cpuMode, CpuMode::Safe);
}

// Each load replaces the digit at the pointer, then steps down: the low digits 4FFF become 41FF,
// 412F and 4123 with the pointer at 2, 1 and 0. The last step wraps to 13 and so enters BugPT.
TEST(PointerInstructions, LoadConstantsFromTheHighDigitsDown) {
  NutState s = atPointer(2);
  s._c = 0xABCDEF'0123'4FFF;
  for (const O digit : {1, 2, 3})
    executeInstruction(in::LC<O>{digit}, s);
  EXPECT_EQ(s._c, 0xABCDEF'0123'4123u);
  EXPECT_EQ(active(s), 13);
  EXPECT_EQ(s._cpuMode, CpuMode::BugPT);
  EXPECT_EQ(s._cycles, 3u);

  NutState at0 = atPointer(0);
  at0._c = 0;
  executeInstruction(in::LC<O>{5}, at0);
  EXPECT_EQ(at0._c, 5u);
  EXPECT_EQ(active(at0), 13);
  EXPECT_EQ(at0._cpuMode, CpuMode::BugPT);
}

// Digit 14 starts at bit 14 * 4 = 56, just above the 14 digits of C, and the handler does not cut
// it off. The step down to 13 comes from 14 and not from 0, so the mode stays Safe.
TEST(PointerInstructions, LoadConstantAtPointer14ReachesAboveTheRegister) {
  NutState s = atPointer(14);
  s._c = 0;
  executeInstruction(in::LC<O>{9}, s);
  EXPECT_EQ(s._c, Word{9} << 56);
  EXPECT_EQ(active(s), 13);
  EXPECT_EQ(s._cpuMode, CpuMode::Safe);
}

// Selecting changes the flag alone: P keeps its 3 while Q is active.
TEST(PointerInstructions, SelectPOrQ) {
  NutState s = atPointer(3);
  executeInstruction(in::SLCTQ{}, s);
  EXPECT_FALSE(s._p_active);
  EXPECT_EQ(s._p, 3);
  EXPECT_FALSE(s._carry);
  executeInstruction(in::SLCTP{}, s);
  EXPECT_TRUE(s._p_active);
}

// Both pointers are given, so that a comparison with the wrong one gives the wrong carry.
struct TestCase {
  const char* name;
  DecodedInstr instr;
  bool pActive;
  std::int64_t p;
  std::int64_t q;
  bool carry;
};

// In the second row the inactive Q holds 4, which would set the carry if PTEQ looked at it. PQEQ
// gives the same answer whichever pointer is active.
TEST(PointerInstructions, TestsCompareTheActivePointerOrBoth) {
  const std::vector<TestCase> cases = {
      {"PTEQ 4 at P = 4", in::PTEQ<O>{4}, true, 4, 9, true},
      {"PTEQ 4 at P = 5", in::PTEQ<O>{4}, true, 5, 4, false},
      {"PTEQ 9 with Q active", in::PTEQ<O>{9}, false, 4, 9, true},
      {"PTEQ 4 with Q active", in::PTEQ<O>{4}, false, 4, 9, false},
      {"PQEQ equal, Q active", in::PQEQ{}, false, 6, 6, true},
      {"PQEQ differing", in::PQEQ{}, true, 6, 7, false},
  };
  for (const TestCase& c : cases) {
    SCOPED_TRACE(c.name);
    NutState s = newState();
    s._p_active = c.pActive;
    s._p = c.p;
    s._q = c.q;
    const StepResult r = executeInstruction(c.instr, s);
    EXPECT_EQ(s._carry, c.carry);
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
    EXPECT_EQ(s._pc, 1);
    EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
  }
}

// Both bytes are compared whole, so a change to a neighbouring bit or to the other byte shows.
struct StatusCase {
  const char* name;
  DecodedInstr instr;
  std::uint8_t stl;
  std::uint8_t sth;
  std::uint8_t stlAfter;
  std::uint8_t sthAfter;
  bool carry;
};

// Bit 13 is bit 13 - 8 = 5 of the high byte, hence 0x20. Numbers from 16 on select no bit: SETF
// and CLRF leave both bytes alone, and FSET clears the carry even with every bit set.
TEST(StatusBits, SetClearAndTestOneBit) {
  const std::vector<StatusCase> cases = {
      {"SETF 13", in::SETF<O>{13}, 0x00, 0x00, 0x00, 0x20, false},
      {"SETF 0", in::SETF<O>{0}, 0x00, 0x00, 0x01, 0x00, false},
      {"SETF 8", in::SETF<O>{8}, 0x00, 0x00, 0x00, 0x01, false},
      {"SETF 15", in::SETF<O>{15}, 0x00, 0x00, 0x00, 0x80, false},
      {"SETF 16", in::SETF<O>{16}, 0x12, 0x34, 0x12, 0x34, false},
      {"SETF 80", in::SETF<O>{80}, 0x12, 0x34, 0x12, 0x34, false},
      {"CLRF 3", in::CLRF<O>{3}, 0xFF, 0xFF, 0xF7, 0xFF, false},
      {"CLRF 12", in::CLRF<O>{12}, 0xFF, 0xFF, 0xFF, 0xEF, false},
      {"CLRF 16", in::CLRF<O>{16}, 0xFF, 0xFF, 0xFF, 0xFF, false},
      {"FSET 14 set", in::FSET<O>{14}, 0x00, 0x40, 0x00, 0x40, true},
      {"FSET 14 clear", in::FSET<O>{14}, 0xFF, 0xBF, 0xFF, 0xBF, false},
      {"FSET 7 set", in::FSET<O>{7}, 0x80, 0x00, 0x80, 0x00, true},
      {"FSET 16", in::FSET<O>{16}, 0xFF, 0xFF, 0xFF, 0xFF, false},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    NutState s = newState();
    s._stl = c.stl;
    s._sth = c.sth;
    executeInstruction(c.instr, s);
    EXPECT_EQ(s._stl, c.stlAfter);
    EXPECT_EQ(s._sth, c.sthAfter);
    EXPECT_EQ(s._carry, c.carry);
    EXPECT_EQ(s._pc, 1);
    EXPECT_EQ(s._cycles, 1u);
  }
}

struct FlagCase {
  O line;
  std::uint16_t fi;
  bool set;
};

TEST(FlagInput, AnswersFromTheFlagWordWithLine13SummingUp) {
  // A new bus has no timer chip selected, so the chip raises no flag.
  const std::vector<FlagCase> cases = {
      {0, 0x4001, true},   {14, 0x4000, false}, {15, 0x8000, false}, {13, 0x0002, true},
      {13, 0x0000, false}, {5, 0x0020, true},   {5, 0x0010, false},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "FI " << c.line << " with " << c.fi);
    NutState s = newState();
    s._fi = c.fi;
    // Starts at the opposite of the expected answer, so an instruction that left the carry alone
    // would fail.
    s._carry = !c.set;
    executeInstruction(in::FI<O>{c.line}, s);
    EXPECT_EQ(s._carry, c.set);
    EXPECT_EQ(s._fi, c.fi);
    EXPECT_EQ(s._pc, 1);
  }
}

// The pc is 16 bits wide, so 0xFFFF + 2 comes round to 1. The constant replaces the three lowest
// digits of C, CDE by 3FF, and leaves the digits above them.
TEST(LoadImmediate, LoadsXAndSkipsTheConstantWord) {
  NutState s = newState();
  s._pc = 0xFFFF;
  s._cycles = 10;
  s._c = 0x1234'5678'9ABC'DE;
  const StepResult r = executeInstruction(in::LDI<O>{0x3FF}, s);
  EXPECT_EQ(s._c, 0x1234'5678'9AB3'FFu);
  EXPECT_EQ(s._pc, 1);
  EXPECT_EQ(s._cycles, 12u);
  EXPECT_FALSE(s._carry);
  EXPECT_EQ(r.location.locAdr._address, Address{1});
}

// One step takes both words, so the pc moves by two and the constant is not executed as an
// instruction.
TEST(LoadImmediate, RunsFromRomWithItsConstant) {
  // 0x130 is LDI; its constant follows.
  NutState s = testing::withWords(newState(), {{0x0100, 0x130}, {0x0101, 0x2A5}});
  s._pc = 0x0100;
  s._c = 0;
  singleStep(s);
  EXPECT_EQ(s._c, 0x2A5u);
  EXPECT_EQ(s._pc, 0x0102);
  EXPECT_EQ(s._cycles, 2u);
}

} // namespace
} // namespace vornale::debugger::target::nut
