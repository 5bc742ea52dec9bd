#pragma once
// Building the assembler configuration from what a target declares, the
// architecture, its address and register facts and the run's options. Most
// fields are copied; the operations are built closed over the values they
// need. Nothing is checked while the configuration is built: a combination
// the derivations do not support fails only where it is used.

#include "common/base_types.hpp"
#include "common/clang/arch.hpp"
#include "common/options/qualifier.hpp"
#include "common/options/record.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/target_config_record.hpp"
#include "object/dwarf/config.hpp"
#include "object/rel_id.hpp"
#include "translator/assembler/hex_format.hpp"
#include "translator/assembler/opcode_split.hpp"
#include "translator/assembler/pm_scaling.hpp"
#include "translator/assembler/unit_encoding.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::assembler {

// The bytes that hold one opcode unit: opcodeSize / 8 rounded up. Units of
// more than one byte with more than one unit per instruction step are not
// supported.
Supported<std::int64_t> opcodeByteSizeFor(common::BitSize opcodeSize,
                                          std::int64_t opcodeMultiplies);

// The field size of the address relocation.
Supported<common::StorageSize> fileAddressSizeFor(const RelocationTable& relocations,
                                                  RelID addressRelID);

// A count of b-bit items as a count of a-bit units (b a multiple of a by a
// power of two, or 24-bit items in bytes); other pairs are unsupported.
std::uint64_t dataMultplier(common::BitSize a, common::BitSize b, std::uint64_t n);

template <typename Register, typename Core>
AsConfig<Register>
newAsConfig(clang::Arch arch, const TargetConfigRecord& tcr, common::BitSize addressSize,
            common::BitSize segmentSize, RelID addressRelID, std::set<RelID> scatterRelocations,
            Register returnAddress,
            std::optional<file::dwarf::UpperReturnAddress<Register>> returnAddressUpper,
            Register stackPointer, std::function<std::int64_t(Register)> pushSize,
            std::function<std::optional<std::vector<Register>>(Register)> splitRule,
            std::set<Register> blockedRegisters,
            std::vector<std::pair<std::string, Register>> registerSynonyms,
            std::set<common::options::Qualifier> dataQualifiers,
            const common::options::Options<Core>& options) {
  const clang::Endian endian = options._optEndian.value_or(tcr.definedEndian);
  const common::BitSize opcodeSize = tcr.definedOpcodeSize;
  const std::int64_t multiplies = tcr.deducedOpcodeMultiplies;
  const Supported<std::int64_t> opcodeByteSize = opcodeByteSizeFor(opcodeSize, multiplies);
  const Supported<std::int64_t> opcodesPerLine = opcodesPerLineFor(opcodeSize);
  ProgramMemoryScale scale = programMemoryScale(opcodeSize, tcr.definedDataSize);
  OpcodeSplitting splitting = opcodeSplitting(
      SplitParameters{opcodeSize, tcr.definedDataSize, multiplies, endian,
                      tcr.definedListFileEndian, listOpcodeSize(tcr), opcodesPerLine});
  UnitCoding coding = unitCoding(UnitParameters{opcodeSize, opcodeByteSize, endian, addressRelID,
                                                tcr.definedExternalOpcodeSize});
  return AsConfig<Register>(AsConfigFields<Register>{
      .theArch = arch,
      .opcodeSize = opcodeSize,
      .dataSize = tcr.definedDataSize,
      .pmShift = std::move(scale.pmShift),
      .pmToIntPM = std::move(scale.pmToIntPM),
      .pmToExtPM = std::move(scale.pmToExtPM),
      .alignScaledLocation = std::move(scale.alignScaledLocation),
      .addressSize = addressSize,
      .segmentSize = segmentSize,
      .endian = endian,
      .opcodeMultiplies = multiplies,
      .listFileEndian = tcr.definedListFileEndian,
      .opcodeMultiplier = std::move(splitting.opcodeMultiplier),
      .opcodeByteSize = opcodeByteSize,
      .dataMultplier = dataMultplier,
      .orderOpcode = std::move(splitting.orderOpcode),
      .splitSizedOpcode = std::move(splitting.splitSizedOpcode),
      .splitSmallestData = std::move(splitting.splitSmallestData),
      .splitOpcode = std::move(splitting.splitOpcode),
      .insertValue = std::move(splitting.insertValue),
      .decodeUnit = std::move(coding.decodeUnit),
      .encodeUnit = std::move(coding.encodeUnit),
      .encodeUnitPrime = std::move(coding.encodeUnitPrime),
      .fillUnit = std::move(coding.fillUnit),
      .addressRelID = addressRelID,
      .scatterRelocations = std::move(scatterRelocations),
      .shadowRelID = std::nullopt,
      .relocations = tcr.definedRelocations,
      .fileAddressSize = fileAddressSizeFor(tcr.definedRelocations, addressRelID),
      .dwarfConfig = file::dwarf::defaultDWARF<Register>(
          static_cast<std::uint8_t>(multiplies), returnAddress, std::move(returnAddressUpper),
          stackPointer, std::move(pushSize), std::move(splitRule)),
      .packAddress = packAddress,
      .hexAddressFormat = makeHexFormat(addressSize.unBitSize),
      .hexOpcodeFormat = makeHexFormat(listOpcodeSize(tcr).unBitSize),
      .opcodesPerLine = opcodesPerLine,
      .tcr = tcr,
      .extraAddressDigitsLinker = noSegmentSize.unBitSize,
      .partWriter = std::move(coding.partWriter),
      .hintedBadSymbols = {},
      .blockedRegisters = std::move(blockedRegisters),
      .registerSynonyms = std::move(registerSynonyms),
      .dataQualifiers = std::move(dataQualifiers),
  });
}

} // namespace vornale::translator::assembler

