/*
 * Decides whether a type fits what an intrinsic takes or returns, mostly by stripping typedef
 * layers with desugar and then looking at the type's alternative and its qualifiers. The pointer
 * checks strip again at each level, since a pointee or a result may itself be a typedef. Only
 * acceptUnsignedShort and acceptBool overlook qualifiers.
 */
#include "translator/compiler/il/intrinsic.hpp"

#include "translator/compiler/type_derive.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <variant>

namespace vornale::translator::compiler::il {

namespace {

// The type proper of the desugared type when it is unqualified.
const Type* unqualifiedPart(const QualType& desugared) {
  // The result points into the argument, so callers keep the desugared type in a local for as long
  // as they use it.
  return desugared.rawQualifiers.empty() ? &desugared.rawTypePart : nullptr;
}

bool isUnqualifiedVoid(const QualType& type) {
  const QualType desugared = desugar(type);
  const Type* part = unqualifiedPart(desugared);
  return part && std::holds_alternative<Void>(*part);
}

// The target of an unqualified pointer, looked at without typedef layers.
std::optional<QualType> unqualifiedPointee(const QualType& type) {
  const QualType desugared = desugar(type);
  const Type* part = unqualifiedPart(desugared);
  if (!part)
    return std::nullopt;
  if (const auto* pointer = std::get_if<Pointer<NoAnnotation>>(part))
    return *pointer->pointee;
  return std::nullopt;
}

} // namespace

QualType interruptStateType(common::BitSize size) {
  return newQualType({}, integralSizeType(false, size));
}

bool acceptInterruptStateType(common::BitSize size, const QualType& type) {
  const QualType desugared = desugar(type);
  const auto* given = std::get_if<Unsigned>(&desugared.rawTypePart);
  if (!given)
    return false;
  // Built only once the type is known to be unsigned: a size without a kind, such as 12, is an
  // internal error here but a plain false for a signed type.
  const QualType wanted = desugar(interruptStateType(size));
  if (given->kind != std::get<Unsigned>(wanted.rawTypePart).kind)
    return false;
  if (given->size != size)
    return false;
  return desugared.rawQualifiers.empty();
}

bool acceptVoidPointer(const QualType& type) {
  const std::optional<QualType> pointee = unqualifiedPointee(type);
  return pointee && isUnqualifiedVoid(*pointee);
}

bool acceptVoidFunctionPointer(const QualType& type) {
  const std::optional<QualType> pointee = unqualifiedPointee(type);
  if (!pointee)
    return false;
  const QualType function = desugar(*pointee);
  const Type* part = unqualifiedPart(function);
  if (!part)
    return false;
  const auto* funType = std::get_if<FunType<NoAnnotation>>(part);
  // The variadic mark is not looked at, so a variadic function without parameters passes.
  return funType && funType->parameters.empty() && isUnqualifiedVoid(*funType->result);
}

bool acceptUnsignedShort(const QualType& type) {
  const QualType desugared = desugar(type);
  const auto* part = std::get_if<Unsigned>(&desugared.rawTypePart);
  // Size alone decides; the kind is not compared, unlike in acceptInterruptStateType.
  return part && part->size == common::BitSize{16};
}

bool acceptBool(const QualType& type) { return std::holds_alternative<Bool>(typePart(type)); }

} // namespace vornale::translator::compiler::il
