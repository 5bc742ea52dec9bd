/*
 * Routes register reads, writes and flag tests to the device whose number is in _active, found in
 * a table keyed by that number. Selecting only stores the number; the lookup comes at the
 * transfer, so a number with no device reads as 0 and its writes are dropped. The display and
 * timer chip are worked directly on their bus fields, other devices through the functions in their
 * table entry. The key queue and the table are shared and const, so a change builds a new one and
 * replaces the pointer.
 */
#include "simulator/peripherals.hpp"

#include <algorithm>
#include <ranges>

namespace vornale::simulator {

namespace {

// The display never asserts a flag, and its operations ignore the cycle count.
const Peripheral display{
    [](Peripherals bus, Word) {
      return std::pair{std::optional<int>{}, std::move(bus)};
    },
    [](Peripherals bus, Word, std::uint16_t reg) {
      auto [value, shown] = readLCD(bus._lcd, reg);
      bus._lcd = shown;
      return std::pair{value, std::move(bus)};
    },
    [](Peripherals bus, Word, std::uint16_t reg, Word value) {
      bus._lcd = writeLCD(bus._lcd, reg, value);
      return bus;
    },
    DeviceChip::DisplayChip,
};

// Even a read or a flag query gives back a changed chip, which has to be stored in the bus again.
const Peripheral timerChip{
    [](Peripherals bus, Word cycles) {
      auto [flag, chip] = attentionFlagPhineas(std::move(bus._phineas), cycles);
      bus._phineas = std::move(chip);
      return std::pair{flag, std::move(bus)};
    },
    [](Peripherals bus, Word cycles, std::uint16_t reg) {
      auto [value, chip] = readPhineas(std::move(bus._phineas), cycles, reg);
      bus._phineas = std::move(chip);
      return std::pair{value, std::move(bus)};
    },
    [](Peripherals bus, Word cycles, std::uint16_t reg, Word value) {
      bus._phineas = writePhineas(std::move(bus._phineas), cycles, reg, value);
      return bus;
    },
    DeviceChip::TimerChip,
};

// The selected device; none when nothing on the bus has the selected
// number.
const Peripheral* selectedDevice(const Peripherals& bus) {
  // The pointer leads into the shared table, so it is good only while some bus still holds that
  // table.
  const auto found = bus._devices->find(bus._active);
  return found == bus._devices->end() ? nullptr : &found->second;
}

} // namespace

Peripherals newPeripherals() {
  return {std::make_shared<const KeyQueue>(), newLCD, newPhineas(), 0,
          std::make_shared<const Devices>(Devices{{lcdSelect, display}})};
}

const KeyQueue& keyQueue(const Peripherals& bus) { return *bus._keyQueue; }

// Copies of the bus that share the old queue keep it unchanged.
Peripherals keyQueue(Peripherals bus, KeyQueue queue) {
  bus._keyQueue = std::make_shared<const KeyQueue>(std::move(queue));
  return bus;
}

const LCD& lcd(const Peripherals& bus) { return bus._lcd; }

Peripherals lcd(Peripherals bus, LCD display) {
  bus._lcd = display;
  return bus;
}

const Phineas& phineas(const Peripherals& bus) { return bus._phineas; }

Peripherals phineas(Peripherals bus, Phineas chip) {
  bus._phineas = std::move(chip);
  return bus;
}

std::int64_t active(const Peripherals& bus) { return bus._active; }

Peripherals active(Peripherals bus, std::int64_t selected) {
  bus._active = selected;
  return bus;
}

Peripherals peripheralSelect(Word value, Peripherals bus) {
  selectDevice(value, bus);
  return bus;
}

void selectDevice(Word value, Peripherals& bus) {
  // For example, 0x4FB keeps 0x0FB, which is 251 and selects the timer chip.
  bus._active = static_cast<std::int64_t>(value & 0x3FF);
}

std::int64_t pfadValue(const Peripherals& bus) { return bus._active; }

bool enabledLCD(const Peripherals& bus) { return bus._active == lcdSelect; }

// Compares the number only: it is true with 251 selected even while the table has no timer chip.
bool enabledPhineas(const Peripherals& bus) { return bus._active == phineasSelect; }

std::optional<Peripheral> activeDevice(const Peripherals& bus) {
  const auto found = bus._devices->find(bus._active);
  if (found == bus._devices->end())
    return std::nullopt;
  return found->second;
}

// The timer chip's functions take the chip and give back the new one and
// never fail, so the chip moves out of the bus and back.
Word readSelectedDevice(Peripherals& bus, Word cycles, std::uint16_t reg) {
  const Peripheral* device = selectedDevice(bus);
  if (!device)
    return 0;
  switch (device->chip) {
  case DeviceChip::DisplayChip: {
    auto [value, shown] = readLCD(bus._lcd, reg);
    bus._lcd = shown;
    return value;
  }
  case DeviceChip::TimerChip: {
    auto [value, chip] = readPhineas(std::move(bus._phineas), cycles, reg);
    bus._phineas = std::move(chip);
    return value;
  }
  case DeviceChip::OtherDevice: break;
  }
  // The bus is copied in, not moved, so an operation that throws leaves it as it was, and the
  // table that holds the device outlives the call.
  auto [value, after] = device->read(bus, cycles, reg);
  bus = std::move(after);
  return value;
}

void writeSelectedDevice(Peripherals& bus, Word cycles, std::uint16_t reg, Word value) {
  const Peripheral* device = selectedDevice(bus);
  if (!device)
    return;
  switch (device->chip) {
  case DeviceChip::DisplayChip: bus._lcd = writeLCD(bus._lcd, reg, value); return;
  case DeviceChip::TimerChip:
    bus._phineas = writePhineas(std::move(bus._phineas), cycles, reg, value);
    return;
  case DeviceChip::OtherDevice: break;
  }
  bus = device->write(bus, cycles, reg, value);
}

Peripherals peripheralRamslct(Peripherals bus) {
  deselectTimerChip(bus);
  return bus;
}

void deselectTimerChip(Peripherals& bus) {
  if (enabledPhineas(bus))
    bus._active = 0;
}

std::pair<Peripherals, bool> peripheralFlagSet(std::uint16_t word, Peripherals bus, Word cycles,
                                               int n) {
  // Tested before the bus is moved into the result, as the test still needs the chip inside it.
  const bool set = flagLineSet(word, bus, cycles, n);
  return {std::move(bus), set};
}

bool flagLineSet(std::uint16_t word, Peripherals& bus, Word cycles, int n) {
  auto [flag, chip] = attentionFlagPhineas(std::move(bus._phineas), cycles);
  bus._phineas = std::move(chip);
  // The word has 14 flag lines; higher line numbers read as clear.
  const unsigned lines = word & 0x3FFFu;
  return (n == 13 && flag) || (enabledPhineas(bus) && flag == n) ||
         (n >= 0 && n <= 15 && ((lines >> n) & 1u) != 0) || (n == 13 && lines != 0);
}

Word peripheralFlags(const Peripherals& bus, Word cycles) {
  if (!enabledPhineas(bus))
    return 0;
  // Works on a copy of the chip and drops the updated one, so the bus stays unchanged.
  const std::optional<int> flag = attentionFlagPhineas(bus._phineas, cycles).first;
  // Flag 12 gives 0x1000.
  return flag ? Word{1} << *flag : 0;
}

std::pair<Peripherals, std::optional<Notification>>
peripheralUpdateHardware(Peripherals bus, std::span<const file::nut::Plugin> plugins) {
  std::vector<Hardware> kinds;
  for (const file::nut::Plugin& plugin : plugins)
    if (const Hardware kind = file::nut::modfile(plugin).hardware; kind != Hardware::HW_None)
      kinds.push_back(kind);
  const bool wanted = std::ranges::find(kinds, Hardware::HW_TIMER) != kinds.end();
  // The table is copied only when the chip has to come or go. Its field and the selected number
  // stay as they are, so with 251 still selected after a removal, reads give 0.
  if (wanted != bus._devices->contains(phineasSelect)) {
    Devices devices = *bus._devices;
    if (wanted)
      devices.emplace(phineasSelect, timerChip);
    else
      devices.erase(phineasSelect);
    bus._devices = std::make_shared<const Devices>(std::move(devices));
  }
  // Left empty when no plug-in names hardware, so a NotifyHardware always lists at least one kind;
  // two plug-ins of one kind are both listed.
  std::optional<Notification> notification;
  if (!kinds.empty())
    notification = NotifyHardware{std::move(kinds)};
  return {std::move(bus), std::move(notification)};
}

// The chip's field goes through sleep whether or not the chip is on the bus.
Peripherals sleepNow(Peripherals bus, Word cycles, const HostClock& clock) {
  bus._phineas = bumpTimerSleep(std::move(bus._phineas), cycles, clock);
  return bus;
}

Peripherals wakeNow(Peripherals bus, Word cycles, const HostClock& clock) {
  bus._phineas = bumpTimerWake(std::move(bus._phineas), cycles, clock);
  return bus;
}

} // namespace vornale::simulator
