/*
 * Checks the register instructions by running single decoded instructions through
 * executeInstruction on fresh states and comparing what they leave. Tables of cases cover field
 * arithmetic in both bases, the mode left at the sign digit, comparisons, and shifts and clears.
 * The last tests check that a bad operand leaves the state alone and that completion moves pc,
 * cycles, carry and mode alike for all listed instructions.
 */
#include "debugger/cpu/cpu_registers.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace in = translator::target::nut;
using enum Reg;
using enum Field;
using testing::newState;

// An instruction on A, B and C in the given base, and what it leaves.
struct ArithmeticCase {
  std::string name;
  DecodedInstr instr;
  bool hex;
  Word a;
  Word b;
  Word c;
  // B has no expected value because no case writes it; the loop checks that it still equals b.
  Word expectedA;
  Word expectedC;
  bool expectedCarry;
  // BugCY is expected only where the field includes digit 13, as S and W do.
  CpuMode expectedMode = CpuMode::Safe;
};

TEST(RegisterArithmetic, FieldResultsCarriesAndModes) {
  // In the first case 099 + 001 gives 0 carry 1 twice, then 0 + 0 + 1, so 100. The non-decimal
  // digit gives 0xC + 5 = 17, so 7 and a carry, and needs newState's pointer at digit 0. In the
  // complement of 0x3A0 the digits from the lowest are 0 - 0 - 1 + 10 = 9, 0 - 10 - 1 + 10 = -1,
  // which in four bits is F, and 0 - 3 - 1 + 10 = 6.
  const std::vector<ArithmeticCase> cases = {
      {"decimal add carries into the third digit", in::ADD{Reg_A, Reg_A, Reg_C, Field_X}, false,
       0x12345678901099, 0, 0x98765432100001, 0x12345678901100, 0x98765432100001, false},
      {"hexadecimal add does not", in::ADD{Reg_A, Reg_A, Reg_C, Field_X}, true, 0x12345678901099, 0,
       0x98765432100001, 0x1234567890109A, 0x98765432100001, false},
      {"decimal 0 - 1 borrows through the field", in::SUB{Reg_A, Reg_A, Reg_C, Field_X}, false,
       0x77777777777000, 0, 1, 0x77777777777999, 1, true},
      {"hexadecimal 0 - 1", in::SUB{Reg_A, Reg_A, Reg_C, Field_X}, true, 0x77777777777000, 0, 1,
       0x77777777777FFF, 1, true},
      {"C := A - C subtracts C from A", in::SUB{Reg_C, Reg_A, Reg_C, Field_X}, false, 5, 0, 3, 5, 2,
       false},
      {"A := A - B", in::SUB{Reg_A, Reg_A, Reg_B, Field_X}, false, 3, 5, 0, 0x998, 0, true},
      {"C := C + C doubles", in::ADD{Reg_C, Reg_C, Reg_C, Field_M}, false, 0, 0, 0x00000000005000,
       0, 0x00000000010000, false},
      {"a non-decimal digit goes through the decimal formulas",
       in::ADD{Reg_A, Reg_A, Reg_B, Field_PT}, false, 0xC, 0x5, 0, 0x7, 0, true},
      {"negating zeros leaves no borrow", in::NEG{Reg_C, Field_W}, false, 0, 0, 0, 0, 0, false,
       CpuMode::BugCY},
      {"decimal negation is the ten's complement", in::NEG{Reg_C, Field_X}, false, 0, 0,
       0x55555555555123, 0, 0x55555555555877, true},
      {"hexadecimal negation is the sixteen's complement", in::NEG{Reg_C, Field_X}, true, 0, 0,
       0x123, 0, 0xEDD, true},
      {"decimal complement: 3 to 6, 0xA to 0xF", in::COMPLEMENT{Reg_C, Field_X}, false, 0, 0, 0x3A0,
       0, 0x6F9, true},
      {"complement of zeros still borrows", in::COMPLEMENT{Reg_C, Field_XS}, true, 0, 0, 0, 0,
       0xF00, true},
      {"incrementing a sign digit 9 wraps and leaves BugCY", in::INC{Reg_C, Field_S}, false, 0, 0,
       0x91111111111111, 0, 0x01111111111111, true, CpuMode::BugCY},
      {"the same over the mantissa leaves Safe", in::INC{Reg_C, Field_M}, false, 0, 0,
       0x19999999999999, 0, 0x10000000000999, true},
      {"incrementing A over XS", in::INC{Reg_A, Field_XS}, true, 0xF00, 0, 0, 0x000, 0, true},
      {"decrementing zero borrows", in::DEC{Reg_A, Field_X}, false, 0x4000, 0, 0, 0x4999, 0, true},
      {"decrementing C", in::DEC{Reg_C, Field_W}, true, 0, 0, 0x10, 0, 0x0F, false, CpuMode::BugCY},
  };
  for (const ArithmeticCase& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = newState();
    s._hexmode = t.hex;
    s._a = t.a;
    s._b = t.b;
    s._c = t.c;
    // The carry starts opposite to the expected one, so an instruction that fails to write it
    // cannot pass by chance.
    s._carry = !t.expectedCarry;
    // Going through executeInstruction rather than executeRegister also covers the dispatch from
    // the decoded item.
    executeInstruction(t.instr, s);
    EXPECT_EQ(simulator::hex14(s._a), simulator::hex14(t.expectedA));
    EXPECT_EQ(simulator::hex14(s._c), simulator::hex14(t.expectedC));
    EXPECT_EQ(s._b, t.b);
    EXPECT_EQ(s._carry, t.expectedCarry);
    EXPECT_EQ(s._cpuMode, t.expectedMode);
  }
}

