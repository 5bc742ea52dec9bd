/*
 * Checks the RAM from both sides: what the CPU reads after a selection, and what the debugger and
 * the content lists show for the same cells. The helpers build a RAM of either layout and describe
 * sets of addresses, and expectExisting compares a whole layout with such a set. Since copies
 * share cells, a write through one RAM changes what its relatives show, so several tests depend on
 * the order of their steps. The hardware tests obtain their plug-ins by encoding a module file and
 * decoding it again.
 */
#include "simulator/ram.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <set>
#include <string>
#include <variant>

namespace vornale::simulator {
namespace {

using debugger::Bank;
using debugger::FullAddress;
using debugger::MemoryKind;
using file::nut::Plugin;

using Contents = std::vector<std::pair<std::uint16_t, std::uint64_t>>;

// Each call builds new units, so RAMs from separate calls share no cells.
RAM standardRam() { return newRAM(translator::target::nut::defaultOptionsNut()); }

RAM vuzeRam() {
  translator::target::nut::NutOptions options = translator::target::nut::defaultOptionsNut();
  options._optVuzeRam = true;
  return newRAM(options);
}

FullAddress dataAddress(std::uint64_t a) { return {{a}, MemoryKind::Data, std::nullopt}; }

// What the CPU reads at the address after selecting it.
std::uint64_t cpuRead(const RAM& ram, std::uint16_t address) {
  // ramslct works on a copy, so the caller's selection stays as it was.
  return readData(ramslct(address, ram)).first;
}

std::uint64_t peek(const RAM& ram, std::uint64_t address) {
  return readExplicit(ram, dataAddress(address));
}

// A const RAM is enough, because the write goes to a shared cell and not to the RAM value itself.
void poke(const RAM& ram, std::uint64_t address, std::uint64_t value) {
  writeExplicit(ram, dataAddress(address), value);
}

// The addresses from..to, both included.
std::set<std::uint16_t> span(std::uint16_t from, std::uint16_t to) {
  std::set<std::uint16_t> out;
  // The counter is wider than the addresses, so a range ending at 0xFFFF would still end the loop;
  // a 16-bit counter would wrap to 0 and go on.
  for (std::uint32_t a = from; a <= to; ++a)
    out.insert(static_cast<std::uint16_t>(a));
  return out;
}

std::set<std::uint16_t> join(std::initializer_list<std::set<std::uint16_t>> sets) {
  std::set<std::uint16_t> out;
  for (const auto& s : sets)
    out.insert(s.begin(), s.end());
  return out;
}

std::set<std::uint16_t> listed(const RAM& ram) {
  std::set<std::uint16_t> out;
  for (const auto& [address, value] : ramContents(ram))
    out.insert(address);
  return out;
}

// Checks that the CPU reads, at every register address, the cell of a
// register that exists and 0 elsewhere, that the debugger reaches exactly
// the existing ones, and that ramContents lists exactly them. Every cell is
// marked with its own address first, so a read of the wrong cell shows.
void expectExisting(const RAM& ram, const std::set<std::uint16_t>& existing) {
  // The mark 0x1000 + a is never 0, so even register 0 differs from a register that reads as
  // missing. Registers that do not exist are written as well, which shows up if a read ignores the
  // kind of the unit. All marks are set before the first read, so two addresses that landed in one
  // cell would be noticed. The cells are left overwritten, so a RAM that shares them loses its
  // earlier values.
  for (std::uint16_t a = 0; a <= 0xFFF; ++a)
    writeData(0x1000 + a, ramslct(a, ram));
  for (std::uint16_t a = 0; a <= 0xFFF; ++a) {
    ASSERT_EQ(cpuRead(ram, a), existing.contains(a) ? 0x1000u + a : 0u) << std::hex << a;
    ASSERT_EQ(holdsExplicit(ram, dataAddress(a)), existing.contains(a)) << std::hex << a;
    ASSERT_EQ(peek(ram, a), existing.contains(a) ? 0x1000u + a : 0u) << std::hex << a;
  }
  EXPECT_EQ(listed(ram), existing);
}

// 16 registers at the bottom and 320 of main memory, 336 together.
const std::set<std::uint16_t> standardRegisters = join({span(0x000, 0x00F), span(0x0C0, 0x1FF)});
const std::set<std::uint16_t> block0 = span(0x040, 0x0BF);
// 0x200 and 0x2F0 to 0x2FF are left out, so the block has 239 registers and not 256.
const std::set<std::uint16_t> block1 = span(0x201, 0x2EF);
const std::set<std::uint16_t> block2 = span(0x301, 0x3EF);

TEST(RamLayout, NewStandardRamHasMainMemoryFilled) {
  const RAM ram = standardRam();
  EXPECT_EQ(ram.units->size(), 32u);
  EXPECT_EQ(ram.daddValue, 1);
  EXPECT_EQ(ram.xmemories, 0u);
  EXPECT_FALSE(ram.runningAsVUZE);
  // 0x010 lies in void unit 1, while 0x200 is unit 32, the first past a layout of 32 units. Both
  // read 0, by different paths through ramAccess.
  const struct {
    std::uint16_t address;
    std::uint64_t value;
  } rows[] = {{0x0C0, ramFill}, {0x1FF, ramFill}, {0x000, ramFill}, {0x010, 0}, {0x200, 0}};
  for (const auto& row : rows)
    EXPECT_EQ(cpuRead(ram, row.address), row.value) << std::hex << row.address;
  // Takes a RAM of its own, since the check overwrites every cell.
  expectExisting(standardRam(), standardRegisters);
}

TEST(RamLayout, NewVuzeRamHasEveryBlock) {
  const RAM ram = vuzeRam();
  EXPECT_EQ(ram.units->size(), 256u);
  EXPECT_EQ(ram.xmemories, 3u);
  EXPECT_TRUE(ram.runningAsVUZE);
  // 0x200 is the missing offset 0 of the block's first unit and 0x2F5 lies in its void last unit;
  // 0x201 and 0x2EF are the first and last registers that exist.
  const struct {
    std::uint16_t address;
    bool exists;
  } rows[] = {{0x200, false}, {0x2F5, false}, {0x201, true}, {0x2EF, true}, {0xFFF, true}};
  for (const auto& row : rows) {
    writeData(77, ramslct(row.address, ram));
    EXPECT_EQ(cpuRead(ram, row.address), row.exists ? 77u : 0u) << std::hex << row.address;
  }
  expectExisting(vuzeRam(), join({standardRegisters, block0, block1, block2, span(0x400, 0xFFF)}));
}

TEST(RamLayout, ContentsListEveryExistingRegisterAscendingWithTheFill) {
  const struct {
    RAM ram;
    // The VUZE count is 336 + 128 + 239 + 239 + 3072 = 4014: the standard registers, the block at
    // 0x040, the two upper blocks and 0x400 to 0xFFF.
    std::size_t count;
  } rows[] = {{standardRam(), 336}, {vuzeRam(), 4014}};
  for (const auto& row : rows) {
    const Contents contents = ramContents(row.ram);
    EXPECT_EQ(contents.size(), row.count);
    for (std::size_t i = 0; i < contents.size(); ++i) {
      EXPECT_EQ(contents[i].second, ramFill);
      if (i > 0) {
        // Strictly less, so an address listed twice fails as well as one out of order.
        EXPECT_LT(contents[i - 1].first, contents[i].first);
      }
    }
  }
}

TEST(RamSelection, RamslctKeepsTwelveBits) {
  EXPECT_EQ(ramslct(0x1234, standardRam()).daddValue, 0x234);
  EXPECT_EQ(selectedOffset(ramslct(0x0C7, standardRam())), 7);
}

TEST(RamSelection, ReadRamSelectsItsRegisterAndReadDataKeepsTheSelection) {
  // Reading register 5 with 0x0C3 selected gives (0x0C3 & 0xFF0) | 5 = 0x0C5. Only the returned
  // RAM has that selection, so readData on the first one still reads 0x0C3.
  const RAM ram = ramslct(0x0C3, standardRam());
  poke(ram, 0x0C5, 5);
  poke(ram, 0x0C3, 3);
  const auto [value, after] = readRAM(5, ram);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(after.daddValue, 0x0C5);
  const auto [data, same] = readData(ram);
  EXPECT_EQ(data, 3u);
  EXPECT_EQ(same.daddValue, 0x0C3);
}

TEST(RamSelection, WriteRamStoresUnmaskedAndSelectsItsRegister) {
  // All 64 bits are set, more than a 56-bit register needs, so a mask applied on the way to the
  // cell would show. The register selected before the write, 0x1C2, must keep its fill.
  const RAM ram = writeRAM(9, 0xFFFF'FFFF'FFFF'FFFF, ramslct(0x1C2, standardRam()));
  EXPECT_EQ(ram.daddValue, 0x1C9);
  EXPECT_EQ(peek(ram, 0x1C9), 0xFFFF'FFFF'FFFF'FFFFu);
  EXPECT_EQ(peek(ram, 0x1C2), ramFill);
}

TEST(RamSelection, UnitPastTheLayoutReadsZeroAndStoresNothing) {
  // 0x200 >> 4 is 32, equal to the number of units, so there is no cell. The selection then stays
  // at 0x200 even when register 4 is named; it does not become 0x204.
  const RAM selected = ramslct(0x200, standardRam());
  const RAM written = writeData(42, selected);
  EXPECT_EQ(written.daddValue, 0x200);
  EXPECT_EQ(peek(written, 0x200), 0u);
  const auto [value, after] = readRAM(4, written);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(after.daddValue, 0x200);
  EXPECT_EQ(writeRAM(4, 1, written).daddValue, 0x200);
}

TEST(RamSelection, VoidRegisterKeepsItsWriteOutOfSight) {
  // 0x015 belongs to unit 1, which is in the array but void. The 42 does reach a cell, yet the
  // CPU, the debugger and the list must all treat the register as missing.
  const RAM ram = writeData(42, ramslct(0x015, standardRam()));
  EXPECT_EQ(readData(ram).first, 0u);
  EXPECT_FALSE(holdsExplicit(ram, dataAddress(0x015)));
  EXPECT_EQ(peek(ram, 0x015), 0u);
  EXPECT_FALSE(listed(ram).contains(0x015));
}

TEST(RamSelection, RegisterAboveFifteenIsAnInternalErrorNamingIt) {
  const RAM ram = ramslct(0x0C0, standardRam());
  const auto expectInternalError = [](auto operation) {
    try {
      operation();
      ADD_FAILURE() << "no internal error";
    } catch (const common::MyException& e) {
      EXPECT_TRUE(std::holds_alternative<common::InternalError>(e.alternative()));
      // 16 is the smallest number refused. The message reads "readRAM: register 16 is outside 0 to
      // 15", with writeRAM as the name in the second case.
      EXPECT_NE(std::string(e.what()).find("register 16"), std::string::npos) << e.what();
    }
  };
  expectInternalError([&] { (void)readRAM(16, ram); });
  expectInternalError([&] { (void)writeRAM(16, 1, ram); });
}

TEST(RamExplicit, OnlyDataAddressesWithoutBankReachTheCells) {
  const RAM ram = standardRam();
  // 0x0C0 exists in this layout, so each row can be refused only for its memory kind or its bank.
  const FullAddress others[] = {
      {{0x0C0}, MemoryKind::Code, std::nullopt},
      {{0x0C0}, MemoryKind::CpuInternal, std::nullopt},
      {{0x0C0}, MemoryKind::Data, Bank{1}},
  };
  for (const FullAddress& address : others) {
    writeExplicit(ram, address, 9);
    EXPECT_EQ(readExplicit(ram, address), 0u);
  }
  // Shows that the writes above were dropped, not merely hidden from the matching reads.
  EXPECT_EQ(peek(ram, 0x0C0), ramFill);
}

TEST(RamExplicit, AddressIgnoresTheSelection) {
  const RAM ram = ramslct(0x100, standardRam());
  writeExplicit(ram, dataAddress(0x0C0), 6);
  EXPECT_EQ(peek(ram, 0x0C0), 6u);
  EXPECT_EQ(ram.daddValue, 0x100);
}

// The debugger's addresses are taken whole: past the layout, and past the
// 12 bits the CPU keeps, no cell is reached, register 0 is not written; nor
// is the cell of a register that the layout's void units lack.
TEST(RamExplicit, OnlyRegistersTheLayoutHasReachACell) {
  struct Row {
    std::uint64_t address;
    bool standard;
    bool vuze;
  };
  // The rows sit on both sides of the block borders. The last one has 0x0C0 in its low 12 bits, so
  // cutting the address down would reach a real register; 0x1000 and 0x5000 would reach register 0
  // in the same way.
  const Row rows[] = {
      {0x000, true, true},
      {0x00F, true, true},
      {0x010, false, false},
      {0x03F, false, false},
      {0x040, false, true},
      {0x1FF, true, true},
      {0x200, false, false},
      {0x201, false, true},
      {0x2F0, false, false},
      {0xFFF, false, true},
      {0x1000, false, false},
      {0x5000, false, false},
      {0x10000000000C0, false, false},
  };
  for (const Row& row : rows) {
    // New RAMs for each row, so a 7 written for an earlier row cannot hide a failure.
    for (const auto& [ram, held] :
         {std::pair{standardRam(), row.standard}, std::pair{vuzeRam(), row.vuze}}) {
      const std::uint64_t before = peek(ram, 0x000);
      EXPECT_EQ(holdsExplicit(ram, dataAddress(row.address)), held) << std::hex << row.address;
      writeExplicit(ram, dataAddress(row.address), 7);
      EXPECT_EQ(readExplicit(ram, dataAddress(row.address)), held ? 7u : 0u)
          << std::hex << row.address;
      // For address 0 itself the write is meant to change register 0.
      if (row.address != 0) {
        EXPECT_EQ(peek(ram, 0x000), before) << std::hex << row.address;
      }
    }
  }
}

TEST(RamContents, PutStoresInOrderHoldsRegistersTheLayoutLacksAndSkipsOtherAddresses) {
  for (const RAM& ram : {standardRam(), vuzeRam()}) {
    const Contents before = ramContents(ram);
    // Both addresses exceed 0xFFF, so they are neither stored nor held, and the saved list stays
    // the same too.
    const RAM same = putRamContents(ram, {{0x1000, 1}, {0xFFFF, 2}});
    EXPECT_EQ(ramContents(same), before);
    EXPECT_EQ(savedRamContents(same), before);
    EXPECT_EQ(same.units, ram.units);
    // Each address comes twice to show that the later value wins, in a cell (4) as well as among
    // the held registers (6).
    const RAM put = putRamContents(ram, {{0x0C0, 3}, {0x0C0, 4}, {0x015, 5}, {0x015, 6}});
    EXPECT_EQ(peek(put, 0x0C0), 4u);
    // 0x015 is a register of no layout: held, never listed as one.
    EXPECT_EQ(ramContents(put), ramContents(ram));
    // Built after the put: the cells are shared, so the list from `ram` already has 4 at 0x0C0 and
    // lacks only the held 0x015, which is inserted at its sorted place.
    Contents saved = ramContents(ram);
    saved.insert(
        std::ranges::lower_bound(saved, std::uint16_t{0x015}, {}, &Contents::value_type::first),
        {0x015, 6});
    EXPECT_EQ(savedRamContents(put), saved);
  }
  const RAM ram = ramslct(0x0C4, standardRam());
  // The standard layout ends at 0x1FF, so both registers are held and the debugger still reads 0
  // for them.
  const RAM held = putRamContents(ram, {{0x200, 1}, {0x400, 2}});
  EXPECT_EQ(held.daddValue, 0x0C4);
  EXPECT_EQ(peek(held, 0x200), 0u);
  EXPECT_EQ(*held.held, (Contents{{0x200, 1}, {0x400, 2}}));
}

TEST(RamSharing, CopiesSeeWritesThroughEachOther) {
  // The check runs both ways: a write that returned `newer` is read through `older`, then a write
  // through `older` is read through `newer`.
  const RAM older = ramslct(0x0C0, standardRam());
  const RAM newer = writeData(5, older);
  EXPECT_EQ(readData(older).first, 5u);
  (void)writeRAM(1, 6, older);
  EXPECT_EQ(peek(newer, 0x0C1), 6u);
}

// Plug-ins read back from module files the module-file writer wrote.
Plugin pluginFile(std::uint64_t blocks, bool withPage) {
  file::nut::ModFile m;
  m.fileformat = "MOD1";
  m.title = "XMEM" + std::to_string(blocks);
  m.customHeader = file::nut::emptyCustom();
  // Category and page go together: without a page the file decodes to an extended-memory module,
  // with one to a port module. PluginsAreTheKindsTheirFilesDeclare confirms this.
  m.category = withPage ? file::nut::Category::CT_APP_PAC : file::nut::Category::CT_STD_PERPH;
  m.xmemModules = blocks;
  if (withPage) {
    m.numPages = 1;
    m.pages = {file::nut::Page{"P", "", 0x1F, 0, 1, 0, false, false, false,
                               file::nut::PageImage(4096, 0), 0, file::nut::emptyCustom()}};
  }
  const auto bytes = file::nut::encodeModuleBytes(std::nullopt, m);
  EXPECT_TRUE(bytes) << ::testing::PrintToString(bytes.error());
  const auto plugin = file::nut::decodeModuleFile("xmem.mod", *bytes);
  EXPECT_TRUE(plugin) << plugin.error();
  return *plugin;
}

class RamHardware : public ::testing::Test {
protected:
  // An extended-memory module without pages, and a port module with one
  // page that declares two blocks.
  const Plugin oneBlock = pluginFile(1, false);
  const Plugin twoBlocks = pluginFile(2, true);
};

// The later tests rely on this: with both kinds in use, they show that the blocks of either kind
// are counted.
TEST_F(RamHardware, PluginsAreTheKindsTheirFilesDeclare) {
  EXPECT_TRUE(std::holds_alternative<file::nut::XMemoryModule>(oneBlock));
  EXPECT_TRUE(std::holds_alternative<file::nut::PortModule>(twoBlocks));
}

TEST_F(RamHardware, BlocksFollowTheDeclaredCount) {
  const RAM fresh = standardRam();
  // No plug-ins give a sum of 0, the count the RAM already has, so the very same array comes back,
  // still with 32 units.
  EXPECT_EQ(ramUpdateHardware(fresh, {}).units, fresh.units);

  const RAM one = ramUpdateHardware(ramslct(0x0C3, fresh), {oneBlock});
  EXPECT_EQ(one.units->size(), 64u);
  EXPECT_EQ(one.xmemories, 1u);
  EXPECT_EQ(one.daddValue, 0x0C3);
  EXPECT_EQ(cpuRead(one, 0x040), ramFill);
  // Marks one register in the block and one in main memory, to show that the next rebuild keeps
  // the units of both.
  poke(one, 0x040, 11);
  poke(one, 0x0C0, 22);

  // The list replaces the earlier one, so the sum is 2, not 1 + 2.
  const RAM two = ramUpdateHardware(one, {twoBlocks});
  EXPECT_EQ(two.units->size(), 64u);
  EXPECT_EQ(cpuRead(two, 0x040), 11u);
  EXPECT_EQ(cpuRead(two, 0x0C0), 22u);
  EXPECT_EQ(cpuRead(two, 0x201), ramFill);
  poke(two, 0x201, 33);

  const RAM back = ramUpdateHardware(two, {oneBlock});
  EXPECT_EQ(back.units->size(), 64u);
  EXPECT_EQ(cpuRead(back, 0x201), 0u);
  EXPECT_FALSE(holdsExplicit(back, dataAddress(0x201)));
  EXPECT_EQ(cpuRead(back, 0x040), 11u);
  // The 33 written before is gone: the block was dropped and is now made anew, so its cell holds
  // the fill.
  EXPECT_EQ(peek(ramUpdateHardware(back, {twoBlocks}), 0x201), ramFill);

  // These checks come last because the three RAMs share main memory and the block at 0x040, and
  // marking the cells would destroy the values compared above. Each call sets its marks again, so
  // they do not disturb one another.
  expectExisting(one, join({standardRegisters, block0}));
  expectExisting(two, join({standardRegisters, block0, block1}));
  expectExisting(back, join({standardRegisters, block0}));
}

// Registers a saved state gave for memory that no module brought are held,
// and go into their cells when a module brings that memory.
TEST_F(RamHardware, HeldRegistersGoIntoTheBlockThatBringsThem) {
  // 0x040 and 0x0BF are the two ends of the first block; 0x201 needs a second one and so must stay
  // held after the first update.
  const RAM held = putRamContents(standardRam(), {{0x040, 7}, {0x0BF, 8}, {0x201, 9}});
  const RAM one = ramUpdateHardware(held, {oneBlock});
  EXPECT_EQ(cpuRead(one, 0x040), 7u);
  EXPECT_EQ(cpuRead(one, 0x0BF), 8u);
  EXPECT_EQ(cpuRead(one, 0x041), ramFill);
  EXPECT_EQ(*one.held, (Contents{{0x201, 9}}));
  const RAM two = ramUpdateHardware(one, {twoBlocks});
  EXPECT_EQ(cpuRead(two, 0x201), 9u);
  // Once the last held register has its cell the list is dropped altogether, not left empty.
  EXPECT_EQ(two.held, nullptr);
  EXPECT_EQ(savedRamContents(two), ramContents(two));
}

TEST_F(RamHardware, ThreeOrMoreBlocksAndNoneAgain) {
  // 1 + 2 = 3 blocks, summed over both kinds of module.
  const RAM three = ramUpdateHardware(standardRam(), {oneBlock, twoBlocks});
  EXPECT_EQ(three.xmemories, 3u);
  poke(three, 0x301, 44);
  const RAM four = ramUpdateHardware(three, {twoBlocks, twoBlocks});
  // The count is stored as declared, 2 + 2 = 4, although the layout is the same as for 3. The
  // rebuild that this difference causes must keep the 44.
  EXPECT_EQ(four.xmemories, 4u);
  EXPECT_EQ(peek(four, 0x301), 44u);
  const RAM none = ramUpdateHardware(four, {});
  // After a rebuild the absent blocks are void units, so the array has 64 units where a new
  // standard RAM has 32. The CPU sees no difference.
  EXPECT_EQ(none.units->size(), 64u);
  EXPECT_EQ(none.xmemories, 0u);

  expectExisting(four, join({standardRegisters, block0, block1, block2}));
  expectExisting(none, standardRegisters);
}

TEST_F(RamHardware, VuzeRamNeverChanges) {
  const RAM ram = vuzeRam();
  // The lists declare 0, 1 and 2 blocks. None equals the 3 of a VUZE RAM, so only runningAsVUZE
  // can stop the rebuild.
  for (const auto& plugins : {std::vector<Plugin>{}, {oneBlock}, {twoBlocks}}) {
    const RAM after = ramUpdateHardware(ram, plugins);
    EXPECT_EQ(after.units, ram.units);
    EXPECT_EQ(after.xmemories, 3u);
    EXPECT_TRUE(after.runningAsVUZE);
  }
}

TEST_F(RamHardware, CopyBeforeAnUpdateKeepsTheReplacedBlock) {
  const RAM two = ramUpdateHardware(standardRam(), {twoBlocks});
  poke(two, 0x201, 33);
  // The rebuild puts void units into a new array. `two` still points to its own array and so keeps
  // the block with its 33.
  const RAM one = ramUpdateHardware(two, {oneBlock});
  EXPECT_EQ(peek(two, 0x201), 33u);
  EXPECT_EQ(cpuRead(two, 0x201), 33u);
  // The blocks both layouts keep are still shared.
  poke(one, 0x0C0, 55);
  EXPECT_EQ(peek(two, 0x0C0), 55u);
}

} // namespace
} // namespace vornale::simulator
