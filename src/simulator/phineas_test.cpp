/*
 * Pins down how the timer chip counts, takes instructions, reads back and raises its flag at given
 * CPU cycles. Cycle counts are passed in as plain numbers, so no test waits for real time. The
 * tests set up a chip, by instructions or by setting fields, apply an operation and compare a
 * value or the whole chip with what is expected. Because operations take the chip by value, one
 * start chip serves many cases and a discarded result leaves it as it was. Clock values, alarms
 * and interval counts are BCD written as hex: 0x100 is 100 hundredths, one second.
 */
#include "simulator/phineas.hpp"

#include "common/enum.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::simulator {
namespace phineas_test {
namespace {

// Every field but the wake action, which cannot be compared.
auto fieldsOf(const Phineas& chip) {
  // The tuple holds references into the chip, so it must not outlive it. A field added to Phineas
  // has to be added here too, or the comparisons will not see it. The wake timer is compared as a
  // pointer.
  return std::tie(chip._aSelect, chip._a, chip._b, chip._status, chip._cycleLastStatus,
                  chip._enableInterval, chip._intervalValueValid, chip._intervalCount,
                  chip._intervalTerminalCount, chip._intervalBase, chip._af, chip._lastClock,
                  chip._wakeTimer);
}

bool sameChip(const Phineas& a, const Phineas& b) { return fieldsOf(a) == fieldsOf(b); }

// Cycle counts of whole hundredths: (cycles * 100) div 6786 is the count.
constexpr Word cyclesFor20Hundredths = 1358;
// The smallest counts that reach their hundredth: 34000 div 6786 is 5, while 339 cycles still give
// 4; likewise 1358 gives 20 and 1357 gives 19.
constexpr Word cyclesFor5Hundredths = 340;
constexpr Word oneSecond = 6786;

Phineas write(Phineas chip, Word now, std::uint16_t n, Word value = 0) {
  return writePhineas(std::move(chip), now, n, value);
}

Word readRegister(const Phineas& chip, Word now, std::uint64_t reg) {
  return readPhineas(chip, now, reg).first;
}

std::optional<int> flagOf(const Phineas& chip, Word now) {
  return attentionFlagPhineas(chip, now).first;
}

TEST(StatusBit, NumbersAreBitPositions) {
  EXPECT_EQ(statusMask(StatusBit::ALMA), 0x1u);
  EXPECT_EQ(statusMask(StatusBit::DTZIT), 0x10u);
  EXPECT_EQ(statusMask(StatusBit::PUS), 0x20u);
  EXPECT_EQ(statusMask(StatusBit::TESTB), 0x1000u);
  EXPECT_EQ(common::toEnum<StatusBit>(12), StatusBit::TESTB);
  EXPECT_THROW(common::toEnum<StatusBit>(13), common::ProgramError);
  EXPECT_THROW(common::toEnum<StatusBit>(-1), common::ProgramError);
}

TEST(NewPhineas, StartsWithClockARunningAndClockBHalted) {
  const Phineas chip = newPhineas();
  EXPECT_TRUE(chip._aSelect);
  EXPECT_TRUE(chip._a._runningClock);
  EXPECT_FALSE(chip._b._runningClock);
  EXPECT_EQ(chip._a._alarm, 0u);
  EXPECT_EQ(chip._b._alarm, 0x9999999999000u);
  EXPECT_TRUE(chip._a._alarmValueValid && chip._b._alarmValueValid);
  EXPECT_FALSE(chip._enableInterval || chip._intervalValueValid);
  EXPECT_FALSE(chip._lastClock.has_value());
  EXPECT_EQ(chip._wakeTimer, nullptr);
  // A new chip's action does nothing but can be called; an empty std::function would throw here.
  wakeAction(chip)();
}

TEST(WakeAction, ReplacesTheActionAndKeepsEverythingElse) {
  int woken = 0;
  const Phineas chip = write(newPhineas(), 10, 4, 0x77);
  const Phineas replaced = wakeAction(chip, [&woken] { ++woken; });
  wakeAction(replaced)();
  EXPECT_EQ(woken, 1);
  EXPECT_TRUE(sameChip(replaced, chip));
}

struct ClockCase {
  std::string name;
  Instance clock;
  Word now;
  Word value;
  bool carry;
};

// A clock with no stop recorded. With running false it is halted, as clock B of a new chip is,
// which differs from a clock stopped by instruction 12 with its stop cycle noted.
Instance clockWith(Word value, Word base, bool running) {
  Instance clock;
  clock._clock = value;
  clock._cycleBase = base;
  clock._runningClock = running;
  return clock;
}

TEST(ClockValueAt, CountsHundredthsFromTheBase) {
  // Stopped 5000 cycles below its base: 500000 div 6786 = 73, and 5000 - 73 = 4927 is what it
  // shows at the later cycle 20000.
  Instance stoppedBeforeBase = clockWith(0x5000, 10000, false);
  stoppedBeforeBase._clockStoppedAt = 5000;
  Instance stoppedAfterStart = clockWith(0x1000, 1000, false);
  // Three seconds after the base, with one second already spent stopped, so two seconds count:
  // 1000 + 200 = 1200.
  stoppedAfterStart._clockStoppedAt = 1000 + 2 * oneSecond + 6786;
  stoppedAfterStart._clockStoppedFor = oneSecond;
  // Elapsed cycles times 100, divided by 6786 and cut to whole hundredths, are added to the value,
  // or subtracted below the base. From 10000 back to 0 that is 147: 5000 - 147 = 4853, and 10 -
  // 147 wraps to 10^14 - 137 without reporting a carry. Below its base a halted clock counts back
  // as a running one does; after it, it keeps its value.
  const ClockCase cases[] = {
      {"clock A of a new chip after one second", newPhineas()._a, oneSecond, 0x100, false},
      {"clock B of a new chip", newPhineas()._b, oneSecond, 0, false},
      {"clock B of a new chip much later", newPhineas()._b, 1'000'000'000, 0, false},
      {"67 cycles are no hundredth", clockWith(0, 1000, true), 1067, 0, false},
      {"68 cycles are one hundredth", clockWith(0, 1000, true), 1068, 1, false},
      {"a halted clock at its base", clockWith(0x42, 1000, false), 1000, 0x42, false},
      {"a halted clock after its base", clockWith(0x42, 1000, false), 90000, 0x42, false},
      {"a halted clock below its base", clockWith(0x5000, 10000, false), 0, 0x4853, false},
      {"a halted clock one second below its base", clockWith(0x5000, 10000, false),
       10000 - oneSecond, 0x4900, false},
      {"a running clock below its base", clockWith(0x5000, 10000, true), 0, 0x4853, false},
      {"a running clock below its base wraps by BCD", clockWith(0x10, 10000, true), 0,
       0x99999999999863, false},
      {"a stop recorded below the base", stoppedBeforeBase, 20000, 0x4927, false},
      {"the stop shows the time at the stop, less the stopped time", stoppedAfterStart, 1'000'000,
       0x1200, false},
      {"at its stop cycle a stopped clock reads as halted", stoppedAfterStart,
       *stoppedAfterStart._clockStoppedAt, 0x1000, false},
      {"a carry out of the 14 digits", clockWith(0x99999999999999, 0, true), 68, 0, true},
      {"a huge base with a huge stopped time",
       [] {
         // Base plus stopped time exceeds 64 bits. Wrapped, it would leave one cycle elapsed and a
         // value of 7. Unwrapped, the present lies 2^64 - 1 cycles below it, and 7 minus the low
         // 14 digits of that time, 35309073232414, wraps to the expected value.
         Instance clock = clockWith(0x7, ~Word{0}, true);
         clock._clockStoppedFor = ~Word{0};
         return clock;
       }(),
       ~Word{0}, 0x64690926767593, false},
  };
  for (const ClockCase& c : cases)
    EXPECT_EQ(clockValueAt(c.now, c.clock), std::pair(c.value, c.carry)) << c.name;
}

TEST(ClockValueAt, HugeHundredthsDoNotWrapBeforeTheDivision) {
  // 2^64 - 1 cycles are 271835309073232414 hundredths, of which the clock
  // keeps 14 digits; times 100 in 64 bits would wrap first.
  EXPECT_EQ(clockValueAt(~Word{0}, clockWith(0, 0, true)),
            std::pair(Word{0x35309073232414}, false));
}

// Sets the fields directly, since instruction 5 puts the count to 0 and could not give a count
// already under way.
Phineas intervalChip(Word terminal, Word count, Word base) {
  Phineas chip = newPhineas();
  chip._enableInterval = true;
  chip._intervalValueValid = true;
  chip._intervalTerminalCount = terminal;
  chip._intervalCount = count;
  chip._intervalBase = base;
  return chip;
}

struct IntervalCase {
  std::string name;
  Phineas chip;
  bool commit;
  Word now;
  Word count;
  Word base;
  bool expired;
};

TEST(AdvanceInterval, CountsUpToTheTerminalCountAndWraps) {
  // The elapsed hundredths, cut to five digits, are added to the count; at or above the terminal
  // count the remainder is kept. 90 + 20 = 110 leaves 10 of 100, and 20 leaves 6 of 7. 6786340
  // cycles are 100005 hundredths, which count as 5. 99998 + 5 loses its carry before the
  // comparison, so 3 is below 99999 and nothing expires.
  const IntervalCase cases[] = {
      {"expiry without commit", intervalChip(0x100, 0x90, 0), false, cyclesFor20Hundredths, 0x10,
       cyclesFor20Hundredths, true},
      {"expiry with commit", intervalChip(0x100, 0x90, 0), true, cyclesFor20Hundredths, 0x10,
       cyclesFor20Hundredths, true},
      {"commit without expiry", intervalChip(0x100, 0x90, 1000), true, 1000 + cyclesFor5Hundredths,
       0x95, 1000 + cyclesFor5Hundredths, false},
      {"exactly the terminal count", intervalChip(0x95, 0x90, 0), false, cyclesFor5Hundredths, 0,
       cyclesFor5Hundredths, true},
      {"several wraps at once", intervalChip(0x7, 0, 0), false, cyclesFor20Hundredths, 0x6,
       cyclesFor20Hundredths, true},
      {"only the low five digits of the elapsed time", intervalChip(0x99999, 0, 0), true, 6786340,
       0x5, 6786340, false},
      {"a carry out of digit 4 is dropped", intervalChip(0x99999, 0x99998, 0), true,
       cyclesFor5Hundredths, 0x3, cyclesFor5Hundredths, false},
      {"a terminal count of 0 expires at once", intervalChip(0, 0x37, 0), false, 5000, 0, 5000,
       true},
      {"a cycle before the base counts nothing", intervalChip(0x100, 0x90, 5000), true, 1000, 0x90,
       1000, false},
  };
  for (const IntervalCase& c : cases) {
    Phineas expected = c.chip;
    expected._intervalCount = c.count;
    expected._intervalBase = c.base;
    if (c.expired)
      expected._status |= 0x10;
    EXPECT_TRUE(sameChip(advanceInterval(c.commit, c.now, c.chip), expected)) << c.name;
  }
}

TEST(AdvanceInterval, LeavesTheChipAloneWhenStoppedOrNotValid) {
  Phineas disabled = intervalChip(0x10, 0, 0);
  disabled._enableInterval = false;
  Phineas invalid = intervalChip(0x1A, 0, 0);
  invalid._intervalValueValid = false;
  for (const Phineas& chip : {disabled, invalid})
    EXPECT_TRUE(sameChip(advanceInterval(true, 1000 * oneSecond, chip), chip));
  // 0x95 is short of 0x100. Without commit the base stays too, so cycles short of a full hundredth
  // are not lost when the timer is merely checked.
  const Phineas notExpired = intervalChip(0x100, 0x90, 0);
  EXPECT_TRUE(sameChip(advanceInterval(false, cyclesFor5Hundredths, notExpired), notExpired));
}

// The change applies to a copy of the start chip what the instruction should alter; an empty one
// says that it alters nothing.
struct WriteCase {
  std::string name;
  std::uint16_t n;
  Word value;
  std::function<void(Phineas&)> change;
};

TEST(WritePhineas, EachInstructionWritesItsFields) {
  const Word now = 5000;
  Phineas start = newPhineas();
  // ALMA, DTZA and DTZIT. Several fields that instructions reset get values other than their
  // defaults here, so that a reset shows in the comparison.
  start._status = 0x13;
  start._a._clock = 0x77;
  start._a._cycleBase = 100;
  start._a._clockStoppedAt = 300;
  start._a._clockStoppedFor = 50;
  start._intervalCount = 0x42;
  start._intervalBase = 200;
  start._intervalTerminalCount = 0x100;
  // Clock A is selected, so the clock instructions act on it. Instructions 8, 10, 13 and 15 ask
  // for a state the start chip already has and therefore change nothing. Instruction 3 can clear
  // event bits but not set them: 0x13 with 0x01 leaves 0x01, with 0xFFFF it leaves 0x13.
  const std::vector<WriteCase> cases = {
      {"0 writes the selected clock", 0, 0x1234,
       [](Phineas& c) {
         c._a._clock = 0x1234;
         c._a._cycleBase = 5000;
         c._a._clockStoppedAt.reset();
         c._a._clockStoppedFor = 0;
       }},
      {"1 with hold None is 0", 1, 0x1234,
       [](Phineas& c) {
         c._a._clock = 0x1234;
         c._a._cycleBase = 5000;
         c._a._clockStoppedAt.reset();
         c._a._clockStoppedFor = 0;
       }},
      {"2 with a valid alarm", 2, 0x12345678901234,
       [](Phineas& c) { c._a._alarm = 0x12345678901234; }},
      {"2 with digit 13 above 9", 2, 0xA0000000000000,
       [](Phineas& c) {
         // The value is stored even so; the cleared flag keeps the alarm from firing.
         c._a._alarm = 0xA0000000000000;
         c._a._alarmValueValid = false;
       }},
      {"3 keeps the status bits set in both", 3, 0x01, [](Phineas& c) { c._status = 0x01; }},
      {"3 keeps no bit above 5", 3, 0xFFFF, [](Phineas&) {}},
      {"4 writes the scratch register", 4, 0xABCDEF, [](Phineas& c) { c._a._scratch = 0xABCDEF; }},
      {"5 loads the interval timer", 5, 0x12345678,
       [](Phineas& c) {
         c._intervalTerminalCount = 0x45678;
         c._intervalCount = 0;
         c._intervalBase = 5000;
         c._enableInterval = true;
         c._intervalValueValid = true;
       }},
      {"5 with a digit above 9", 5, 0x0001A,
       [](Phineas& c) {
         // The timer is enabled all the same, while its valid flag stays false because of the
         // digit A.
         c._intervalTerminalCount = 0x1A;
         c._intervalCount = 0;
         c._intervalBase = 5000;
         c._enableInterval = true;
       }},
      {"6 has no effect", 6, 0x1234, [](Phineas&) {}},
      {"8 clears test mode", 8, 0, [](Phineas&) {}},
      {"9 sets test mode", 9, 0, [](Phineas& c) { c._a._testMode = true; }},
      {"10 disables the alarm", 10, 0, [](Phineas&) {}},
      {"11 enables the alarm", 11, 0, [](Phineas& c) { c._a._enableAlarm = true; }},
      {"12 stops the clock", 12, 0,
       [](Phineas& c) {
         c._a._runningClock = false;
         c._a._clockStoppedAt = 5000;
       }},
      {"13 on a running clock has no effect", 13, 0, [](Phineas&) {}},
      {"14 selects clock B", 14, 0, [](Phineas& c) { c._aSelect = false; }},
      {"15 selects clock A", 15, 0, [](Phineas&) {}},
      {"16 has no effect", 16, 0x1234, [](Phineas&) {}},
      {"255 has no effect", 255, 0x1234, [](Phineas&) {}},
      {"0xFFFF has no effect", 0xFFFF, 0x1234, [](Phineas&) {}},
  };
  for (const WriteCase& c : cases) {
    Phineas expected = start;
    c.change(expected);
    EXPECT_TRUE(sameChip(writePhineas(start, now, c.n, c.value), expected)) << c.name;
  }
}

TEST(WritePhineas, ClockWritesAndStatusWriteWithClockBSelected) {
  Phineas start = write(newPhineas(), 0, 14);
  start._status = 0x13;
  Phineas expected = start;
  // With clock B selected, instruction 3 writes the AF register, here with bits above 5 as well,
  // and leaves the status word at 0x13.
  expected._af = 0xFFFF;
  EXPECT_TRUE(sameChip(write(start, 10, 3, 0xFFFF), expected));
  expected = start;
  expected._b._alarm = 0x55;
  EXPECT_TRUE(sameChip(write(start, 10, 2, 0x55), expected));
  expected = start;
  expected._b._testMode = true;
  EXPECT_TRUE(sameChip(write(start, 10, 9), expected));
}

TEST(WritePhineas, HoldTurnsBackToNoneOnlyByInstruction1) {
  Phineas chip = newPhineas();
  chip._a._hold = Hold::Hold;
  EXPECT_EQ(write(chip, 10, 1, 0x5)._a._hold, Hold::None);
  // Instruction 0 leaves the hold state alone, which is where it differs from instruction 1.
  EXPECT_EQ(write(chip, 10, 0, 0x5)._a._hold, Hold::Hold);
  chip._a._hold = Hold::Compensate;
  EXPECT_EQ(write(chip, 10, 1, 0x5)._a._hold, Hold::Compensate);
}

TEST(WritePhineas, WrittenClockCountsOnFromTheWriteCycle) {
  const Word c = 12345;
  const Phineas chip = write(newPhineas(), c, 0, 0x1234);
  EXPECT_EQ(clockValueAt(c + oneSecond, chip._a), std::pair(Word{0x1334}, false));
}

TEST(WritePhineas, WriteOnAStoppedClockDropsTheStopAndHoldsTheValueUntilStarted) {
  Phineas chip = write(newPhineas(), 500, 12);
  chip = write(chip, 1000, 0, 0x1234);
  EXPECT_FALSE(chip._a._runningClock);
  EXPECT_FALSE(chip._a._clockStoppedAt.has_value());
  EXPECT_EQ(chip._a._clockStoppedFor, 0u);
  EXPECT_EQ(clockValueAt(1'000'000, chip._a).first, 0x1234u);
  // Started ten seconds after the write, it counts from the write cycle.
  const Word start = 1000 + 10 * oneSecond;
  chip = write(chip, start, 13);
  // Ten seconds are 1000 hundredths: 1234 + 1000 = 2234. The start found no stop cycle, so it took
  // no halted time off.
  EXPECT_EQ(clockValueAt(start, chip._a).first, 0x2234u);
}

TEST(WritePhineas, StartingClockBOfANewChipCountsFromCycleZero) {
  const Phineas chip = write(write(newPhineas(), 0, 14), 3 * oneSecond, 13);
  EXPECT_TRUE(chip._b._runningClock);
  // Clock B was halted without a stop cycle, so starting it has no stopped time to take off, and
  // the three seconds since its base at 0 appear at once.
  EXPECT_EQ(clockValueAt(3 * oneSecond, chip._b).first, 0x300u);
  EXPECT_EQ(clockValueAt(4 * oneSecond, chip._b).first, 0x400u);
}

TEST(WritePhineas, SecondStopKeepsTheFirstStopCycle) {
  const Phineas once = write(newPhineas(), 100, 12);
  // Moving the stop to 200 would let the clock gain the cycles between the two stops.
  const Phineas twice = write(once, 200, 12);
  EXPECT_EQ(twice._a._clockStoppedAt, std::optional<Word>(100));
  EXPECT_TRUE(sameChip(once, twice));
}

TEST(WritePhineas, StopThenStartResumesFromTheStoppedValue) {
  const Word t = 10 * oneSecond;
  // The 17 extra cycles keep the stop from lasting a whole number of hundredths: stopped time is
  // kept in cycles.
  const Word u = 50 * oneSecond + 17;
  const Word atStop = clockValueAt(t, newPhineas()._a).first;
  const Phineas stopped = write(newPhineas(), t, 12);
  EXPECT_EQ(clockValueAt(t + 1, stopped._a).first, atStop);
  EXPECT_EQ(clockValueAt(u, stopped._a).first, atStop);
  const Phineas started = write(stopped, u, 13);
  EXPECT_EQ(started._a._clockStoppedFor, u - t);
  EXPECT_FALSE(started._a._clockStoppedAt.has_value());
  EXPECT_EQ(clockValueAt(u, started._a).first, atStop);
  EXPECT_EQ(clockValueAt(u + oneSecond, started._a).first, 0x1100u);
}

TEST(WritePhineas, InvalidTerminalCountDoesNotAdvance) {
  const Phineas chip = write(newPhineas(), 100, 5, 0x0001A);
  EXPECT_TRUE(chip._enableInterval);
  EXPECT_FALSE(chip._intervalValueValid);
  EXPECT_TRUE(sameChip(advanceInterval(true, 100 + 100 * oneSecond, chip), chip));
}

TEST(WritePhineas, StoppingTheIntervalTimerKeepsCountAndBase) {
  const Phineas running = intervalChip(0x100, 0x42, 200);
  Phineas expected = running;
  expected._enableInterval = false;
  // The count is not brought up to cycle 5000 first; instruction 7 clears the enable and nothing
  // else.
  EXPECT_TRUE(sameChip(write(running, 5000, 7), expected));
}

TEST(ReadPhineas, ReadsTheSelectedClocksRegisters) {
  Phineas chip = write(newPhineas(), 0, 2, 0x500);
  chip = write(chip, 0, 4, 0xABC);
  chip = write(chip, 0, 3, 0);
  const Word now = 2 * oneSecond;
  EXPECT_EQ(readRegister(chip, now, 0), 0x200u);
  EXPECT_EQ(readRegister(chip, now, 1), 0x200u);
  EXPECT_EQ(readRegister(chip, now, 2), 0x500u);
  EXPECT_EQ(readRegister(chip, now, 4), 0xABCu);
  // 0x10000 would read as register 0, and give 0x200, if the number were cut to 16 bits.
  for (std::uint64_t reg : {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x10000})
    EXPECT_EQ(readRegister(chip, now, reg), 0u) << reg;
  EXPECT_TRUE(sameChip(readPhineas(chip, now, 0).second, chip));

  chip = write(chip, 0, 14);
  chip = write(chip, 0, 0, 0x777);
  EXPECT_EQ(readRegister(chip, now, 0), 0x777u);
  EXPECT_EQ(readRegister(chip, now, 2), 0x9999999999000u);
  EXPECT_EQ(readRegister(chip, now, 4), 0u);
}

TEST(ReadPhineas, StatusRegisterWithClockBSelectedIsTheAfRegister) {
  Phineas chip = write(newPhineas(), 0, 14);
  chip._status = 0x3F;
  chip._enableInterval = true;
  chip = write(chip, 0, 3, 0x123456);
  EXPECT_EQ(readRegister(chip, 0, 3), 0x123456u);
}

TEST(ReadPhineas, StatusRegisterComposesBothClocksAndTheIntervalTimer) {
  struct StatusCase {
    std::string name;
    std::function<void(Phineas&)> change;
    Word status;
  };
  // CKAEN is bit 6, so a new chip with clock A running reads 0x40. The later states add their own
  // bits, such as 0x80 for clock B running and 0x1000 for its test mode: the register is read with
  // clock A selected, yet shows both clocks.
  const std::vector<StatusCase> cases = {
      {"a new chip", [](Phineas&) {}, 0x40},
      {"event bits", [](Phineas& c) { c._status = 0x21; }, 0x61},
      {"clock A stopped", [](Phineas& c) { c._a._runningClock = false; }, 0},
      {"clock B running", [](Phineas& c) { c._b._runningClock = true; }, 0xC0},
      {"clock A alarm enabled", [](Phineas& c) { c._a._enableAlarm = true; }, 0x140},
      {"clock B alarm enabled", [](Phineas& c) { c._b._enableAlarm = true; }, 0x240},
      {"interval enabled", [](Phineas& c) { c._enableInterval = true; }, 0x440},
      {"clock A in test mode", [](Phineas& c) { c._a._testMode = true; }, 0x840},
      {"clock B in test mode", [](Phineas& c) { c._b._testMode = true; }, 0x1040},
  };
  for (const StatusCase& c : cases) {
    Phineas chip = newPhineas();
    c.change(chip);
    EXPECT_EQ(readRegister(chip, 0, 3), c.status) << c.name;
  }
}

TEST(AttentionFlagPhineas, EventBitsButNotPusRaiseTheFlagUntilCleared) {
  Phineas chip = newPhineas();
  chip._status = 0x20;
  EXPECT_EQ(flagOf(chip, 100), std::nullopt);
  for (Word bit : {0x1, 0x2, 0x4, 0x8, 0x10}) {
    chip._status = bit;
    auto [flag, next] = attentionFlagPhineas(chip, 100);
    EXPECT_EQ(flag, std::optional<int>(12)) << bit;
    // The flag is still up at a later cycle, because the bit stays until instruction 3 clears it.
    EXPECT_EQ(flagOf(next, 200), std::optional<int>(12)) << bit;
    EXPECT_EQ(flagOf(write(next, 300, 3, 0), 300), std::nullopt) << bit;
  }
  EXPECT_EQ(flagOf(newPhineas(), 1'000'000'000), std::nullopt);
}

Phineas withAlarmA(Word alarm, bool enable) {
  Phineas chip = write(newPhineas(), 0, 2, alarm);
  return enable ? write(chip, 0, 11) : chip;
}

TEST(AttentionFlagPhineas, AlarmFiresWhenReachedFromBelow) {
  struct AlarmCase {
    std::string name;
    Phineas chip;
    Word now;
    bool fires;
  };
  // An alarm fires when it lies above the clock's value at cycle 0 and not above its present
  // value. A clock written with 0x5000 at cycle 10000 counts back to 0x4853 at cycle 0: the alarm
  // 0x4900 lies between the two and fires, 0x4800 lies below both and does not. One cycle short of
  // a second gives 99 hundredths, short of 0x100.
  const std::vector<AlarmCase> cases = {
      {"reached exactly", withAlarmA(0x100, true), oneSecond, true},
      {"passed", withAlarmA(0x100, true), 5 * oneSecond, true},
      {"not yet reached", withAlarmA(0x100, true), oneSecond - 1, false},
      {"equal to the value at cycle 0", write(withAlarmA(0x100, true), 0, 0, 0x100), oneSecond,
       false},
      {"not enabled", withAlarmA(0x100, false), oneSecond, false},
      {"not valid", withAlarmA(0x1A0, true), 5 * oneSecond, false},
      {"written after cycle 0, above the earlier value",
       write(withAlarmA(0x4900, true), 10000, 0, 0x5000), 10000, true},
      {"written after cycle 0, below the earlier value",
       write(withAlarmA(0x4800, true), 10000, 0, 0x5000), 10000, false},
  };
  for (const AlarmCase& c : cases) {
    const auto [flag, next] = attentionFlagPhineas(c.chip, c.now);
    EXPECT_EQ(next._status, c.fires ? 0x1u : 0u) << c.name;
    EXPECT_EQ(flag.has_value(), c.fires) << c.name;
    // Unlike a passage through zero, an alarm does not re-base the clock.
    EXPECT_EQ(next._a, c.chip._a) << c.name;
  }
}

TEST(AttentionFlagPhineas, ClockBAlarmRaisesAlmb) {
  Phineas chip = write(newPhineas(), 0, 14);
  chip = write(write(write(chip, 0, 13), 0, 2, 0x300), 0, 11);
  EXPECT_EQ(attentionFlagPhineas(chip, 3 * oneSecond).second._status, 0x4u);
}

TEST(AttentionFlagPhineas, ClockThroughZeroRaisesItsBitAndIsRebased) {
  const Word full = 0x99999999999999;
  Phineas chip = write(newPhineas(), 0, 0, full);
  chip = write(write(chip, 0, 2, 0x5), 0, 11);
  chip = write(write(write(chip, 0, 14), 0, 13), 0, 0, full);
  const auto [flag, once] = attentionFlagPhineas(chip, 68);
  EXPECT_EQ(flag, std::optional<int>(12));
  // DTZA and DTZB. Clock A's enabled alarm at 0x5 is not reached, so ALMA stays clear.
  EXPECT_EQ(once._status, 0xAu);
  for (const Instance& clock : {once._a, once._b}) {
    EXPECT_EQ(clock._clock, 0u);
    EXPECT_EQ(clock._cycleBase, 68u);
    EXPECT_FALSE(clock._clockStoppedAt.has_value());
  }
  // Re-based at 0, the clocks do not carry a second time for the same passage; the flag stays up
  // because the bits do.
  const auto [again, twice] = attentionFlagPhineas(once, 68);
  EXPECT_EQ(again, std::optional<int>(12));
  EXPECT_TRUE(sameChip(twice, once));
}

TEST(AttentionFlagPhineas, IntervalExpiryRaisesDtzit) {
  const Phineas chip = write(newPhineas(), 0, 5, 0x20);
  const auto [before, early] = attentionFlagPhineas(chip, cyclesFor5Hundredths);
  EXPECT_EQ(before, std::nullopt);
  // A check before expiry must move neither count nor base.
  EXPECT_TRUE(sameChip(early, chip));
  const auto [flag, expired] = attentionFlagPhineas(chip, cyclesFor20Hundredths);
  EXPECT_EQ(flag, std::optional<int>(12));
  EXPECT_EQ(expired._status, 0x10u);
  EXPECT_EQ(expired._intervalCount, 0u);
  EXPECT_EQ(expired._intervalBase, cyclesFor20Hundredths);
}

TEST(AttentionFlagPhineas, ZeroTerminalCountExpiresAtEveryEvaluation) {
  Phineas chip = write(newPhineas(), 0, 5, 0);
  chip._intervalCount = 0x37;
  const auto [flag, next] = attentionFlagPhineas(chip, 5000);
  EXPECT_EQ(flag, std::optional<int>(12));
  EXPECT_EQ(next._status, 0x10u);
  EXPECT_EQ(next._intervalCount, 0u);
  EXPECT_EQ(next._intervalBase, 5000u);
}

TEST(AttentionFlagPhineas, SameCycleSameResult) {
  const Phineas chip = write(withAlarmA(0x100, true), 0, 5, 0x50);
  const auto [flag1, next1] = attentionFlagPhineas(chip, 3 * oneSecond);
  const auto [flag2, next2] = attentionFlagPhineas(chip, 3 * oneSecond);
  EXPECT_EQ(flag1, flag2);
  EXPECT_TRUE(sameChip(next1, next2));
  // ALMA, as the clock at 0x300 has passed the alarm at 0x100, and DTZIT, as 300 hundredths exceed
  // the terminal count of 50.
  EXPECT_EQ(next1._status, 0x11u);
}

} // namespace
} // namespace phineas_test
} // namespace vornale::simulator