// The pointer fields and field PQ reach the sign digit with the pointers.
TEST(RegisterArithmetic, PointerFieldsAtTheSignDigitLeaveBugCY) {
  struct PointerCase {
    std::int64_t p;
    std::int64_t q;
    bool pActive;
    Field field;
    CpuMode expected;
  };
  // Field_PT follows the active pointer, so Q at 13 counts in the second case because pActive is
  // false. Field_PQ with Q below P, as with 5 and 3, extends up to digit 13, while 3 and 5 end at
  // digit 5.
  const std::vector<PointerCase> cases = {
      {13, 0, true, Field_PT, CpuMode::BugCY},  {0, 13, false, Field_PT, CpuMode::BugCY},
      {12, 0, true, Field_PT, CpuMode::Safe},   {13, 0, true, Field_WPT, CpuMode::BugCY},
      {5, 3, true, Field_PQ, CpuMode::BugCY},   {3, 5, true, Field_PQ, CpuMode::Safe},
      {3, 13, false, Field_PQ, CpuMode::BugCY},
  };
  for (const PointerCase& t : cases) {
    SCOPED_TRACE(common::show(t.field) + " p=" + std::to_string(t.p) + " q=" + std::to_string(t.q));
    NutState s = newState();
    s._p = t.p;
    s._q = t.q;
    s._p_active = t.pActive;
    // The mode depends on the field's highest digit alone, so neither A's value nor the carry
    // matters here.
    executeInstruction(in::INC{Reg_A, t.field}, s);
    EXPECT_EQ(s._cpuMode, t.expected);
  }
}

TEST(RegisterTests, CompareTheFieldAsUnsignedNumbersInEitherBase) {
  struct TestCase {
    std::string name;
    DecodedInstr instr;
    Word a;
    Word b;
    Word c;
    bool expected;
  };
  // In the third case A as a whole is larger than C, but over X the comparison is 0x100 < 0x123.
  // The two IFNE cases differ in digit 3, which M includes, and in digit 0, which S does not.
  const std::vector<TestCase> cases = {
      {"0x0A < 0x10 in decimal mode too", in::IFLT{Reg_A, Reg_B, Field_W}, 0x0A, 0x10, 0, true},
      {"equal is not less", in::IFLT{Reg_A, Reg_C, Field_X}, 0x123, 0, 0x99123, false},
      {"only the field counts", in::IFLT{Reg_A, Reg_C, Field_X}, 0x99100, 0, 0x123, true},
      {"not equal within the field", in::IFNE{Reg_A, Reg_C, Field_M}, 0x1000, 0, 0x2000, true},
      {"equal within the field", in::IFNE{Reg_A, Reg_C, Field_S}, 0x50000000000000, 0,
       0x50000000000001, false},
      {"digits outside the field are ignored", in::IFNE0{Reg_B, Field_XS}, 0, 0x99999999999099, 0,
       false},
      {"a digit inside the field", in::IFNE0{Reg_C, Field_XS}, 0, 0, 0x100, true},
  };
  for (const TestCase& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = newState();
    // Decimal mode makes the first case meaningful: 0x0A is compared as the plain number 10, not
    // adjusted as a decimal digit.
    s._hexmode = false;
    s._a = t.a;
    s._b = t.b;
    s._c = t.c;
    s._carry = !t.expected;
    executeInstruction(t.instr, s);
    EXPECT_EQ(s._carry, t.expected);
    EXPECT_EQ(s._a, t.a);
    EXPECT_EQ(s._b, t.b);
    EXPECT_EQ(s._c, t.c);
    // Safe is right even over W and S, which include digit 13: comparisons do not set BugCY as
    // arithmetic does.
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
  }
}

TEST(RegisterShifts, ShiftAndClearOnlyTheField) {
  struct ShiftCase {
    DecodedInstr instr;
    Word before;
    Word after;
  };
  // Digits outside the field must survive: the shifts over X turn 123 into 012 or 230 under an
  // unchanged upper part, and clearing M keeps the sign digit 1 and the low digits 234.
  const std::vector<ShiftCase> cases = {
      {in::LSR{Reg_A, Field_X}, 0x45678901234123, 0x45678901234012},
      {in::LSL{Reg_A, Field_X}, 0x45678901234123, 0x45678901234230},
      {in::LSR{Reg_A, Field_W}, 0x12345678901234, 0x01234567890123},
      {in::LSL{Reg_A, Field_W}, 0x12345678901234, 0x23456789012340},
      {in::CLR{Reg_A, Field_WPT}, 0x12345678901234, 0x12345678901230},
      {in::CLR{Reg_A, Field_M}, 0x12345678901234, 0x10000000000234},
  };
  for (const ShiftCase& t : cases) {
    SCOPED_TRACE(common::show(t.instr));
    NutState s = newState();
    // With the pointer at 0, Field_WPT is digit 0 alone, so that CLR removes just the final 4.
    s._p = 0;
    s._a = t.before;
    executeInstruction(t.instr, s);
    EXPECT_EQ(simulator::hex14(s._a), simulator::hex14(t.after));
    // The digit shifted out is dropped and does not reach the carry.
    EXPECT_FALSE(s._carry);
  }
}

