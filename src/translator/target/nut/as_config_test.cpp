#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::target::nut {
namespace {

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
  EXPECT_EQ(config.relocations.size(), 18u);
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
  EXPECT_EQ(config.endian, clang::Endian::LittleEndian);
  EXPECT_EQ(config.tcr.definedEndian, clang::Endian::BigEndian);
  EXPECT_EQ(config.shadowRelID, RelID{15});
}

TEST(NutAsConfig, PacksBankAndLoadRelocationIndex) {
  const auto config = configNut(defaultOptionsNut());
  AddressPrefix prefix;
  EXPECT_EQ(config.packAddress(PlacedAddress{prefix, 0x123}), 0x123u);
  prefix.adrBank = 1;
  EXPECT_EQ(config.packAddress(PlacedAddress{prefix, 0x123}), (1u << 24) | 0x123u);
  prefix.adrLoadReloc = MemoryRelocIndex{2};
  EXPECT_EQ(config.packAddress(PlacedAddress{prefix, 0x123}),
            (std::uint64_t{2} << 28) | (1u << 24) | 0x123u);
}

} // namespace
} // namespace vornale::translator::target::nut
