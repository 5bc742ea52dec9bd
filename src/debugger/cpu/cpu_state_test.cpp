/*
 * Checks the text form of the processor state and the functions that build, start, reset and wake
 * it. Each test begins with a new state, sets just the fields it needs and compares the result
 * field by field, including fields that must stay as they were. The start-up rule is checked
 * through a table of cases.
 */
#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::target::nut {
namespace {

using testing::newState;

// One zero for each of the 14 hexadecimal digits of a 56-bit register.
const std::string zero14 = "00000000000000";

TEST(NutStateText, NewStateShowsPcCarryCyclesRegistersAndDisplay) {
  const NutState s = newState();
  EXPECT_EQ(common::show(s), "PC=0 CY=True CYCLES=0 C=" + zero14 + " A=" + zero14 + " B=" + zero14 +
                                 " LCD=" + common::show(s._pers._lcd));
}

TEST(NutStateText, DecimalPcAndCyclesHexRegistersCFirst) {
  NutState s = newState();
  s._pc = 65535;
  s._carry = false;
  s._cycles = 1234567;
  // The three values check the padding: leading zeros are kept for A, while the top byte 00 of the
  // 64-bit literals for C and B does not appear.
  s._c = 0x00AB'0000'0000'00CD;
  s._a = 1;
  s._b = 0x00FF'FFFF'FFFF'FFFF;
  const std::string text = common::show(s);
  EXPECT_EQ(text.substr(0, text.find(" LCD=")),
            "PC=65535 CY=False CYCLES=1234567 C=ab0000000000cd A=00000000000001 "
            "B=ffffffffffffff");
  // 11 is above the precedence of function application in the Haskell-like show convention, where
  // a compound value would be put in parentheses; this text stays bare.
  EXPECT_EQ(common::showPrec(11, s), text);
}

TEST(NewNutState, FreshProcessorOffAtZeroWithTheGivenDisplay) {
  simulator::Peripherals pers = simulator::newPeripherals();
  // A value set by hand shows that the display passed in is kept and not replaced by a new one.
  pers._lcd._annunciators = 0x123;
  const NutState s = newNutState(translator::target::nut::defaultOptionsNut(), pers);
  EXPECT_EQ(s._pc, 0);
  EXPECT_TRUE(s._carry);
  EXPECT_EQ(s._cycles, 0u);
  EXPECT_EQ(s._cpuMode, CpuMode::Off);
  EXPECT_TRUE(s._p_active);
  EXPECT_TRUE(s._hexmode);
  EXPECT_TRUE(s._stack.empty());
  EXPECT_EQ(s._mem, simulator::newROM());
  EXPECT_EQ(s._pers._lcd, pers._lcd);
}

TEST(NewNutState, ExtendedRamSelectsTheVuzeLayoutAndNothingElse) {
  translator::target::nut::NutOptions extended = translator::target::nut::defaultOptionsNut();
  extended._optVuzeRam = true;
  const NutState plain = newState();
  const NutState vuze = newNutState(extended, simulator::newPeripherals());
  EXPECT_FALSE(plain._ram.runningAsVUZE);
  EXPECT_EQ(plain._ram.units->size(), 32u);
  EXPECT_TRUE(vuze._ram.runningAsVUZE);
  EXPECT_EQ(vuze._ram.units->size(), 256u);
  // The text form leaves out RAM, ROM and mode, so the RAM is compared above and the other two
  // below.
  EXPECT_EQ(common::show(vuze), common::show(plain));
  EXPECT_EQ(vuze._mem, plain._mem);
  EXPECT_EQ(vuze._cpuMode, plain._cpuMode);
}

// One start: display, counter, mode and carry before, and the carry expected after.
struct StartUpCase {
  bool displayOn;
  std::uint16_t pc;
  CpuMode mode;
  bool carryBefore;
  bool carryAfter;
};

TEST(CpuStartUp, CarryFollowsTheDisplayOnlyOnAFreshStartAtZero) {
  // carryBefore is in each row the opposite of what the rule would set, so a kept carry can be
  // told from a computed one. In the third row the display is off and the rule would give true,
  // but the counter is 5, so false stays.
  const std::vector<StartUpCase> cases = {
      {false, 0, CpuMode::Off, false, true},   {true, 0, CpuMode::Off, true, false},
      {false, 5, CpuMode::Off, false, false},  {true, 5, CpuMode::Off, true, true},
      {false, 0, CpuMode::Safe, false, false}, {true, 0, CpuMode::LastCall, true, true},
  };
  for (const StartUpCase& c : cases) {
    NutState s = newState();
    s._pers._lcd._lcdOn = c.displayOn;
    s._pc = c.pc;
    s._cpuMode = c.mode;
    s._carry = c.carryBefore;
    s._a = 0x42;
    const Location at = cpuStartUp(s);
    EXPECT_EQ(s._carry, c.carryAfter) << c.pc << ' ' << common::show(c.mode);
    EXPECT_EQ(s._pc, c.pc);
    EXPECT_EQ(s._cpuMode, c.mode);
    EXPECT_EQ(s._a, 0x42u);
    EXPECT_EQ(at.locAdr, (FullAddress{Address{c.pc}, MemoryKind::Code, std::nullopt}));
    // The location carries just the address: no source position and no disassembly.
    EXPECT_FALSE(static_cast<bool>(at.locPos));
    EXPECT_TRUE(at.locDisassembly.empty());
  }
}

TEST(ResetCPU, OffAtZeroWithTheDisplayOffTheRestKept) {
  NutState s = newState();
  s._pers._lcd._lcdOn = true;
  s._pc = 0x1234;
  s._cpuMode = CpuMode::Safe;
  // A new state has carry true and the other fields zero or empty, so these values would reveal a
  // reset that rebuilt the whole state.
  s._carry = false;
  s._cycles = 99;
  s._c = 7;
  s._stack = {0x10};
  // Without a display that is on beforehand, the check after the reset would prove nothing.
  ASSERT_TRUE(ison(s));
  const simulator::LCD lcd = resetCPU(s);
  EXPECT_EQ(s._pc, 0);
  EXPECT_EQ(s._cpuMode, CpuMode::Off);
  EXPECT_FALSE(ison(s));
  EXPECT_EQ(lcd, s._pers._lcd);
  EXPECT_FALSE(s._carry);
  EXPECT_EQ(s._cycles, 99u);
  EXPECT_EQ(s._c, 7u);
  EXPECT_EQ(s._stack, std::vector<std::uint16_t>{0x10});
}

TEST(Ison, FollowsTheDisplay) {
  NutState s = newState();
  EXPECT_FALSE(ison(s));
  s._pers._lcd._lcdOn = true;
  EXPECT_TRUE(ison(s));
}

TEST(SetWake, TheSecondActionReplacesTheFirst) {
  NutState s = newState();
  std::vector<int> ran;
  setWake([&ran] { ran.push_back(1); }, s);
  setWake([&ran] { ran.push_back(2); }, s);
  // Storing an action must not run it. The one-argument wakeAction below hands back the stored
  // action, which is then called; the result {2} also rules out that the two were chained.
  EXPECT_TRUE(ran.empty());
  simulator::wakeAction(s._pers._phineas)();
  EXPECT_EQ(ran, std::vector<int>{2});
}

} // namespace
} // namespace vornale::debugger::target::nut
