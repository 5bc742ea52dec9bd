#include "translator/target/nut/as_config.hpp"

#include "common/exception.hpp"
#include "object/dwarf/config.hpp"
#include "translator/assembler/new_as_config.hpp"
#include "translator/target/nut/relocation.hpp"

VORNALE_NUT_AS_CONFIG_INSTANCE();

namespace vornale::translator::target::nut {

std::uint64_t packAddress(const Address& address) {
  const auto* placed = std::get_if<PlacedAddress>(&address);
  if (!placed)
    common::internalError("packAddress: Unplaced");
  std::uint64_t packed = placed->number;
  if (placed->prefix.adrLoadReloc)
    packed |= static_cast<std::uint64_t>(placed->prefix.adrLoadReloc->unMemoryRelocIndex) << 28;
  if (placed->prefix.adrBank)
    packed |= static_cast<std::uint64_t>(*placed->prefix.adrBank) << 24;
  return packed;
}

assembler::AsConfig<Reg> configNut(const NutOptions& options) {
  const assembler::TargetConfigRecord tcr{
      .definedExternalOpcodeSize = common::BitSize{16},
      .definedListOpcodeSize = common::BitSize{options._optCore == CPU::VUZE ? 16 : 10},
      .definedOpcodeSize = common::BitSize{10},
      .definedDataSize = common::BitSize{10},
      .definedEndian = clang::Endian::BigEndian,
      .definedRelocations = relocationTable(relocations()),
      .deducedOpcodeMultiplies = 1,
      .definedListFileEndian = std::nullopt,
  };
  assembler::AsConfig<Reg> config = assembler::newAsConfig<Reg>(
      clang::Arch::ArchNut, tcr, common::BitSize{16}, assembler::noSegmentSize,
      relDebugAddress().relID, {}, Reg::PC, std::nullopt, Reg::Reg_SP,
      [](Reg) { return std::int64_t{1}; }, file::dwarf::noSplitRegisterRule<Reg>, {}, {}, {},
      options);
  config.shadowRelID = relShadow().relID;
  config.packAddress = packAddress;
  return config;
}

} // namespace vornale::translator::target::nut
