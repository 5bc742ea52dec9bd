#pragma once
// New C types made from old ones, and single parts taken out of them: the
// memory of a pointer's target, the variable dimensions of an array, the
// split of a call's arguments at "...", the tag of a record type, integer
// types by size and signedness, and small operations on qualifiers. A
// result built from a type whose typedef chain was resolved has no typedef
// layer at that level, and carries the qualifiers of the resolved layers.
//
// Include translator/compiler/type.hpp: a failing precondition quotes the
// type in its text form, which type_show.hpp supplies.

#include "common/base_types.hpp"
#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_qualified.hpp"
#include "translator/compiler/type_query.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {

namespace type_detail {

// "setPointerTypeMemory: not a pointer type: int".
[[noreturn]] void notAPointer(std::string_view operation, const std::string& typeText);
// "splitAtVarargs: not a pointer to a function type: int".
[[noreturn]] void notAFunctionPointer(const std::string& typeText);
// "cannot get tag on: int".
[[noreturn]] void noTag(const std::string& typeText);
// The incomplete dimension that vlaType cannot place.
[[noreturn]] void incompleteVla();
[[noreturn]] void fieldIndexOutside(std::int64_t index, std::size_t count);

template <typename A>
const Pointer<A>& requirePointer(std::string_view operation, const XQualType<A>& type) {
  const auto* pointer = resolvedAs<Pointer<A>>(type);
  if (!pointer)
    notAPointer(operation, common::show(type));
  return *pointer;
}

// The qualified type with `qualifiers`, a pointer to `pointee`, and the
// annotation.
template <typename A>
XQualType<A> pointerWith(QualifierSet qualifiers, XQualType<A> pointee, A annotation) {
  return {std::move(qualifiers), Pointer<A>{std::move(pointee)}, std::move(annotation)};
}

QualifierSet withMemory(QualifierSet qualifiers, common::options::Qualifier memory);

// The kind of the integer type of `size` bits; an internal error naming
// the size when there is none.
clang::IntegerKind integralSizeKind(bool isSigned, common::BitSize size);

} // namespace type_detail

// The pointer's target moves to `memory`: its other memory qualifiers go,
// `memory` is added. The pointer's own qualifiers and annotation stay.
template <typename A>
XQualType<A> setPointerTypeMemory(common::options::Qualifier memory, const XQualType<A>& type) {
  const Pointer<A>& pointer = type_detail::requirePointer("setPointerTypeMemory", type);
  const XQualType<A> pointee = desugar(*pointer.pointee);
  return type_detail::pointerWith(
      qualifiers(type),
      XQualType<A>{type_detail::withMemory(pointee.rawQualifiers, memory), pointee.rawTypePart,
                   pointee.rawAnnotation},
      type.rawAnnotation);
}

// The memory of the pointer's target; absent when it names none.
template <typename A>
std::optional<common::options::Qualifier> pointerTypeMemory(const XQualType<A>& type) {
  return typeMemory(*type_detail::requirePointer("pointerTypeMemory", type).pointee);
}

// The target pointer's target gains the qualifiers of the source's target
// when the source is a pointer, else those of the source itself; every
// qualifier, not only the memories.
template <typename A>
XQualType<A> inheritPointerAttribute(const XQualType<A>& source, const XQualType<A>& target) {
  const Pointer<A>& pointer = type_detail::requirePointer("inheritPointerAttribute", target);
  const XQualType<A> pointee = desugar(*pointer.pointee);
  const auto* sourcePointer = type_detail::resolvedAs<Pointer<A>>(source);
  const QualifierSet inherited =
      sourcePointer ? qualifiers(*sourcePointer->pointee) : qualifiers(source);
  return type_detail::pointerWith(qualifiers(target),
                                  XQualType<A>{mergeQualifiers(pointee.rawQualifiers, inherited),
                                               pointee.rawTypePart, pointee.rawAnnotation},
                                  target.rawAnnotation);
}

// The variable dimensions and the constant ones, each in the order of the
// dimensions (outermost first); absent when the type is no array or has no
// variable dimension. An incomplete dimension is an internal error.
template <typename A>
std::optional<std::pair<std::vector<ArraySize>, std::vector<ArraySize>>>
vlaType(const XQualType<A>& type) {
  std::vector<ArraySize> variable;
  std::vector<ArraySize> constant;
  for (const ArraySize& dimension : arrayDimensions(type)) {
    if (std::holds_alternative<ArraySizeIncomplete>(dimension))
      type_detail::incompleteVla();
    (std::holds_alternative<ArraySizeVariable>(dimension) ? variable : constant)
        .push_back(dimension);
  }
  if (variable.empty())
    return std::nullopt;
  return std::pair{std::move(variable), std::move(constant)};
}

