#pragma once
// Program-memory address scaling: the assembler counts locations in data
// units, the target addresses program memory in opcode words of 2^k data
// units. The scale k, the two address conversions and the padding that puts
// a location on a word boundary come from one derivation and always agree.

#include "common/base_types.hpp"
#include "object/address.hpp"
#include "object/assembler/as_config.hpp"
#include "object/expr/expr.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

namespace vornale::translator::assembler {

struct ProgramMemoryScale {
  Supported<std::int64_t> pmShift;
  Supported<AddressMap> pmToIntPM;
  Supported<AddressMap> pmToExtPM;
  Supported<std::function<std::optional<std::uint64_t>(const expr::Expr&)>> alignScaledLocation;
};

// k = 0 for equal sizes; else the first k of 1 and 2 for which the opcode
// size shifted right by k is the data size. Other pairs are unsupported in
// all four fields.
ProgramMemoryScale programMemoryScale(common::BitSize opcodeSize, common::BitSize dataSize);

// The address word of a placed address, whatever its prefix.
std::expected<std::uint64_t, std::string> packAddress(const Address& address);

} // namespace vornale::translator::assembler
