#pragma once
// The calculator's data memory: 56-bit registers at 12-bit register
// addresses, grouped in storage units of 16 consecutive addresses (unit
// number = address >> 4, offset = the low 4 bits).
//
// Two layouts. The standard one has the fully populated main memory
// (0x0C0 to 0x1FF) and extended memory that follows the attached modules;
// the VUZE one has every extended-memory block plus 0x400 to 0xFFF from the
// start and never changes.
//
// A RAM is a small value over shared cells: every operation that returns an
// updated RAM copies the selection and the layout fields and keeps the same
// units, so a register written through one copy is seen through every copy,
// older ones included. Nothing locks the cells: the one CPU state that owns
// them serialises its users.

#include "common/address.hpp"
#include "file/nut/mod_file.hpp"
#include "object/nut/options.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::simulator {

// What every cell holds until it is written.
inline constexpr std::uint64_t ramFill = 0xDEADBEEF123456;

// How a CPU read of an offset of a unit is answered; fixed when the unit is
// made.
enum class RamUnitKind : std::uint8_t {
  NormalUnit,    // every offset reads its cell
  VoidUnit,      // no offset exists: every read gives 0
  FirstVoidUnit, // offset 0 does not exist and reads 0; the others read their cells
};

struct RamStorageUnit {
  RamUnitKind readFun = RamUnitKind::NormalUnit;
  // Written in place, whatever the kind: a write to a register that does
  // not exist stays in its cell but no CPU read returns it.
  std::array<std::uint64_t, 16> pages;
};

// Whether the offset (0 to 15) is a register the unit does not have.
inline bool voidOffset(RamUnitKind kind, std::uint64_t offset) {
  switch (kind) {
  case RamUnitKind::NormalUnit: return false;
  case RamUnitKind::VoidUnit: return true;
  case RamUnitKind::FirstVoidUnit: return offset == 0;
  }
  return false;
}

// Indexed by unit number. The array is never changed once built; its units'
// cells are.
using RamUnits = std::vector<std::shared_ptr<RamStorageUnit>>;

// Registers given by address and value, as a saved state holds them.
using RegisterContents = std::vector<std::pair<std::uint16_t, std::uint64_t>>;

struct RAM {
  std::shared_ptr<const RamUnits> units;
  // The registers a saved state gave for addresses that this layout does
  // not have (memory of a module not attached now), ascending by address:
  // kept to be saved again, and put in place when the layout gains them.
  std::shared_ptr<const RegisterContents> held;
  // The selected register address; 12 significant bits.
  std::uint16_t daddValue = 1;
  // The number of extended-memory blocks the layout was built for.
  std::uint64_t xmemories = 0;
  bool runningAsVUZE = false;
};

// The layout that the option "extended-ram" selects: VUZE with it (256
// units, xmemories 3), otherwise standard (32 units, xmemories 0); every
// cell holds ramFill, register 1 is selected.
RAM newRAM(const translator::target::nut::NutOptions& options);

// The RAM with `address` AND 0xFFF selected.
RAM ramslct(std::uint16_t address, const RAM& ram);
// The same selection made in place.
void selectRamAddress(std::uint16_t address, RAM& ram);

// The offset of the selected register within its unit.
std::uint16_t selectedOffset(const RAM& ram);

// Where the CPU's access to register `reg` (0 to 15) of the selected unit
// lands, worked out without changing the RAM: the register's cell (none
// for a unit past the layout), the value a read gives (by the unit's kind),
// and the register address selected after the access (unchanged past the
// layout). A register above 15 is an internal error that names
// `operation`.
struct RamAccess {
  std::uint64_t* cell;
  std::uint64_t value;
  std::uint16_t selected;
};
namespace ram_detail {
// The register numbers of the CPU's instructions are 4-bit fields.
[[noreturn]] void registerOutOfRange(std::string_view operation, std::uint64_t reg);
} // namespace ram_detail
inline RamAccess ramAccess(std::string_view operation, std::uint64_t reg, const RAM& ram) {
  if (reg > 15) [[unlikely]]
    ram_detail::registerOutOfRange(operation, reg);
  const std::uint64_t unit = ram.daddValue >> 4;
  RamStorageUnit* cells = unit < ram.units->size() ? (*ram.units)[unit].get() : nullptr;
  if (!cells)
    return {nullptr, 0, ram.daddValue};
  return {&cells->pages[reg], voidOffset(cells->readFun, reg) ? 0 : cells->pages[reg],
          static_cast<std::uint16_t>((ram.daddValue & 0xFF0) | reg)};
}

// The CPU's read of register `reg` (0 to 15) of the selected unit, answered
// by the unit's kind, and the RAM with that register selected. A unit past
// the layout reads 0 and leaves the selection. A register above 15 is an
// internal error.
std::pair<std::uint64_t, RAM> readRAM(std::uint64_t reg, const RAM& ram);

// readRAM of the selected register: the selection stays.
std::pair<std::uint64_t, RAM> readData(const RAM& ram);

// The CPU's write of register `reg` (0 to 15) of the selected unit, stored
// unmasked whatever the unit's kind, and the RAM with that register
// selected. A unit past the layout stores nothing and leaves the selection.
// A register above 15 is an internal error.
RAM writeRAM(std::uint64_t reg, std::uint64_t value, const RAM& ram);

// writeRAM of the selected register.
RAM writeData(std::uint64_t value, const RAM& ram);

// Whether a debugger address names a register the calculator has: a data
// address without bank of an existing register of the layout, taken whole
// (the CPU's AND 0xFFF does not apply: 0x1000 is no register, not register
// 0). The registers of a void unit are none: the calculator lacks them, its
// CPU reads them as 0 and no saved state lists them.
bool holdsExplicit(const RAM& ram, const debugger::FullAddress& address);

// The debugger's read of a register that holdsExplicit names: its cell as
// stored. Any other address reads 0. The selection is not involved.
std::uint64_t readExplicit(const RAM& ram, const debugger::FullAddress& address);

// The debugger's write of the cell readExplicit reads; any other address
// changes nothing.
void writeExplicit(const RAM& ram, const debugger::FullAddress& address, std::uint64_t value);

// Every existing register with its cell, ascending by address.
RegisterContents ramContents(const RAM& ram);

// What a saved state holds: every existing register and every held one,
// ascending by address.
RegisterContents savedRamContents(const RAM& ram);

// Stores each (address, value) in order: an existing register into its
// cell, a register address (up to 0xFFF) that the layout does not have
// into the held registers; a larger address is skipped. Returns the RAM
// with the same cells.
RAM putRamContents(const RAM& ram, const RegisterContents& contents);

// The standard layout rebuilt for the extended-memory blocks the plug-ins
// declare together (more than 3 count as 3): the block at 0x040 exists from
// 1 block, 0x201 to 0x2EF from 2, 0x301 to 0x3EF from 3; the blocks that do
// not exist become void units. A block that stays keeps its units and its
// contents, a block made anew starts with ramFill everywhere. The result
// has 64 units; held registers that it has now are put into their cells.
// Unchanged for a VUZE RAM or when the count is that of the current layout.
RAM ramUpdateHardware(const RAM& ram, const std::vector<file::nut::Plugin>& plugins);

} // namespace vornale::simulator
