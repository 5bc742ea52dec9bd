/*
 * Checks the assembler configuration that configFor builds from a target record: plain fields,
 * values derived from the opcode and data widths, and the optional arguments that override the
 * record. Some cases use a record from which one derived field can't be made. Building such a
 * configuration must still succeed, and the failure must come only when supported() or fillUnit
 * needs that field. failureOf captures the message of such a failure and bytesOf the bytes that a
 * callback writes, so both are compared as strings.
 */
#include "translator/assembler/new_as_config.hpp"

#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::assembler {
namespace {

using namespace testing;
using clang::Endian;
using target::nut::CPU;

TEST(NewAsConfig, TheNutConfiguration) {
  const AsConfig<Reg> nut = configFor(nutRecord(CPU::Nut));
  EXPECT_EQ(nut.theArch, clang::Arch::ArchNut);
  EXPECT_EQ(nut.opcodeSize, common::BitSize{10});
  EXPECT_EQ(nut.dataSize, common::BitSize{10});
  EXPECT_EQ(nut.endian, Endian::BigEndian);
  EXPECT_EQ(nut.opcodeMultiplies, 1);
  // A 10-bit opcode doesn't fit in one byte, so it takes two.
  EXPECT_EQ(nut.opcodeByteSize, 2);
  EXPECT_EQ(nut.pmShift, 0);
  EXPECT_EQ(nut.addressSize, common::BitSize{16});
  EXPECT_EQ(addressSizeNoSegment(nut), common::BitSize{16});
  EXPECT_EQ(nut.extraAddressDigitsLinker, 0);
  EXPECT_EQ(nut.fileAddressSize, common::StorageSize{4});
  EXPECT_EQ(nut.shadowRelID, std::nullopt);
  EXPECT_TRUE(nut.hintedBadSymbols.empty());
  EXPECT_EQ(nut.relocations.size(), 2u);
  EXPECT_EQ(nut.tcr.definedExternalOpcodeSize, common::BitSize{16});
  const file::dwarf::DWARFConfig<Reg>& dwarf = nut.dwarfConfig;
  EXPECT_EQ(dwarf.dwMinInstrLen, 1);
  EXPECT_EQ(dwarf.dwLineBase, 0);
  EXPECT_EQ(dwarf.dwLineRange, 30);
  EXPECT_EQ(dwarf.dwMaxOpInstr, 1);
  EXPECT_EQ(dwarf.dwReturnAddressRegister, Reg::PC);
  EXPECT_FALSE(dwarf.dwReturnAddressRegisterUpper);
  EXPECT_EQ(dwarf.dwStackPointer, Reg::Reg_SP);
  EXPECT_EQ(dwarf.regPushSize(Reg::Reg_A), 1);
  EXPECT_EQ(dwarf.splitRegisterRule(Reg::PC), std::nullopt);
  EXPECT_EQ(dwarf.sizeDWARF, common::BitSize{32});
}

TEST(NewAsConfig, TheByteOrderOptionOverridesTheTargets) {
  // With nullopt the record's own byte order stands; a given value replaces it.
  EXPECT_EQ(configFor(nutRecord(CPU::Nut), std::nullopt).endian, Endian::BigEndian);
  EXPECT_EQ(configFor(nutRecord(CPU::Nut), Endian::LittleEndian).endian, Endian::LittleEndian);
}

TEST(NewAsConfig, AddressSizeWithoutTheSegment) {
  // The full 24 bits less the segment's 8 leave 16.
  EXPECT_EQ(addressSizeNoSegment(configFor(nutRecord(CPU::Nut), std::nullopt, {24}, {8})),
            common::BitSize{16});
}

TEST(OpcodeByteSize, RoundsTheOpcodeWidthUpToBytes) {
  // Partial bytes count as whole ones: 10 bits need 2 bytes, and a single bit still needs 1.
  const std::pair<std::int64_t, std::int64_t> cases[] = {{8, 1}, {10, 2}, {16, 2}, {24, 3}, {1, 1}};
  for (const auto& [bits, bytes] : cases)
    EXPECT_EQ(opcodeByteSizeFor({bits}, 1), bytes) << bits;
  EXPECT_EQ(opcodeByteSizeFor({8}, 4), 1);
}

TEST(OpcodeByteSize, WideUnitsWithSeveralUnitsPerStepFailOnlyWhereUsed) {
  // 12 bits round up to 2 bytes, so together with multiplies = 2 both factors exceed one. The
  // configuration is built outside failureOf, so an exception from configFor itself would fail the
  // test.
  const AsConfig<Reg> config = configFor({.opcode = 12, .data = 12, .multiplies = 2});
  const std::string failure =
      "internal error: both opcodeMultiplies > 1 and opcodeByteSize > 1 not currently supported";
  EXPECT_EQ(failureOf([&] { supported(config.opcodeByteSize); }), failure);
  EXPECT_EQ(failureOf([&] { bytesOf([&](common::ByteBuilder& out) { config.fillUnit(out, 1); }); }),
            failure);
  // These fields don't depend on the byte size and stay usable: 3 * 2 = 6, and 12 bits make 3 hex
  // digits.
  EXPECT_EQ(config.opcodeMultiplier(3), 6u);
  EXPECT_EQ(config.hexOpcodeFormat.hexWidth, 3);
}

TEST(FileAddressSize, AMissingAddressRelocationFailsOnlyWhereUsed) {
  TargetConfigRecord tcr = nutRecord(CPU::Nut);
  // The file address size is derived from this relocation, so without it there is nothing to
  // derive the size from.
  tcr.definedRelocations.erase(addressRel);
  const AsConfig<Reg> config = configFor(tcr);
  EXPECT_EQ(failureOf([&] { supported(config.fileAddressSize); }),
            "internal error: unable to find relocation RelID {unRelID = 14}");
  // Filling needs no address size. 0x3FF, the largest 10-bit value, is written high byte first.
  EXPECT_EQ(bytesOf([&](common::ByteBuilder& out) { config.fillUnit(out, 0x3FF); }), "\x03\xff");
}

TEST(DataMultplier, ConvertsCountsOfWiderItems) {
  struct Case {
    std::int64_t a, b;
    std::uint64_t n, result;
  };
  // A count n of b-bit items becomes n * (b / a) units of a bits: 5 items of 24 bits are 5 * 3 =
  // 15 units of 8.
  for (const Case& c : {Case{8, 16, 5, 10}, Case{8, 32, 5, 20}, Case{8, 24, 5, 15},
                        Case{10, 10, 5, 5}, Case{8, 64, 1, 8}})
    EXPECT_EQ(dataMultplier({c.a}, {c.b}, c.n), c.result) << c.a << " " << c.b;
  // Searching with rfind from position 0 can match only at the start, so just the beginning of the
  // message is fixed here.
  EXPECT_EQ(
      failureOf([] { dataMultplier({16}, {8}, 5); }).rfind("internal error: dataMultplier", 0), 0u);
  // Divisibility isn't enough: 20 is twice 10, yet this is refused, while equal widths of 10 are
  // accepted above.
  EXPECT_EQ(
      failureOf([] { dataMultplier({10}, {20}, 5); }).rfind("internal error: dataMultplier", 0),
      0u);
  EXPECT_EQ(configFor(nutRecord(CPU::Nut)).dataMultplier({8}, {16}, 5), 10u);
}

TEST(AsConfigFields, ReplacingOneFieldLeavesTheOthersAsTheyWere) {
  const AsConfig<Reg> built = configFor(nutRecord(CPU::Nut));
  AsConfig<Reg> replaced = built;
  replaced.shadowRelID = RelID{15};
  replaced.packAddress = [](const Address&) -> std::expected<std::uint64_t, std::string> {
    return 7;
  };
  EXPECT_EQ(replaced.shadowRelID, RelID{15});
  // The replacement ignores its argument, so even an address without a place gives 7. The
  // configuration it was copied from must go on packing offset 5 as 5.
  EXPECT_EQ(replaced.packAddress(Unplaced{}), 7u);
  EXPECT_EQ(built.packAddress(PlacedAddress{{}, 5}), 5u);
  EXPECT_EQ(bytesOf([&](common::ByteBuilder& out) { replaced.fillUnit(out, 0x155); }), "\x01\x55");
  EXPECT_EQ(supported(replaced.pmToExtPM)(9), 9u);
  EXPECT_EQ(replaced.opcodesPerLine, 2);
}

} // namespace
} // namespace vornale::translator::assembler
