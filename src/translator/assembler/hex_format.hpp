#pragma once
// The fixed-width hexadecimal formats of list files: how addresses, opcode
// pieces and data narrower than an opcode are shown, and how many opcode
// pieces share one list line.

#include "common/base_types.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/target_config_record.hpp"

#include <cstdint>
#include <functional>

namespace vornale::translator::assembler {

// The format of a width: exactly bits / 4 (rounded up) lowercase digits of
// the value's low `bits` bits (all 64 from 64 bits on, with leading zeros
// beyond 16 digits), and the given scale.
HexFormat makeHexFormat(std::int64_t bits, std::function<std::int64_t(std::int64_t)> scale);

// The format of a width with the identity as its scale.
HexFormat makeHexFormat(std::int64_t bits);

// The width of one opcode piece in list files: the declared list width, else
// the opcode width.
common::BitSize listOpcodeSize(const TargetConfigRecord& tcr);

// 8 divided by the digit count of one opcode unit (rounded down); an opcode
// width without digits has no count.
Supported<std::int64_t> opcodesPerLineFor(common::BitSize opcodeSize);

} // namespace vornale::translator::assembler
