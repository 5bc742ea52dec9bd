/*
 * Builds the register layouts and carries out reads, writes, saves and rebuilds over them. CPU
 * reads and writes go through ramAccess, which yields a cell and the next selection; debugger
 * access goes through explicitUnit, which yields nothing for a register that does not exist.
 * Because units sit behind shared pointers, even a function that takes a const RAM can change
 * cells that other copies see. ramUpdateHardware assembles a new unit array and then hands the
 * held registers to putRamContents, so saved values reach memory that has just appeared.
 */
#include "simulator/ram.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::simulator {

namespace {

// The blocks of the layout, in address order: 0x000, 0x040, 0x0C0, 0x200,
// 0x300 and 0x400 onwards.
constexpr int botUnits = 4;
constexpr int oxmem0Units = 8;
constexpr int baseUnits = 20;
constexpr int oxmemUnits = 16;
constexpr int vuzeRestUnits = 192;
// Register addresses have 12 bits.
constexpr std::uint16_t maxRegisterAddress = 0xFFF;

// Each unit is a separate allocation, so no two positions of a layout share cells.
RamUnits freshUnits(RamUnitKind kind, int count) {
  RamUnits out;
  for (int i = 0; i < count; ++i) {
    auto unit = std::make_shared<RamStorageUnit>();
    unit->readFun = kind;
    unit->pages.fill(ramFill);
    out.push_back(std::move(unit));
  }
  return out;
}

RamUnits& append(RamUnits& to, const RamUnits& units) {
  to.insert(to.end(), units.begin(), units.end());
  return to;
}

// Unit 0 normal, units 1 to 3 void.
RamUnits freshBot() {
  RamUnits out = freshUnits(RamUnitKind::NormalUnit, 1);
  return append(out, freshUnits(RamUnitKind::VoidUnit, botUnits - 1));
}

// 0x040 to 0x0BF existing.
RamUnits freshOxmem0() { return freshUnits(RamUnitKind::NormalUnit, oxmem0Units); }

// 0x201 to 0x2EF (or 0x301 to 0x3EF) existing.
RamUnits freshOxmem() {
  // One unit without offset 0, 14 normal units and one void unit make 16. From base 0x200 this
  // leaves out 0x200 and 0x2F0 to 0x2FF.
  RamUnits out = freshUnits(RamUnitKind::FirstVoidUnit, 1);
  append(out, freshUnits(RamUnitKind::NormalUnit, oxmemUnits - 2));
  return append(out, freshUnits(RamUnitKind::VoidUnit, 1));
}

// The unit array is const and may belong to older copies too, so a changed layout is a new array
// behind a new pointer. Selection, held registers and counts carry over.
RAM withUnits(const RAM& ram, RamUnits units) {
  RAM out = ram;
  out.units = std::make_shared<const RamUnits>(std::move(units));
  return out;
}

// The unit of a register address; nothing past the layout.
RamStorageUnit* unitOf(const RAM& ram, std::uint64_t address) {
  // The shift works on all 64 bits: 0x1000 gives unit 256, one past the last VUZE unit, and does
  // not wrap round to unit 0.
  const std::uint64_t u = address >> 4;
  return u < ram.units->size() ? (*ram.units)[u].get() : nullptr;
}

// The unit of a register address that the layout has; nothing for a
// register that does not exist.
RamStorageUnit* existingUnit(const RAM& ram, std::uint64_t address) {
  RamStorageUnit* unit = unitOf(ram, address);
  return unit && !voidOffset(unit->readFun, address & 0xF) ? unit : nullptr;
}

// The RAM with these held registers; none held shares no list.
RAM withHeld(const RAM& ram, const std::map<std::uint16_t, std::uint64_t>& held) {
  RAM out = ram;
  // The map yields unique addresses in ascending order, which is the order `held` promises.
  out.held =
      held.empty() ? nullptr : std::make_shared<const RegisterContents>(held.begin(), held.end());
  return out;
}

// The unit of the register a debugger address names: a data address
// without bank, taken whole, so that one past the layout names no unit, and
// of a register that exists.
RamStorageUnit* explicitUnit(const RAM& ram, const debugger::FullAddress& address) {
  if (address._memory != debugger::MemoryKind::Data || address._bank)
    return nullptr;
  return existingUnit(ram, address._address._unAddress);
}

// A block that is there and does not begin with a void unit.
bool usable(const RamUnits& block) {
  // Blocks are made whole, so the first unit tells whether the block exists. The last unit would
  // not do, since a block from freshOxmem ends with a void one. The test for empty must come first
  // because front() needs an element.
  return !block.empty() && block.front()->readFun != RamUnitKind::VoidUnit;
}

// The block kept when it is usable, else made anew.
RamUnits keptOr(const RamUnits& block, RamUnits (*fresh)()) {
  return usable(block) ? block : fresh();
}

} // namespace

