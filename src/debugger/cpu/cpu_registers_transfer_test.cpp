/*
 * Checks register moves and exchanges by running decoded instructions through executeInstruction
 * and comparing the resulting state. One table covers C and G, where the pointer and the CPU mode
 * decide which digits take part; another covers the remaining pairs field by field with whole
 * before and after states. The last test expects unsupported operands to throw. Each case starts
 * from a new state, so the order of cases does not matter.
 */
#include "debugger/cpu/cpu_registers.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

namespace in = translator::target::nut;
using enum Reg;
using enum Field;
using testing::newState;

// The first operand is the source and the second the target, so this is G := C. Field_PT2 covers
// the digit at the pointer and the one above it.
const DecodedInstr gFromC = in::MOVE{Reg_C, Reg_G, Field_PT2};
const DecodedInstr cFromG = in::MOVE{Reg_G, Reg_C, Field_PT2};
const DecodedInstr exchangeCG = in::SWAP{Reg_C, Reg_G, Field_PT2};

// C with digit 13 = 7, digit 6 = 5, digit 5 = 3, digit 0 = 2, the others 0.
constexpr Word sampleC = 0x70000005300002;

// The starting C is sampleC in every case, so a case gives only the starting G, the pointer and
// the mode left by an earlier instruction.
struct GCase {
  std::string name;
  std::int64_t pointer;
  CpuMode mode;
  DecodedInstr instr;
  std::uint8_t g;
  Word expectedC;
  std::uint8_t expectedG;
};

TEST(RegisterTransfer, CAndGAtThePointer) {
  // With the pointer at 5, G := C joins digit 6 (5) and digit 5 (3) into 0x53. At 13 there is no
  // digit above, so digit 13 (7) and digit 0 (2) give 0x72. After BugPT the low nibble comes from
  // the old G, 0x4B, which makes 0x74. The BugCY case shows that this mode leaves the exchange at
  // 13 as it is in Safe.
  const std::vector<GCase> cases = {
      {"G := C takes digits pt+1, pt", 5, CpuMode::Safe, gFromC, 0x4B, sampleC, 0x53},
      {"C := G writes them", 5, CpuMode::Safe, cFromG, 0x4B, 0x70000004B00002, 0x4B},
      {"the exchange does both", 5, CpuMode::Safe, exchangeCG, 0x4B, 0x70000004B00002, 0x53},
      {"G := C at 13 takes digits 13 and 0", 13, CpuMode::Safe, gFromC, 0x4B, sampleC, 0x72},
      {"C := G at 13 writes digits 13 and 0", 13, CpuMode::Safe, cFromG, 0x4B, 0x4000000530000B,
       0x4B},
      {"the exchange at 13", 13, CpuMode::BugCY, exchangeCG, 0x4B, 0x4000000530000B, 0x72},
      {"G := C after BugPT", 13, CpuMode::BugPT, gFromC, 0x4B, sampleC, 0x74},
      {"C := G after BugPT also swaps G's nibbles", 13, CpuMode::BugPT, cFromG, 0x4B,
       0xB0000005300002, 0xB4},
      {"the exchange after BugPT", 13, CpuMode::BugPT, exchangeCG, 0x4B, 0xB0000005300002, 0x74},
      {"BugPT matters only at 13", 5, CpuMode::BugPT, gFromC, 0x4B, sampleC, 0x53},
  };
  for (const GCase& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = newState();
    s._p = t.pointer;
    s._cpuMode = t.mode;
    s._c = sampleC;
    s._g = t.g;
    executeInstruction(t.instr, s);
    EXPECT_EQ(simulator::hex14(s._c), simulator::hex14(t.expectedC));
    EXPECT_EQ(s._g, t.expectedG);
    // The mode affects one instruction only: cases that start in BugPT or BugCY must also end in
    // Safe.
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
    EXPECT_FALSE(s._carry);
  }
}

