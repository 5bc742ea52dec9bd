/*
 * Describes stack regions to generic code by name and by an index one above the enum's ordinal, so
 * ParametersIn is 1.
 */
#include "object/stack_ident.hpp"

namespace vornale::translator::compiler::cg {

using common::EnumInfo;

std::string_view dataTypeName(StackRegionIdent) { return EnumInfo<StackRegionIdent>::typeName; }

std::string_view constructorName(StackRegionIdent region) { return common::enumName(region); }

std::span<const std::string_view> constructorFieldNames(StackRegionIdent) { return {}; }

int constructorIndex(StackRegionIdent region) {
  return static_cast<int>(common::ordinal(region)) + 1;
}

StackRegionIdent stackRegionIdentFromConstructorIndex(int index) {
  // toEnum throws on a tag out of range, so the index is checked first; 0 and 13 both give
  // StackPointerAdjust.
  if (index < 1 || index > common::enumCount<StackRegionIdent>())
    return StackRegionIdent::StackPointerAdjust;
  return common::toEnum<StackRegionIdent>(index - 1);
}

} // namespace vornale::translator::compiler::cg