TEST(RegisterInstructions, ReachEveryRegisterOfTheirOperands) {
  NutState s = newState();
  s._b = 0x123;
  executeInstruction(in::LSR{Reg_B, Field_X}, s);
  EXPECT_EQ(s._b, 0x012u);
  executeInstruction(in::CLR{Reg_B, Field_X}, s);
  EXPECT_EQ(s._b, 0u);
  s._m = 0x5;
  s._n = 0x7;
  // The sum 0xC relies on newState starting in hexadecimal mode; decimal would give 2 and a carry.
  executeInstruction(in::ADD{Reg_M, Reg_M, Reg_N, Field_X}, s);
  EXPECT_EQ(s._m, 0xCu);
}

TEST(RegisterInstructions, AnOperandOutsideTheRegistersChangesNothing) {
  // Each item is wrong in a different place: the destination, the single operand, the field and
  // the second operand of a comparison.
  const std::vector<DecodedInstr> items = {in::ADD{Reg_G, Reg_A, Reg_C, Field_X},
                                           in::INC{Reg_ST, Field_X}, in::CLR{Reg_A, Field_NIL},
                                           in::IFLT{Reg_A, Reg_T, Field_X}};
  for (const DecodedInstr& item : items) {
    NutState s = newState();
    s._a = 0x123;
    EXPECT_THROW(executeInstruction(item, s), common::MyException) << common::show(item);
    EXPECT_EQ(s._a, 0x123u);
    // pc and the cycle count still at zero show that the error came before completion.
    EXPECT_EQ(s._pc, 0);
    EXPECT_EQ(s._cycles, 0u);
  }
}

// Every register instruction advances pc by one (wrapping) and the cycle
// count by one; the carry stays set only where the instruction sets it.
TEST(RegisterInstructions, OneCycleAndTheNextWordWithTheCarryClearedUnlessSet) {
  struct CompletionCase {
    DecodedInstr instr;
    bool carry;
  };
  // The carries follow from A = 0, B = 0 and C = 1 set below: A - C and 0 - C borrow, C - 1
  // reaches 0 without a borrow, and 0 < 0 is false. The arithmetic cases use X because over W they
  // would leave BugCY and fail the common check for Safe.
  const std::vector<CompletionCase> cases = {
      {in::CLR{Reg_A, Field_W}, false},
      {in::ADD{Reg_A, Reg_A, Reg_B, Field_X}, false},
      {in::SUB{Reg_A, Reg_A, Reg_C, Field_X}, true},
      {in::INC{Reg_A, Field_X}, false},
      {in::DEC{Reg_C, Field_X}, false},
      {in::NEG{Reg_C, Field_X}, true},
      {in::COMPLEMENT{Reg_C, Field_X}, true},
      {in::MOVE{Reg_A, Reg_B, Field_W}, false},
      {in::SWAP{Reg_A, Reg_C, Field_W}, false},
      {in::IFLT{Reg_A, Reg_B, Field_X}, false},
      {in::IFNE{Reg_A, Reg_C, Field_X}, true},
      {in::IFNE0{Reg_C, Field_X}, true},
      {in::LSR{Reg_C, Field_W}, false},
      {in::LSL{Reg_A, Field_W}, false},
      {in::CLRST{}, false},
      {in::RCR<std::uint16_t>{3}, false},
      {in::CLRABC{}, false},
      {in::SETHEX{false}, false},
      {in::OR{}, false},
      {in::AND{}, false},
  };
  for (const CompletionCase& t : cases) {
    SCOPED_TRACE(common::show(t.instr));
    NutState s = newState();
    // The highest address makes the step wrap to 0, which both pc and the reported location must
    // show.
    s._pc = 0xFFFF;
    s._cycles = 100;
    // A carry set beforehand shows that the instructions expecting false really clear it.
    s._carry = true;
    s._a = 0;
    s._b = 0;
    s._c = 0x1;
    // Starting from a mode other than Safe proves that completion resets it. BugPT also keeps AND
    // and OR off their BugCY path, which would copy digit 0 into digit 13.
    s._cpuMode = CpuMode::BugPT;
    const StepResult r = executeInstruction(t.instr, s);
    EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
    EXPECT_EQ(r.location.locAdr, (FullAddress{Address{0}, MemoryKind::Code, std::nullopt}));
    EXPECT_EQ(s._pc, 0);
    EXPECT_EQ(s._cycles, 101u);
    EXPECT_EQ(s._carry, t.carry);
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
