#pragma once
// The optimisation hints a target gives the optimiser: a reduced type for
// the index of an array access, and whether a multiplication is done by
// shifts and additions. Over the register type R of the trees.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "object/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vornale::translator::compiler::go {

// How the address of an array access is used.
enum class AddressKind : std::uint8_t { UseAsAddress, UseAsAddressValue };

template <typename R> struct GOInfo {
  // The reduced type in which the index may be computed, for the use of the
  // address, the tree, the array's length and the element size in bytes.
  std::function<std::optional<QualType>(AddressKind, const TreeQT<R, il::VarIdentSSA>&,
                                        const ArraySize&, common::StorageSize)>
      reducedArrayIndex;
  std::function<bool(common::BitSize, const IntSet&)> multiplyByShiftAdd;
};

} // namespace vornale::translator::compiler::go

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::go::AddressKind> {
  static constexpr std::string_view typeName = "AddressKind";
  static constexpr std::array<std::string_view, 2> names = {"UseAsAddress", "UseAsAddressValue"};
};