namespace ram_detail {

void registerOutOfRange(std::string_view operation, std::uint64_t reg) {
  common::internalError(std::string(operation) + ": register " + std::to_string(reg) +
                        " is outside 0 to 15");
}

} // namespace ram_detail

RAM newRAM(const translator::target::nut::NutOptions& options) {
  RAM out;
  RamUnits units = freshBot();
  // 4 + 8 + 20 + 16 + 16 + 192 = 256 units, so every 12-bit selection finds a unit.
  if (options._optVuzeRam) {
    append(units, freshOxmem0());
    append(units, freshUnits(RamUnitKind::NormalUnit, baseUnits));
    append(units, freshOxmem());
    append(units, freshOxmem());
    append(units, freshUnits(RamUnitKind::NormalUnit, vuzeRestUnits));
    out.xmemories = 3;
    out.runningAsVUZE = true;
  } else {
    // Eight void units hold the place of the missing block and keep main memory at unit 12,
    // address 0x0C0. The layout ends after 32 units, at 0x1FF.
    append(units, freshUnits(RamUnitKind::VoidUnit, oxmem0Units));
    append(units, freshUnits(RamUnitKind::NormalUnit, baseUnits));
  }
  return withUnits(out, std::move(units));
}

RAM ramslct(std::uint16_t address, const RAM& ram) {
  RAM out = ram;
  selectRamAddress(address, out);
  return out;
}

void selectRamAddress(std::uint16_t address, RAM& ram) { ram.daddValue = address & 0xFFF; }

std::uint16_t selectedOffset(const RAM& ram) { return ram.daddValue & 0xF; }

std::pair<std::uint64_t, RAM> readRAM(std::uint64_t reg, const RAM& ram) {
  const RamAccess access = ramAccess("readRAM", reg, ram);
  RAM out = ram;
  out.daddValue = access.selected;
  return {access.value, std::move(out)};
}

// Passing the offset back rebuilds the same address: 0x0C3 gives 3, and (0x0C3 & 0xFF0) | 3 is
// 0x0C3 again.
std::pair<std::uint64_t, RAM> readData(const RAM& ram) { return readRAM(selectedOffset(ram), ram); }

RAM writeRAM(std::uint64_t reg, std::uint64_t value, const RAM& ram) {
  // A register above 15 stops here, before any cell is touched.
  const RamAccess access = ramAccess("writeRAM", reg, ram);
  if (access.cell)
    *access.cell = value;
  RAM out = ram;
  out.daddValue = access.selected;
  return out;
}

RAM writeData(std::uint64_t value, const RAM& ram) {
  return writeRAM(selectedOffset(ram), value, ram);
}

bool holdsExplicit(const RAM& ram, const debugger::FullAddress& address) {
  return explicitUnit(ram, address) != nullptr;
}

std::uint64_t readExplicit(const RAM& ram, const debugger::FullAddress& address) {
  const RamStorageUnit* unit = explicitUnit(ram, address);
  return unit ? unit->pages[address._address._unAddress & 0xF] : 0;
}