// With _p_active false the pointer field follows _q. If _p = 5 were used instead, G would become
// 0x53.
TEST(RegisterTransfer, TheInactivePointerAt13CountsWhenQIsActive) {
  NutState s = newState();
  s._p = 5;
  s._q = 13;
  s._p_active = false;
  s._c = sampleC;
  executeInstruction(gFromC, s);
  EXPECT_EQ(s._g, 0x72);
}

// The first exchange leaves C = 0x4000000530000B and G = 0x72; the second puts 7 and 2 back into
// digits 13 and 0 and 0x4B back into G. Two digits trade places with two nibbles, so nothing is
// lost.
TEST(RegisterTransfer, ExchangingCAndGTwiceAt13RestoresBoth) {
  NutState s = newState();
  s._p = 13;
  s._c = sampleC;
  s._g = 0x4B;
  executeInstruction(exchangeCG, s);
  executeInstruction(exchangeCG, s);
  EXPECT_EQ(s._c, sampleC);
  EXPECT_EQ(s._g, 0x4B);
}

// Only the registers of `after` are compared; carry, mode, program counter and cycles are checked
// against fixed values in the loop.
struct TransferCase {
  std::string name;
  DecodedInstr instr;
  NutState before;
  NutState after;
};

NutState registers(Word a, Word b, Word c, Word m, Word n) {
  NutState s = newState();
  s._a = a;
  s._b = b;
  s._c = c;
  s._m = m;
  s._n = n;
  return s;
}

// _sth gets a fixed nonzero value, so a transfer that touched the high status bits by mistake
// would show up.
NutState bytes(Word c, std::uint8_t stl, std::uint8_t t) {
  NutState s = registers(0, 0, c, 0, 0);
  s._stl = stl;
  s._t = t;
  s._sth = 0x2A;
  return s;
}

