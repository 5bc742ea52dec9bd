/*
 * Checks the simulated peripheral bus: device selection, the flag lines, the table of plugged-in
 * hardware, sleep and wake, and the key queue. Bus operations here take the bus by value and hand
 * back the changed one, so a test threads one bus through its steps and must keep the returned
 * value to see an effect. The helpers build module lists and a bus whose timer is already asking
 * for attention. Many tests then set the timer chip's fields directly, which reaches a state at a
 * chosen cycle without running a program.
 */
#include "simulator/peripherals.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <tuple>

namespace vornale::simulator {
namespace peripherals_test {
namespace {

using file::nut::ModFile;
using file::nut::Plugin;
using file::nut::PortModule;
using ::testing::ElementsAre;

// Every field but the chip's wake action, which cannot be compared; the
// device table by its select numbers.
auto fieldsOf(const Peripherals& bus) {
  std::vector<std::int64_t> selects;
  for (const auto& [select, device] : *bus._devices)
    selects.push_back(select);
  const Phineas& chip = bus._phineas;
  // The deduced tuple holds copies, not references into the bus, so the result stays good after
  // the bus is gone.
  return std::tuple{keyQueue(bus),
                    bus._lcd,
                    bus._active,
                    selects,
                    chip._aSelect,
                    chip._a,
                    chip._b,
                    chip._status,
                    chip._enableInterval,
                    chip._intervalCount,
                    chip._lastClock,
                    chip._wakeTimer};
}

bool sameBus(const Peripherals& a, const Peripherals& b) { return fieldsOf(a) == fieldsOf(b); }

// Only the hardware kind is filled in; the rest of the module keeps its default values.
Plugin module(Hardware hardware) {
  ModFile file;
  file.hardware = hardware;
  return PortModule{{}, file};
}

// Drops the notification that comes with the new bus, for tests that need only the bus.
Peripherals withHardware(Peripherals bus, std::vector<Plugin> plugins) {
  return peripheralUpdateHardware(std::move(bus), plugins).first;
}

// A bus whose timer chip asks for attention.
Peripherals askingTimer(std::int64_t selected) {
  Peripherals bus = withHardware(newPeripherals(), {module(Hardware::HW_TIMER)});
  // An event bit set by hand makes the chip ask at once, with no alarm to reach, because
  // attentionFlagPhineas only adds bits to the status.
  bus._phineas._status = statusMask(StatusBit::ALMA);
  return active(std::move(bus), selected);
}

// Select 0, the initial one, addresses no device, so the display is on the bus but answers only
// once it is selected.
TEST(NewPeripherals, HasTheDisplayAloneOnTheBus) {
  const Peripherals bus = newPeripherals();
  EXPECT_TRUE(keyQueue(bus).empty());
  EXPECT_EQ(lcd(bus), newLCD);
  EXPECT_EQ(active(bus), 0);
  EXPECT_EQ(bus._devices->size(), 1u);
  EXPECT_FALSE(activeDevice(bus).has_value());
  EXPECT_TRUE(activeDevice(peripheralSelect(lcdSelect, bus)).has_value());
}

// The flag mask depends on the selection and the chip's status, not on the device table. The event
// bit stays set when the display is selected, yet the mask drops to 0.
TEST(NewPeripherals, TimerSelectedWithoutADeviceStillAnswersTheFlagMask) {
  Peripherals bus = peripheralSelect(phineasSelect, newPeripherals());
  EXPECT_TRUE(enabledPhineas(bus));
  EXPECT_FALSE(activeDevice(bus).has_value());
  EXPECT_EQ(peripheralFlags(bus, 0), 0u);
  bus._phineas._status = statusMask(StatusBit::DTZA);
  EXPECT_EQ(peripheralFlags(bus, 0), Word{1} << phineasFlag);
  EXPECT_EQ(peripheralFlags(active(bus, lcdSelect), 0), 0u);
}

TEST(PeripheralSelect, KeepsTheLowTenBits) {
  // 0x4FD is 1277; without bit 10 (1024) it leaves 253, the display's select number.
  const Peripherals bus = peripheralSelect(0x4FD, newPeripherals());
  EXPECT_EQ(pfadValue(bus), 253);
  EXPECT_TRUE(enabledLCD(bus));
  EXPECT_FALSE(enabledPhineas(bus));
}

TEST(PeripheralRamslct, DeselectsOnlyTheTimerChip) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {
      {253, 253}, {251, 0}, {0, 0}, {1000, 1000}};
  for (const auto& [selected, after] : cases)
    EXPECT_EQ(active(peripheralRamslct(active(newPeripherals(), selected))), after) << selected;
}

TEST(ActiveDevice, DisplayReadsAndWritesThroughTheBus) {
  Peripherals bus = peripheralSelect(lcdSelect, newPeripherals());
  const Peripheral display = *activeDevice(bus);
  // The annunciators are written through register 16 but read back through register 5.
  bus = display.write(std::move(bus), 0, 16, 0xABC);
  EXPECT_EQ(lcd(bus)._annunciators, 0xABC);
  const auto [value, after] = display.read(bus, 0, 5);
  EXPECT_EQ(value, 0xABCu);
  EXPECT_EQ(display.attentionFlag(bus, 0).first, std::nullopt);
}

TEST(ActiveDevice, TimerChipAnswersThroughTheBus) {
  Peripherals bus = askingTimer(phineasSelect);
  const Peripheral timer = *activeDevice(bus);
  EXPECT_EQ(timer.attentionFlag(bus, 0).first, phineasFlag);
  // Register 4 is the scratch register of whichever clock is selected, here clock A.
  bus = timer.write(std::move(bus), 0, 4, 0x77);
  EXPECT_EQ(phineas(bus)._a._scratch, 0x77u);
  EXPECT_EQ(timer.read(bus, 0, 4).first, 0x77u);
}

TEST(PeripheralFlagSet, AnswersTheFlagLines) {
  struct Case {
    const char* what;
    std::int64_t selected;
    bool timerAsks;
    std::uint16_t word;
    // The last two rows go outside 0 to 15, where a line must read as clear even with all bits of
    // the word set.
    int n;
    bool set;
  };
  const Case cases[] = {
      {"line 13, no word, no timer", lcdSelect, false, 0x0000, 13, false},
      {"line 13 sums up line 0", lcdSelect, false, 0x0001, 13, true},
      {"line 13 ignores bit 14", lcdSelect, false, 0x4000, 13, false},
      {"line 13 sums up the unselected timer", lcdSelect, true, 0x0000, 13, true},
      {"timer line, display selected", lcdSelect, true, 0x0000, phineasFlag, false},
      {"timer line, display selected, bit set", lcdSelect, true, 0x1000, phineasFlag, true},
      {"timer line, timer selected", phineasSelect, true, 0x0000, phineasFlag, true},
      {"timer line, timer selected, not asking", phineasSelect, false, 0x0000, phineasFlag, false},
      {"another line of the word", lcdSelect, false, 0x0020, 5, true},
      {"a line past the word", lcdSelect, false, 0xFFFF, 16, false},
      {"a negative line", lcdSelect, false, 0xFFFF, -1, false},
  };
  for (const Case& c : cases) {
    // Built afresh for each row, since the call below consumes the bus.
    Peripherals bus = c.timerAsks ? askingTimer(c.selected) : active(newPeripherals(), c.selected);
    EXPECT_EQ(peripheralFlagSet(c.word, std::move(bus), 0, c.n).second, c.set) << c.what;
  }
}

TEST(PeripheralFlagSet, KeepsWhatTheTimerChipRecorded) {
  Peripherals bus = withHardware(newPeripherals(), {module(Hardware::HW_TIMER)});
  // The alarm is in BCD hundredths, so 0x100 is one second. The event is raised when the alarm
  // lies above the clock's value at the last status check and not above the present one. It is
  // recorded in the returned bus alone, so a caller that dropped that bus would lose it.
  bus._phineas._a._alarm = 0x100;
  bus._phineas._a._enableAlarm = true;
  // One second in, clock A reaches its alarm.
  const auto [after, set] = peripheralFlagSet(0, std::move(bus), 6786, 13);
  EXPECT_TRUE(set);
  EXPECT_EQ(phineas(after)._status, statusMask(StatusBit::ALMA));
}

TEST(PeripheralUpdateHardware, TimerChipFollowsTheModulesThatDeclareIt) {
  const Plugin timer = module(Hardware::HW_TIMER);
  Peripherals bus = active(newPeripherals(), phineasSelect);
  bus._phineas._status = statusMask(StatusBit::PUS);

  // Two modules declaring the timer give one timer entry beside the display, hence a table of 2,
  // while the notification names the hardware once per module, duplicates included.
  auto [two, notification] = peripheralUpdateHardware(bus, std::vector{timer, timer});
  EXPECT_EQ(two._devices->size(), 2u);
  EXPECT_TRUE(activeDevice(two).has_value());
  EXPECT_EQ(notification, (Notification{NotifyHardware{{Hardware::HW_TIMER, Hardware::HW_TIMER}}}));

  const Peripherals one = withHardware(two, {timer, module(Hardware::HW_None)});
  EXPECT_TRUE(activeDevice(one).has_value());

  // Removing the last timer module takes away only the device entry; the selection and the chip's
  // own state survive, so PUS is still set.
  const Peripherals none = withHardware(one, {});
  EXPECT_FALSE(activeDevice(none).has_value());
  EXPECT_EQ(none._devices->size(), 1u);
  EXPECT_EQ(active(none), phineasSelect);
  EXPECT_EQ(phineas(none)._status, statusMask(StatusBit::PUS));
}

TEST(PeripheralUpdateHardware, NamesTheHardwareLeavingOutNone) {
  const std::vector plugins{module(Hardware::HW_Printer), module(Hardware::HW_None)};
  EXPECT_EQ(peripheralUpdateHardware(newPeripherals(), plugins).second,
            Notification{NotifyHardware{{Hardware::HW_Printer}}});
  // With nothing left to name there is no notification at all, rather than one with an empty list.
  EXPECT_EQ(peripheralUpdateHardware(newPeripherals(), {}).second, std::nullopt);
  EXPECT_EQ(
      peripheralUpdateHardware(newPeripherals(), std::vector{module(Hardware::HW_None)}).second,
      std::nullopt);
}

TEST(SleepNow, CarriesTheTimerChipIntoSleepAndOut) {
  // Declared before the bus and so destroyed after it: the action stored in the chip refers to
  // this counter.
  std::atomic<int> runs = 0;
  Peripherals bus = newPeripherals();
  bus._phineas = wakeAction(std::move(bus._phineas), [&runs] { ++runs; });
  // The event is already up when sleep begins, so the wake action has to run once before sleepNow
  // returns.
  bus._phineas._status = statusMask(StatusBit::ALMA);
  bus = sleepNow(std::move(bus), 10);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(phineas(bus)._lastClock.has_value());
  bus = wakeNow(std::move(bus), 20);
  EXPECT_FALSE(phineas(bus)._lastClock.has_value());
  // Waking re-bases clock A at the wake cycle, so later readings count from cycle 20.
  EXPECT_EQ(phineas(bus)._a._cycleBase, 20u);
}

KeyEvent press(std::int64_t code, Word time) { return {code, KeyStatus::KeyPressed, time}; }
KeyEvent release(std::int64_t code, Word time) { return {code, KeyStatus::KeyReleased, time}; }

TEST(KeysPressed, KeepsPressesUpToTheTime) {
  const Peripherals bus =
      keyQueue(newPeripherals(), {press(18, 90), release(18, 95), press(24, 120)});
  // The release at 95 is dropped for its status and the press at 120 for its time. The limit is
  // inclusive: asking at 120 brings key 24 in.
  EXPECT_THAT(keysPressed(100, bus), ElementsAre(press(18, 90)));
  EXPECT_THAT(keys(100, bus), ElementsAre(18));
  EXPECT_EQ(key(100, bus), 18);
  EXPECT_THAT(keys(120, bus), ElementsAre(18, 24));
  // 0 means that no key has been pressed yet.
  EXPECT_EQ(key(89, bus), 0);
}

TEST(ClearKeyQueue, EmptiesTheQueue) {
  const Peripherals empty = newPeripherals();
  EXPECT_TRUE(sameBus(clearKeyQueue(empty), empty));
  const Peripherals full = keyQueue(active(empty, 253), {press(3, 1)});
  const Peripherals cleared = clearKeyQueue(full);
  EXPECT_TRUE(keyQueue(cleared).empty());
  // Equality with a bus that never held a key shows that clearing leaves the selection and the
  // chip alone.
  EXPECT_TRUE(sameBus(cleared, active(empty, 253)));
}

TEST(AppendKeyEvent, BoundsTheQueue) {
  Peripherals bus = newPeripherals();
  for (Word time = 0; time < 10'000; ++time)
    bus = appendKeyEvent(std::move(bus), press(static_cast<std::int64_t>(time % 40), time));
  ASSERT_EQ(keyQueue(bus).size(), keyQueueLimit);
  EXPECT_EQ(keyQueue(bus).front(), press(0, 0));
  // A full queue refuses new events and keeps the oldest: the last one held is from time 255,
  // whose key code is 255 % 40 = 15.
  EXPECT_EQ(keyQueue(bus).back(), press(15, 255));
}

} // namespace
} // namespace peripherals_test
} // namespace vornale::simulator
