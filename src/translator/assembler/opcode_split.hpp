#pragma once
// Splitting values into opcode units and ordering them: a value becomes its
// opcode units in file order, an instruction's hexadecimal text is put into
// byte order, counts are scaled from instruction steps to opcode units, and a
// number is merged into already encoded instruction words. Plain numbers are
// computed at once; other expressions get operator nodes that compute the
// units once their value is known.

#include "common/base_types.hpp"
#include "common/clang/endian.hpp"
#include "object/assembler/as_config.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::assembler {

// What the operations are closed over.
struct SplitParameters {
  common::BitSize opcodeSize;
  common::BitSize dataSize;
  // Opcode units per instruction step.
  std::int64_t opcodeMultiplies;
  clang::Endian endian;
  // The order of split units; none: endian.
  std::optional<clang::Endian> listFileEndian;
  // The bits each split unit keeps (its mask width).
  common::BitSize listOpcodeSize;
  Supported<std::int64_t> opcodesPerLine;
};

// The operations of the configuration fields of the same names.
struct OpcodeSplitting {
  std::function<std::uint64_t(std::uint64_t)> opcodeMultiplier;
  std::function<std::string(std::string_view)> orderOpcode;
  std::function<std::vector<expr::Expr>(common::BitSize, const expr::Expr&)> splitSizedOpcode;
  std::function<SmallestData(common::BitSize)> splitSmallestData;
  ExprSplitter splitOpcode;
  // The code words with the value merged in, in the list items keep.
  std::function<WordList(common::StorageSize, std::uint64_t, std::int64_t, const WordList&)>
      insertValue;
};

OpcodeSplitting opcodeSplitting(const SplitParameters& parameters);

// Whether splitOpcode gives each word as it is: an instruction step of one
// opcode unit is neither split nor masked.
constexpr bool opcodeSplitsIntoItself(std::int64_t opcodeMultiplies) {
  return opcodeMultiplies == 1;
}

} // namespace vornale::translator::assembler