// The arguments of a call through the function pointer: the fixed ones and
// those that go to "...".
template <typename T, typename A>
std::pair<std::vector<T>, std::vector<T>> splitAtVarargs(const XQualType<A>& type,
                                                         const std::vector<T>& arguments) {
  const auto* pointer = type_detail::resolvedAs<Pointer<A>>(type);
  const auto* function = pointer ? type_detail::resolvedAs<FunType<A>>(*pointer->pointee) : nullptr;
  if (!function)
    type_detail::notAFunctionPointer(common::show(type));
  return splitAtIsVariadic(function->isVariadic, arguments);
}

// The tag of a record or enumeration type, or of the record or enumeration
// that pointers and references lead to.
template <typename A> Tag tag(const XQualType<A>& type) {
  const XQualType<A>* level = &type;
  for (;;) {
    const XType<A>& part = type_detail::resolvedTypePart(*level);
    if (const auto* pointer = std::get_if<Pointer<A>>(&part))
      level = &*pointer->pointee;
    else if (const auto* reference = std::get_if<Reference<A>>(&part))
      level = &*reference->referenced;
    else if (const auto* s = std::get_if<Struct>(&part))
      return s->tag;
    else if (const auto* u = std::get_if<Union>(&part))
      return u->tag;
    else if (const auto* c = std::get_if<Class>(&part))
      return c->tag;
    else if (const auto* e = std::get_if<Enum<A>>(&part))
      return e->tag;
    else
      type_detail::noTag(common::show(part));
  }
}

// The tag of a record or enumeration type part; nothing is resolved, so a
// typedef or a pointer gives absent.
template <typename A> std::optional<Tag> typeTag(const XType<A>& part) {
  if (const auto* s = std::get_if<Struct>(&part))
    return s->tag;
  if (const auto* u = std::get_if<Union>(&part))
    return u->tag;
  if (const auto* c = std::get_if<Class>(&part))
    return c->tag;
  if (const auto* e = std::get_if<Enum<A>>(&part))
    return e->tag;
  return std::nullopt;
}

// The member at position `index`, counted from 0.
template <typename F>
Field<F> fieldByIndex(const std::vector<Field<F>>& fields, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= fields.size())
    type_detail::fieldIndexOutside(index, fields.size());
  return fields[static_cast<std::size_t>(index)];
}

// The signed or unsigned integer type of `size` bits (8, 16, 32, 64 or 128)
// without an own name; 32 bits give long, not int.
template <typename A = NoAnnotation>
XType<A> integralSizeType(bool isSigned, common::BitSize size) {
  const clang::IntegerKind kind = type_detail::integralSizeKind(isSigned, size);
  if (isSigned)
    return Signed{size, kind, std::nullopt};
  return Unsigned{size, kind, std::nullopt};
}

// The integer type of `size` bits that stands for the type: signed for
// Signed and Float, unsigned for everything else. The qualifiers (those of
// the typedef layers included) and the annotation stay.
template <typename A> XQualType<A> changeTypeSize(const XQualType<A>& type, common::BitSize size) {
  return {qualifiers(type), integralSizeType<A>(isSigned(type), size), type.rawAnnotation};
}

// A Signed or Float type as it is; an Unsigned type as the signed type of
// its size with its qualifiers.
QualType signedType(const QualType& type);
// Any type but Signed and Float as it is; a Signed type as the unsigned
// type of its size with its qualifiers. A Float is an internal error.
QualType unsignedType(const QualType& type);

inline QualType unqual(Type part) { return newQualType({}, std::move(part)); }

template <typename A> XQualType<A> unqualAnn(XType<A> part, A annotation) {
  return {{}, std::move(part), std::move(annotation)};
}

// The qualifier added at the type's own level; typedef layers stay.
template <typename A>
XQualType<A> addQualifier(common::options::Qualifier qualifier, const XQualType<A>& type) {
  XQualType<A> qualified = type;
  qualified.rawQualifiers.insert(qualifier);
  return qualified;
}

// The function qualifier of a function-kind attribute (NearFunc, FarFunc,
// NonBanked, Banked); absent for every other attribute.
std::optional<common::options::Qualifier> functionAttributeAsQualifier(const Attribute& attribute);

} // namespace vornale::translator::compiler
