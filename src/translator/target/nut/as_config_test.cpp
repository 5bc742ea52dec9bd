/*
 * Checks the configuration that configNut builds, with the default options and with another core
 * and byte order, and the packing of addresses through it. Packing is called through
 * config.packAddress, so the tests also show that configNut has installed the function.
 */
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

namespace vornale::translator::target::nut {
namespace {

// With the default core the listed opcode size is 10 bits, while the external one is 16.
TEST(NutAsConfig, DeclaresTenBitWordsInSixteenBitUnits) {
  const auto config = configNut(defaultOptionsNut());
  EXPECT_EQ(config.theArch, clang::Arch::ArchNut);
  EXPECT_EQ(config.opcodeSize.unBitSize, 10);
  EXPECT_EQ(config.dataSize.unBitSize, 10);
  EXPECT_EQ(config.addressSize.unBitSize, 16);
  EXPECT_EQ(config.opcodeMultiplies, 1);
  EXPECT_EQ(config.endian, clang::Endian::BigEndian);
  EXPECT_EQ(config.tcr.definedExternalOpcodeSize, common::BitSize{16});
  EXPECT_EQ(config.tcr.definedListOpcodeSize, common::BitSize{10});
  EXPECT_EQ(config.addressRelID, RelID{14});
  EXPECT_EQ(config.shadowRelID, RelID{15});
  // This is the size of the table made from relocations(), so adding or removing a kind there
  // changes the number.
  EXPECT_EQ(config.relocations.size(), 18u);
  // The size is optional; the assertion ends the test before an absent one is read.
  ASSERT_TRUE(config.fileAddressSize);
  EXPECT_EQ(config.fileAddressSize->unStorageSize, 4u);
  EXPECT_TRUE(config.registerSynonyms.empty());
  EXPECT_TRUE(config.blockedRegisters.empty());
  EXPECT_TRUE(config.dataQualifiers.empty());
}

TEST(NutAsConfig, VuzeListsSixteenBitsAndEndianOptionApplies) {
  NutOptions options = defaultOptionsNut();
  options._optCore = CPU::VUZE;
  options._optEndian = clang::Endian::LittleEndian;
  const auto config = configNut(options);
  EXPECT_EQ(config.tcr.definedListOpcodeSize, common::BitSize{16});
  // The option decides the order in force, whereas the target record checked next keeps its
  // big-endian default.
  EXPECT_EQ(config.endian, clang::Endian::LittleEndian);
  EXPECT_EQ(config.tcr.definedEndian, clang::Endian::BigEndian);
  EXPECT_EQ(config.shadowRelID, RelID{15});
}

// The index's low four bits in bits 28 to 31 and its high four in bits 20
// to 23, the bank in bits 24 to 27: every value fits the executable's 32
// bits, and an index below 16 packs as it always has.
TEST(NutAsConfig, PacksBankAndLoadRelocationIndex) {
  const auto config = configNut(defaultOptionsNut());
  // Index 17 is 0x11: its low four bits put a 1 at bit 28 and its high four a 1 at bit 20, which
  // with offset 0xFFF gives 0x10100FFF. For index 255 and bank 15 all twelve upper bits are set,
  // and bits 16 to 19 stay clear because the offset is 0xFFFF.
  const struct {
    std::optional<std::int64_t> index;
    std::optional<std::int64_t> bank;
    std::uint64_t number;
    std::uint64_t packed;
  } cases[] = {
      {std::nullopt, std::nullopt, 0x123, 0x123},
      {std::nullopt, 1, 0x123, 0x01000123},
      {2, 1, 0x123, 0x21000123},
      {15, 1, 0x123, 0xF1000123},
      {16, 2, 0x0, 0x02100000},
      {17, std::nullopt, 0xFFF, 0x10100FFF},
      {255, 15, 0xFFFF, 0xFFF0FFFF},
      // The end of a range at 0xffff carries into bit 16 alone.
      {16, 2, 0x10000, 0x02110000},
  };
  for (const auto& c : cases) {
    // An absent index or bank stays absent in the prefix, so the cases also cover the zeros that
    // packAddress puts in.
    const AddressPrefix prefix{c.index ? std::optional{MemoryRelocIndex{*c.index}} : std::nullopt,
                               c.bank, "P"};
    EXPECT_EQ(config.packAddress(PlacedAddress{prefix, c.number}), c.packed) << c.packed;
  }
}

TEST(NutAsConfig, RefusesToPackWhatTheExecutablesAddressesCannotHold) {
  const auto config = configNut(defaultOptionsNut());
  // Each case breaks one limit: index 256 and bank 16 are one above the highest allowed, bank -1
  // is one below the lowest, and 0x100000 is the first number of 21 bits. No case breaks two, so
  // the order of the checks is not covered.
  const struct {
    std::optional<std::int64_t> index;
    std::optional<std::int64_t> bank;
    std::uint64_t number;
    std::string refusal;
  } cases[] = {
      {256, 1, 0x0,
       "memory 'P' is entry 256 of the rules: the executable's addresses hold "
       "position-independent memories up to entry 255"},
      {1, 16, 0x0, "memory 'P' is in bank 16: the executable's addresses hold banks 0 to 15"},
      {std::nullopt, -1, 0x0,
       "memory 'P' is in bank -1: the executable's addresses hold banks 0 to 15"},
      {std::nullopt, std::nullopt, 0x100000,
       "address 0x100000 of memory 'P' does not fit the 20 bits of the executable's linked "
       "addresses"},
  };
  for (const auto& c : cases) {
    const AddressPrefix prefix{c.index ? std::optional{MemoryRelocIndex{*c.index}} : std::nullopt,
                               c.bank, "P"};
    // The whole message is compared, so a change of wording in packAddress has to be made here
    // too.
    EXPECT_EQ(config.packAddress(PlacedAddress{prefix, c.number}), std::unexpected(c.refusal))
        << c.refusal;
  }
}

} // namespace
} // namespace vornale::translator::target::nut
