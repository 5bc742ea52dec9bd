/*
 * Holds the parts of type derivation that do not depend on the annotation type. The templates in
 * the header hand over type texts already formed, and the functions here turn them into internal
 * errors and do not return. The signedness conversions look through typedefs and rebuild the
 * integer from its size alone.
 */
#include "translator/compiler/type.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"

#include <set>
#include <string>

namespace vornale::translator::compiler {

using clang::IntegerKind;
using common::options::Qualifier;

namespace type_detail {

void notAPointer(std::string_view operation, const std::string& typeText) {
  common::internalError(std::string(operation) + ": not a pointer type: " + typeText);
}

void notAFunctionPointer(const std::string& typeText) {
  common::internalError("splitAtVarargs: not a pointer to a function type: " + typeText);
}

void noTag(const std::string& typeText) { common::internalError("cannot get tag on: " + typeText); }

void incompleteVla() { common::internalError("vlaType unexpected incomplete array"); }

void fieldIndexOutside(std::int64_t index, std::size_t count) {
  common::internalError("fieldByIndex: index " + std::to_string(index) + " outside the " +
                        std::to_string(count) + " members");
}

QualifierSet withMemory(QualifierSet qualifiers, Qualifier memory) {
  // The erase comes before the insert: if `memory` is itself an accepted qualifier, the other
  // order would remove it again. Qualifiers outside that set, whatever they are, survive.
  std::erase_if(qualifiers, [](Qualifier q) { return acceptedQualifiers().contains(q); });
  qualifiers.insert(memory);
  return qualifiers;
}

// Only these five widths have a kind; 24 bits, for example, end in the internal error.
IntegerKind integralSizeKind(bool isSigned, common::BitSize size) {
  switch (size.unBitSize) {
  case 8: return isSigned ? IntegerKind::IntegerSChar : IntegerKind::IntegerUChar;
  case 16: return isSigned ? IntegerKind::IntegerShort : IntegerKind::IntegerUShort;
  case 32: return isSigned ? IntegerKind::IntegerLong : IntegerKind::IntegerULong;
  case 64: return isSigned ? IntegerKind::IntegerLongLong : IntegerKind::IntegerULongLong;
  case 128: return isSigned ? IntegerKind::IntegerInt128 : IntegerKind::IntegerUInt128;
  default:
    common::internalError("integralSizeType: no integer kind for " +
                          std::to_string(size.unBitSize) + " bits");
  }
}

} // namespace type_detail

QualType signedType(const QualType& type) {
  // isSigned also holds for floating types, so those leave here and only an Unsigned may pass the
  // next check.
  if (isSigned(type))
    return type;
  const auto* part = type_detail::resolvedAs<Unsigned>(type);
  if (!part)
    common::internalError("signedType: not a signed, unsigned or floating type: " +
                          common::show(type));
  // The kind comes from the size, so a 32-bit unsigned int becomes signed long, and an own name is
  // dropped.
  return newQualType(qualifiers(type), integralSizeType(true, part->size));
}

QualType unsignedType(const QualType& type) {
  // This must come first: a floating type is no Signed and would otherwise be returned unchanged
  // below.
  if (floatType(type))
    common::internalError("unsignedType: a floating type has no unsigned form: " +
                          common::show(type));
  const auto* part = type_detail::resolvedAs<Signed>(type);
  if (!part)
    return type;
  return newQualType(qualifiers(type), integralSizeType(false, part->size));
}

std::optional<Qualifier> functionAttributeAsQualifier(const Attribute& attribute) {
  // The generic last handler takes every alternative not named above it, so a new function-kind
  // attribute would give absent without a compile error until it gets its own line.
  return std::visit(
      common::overloaded{
          [](const NearFunc&) -> std::optional<Qualifier> { return Qualifier::NearFunction; },
          [](const FarFunc&) -> std::optional<Qualifier> { return Qualifier::FarFunction; },
          [](const NonBanked&) -> std::optional<Qualifier> { return Qualifier::NonBankedFunction; },
          [](const Banked&) -> std::optional<Qualifier> { return Qualifier::BankedFunction; },
          [](const auto&) -> std::optional<Qualifier> { return std::nullopt; }},
      attribute);
}

} // namespace vornale::translator::compiler
