/*
 * Builds the generic assembler's configuration for the Nut and supplies the function that packs
 * its placed addresses. configNut describes the target in a record, lets newAsConfig combine it
 * with the run's options, and then adds the shadow relocation and packAddress. packAddress leaves
 * the packing to packLinkAddress and itself only words the refusal.
 */
#include "translator/target/nut/as_config.hpp"

#include "common/exception.hpp"
#include "object/dwarf/config.hpp"
#include "object/nut/packed_address.hpp"
#include "translator/assembler/new_as_config.hpp"
#include "translator/target/nut/relocation.hpp"

#include <fmt/format.h>

#include <bit>
#include <string>

VORNALE_NUT_AS_CONFIG_INSTANCE();

namespace vornale::translator::target::nut {

std::expected<std::uint64_t, std::string> packAddress(const Address& address) {
  const auto* placed = std::get_if<PlacedAddress>(&address);
  if (!placed)
    common::internalError("packAddress: Unplaced");
  const AddressPrefix& prefix = placed->prefix;
  // An absent index packs exactly as entry 0 does.
  const std::int64_t index = prefix.adrLoadReloc ? prefix.adrLoadReloc->unMemoryRelocIndex : 0;
  const std::int64_t bank = prefix.adrBank.value_or(0);
  // The checks below run only after a refusal, to find the field to blame. Index 2, bank 1 and
  // offset 0x123 pack to 0x21000123 and return here.
  if (const auto packed = packLinkAddress(index, bank, placed->number))
    return *packed;
  const std::string memory = "memory '" + prefix.adrMemory + "'";
  // When both index and bank are out of range, the message names the index.
  if (index < 0 || index > highestPackedIndex)
    return std::unexpected(memory + " is entry " + std::to_string(index) +
                           " of the rules: the executable's addresses hold position-independent "
                           "memories up to entry " +
                           std::to_string(highestPackedIndex));
  if (bank < 0 || bank > highestPackedBank)
    return std::unexpected(memory + " is in bank " + std::to_string(bank) +
                           ": the executable's addresses hold banks 0 to " +
                           std::to_string(highestPackedBank));
  // Index and bank are in range here, so the offset is what does not fit: 0x100000 needs 21 bits
  // where 20 are available.
  return std::unexpected(fmt::format("address 0x{:x} of {} does not fit the {} bits of the "
                                     "executable's linked addresses",
                                     placed->number, memory, std::bit_width(highestPackedLinked)));
}

assembler::AsConfig<Reg> configNut(const NutOptions& options) {
  // Only the listed opcode size depends on the core: 16 bits for VUZE, 10 otherwise. The byte
  // order here is the target's own and stays big-endian when the options choose another; the order
  // in force is the one in the finished configuration.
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
  // The call above receives neither of these two, so they are set on its result.
  config.shadowRelID = relShadow().relID;
  config.packAddress = packAddress;
  return config;
}

} // namespace vornale::translator::target::nut
