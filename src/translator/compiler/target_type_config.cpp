/*
 * Picks the single memory or function qualifier out of a set and chooses the integer kinds of
 * size_t, ptrdiff_t and intptr_t, none of which depends on the annotation type. The header's
 * templates call these helpers while a configuration is built and again when its stored functions
 * run. An absent result leaves the default or the failure text to the caller, while two competing
 * qualifiers raise an internal error at once.
 */
#include "translator/compiler/target_type_config.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vornale::translator::compiler {

using clang::IntegerKind;
using common::BitSize;
using common::options::Qualifier;

const QualifierSet& noBlockedAttributes() {
  static const QualifierSet none;
  return none;
}

const QualifierSet& noHideForCodeToData() {
  static const QualifierSet none;
  return none;
}

namespace type_detail {

std::optional<Qualifier> explicitMemoryQualifier(const QualifierSet& qualifiers) {
  std::vector<Qualifier> found;
  // The intersection needs both ranges sorted alike, and the error text below then lists the
  // qualifiers in ascending order.
  std::ranges::set_intersection(acceptedQualifiers(), qualifiers, std::back_inserter(found));
  if (found.empty())
    return std::nullopt;
  if (found.size() > 1)
    common::internalError("multiple memory qualifiers not accepted: " + common::show(found));
  return found.front();
}

std::optional<Qualifier> functionAttributeQualifier(const std::vector<Attribute>& attributes) {
  std::vector<Qualifier> named;
  for (const auto& attribute : attributes)
    if (const auto q = functionAttributeAsQualifier(attribute);
        q && std::ranges::find(named, *q) == named.end())
      named.push_back(*q);
  if (named.empty())
    return std::nullopt;
  if (named.size() > 1)
    common::internalError("functionAttributeToType: several function qualifiers: " +
                          common::show(named));
  return named.front();
}

std::optional<std::pair<IntegerKind, IntegerKind>> sizeTypeKinds(BitSize width, BitSize intSize) {
  // Comparing with int first settles ties: 32 bits give unsigned int when int has 32 bits, but
  // unsigned long when it has 16.
  if (width == intSize)
    return std::pair{IntegerKind::IntegerUInt, IntegerKind::IntegerInt};
  if (width == BitSize{32})
    return std::pair{IntegerKind::IntegerULong, IntegerKind::IntegerLong};
  if (width == BitSize{16})
    return std::pair{IntegerKind::IntegerUShort, IntegerKind::IntegerShort};
  return std::nullopt;
}

std::string noIntegerKind(std::string_view field, BitSize width) {
  return fmt::format("{}: no integer kind for a width of {} bits", field, width.unBitSize);
}

Signed intptrTypePart(BitSize largestPointerSize, BitSize intSize) {
  const std::int64_t bits = largestPointerSize.unBitSize;
  const auto sized = [&](std::int64_t size, IntegerKind otherKind) {
    const BitSize width{size};
    return Signed{width, intSize == width ? IntegerKind::IntegerInt : otherKind, "intptr_t"};
  };
  // Sizes round up to the next supported width, so a 24-bit pointer gets a 32-bit intptr_t.
  if (bits <= 8)
    return Signed{BitSize{8}, IntegerKind::IntegerSChar, "intptr_t"};
  if (bits <= 16)
    return sized(16, IntegerKind::IntegerShort);
  if (bits <= 32)
    return sized(32, IntegerKind::IntegerLong);
  if (bits <= 64)
    return sized(64, IntegerKind::IntegerLongLong);
  return Signed{BitSize{128}, IntegerKind::IntegerInt128, "intptr_t"};
}

} // namespace type_detail

} // namespace vornale::translator::compiler
