#include "translator/compiler/il/cast.hpp"

#include "translator/compiler/type.hpp"

#include <optional>

namespace vornale::translator::compiler::il {

namespace {

// The memory a pointer type points into, absent when its target names
// none; a type that is no pointer has none of these values.
using PointerMemory = std::optional<std::optional<common::options::Qualifier>>;

PointerMemory pointerMemory(const QualType& type) {
  if (const auto pointee = pointerToType(type))
    return typeMemory(*pointee);
  return std::nullopt;
}

} // namespace

clang::CastKind castKind(const QualType& target, const QualType& source) {
  using clang::CastKind;
  if (floatType(target) && floatType(source))
    return CastKind::FloatingCast;
  if (floatType(target) && integralType(source))
    return CastKind::IntegralToFloating;
  if (integralType(target) && floatType(source))
    return CastKind::FloatingToIntegral;
  if (integralType(target) && integralType(source))
    return CastKind::IntegralCast;
  return pointerMemory(target) == pointerMemory(source) ? CastKind::NoOp
                                                        : CastKind::AddressSpaceConversion;
}

} // namespace vornale::translator::compiler::il
