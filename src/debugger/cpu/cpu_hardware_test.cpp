/*
 * Runs the instructions that reach RAM, peripherals, keyboard, display, ROM banks and the power
 * switch, and checks their effect on the state. Most are handed over decoded through
 * executeInstruction; the power-off and breakpoint tests also run words from ROM through
 * singleStep and multiStep, to see where a run stops. A recording device stands on the bus for the
 * transfers, and pages whose banks differ in their last word show which bank is visible. Time is
 * the cycle count, which decides when a queued key goes down.
 */
#include "debugger/cpu/cpu.hpp"
#include "debugger/cpu/cpu_test_support.hpp"

#include "common/show.hpp"
#include "simulator/ram.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vornale::debugger::target::nut {
namespace cpu_hardware_test {
namespace {

namespace in = translator::target::nut;
using testing::newState;
using testing::withWords;
using O = std::uint16_t;

// Serves as filler: the processor runs on over it, at one cycle a word.
constexpr std::uint16_t invalidWord = 0x0C0;
constexpr std::uint16_t breakWord = 0x080;
// The number under which withDevice enters its device; a test selects it by writing it to _active.
constexpr std::int64_t testDevice = 0x20;

// A device that answers every read with `value` and records the register
// numbers it is handed.
struct Recorder {
  // In the order of the calls, so a test can check both which transfers reached the device and
  // which did not.
  std::vector<std::uint16_t> reads;
  // The register number with the value of C at the time of the write.
  std::vector<std::pair<std::uint16_t, Word>> writes;
};

// Adds the device to a copy of the device table, so other states that share the old table do not
// see it. The callbacks hold the recorder by shared pointer, which keeps it alive while the test
// reads it.
NutState withDevice(NutState s, Word value, std::shared_ptr<Recorder> recorder) {
  auto devices = std::make_shared<simulator::Devices>(*s._pers._devices);
  (*devices)[testDevice] = simulator::Peripheral{
      [](simulator::Peripherals bus, Word) {
        // Gives no value and hands the bus back unchanged; the tests look at the read and write
        // callbacks.
        return std::pair{std::optional<int>{}, bus};
      },
      [value, recorder](simulator::Peripherals bus, Word, std::uint16_t reg) {
        recorder->reads.push_back(reg);
        return std::pair{value, bus};
      },
      [recorder](simulator::Peripherals bus, Word, std::uint16_t reg, Word c) {
        recorder->writes.emplace_back(reg, c);
        return bus;
      }};
  s._pers._devices = std::move(devices);
  return s;
}

FullAddress data(std::uint64_t n) {
  return FullAddress{Address{n}, MemoryKind::Data, std::nullopt};
}

// A page of four banks of `invalidWord`, each with its number in word 0xFFF,
// with `active` visible.
std::shared_ptr<const simulator::RomPages> bankedPage(std::int64_t active) {
  simulator::RomPages page;
  for (std::int64_t bank = 1; bank <= 4; ++bank) {
    std::vector<simulator::RomWord> words(4096, invalidWord);
    // Bank 3, for example, reads 0x103 here, so one read tells which bank is visible.
    words[0xFFF] = static_cast<simulator::RomWord>(0x100 + bank);
    page.bankedPages.emplace(
        bank, std::make_shared<const simulator::RomImage>(simulator::createPage(words)));
  }
  // The visible image and the active number are separate fields and must agree. A number outside 1
  // to 4 makes at() throw.
  page.romPage = *page.bankedPages.at(active);
  page.activePage = active;
  return std::make_shared<const simulator::RomPages>(page);
}

// C ends in 1234, and its low twelve bits give 0x234. Of the peripheral numbers tried, 251 falls
// back to 0, while 253 stays selected.
TEST(Selection, RamSelectTakesTwelveBitsAndDeselectsTheTimerChipOnly) {
  for (const auto& [activeBefore, activeAfter] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{251, 0}, {253, 253}, {0, 0}}) {
    NutState s = newState();
    s._c = 0xABC'1234;
    s._pers._active = activeBefore;
    executeInstruction(in::RAMSLCT{}, s);
    EXPECT_EQ(s._ram.daddValue, 0x234);
    EXPECT_EQ(s._pers._active, activeAfter);
    EXPECT_EQ(s._pc, 1);
  }
}

// The low ten bits of C are 0x1234 & 0x3FF = 0x234.
TEST(Selection, PeripheralSelectTakesTenBits) {
  NutState s = newState();
  s._c = 0xABC'1234;
  executeInstruction(in::PRPHSLCT{}, s);
  EXPECT_EQ(s._pers._active, 0x234);
  EXPECT_EQ(s._ram.daddValue, 1);
}

// READ 3 puts its number into the low digit of the RAM selection, 0x0C0 to 0x0C3, and the
// selection stays there. READDATA then reads the same register without a number of its own and
// hands the device 0.
TEST(Transfers, ReadOrsTheSelectedDevicesValueIntoTheRamValue) {
  auto recorder = std::make_shared<Recorder>();
  NutState s = withDevice(newState(), 0x10, recorder);
  simulator::writeExplicit(s._ram, data(0x0C3), 0x01);
  s._ram = simulator::ramslct(0x0C0, s._ram);

  // C is full of ones beforehand, so the 0x01 shows that a read replaces C; the OR joins only the
  // RAM and device values, 0x01 | 0x10 = 0x11.
  s._c = 0xFFFF;
  executeInstruction(in::READ<O>{3}, s);
  EXPECT_EQ(s._c, 0x01u) << "no device selected";
  EXPECT_TRUE(recorder->reads.empty());
  EXPECT_EQ(s._ram.daddValue, 0x0C3);

  s._pers._active = testDevice;
  executeInstruction(in::READ<O>{3}, s);
  EXPECT_EQ(s._c, 0x11u);
  executeInstruction(in::READDATA{}, s);
  EXPECT_EQ(s._c, 0x11u);
  EXPECT_EQ(recorder->reads, (std::vector<std::uint16_t>{3, 0}));
}

// WRITE 5 moves the selection to 0x0C5, so WRITEDATA writes to the same register and 0x66 replaces
// 0x55. The device sees both writes, the second under number 16, where READDATA hands over 0.
TEST(Transfers, WritesGoToRamAndTheSelectedDevice) {
  auto recorder = std::make_shared<Recorder>();
  NutState s = withDevice(newState(), 0, recorder);
  s._ram = simulator::ramslct(0x0C0, s._ram);
  s._pers._active = testDevice;
  s._c = 0x55;
  executeInstruction(in::WRITE<O>{5}, s);
  s._c = 0x66;
  executeInstruction(in::WRITEDATA{}, s);
  EXPECT_EQ(simulator::readExplicit(s._ram, data(0x0C5)), 0x66u);
  EXPECT_EQ(s._ram.daddValue, 0x0C5);
  EXPECT_EQ(recorder->writes, (std::vector<std::pair<std::uint16_t, Word>>{{5, 0x55}, {16, 0x66}}));
  EXPECT_EQ(s._cycles, 2u);
}

// The select and its three attached words count as four words: the pc goes from 0x0100 to 0x0104
// in four cycles.
TEST(Transfers, PeripheralSelectSkipsTheAttachedWords) {
  NutState s = newState();
  s._pc = 0x0100;
  s._carry = true;
  const std::vector<DecodedInstr> three = {in::PFLG<O>{1}, in::PFLG<O>{2}, in::CDATAP<O>{3}};
  executeInstruction(in::SELP<O, Never, Never>{three, 5}, s);
  EXPECT_EQ(s._pc, 0x0104);
  EXPECT_EQ(s._cycles, 4u);
  EXPECT_FALSE(s._carry);

  // Without a list the select counts as one word, at one cycle.
  executeInstruction(in::SELP<O, Never, Never>{std::nullopt, 5}, s);
  EXPECT_EQ(s._pc, 0x0105);
  EXPECT_EQ(s._cycles, 5u);
}

// CKEY writes the key code into digits 3 and 4 of C and leaves the others: 0x87 turns FFF00FFF
// into FFF87FFF. With no key down it writes 00 there.
TEST(Keyboard, KeyCodeAndCheckFollowTheKeysDown) {
  NutState s = newState();
  s._c = 0xFFFFFFFF;
  executeInstruction(in::CKEY{}, s);
  EXPECT_EQ(s._c, 0xFFF0'0FFFu);
  executeInstruction(in::CHKKB{}, s);
  EXPECT_FALSE(s._carry);

  // Due at cycle 3. Two instructions have run, so the next CKEY starts at cycle 2 and misses the
  // key, and the one after it starts at 3 and finds it.
  s._pers = simulator::appendKeyEvent(s._pers, {0x87, simulator::KeyStatus::KeyPressed, 3});
  executeInstruction(in::CKEY{}, s);
  EXPECT_EQ(s._c, 0xFFF0'0FFFu) << "the key is not down before its time";
  executeInstruction(in::CKEY{}, s);
  EXPECT_EQ(s._c, 0xFFF8'7FFFu);
  executeInstruction(in::CHKKB{}, s);
  EXPECT_TRUE(s._carry);
}

// Both events lie before cycle 5, so the key is already up again when the reset runs, and nothing
// of it remains queued.
TEST(Keyboard, ResetDropsAKeyPressedAndReleased) {
  NutState s = newState();
  s._pers = simulator::appendKeyEvent(s._pers, {0x87, simulator::KeyStatus::KeyPressed, 0});
  s._pers = simulator::appendKeyEvent(s._pers, {0x87, simulator::KeyStatus::KeyReleased, 0});
  s._cycles = 5;
  executeInstruction(in::RSTKB{}, s);
  EXPECT_TRUE(simulator::keyQueue(s._pers).empty());
  EXPECT_EQ(s._cycles, 6u);
}

// The second DISOFF shows that switching off a dark display leaves it dark, unlike a toggle.
TEST(Display, OffAndToggle) {
  NutState s = newState();
  s._pers._lcd._lcdOn = true;
  executeInstruction(in::DISTOG{}, s);
  EXPECT_FALSE(s._pers._lcd._lcdOn);
  executeInstruction(in::DISTOG{}, s);
  EXPECT_TRUE(s._pers._lcd._lcdOn);
  executeInstruction(in::DISOFF{}, s);
  EXPECT_FALSE(s._pers._lcd._lcdOn);
  executeInstruction(in::DISOFF{}, s);
  EXPECT_FALSE(s._pers._lcd._lcdOn);
}

// The address is in digits 3 to 6 of C, here 5FFF: word 0xFFF of page 5, which reads 0x103 in bank
// 3. The word replaces the three digits below the address, and the address itself stays.
TEST(Rom, CxisaReadsTheActiveBankAtTheAddressInC) {
  NutState s = newState();
  s._mem._rompages[5] = bankedPage(3);
  s._c = 0xAB'C5FF'F000;
  s._pc = 0x0100;
  const StepResult r = executeInstruction(in::CXISA{}, s);
  EXPECT_EQ(s._c, 0xAB'C5FF'F103u);
  EXPECT_EQ(s._pc, 0x0101);
  EXPECT_EQ(s._cycles, 2u);
  EXPECT_FALSE(s._carry);
  EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
}

// Pages switch in pairs of an even page and the next: from 0x7FFF the pair is 6 and 7. The next
// address, 0x8000, lies outside it and is reported with bank 1.
TEST(Rom, EnromSwitchesThePagePairOfItsOwnAddress) {
  NutState s = newState();
  for (const std::size_t p : {6, 7, 8})
    s._mem._rompages[p] = bankedPage(1);
  s._pc = 0x7FFF;
  const StepResult r = executeInstruction(in::ENROM{2}, s);
  EXPECT_EQ(s._mem._rompages[6]->activePage, 2);
  EXPECT_EQ(s._mem._rompages[7]->activePage, 2);
  EXPECT_EQ(s._mem._rompages[8]->activePage, 1);
  EXPECT_EQ(r.location.locAdr, (FullAddress{Address{0x8000}, MemoryKind::Code, Bank{1}}));

  // Here the next address is in the same pair, so the location already names the new bank 4.
  s._pc = 0x6FFF;
  const StepResult back = executeInstruction(in::ENROM{4}, s);
  EXPECT_EQ(back.location.locAdr, (FullAddress{Address{0x7000}, MemoryKind::Code, Bank{4}}));
}

// The carry is set first, so the test shows that it is cleared and not merely left alone.
TEST(Power, LowBatteryTestIsAlwaysFalse) {
  NutState s = newState();
  s._carry = true;
  executeInstruction(in::LLD{}, s);
  EXPECT_FALSE(s._carry);
  EXPECT_EQ(s._pc, 1);
}

// Sleeping sets the pc to 0, puts the switched pages back to bank 1 and replaces the mode,
// whatever it was, with Off. The two words cost two cycles, 100 to 102, and the carry is not
// touched.
TEST(Power, PowerOffWithNoKeySleepsAtZeroOnBank1) {
  for (const bool carry : {true, false}) {
    NutState s = newState();
    s._mem._rompages[4] = bankedPage(3);
    s._mem._rompages[12] = bankedPage(2);
    s._pc = 0x1234;
    s._cycles = 100;
    s._carry = carry;
    s._cpuMode = CpuMode::BugPT;
    const StepResult r = executeInstruction(in::POWOFF{}, s);
    EXPECT_EQ(r.runState, RunState{RunStateKind::Sleeping});
    EXPECT_EQ(r.location.locAdr, (FullAddress{Address{0}, MemoryKind::Code, std::nullopt}));
    EXPECT_EQ(s._pc, 0);
    EXPECT_EQ(s._cycles, 102u);
    EXPECT_EQ(s._cpuMode, CpuMode::Off);
    EXPECT_EQ(s._carry, carry) << "the carry stays";
    EXPECT_EQ(s._mem._rompages[4]->activePage, 1);
    EXPECT_EQ(s._mem._rompages[12]->activePage, 1);
    // Reads the visible image as well, since a changed bank number alone would not show that the
    // words changed with it.
    EXPECT_EQ(s._mem._rompages[12]->romPage[0xFFF], 0x101);
  }
}

// The key is due only at cycle 500, yet being queued is enough to keep the processor from
// sleeping. It goes on from address 0, and the carry tells the program there whether the display
// was off.
TEST(Power, PowerOffWithAKeyWaitingRunsOnWithTheCarrySetWhenTheDisplayIsOff) {
  for (const bool lcdOn : {true, false}) {
    NutState s = newState();
    s._pers = simulator::appendKeyEvent(s._pers, {0x18, simulator::KeyStatus::KeyPressed, 500});
    s._pers._lcd._lcdOn = lcdOn;
    s._pc = 0x1234;
    const StepResult r = executeInstruction(in::POWOFF{}, s);
    EXPECT_EQ(r.runState, RunState{RunStateKind::Running});
    EXPECT_EQ(s._pc, 0);
    EXPECT_EQ(s._cycles, 2u);
    EXPECT_EQ(s._cpuMode, CpuMode::Safe);
    EXPECT_EQ(s._carry, !lcdOn);
  }
}

// 0x060 is the first of two words; the pc goes to 0, so the word at 0x0201 is never executed.
TEST(Power, PowerOffFromRomSkipsItsSecondWord) {
  NutState s = withWords(newState(), {{0x0200, 0x060}});
  s._pc = 0x0200;
  EXPECT_EQ(singleStep(s).runState, RunState{RunStateKind::Sleeping});
  EXPECT_EQ(s._pc, 0);
}

// The breakpoint neither moves the pc nor takes a cycle, so the same address can be run again. The
// mode starts as LastCall because a normal completion would replace it.
TEST(Breakpoint, ReturnsTheIdenticalState) {
  NutState s = withWords(newState(), {{0x0300, breakWord}});
  s._pc = 0x0300;
  s._cycles = 7;
  s._cpuMode = CpuMode::LastCall;
  const NutState before = s;
  const StepResult r = singleStep(s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::HitBreakpoint});
  EXPECT_EQ(r.location.locAdr, (FullAddress{Address{0x0300}, MemoryKind::Code, std::nullopt}));
  EXPECT_EQ(common::show(s), common::show(before));
  EXPECT_EQ(s._cpuMode, before._cpuMode);
  EXPECT_EQ(s._carry, before._carry);
}

// Five filler words take five cycles, and the sixth step meets the breakpoint and adds none.
// Filler follows up to address 39, so a slice that missed the breakpoint would run out its 33
// steps.
TEST(Breakpoint, ASliceStopsAtTheSixthStep) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
  for (std::uint16_t a = 0; a < 5; ++a)
    words.emplace_back(a, invalidWord);
  words.emplace_back(5, breakWord);
  for (std::uint16_t a = 6; a < 40; ++a)
    words.emplace_back(a, invalidWord);
  NutState s = withWords(newState(), words);
  const StepResult r = multiStep(33, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::HitBreakpoint});
  EXPECT_EQ(r.location.locAdr, (FullAddress{Address{5}, MemoryKind::Code, std::nullopt}));
  EXPECT_EQ(s._pc, 5);
  EXPECT_EQ(s._cycles, 5u);
}

// One cycle for the filler and two for the power-off make three. A slice that went on from address
// 0 after falling asleep would count more.
TEST(Breakpoint, ASliceStopsAtAPowerOffThatSleeps) {
  NutState s = withWords(newState(), {{0, invalidWord}, {1, 0x060}, {2, invalidWord}});
  const StepResult r = multiStep(33, s);
  EXPECT_EQ(r.runState, RunState{RunStateKind::Sleeping});
  EXPECT_EQ(s._pc, 0);
  EXPECT_EQ(s._cycles, 3u);
}

// Every word, followed by a word that ends a peripheral sequence, runs on a
// fresh state. (Two-word items take the terminating word as their second.)
TEST(EveryWord, ExecutesOnceOnAFreshState) {
  // Covers all 1024 values of a ten-bit word and checks only that the step throws nothing.
  for (std::uint16_t w = 0; w < 1024; ++w) {
    // A new state for each word keeps a bank switch, selection or mode left by one word from
    // reaching the next.
    NutState s = withWords(newState(), {{0x0100, w}, {0x0101, 0x001}});
    s._pc = 0x0100;
    SCOPED_TRACE(w);
    EXPECT_NO_THROW(singleStep(s));
  }
}

} // namespace
} // namespace cpu_hardware_test
} // namespace vornale::debugger::target::nut