namespace vornale::translator::target::nut {
enum class Reg : std::uint8_t;
enum class CPU : std::uint8_t;
} // namespace vornale::translator::target::nut

// The Nut's configuration is built by one instance:
// `VORNALE_NUT_AS_CONFIG_INSTANCE(extern);` below declares it and
// `VORNALE_NUT_AS_CONFIG_INSTANCE();` in translator/target/nut/as_config.cpp
// compiles it, once for every source that builds a configuration.
#define VORNALE_NUT_AS_CONFIG_INSTANCE(EXTERN)                                                     \
  EXTERN template ::vornale::translator::assembler::AsConfig<                                      \
      ::vornale::translator::target::nut::Reg>                                                     \
  vornale::translator::assembler::newAsConfig<::vornale::translator::target::nut::Reg,             \
                                              ::vornale::translator::target::nut::CPU>(            \
      ::vornale::translator::clang::Arch,                                                          \
      const ::vornale::translator::assembler::TargetConfigRecord&, ::vornale::common::BitSize,     \
      ::vornale::common::BitSize, ::vornale::translator::RelID,                                    \
      std::set<::vornale::translator::RelID>, ::vornale::translator::target::nut::Reg,             \
      std::optional<                                                                               \
          ::vornale::file::dwarf::UpperReturnAddress<::vornale::translator::target::nut::Reg>>,    \
      ::vornale::translator::target::nut::Reg,                                                     \
      std::function<std::int64_t(::vornale::translator::target::nut::Reg)>,                        \
      std::function<std::optional<std::vector<::vornale::translator::target::nut::Reg>>(           \
          ::vornale::translator::target::nut::Reg)>,                                               \
      std::set<::vornale::translator::target::nut::Reg>,                                           \
      std::vector<std::pair<std::string, ::vornale::translator::target::nut::Reg>>,                \
      std::set<::vornale::common::options::Qualifier>,                                             \
      const ::vornale::common::options::Options<::vornale::translator::target::nut::CPU>&)

VORNALE_NUT_AS_CONFIG_INSTANCE(extern);