TEST(RegisterTransfer, CopiesAndExchanges) {
  // The two words differ in every digit, so a wrong field boundary changes the result. B := A over
  // X replaces the low three digits FAB with 234, M covers digits 3 to 12, S is digit 13 and XS
  // digit 2.
  const Word x = 0x12345678901234;
  const Word y = 0xABCDEFABCDEFAB;
  const std::vector<TransferCase> cases = {
      {"B := A over X", in::MOVE{Reg_A, Reg_B, Field_X}, registers(x, y, 0, 0, 0),
       registers(x, 0xABCDEFABCDE234, 0, 0, 0)},
      {"C := B over M", in::MOVE{Reg_B, Reg_C, Field_M}, registers(0, y, x, 0, 0),
       registers(0, y, 0x1BCDEFABCDE234, 0, 0)},
      {"A := C over S", in::MOVE{Reg_C, Reg_A, Field_S}, registers(x, 0, y, 0, 0),
       registers(0xA2345678901234, 0, y, 0, 0)},
      {"A and B over XS", in::SWAP{Reg_A, Reg_B, Field_XS}, registers(x, y, 0, 0, 0),
       registers(0x12345678901F34, 0xABCDEFABCDE2AB, 0, 0, 0)},
      {"A and C over W", in::SWAP{Reg_A, Reg_C, Field_W}, registers(x, 0, y, 0, 0),
       registers(y, 0, x, 0, 0)},
      {"B and C over X", in::SWAP{Reg_B, Reg_C, Field_X}, registers(0, x, y, 0, 0),
       registers(0, 0x12345678901FAB, 0xABCDEFABCDE234, 0, 0)},
      {"M := C copies all digits", in::MOVE{Reg_C, Reg_M, Field_W}, registers(0, 0, x, y, 0),
       registers(0, 0, x, x, 0)},
      {"N := C", in::MOVE{Reg_C, Reg_N, Field_W}, registers(0, 0, x, 0, y),
       registers(0, 0, x, 0, x)},
      {"C := M", in::MOVE{Reg_M, Reg_C, Field_W}, registers(0, 0, x, y, 0),
       registers(0, 0, y, y, 0)},
      {"C := N", in::MOVE{Reg_N, Reg_C, Field_W}, registers(0, 0, x, 0, y),
       registers(0, 0, y, 0, y)},
      {"C and M", in::SWAP{Reg_C, Reg_M, Field_W}, registers(0, 0, x, y, 0),
       registers(0, 0, y, x, 0)},
      {"C and N", in::SWAP{Reg_C, Reg_N, Field_W}, registers(0, 0, x, 0, y),
       registers(0, 0, y, 0, x)},
      {"ST := C takes C's low byte whatever the digits above", in::MOVE{Reg_C, Reg_ST, Field_ST},
       bytes(x, 0, 0x11), bytes(x, 0x34, 0x11)},
      {"C := ST keeps digits 2 to 13", in::MOVE{Reg_ST, Reg_C, Field_ST}, bytes(x, 0xA5, 0x11),
       bytes(0x123456789012A5, 0xA5, 0x11)},
      {"C and ST", in::SWAP{Reg_C, Reg_ST, Field_ST}, bytes(x, 0xA5, 0x11),
       bytes(0x123456789012A5, 0x34, 0x11)},
      {"T := ST", in::MOVE{Reg_ST, Reg_T, Field_NIL}, bytes(0, 0xA5, 0x11), bytes(0, 0xA5, 0xA5)},
      {"ST := T", in::MOVE{Reg_T, Reg_ST, Field_NIL}, bytes(0, 0xA5, 0x11), bytes(0, 0x11, 0x11)},
      {"ST and T", in::SWAP{Reg_ST, Reg_T, Field_NIL}, bytes(0, 0xA5, 0x11), bytes(0, 0x11, 0xA5)},
  };
  for (const TransferCase& t : cases) {
    SCOPED_TRACE(t.name);
    NutState s = t.before;
    // Carry starts set, so that the check below proves the instruction clears it.
    s._carry = true;
    executeInstruction(t.instr, s);
    for (const auto& [name, actual, expected] :
         {std::tuple{"A", s._a, t.after._a}, std::tuple{"B", s._b, t.after._b},
          std::tuple{"C", s._c, t.after._c}, std::tuple{"M", s._m, t.after._m},
          std::tuple{"N", s._n, t.after._n}})
      EXPECT_EQ(simulator::hex14(actual), simulator::hex14(expected)) << name;
    EXPECT_EQ(s._stl, t.after._stl);
    EXPECT_EQ(s._sth, t.after._sth);
    EXPECT_EQ(s._t, t.after._t);
    EXPECT_EQ(s._g, t.after._g);
    EXPECT_FALSE(s._carry);
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
    // One transfer advances the program counter by one word and takes one cycle.
    EXPECT_EQ(s._pc, 1);
    EXPECT_EQ(s._cycles, 1u);
  }
}

TEST(RegisterTransfer, OperandsOutsideTheirRegistersChangeNothing) {
  // A to G with Field_NIL goes to the eight-bit branch, while the other three match no special
  // pair and reach the general field branch. Neither accepts these operands.
  const std::vector<DecodedInstr> items = {
      in::MOVE{Reg_A, Reg_G, Field_NIL}, in::MOVE{Reg_G, Reg_M, Field_W},
      in::SWAP{Reg_A, Reg_B, Field_NIL}, in::SWAP{Reg_T, Reg_C, Field_W}};
  for (const DecodedInstr& item : items) {
    NutState s = registers(1, 2, 3, 4, 5);
    s._g = 6;
    EXPECT_THROW(executeInstruction(item, s), common::MyException) << common::show(item);
    EXPECT_EQ(s._a, 1u);
    EXPECT_EQ(s._m, 4u);
    EXPECT_EQ(s._g, 6);
    // The program counter must stay put as well, since the throw comes before the instruction is
    // completed.
    EXPECT_EQ(s._pc, 0);
  }
}

} // namespace
} // namespace vornale::debugger::target::nut