void writeExplicit(const RAM& ram, const debugger::FullAddress& address, std::uint64_t value) {
  if (RamStorageUnit* unit = explicitUnit(ram, address))
    unit->pages[address._address._unAddress & 0xF] = value;
}

RegisterContents ramContents(const RAM& ram) {
  RegisterContents out;
  // The address comes from the position: unit 12, offset 3 is 12 * 16 + 3 = 195, or 0x0C3.
  for (std::size_t u = 0; u < ram.units->size(); ++u) {
    const RamStorageUnit& unit = *(*ram.units)[u];
    for (std::uint64_t r = 0; r < 16; ++r)
      if (!voidOffset(unit.readFun, r))
        out.emplace_back(static_cast<std::uint16_t>(u * 16 + r), unit.pages[r]);
  }
  return out;
}

RegisterContents savedRamContents(const RAM& ram) {
  RegisterContents out = ramContents(ram);
  // Held addresses are ones the layout lacks, so no address appears twice and the sort only
  // interleaves the two lists.
  if (ram.held && !ram.held->empty()) {
    out.insert(out.end(), ram.held->begin(), ram.held->end());
    std::ranges::sort(out, {}, [](const auto& reg) { return reg.first; });
  }
  return out;
}

RAM putRamContents(const RAM& ram, const RegisterContents& contents) {
  // Starts from the registers already held, so a new value for the same address replaces the old
  // one and the others stay.
  std::map<std::uint16_t, std::uint64_t> held;
  if (ram.held)
    held.insert(ram.held->begin(), ram.held->end());
  for (const auto& [address, value] : contents) {
    if (RamStorageUnit* unit = existingUnit(ram, address))
      unit->pages[address & 0xF] = value;
    else if (address <= maxRegisterAddress)
      held.insert_or_assign(address, value);
  }
  return withHeld(ram, held);
}

RAM ramUpdateHardware(const RAM& ram, const std::vector<file::nut::Plugin>& plugins) {
  if (ram.runningAsVUZE)
    return ram;
  std::uint64_t n = 0;
  for (const file::nut::Plugin& plugin : plugins)
    n += file::nut::modfile(plugin).xmemModules;
  // The sum is compared as it is, not capped at 3: going from 3 to 4 rebuilds the array although
  // the same blocks are kept.
  if (n == ram.xmemories)
    return ram;

  const auto [blocks, orest] =
      common::multisplit({botUnits, oxmem0Units, baseUnits, oxmemUnits, oxmemUnits}, *ram.units);
  const RamUnits& bot = blocks[0];
  const RamUnits& base = blocks[2];
  // A block that goes away is replaced by void units, and its values are not moved to the held
  // registers.
  RamUnits oxmem0 =
      n >= 1 ? keptOr(blocks[1], freshOxmem0) : freshUnits(RamUnitKind::VoidUnit, oxmem0Units);
  RamUnits oxmem1 =
      n >= 2 ? keptOr(blocks[3], freshOxmem) : freshUnits(RamUnitKind::VoidUnit, oxmemUnits);
  RamUnits oxmem2 =
      n >= 3 ? keptOr(blocks[4], freshOxmem) : freshUnits(RamUnitKind::VoidUnit, oxmemUnits);

  // The index in the array is the unit number, so the order of these appends is the address map.
  RamUnits units = bot;
  append(units, oxmem0);
  append(units, base);
  append(units, oxmem1);
  append(units, oxmem2);
  append(units, orest);
  RAM out = withUnits(ram, std::move(units));
  out.xmemories = n;
  out.runningAsVUZE = false;
  // The held list is emptied first because putRamContents keeps what it finds there. Otherwise a
  // register that has just gained a cell would stay held too and be saved twice.
  return out.held ? putRamContents(withHeld(out, {}), *ram.held) : out;
}

} // namespace vornale::simulator
