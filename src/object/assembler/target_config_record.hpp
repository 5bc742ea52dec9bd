#pragma once
// What a target declares to the generic assembler: the widths of its opcode
// and data units, its byte order, its relocation kinds and how many opcode
// units make one instruction step. The assembler configuration is derived
// from it.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "object/relocation.hpp"

#include <cstdint>
#include <optional>

namespace vornale::translator::assembler {

struct TargetConfigRecord {
  // The width of a stored opcode unit when it is wider than the opcode bits
  // (the unit's extra bits); none: the opcode width.
  std::optional<common::BitSize> definedExternalOpcodeSize;
  // The width of one opcode piece in list files; none: the opcode width.
  std::optional<common::BitSize> definedListOpcodeSize;
  // Bits in one opcode (program-memory) unit and in one data unit.
  common::BitSize definedOpcodeSize;
  common::BitSize definedDataSize;
  clang::Endian definedEndian;
  RelocationTable definedRelocations;
  // Opcode units in one instruction step: 1, 2 or 4.
  std::int64_t deducedOpcodeMultiplies;
  // The order of the pieces of a split value; none: the byte order.
  std::optional<clang::Endian> definedListFileEndian;
};

} // namespace vornale::translator::assembler
