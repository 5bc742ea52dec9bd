#pragma once
// Questions about qualified C types: the C names of integer and floating
// kinds, the classification of a type (scalar, integral, pointer ...), its
// pointee, elements, dimensions and function attributes, and the memory an
// object of the type lives in. Every query looks through the outermost
// typedef chain first; a query that descends into an element looks through
// the element's own chain again.
//
// Include translator/compiler/type.hpp: a failing precondition quotes the
// type in its text form, which type_show.hpp supplies.

#include "common/options/qualifier.hpp"
#include "common/show.hpp"
#include "translator/clang/definitions.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {

// The own name when present, else the kind's C name ("unsigned char",
// "__int128_t" ...); signedness and size play no part.
std::string integerName(clang::IntegerKind kind, const std::optional<std::string>& ownName);
// The own name when present, else "float", "double" or "long double".
std::string floatName(clang::FloatKind kind, const std::optional<std::string>& ownName);

namespace type_detail {

// The classes a type part's alternative belongs to.
enum class TypeClass : std::uint8_t { Scalar, Arithmetic, Integral, Record, Signed };

// Whether the alternative at `alternative` in XType belongs to the class.
bool inClass(TypeClass typeClass, std::size_t alternative);

template <typename A> bool inClass(TypeClass typeClass, const XQualType<A>& type) {
  return inClass(typeClass, resolvedTypePart(type).index());
}

template <typename Part, typename A> const Part* resolvedAs(const XQualType<A>& type) {
  return std::get_if<Part>(&resolvedTypePart(type));
}

// The element of the innermost array level, as stored: going inwards while
// the element's resolved type part is itself an array.
template <typename A> const XQualType<A>& innermostElement(const Array<A>& array) {
  const XQualType<A>* element = &*array.element;
  while (const auto* inner = resolvedAs<Array<A>>(*element))
    element = &*inner->element;
  return *element;
}

// The internal error of an array operation applied to a type that is no
// array: "arrayEltTypeBase: not an array type: int".
[[noreturn]] void notAnArray(std::string_view operation, const std::string& typeText);

template <typename A>
const Array<A>& requireArray(std::string_view operation, const XQualType<A>& type) {
  const auto* array = resolvedAs<Array<A>>(type);
  if (!array)
    notAnArray(operation, common::show(type));
  return *array;
}

} // namespace type_detail

// Signed, Unsigned, Float, Bool, Pointer, Reference and Enum.
template <typename A> bool scalarType(const XQualType<A>& type) {
  return type_detail::inClass(type_detail::TypeClass::Scalar, type);
}
// The scalar types other than Pointer: a Reference counts.
template <typename A> bool arithmeticType(const XQualType<A>& type) {
  return type_detail::inClass(type_detail::TypeClass::Arithmetic, type);
}
// Signed, Unsigned, Bool and Enum.
template <typename A> bool integralType(const XQualType<A>& type) {
  return type_detail::inClass(type_detail::TypeClass::Integral, type);
}
// Struct, Union and Class; an Enum is no record.
template <typename A> bool recordType(const XQualType<A>& type) {
  return type_detail::inClass(type_detail::TypeClass::Record, type);
}
// Exactly Signed and Float.
template <typename A> bool isSigned(const XQualType<A>& type) {
  return type_detail::inClass(type_detail::TypeClass::Signed, type);
}
// The negation of isSigned: true also for the types that are no numbers.
template <typename A> bool isUnsigned(const XQualType<A>& type) { return !isSigned(type); }

template <typename A> bool pointerType(const XQualType<A>& type) {
  return type_detail::resolvedAs<Pointer<A>>(type) != nullptr;
}
template <typename A> bool referenceType(const XQualType<A>& type) {
  return type_detail::resolvedAs<Reference<A>>(type) != nullptr;
}
template <typename A> bool functionType(const XQualType<A>& type) {
  return type_detail::resolvedAs<FunType<A>>(type) != nullptr;
}
template <typename A> bool arrayType(const XQualType<A>& type) {
  return type_detail::resolvedAs<Array<A>>(type) != nullptr;
}
template <typename A> bool floatType(const XQualType<A>& type) {
  return type_detail::resolvedAs<Float>(type) != nullptr;
}

// Qualifiers on the typedef layers of the outer chain count; those of a
// pointee or element do not.
template <typename A> bool isConst(const XQualType<A>& type) {
  return qualifiers(type).contains(common::options::Qualifier::Const);
}
template <typename A> bool isVolatile(const XQualType<A>& type) {
  return qualifiers(type).contains(common::options::Qualifier::Volatile);
}

// The pointee as stored; absent for a type that is no pointer.
template <typename A> std::optional<XQualType<A>> pointerToType(const XQualType<A>& type) {
  if (const auto* pointer = type_detail::resolvedAs<Pointer<A>>(type))
    return *pointer->pointee;
  return std::nullopt;
}

// The referenced type as stored; absent for a type that is no reference.
template <typename A> std::optional<XQualType<A>> referenceToType(const XQualType<A>& type) {
  if (const auto* reference = type_detail::resolvedAs<Reference<A>>(type))
    return *reference->referenced;
  return std::nullopt;
}

// The pointee, the referenced type, or an array's innermost element with
// its typedef chain resolved (the array levels' qualifiers are not carried
// over); absent for every other type.
template <typename A> std::optional<XQualType<A>> eltType(const XQualType<A>& type) {
  if (const auto* pointer = type_detail::resolvedAs<Pointer<A>>(type))
    return *pointer->pointee;
  if (const auto* reference = type_detail::resolvedAs<Reference<A>>(type))
    return *reference->referenced;
  if (const auto* array = type_detail::resolvedAs<Array<A>>(type))
    return desugar(type_detail::innermostElement(*array));
  return std::nullopt;
}

// The array's element as stored. The type must be an array.
template <typename A> XQualType<A> arrayEltTypeNext(const XQualType<A>& type) {
  return *type_detail::requireArray("arrayEltTypeNext", type).element;
}

// The innermost element as stored: a typedef of an array is gone through,
// a typedef of anything else is kept. The type must be an array.
template <typename A> XQualType<A> arrayEltTypeBase(const XQualType<A>& type) {
  return type_detail::innermostElement(type_detail::requireArray("arrayEltTypeBase", type));
}

// The sizes of the array levels, outermost first; empty for a type that is
// no array.
template <typename A> std::vector<ArraySize> arrayDimensions(const XQualType<A>& type) {
  std::vector<ArraySize> dimensions;
  for (const auto* array = type_detail::resolvedAs<Array<A>>(type); array;
       array = type_detail::resolvedAs<Array<A>>(*array->element))
    dimensions.push_back(array->size);
  return dimensions;
}

// A function type's attributes; absent for every other type.
template <typename A>
std::optional<std::set<Attribute>> functionAttributes(const XQualType<A>& type) {
  if (const auto* function = type_detail::resolvedAs<FunType<A>>(type))
    return function->attributes;
  return std::nullopt;
}

// The fixed parameters and the rest: everything is fixed when the flag is
// absent, the first n when it holds n (clamped to the list).
template <typename T>
std::pair<std::vector<T>, std::vector<T>> splitAtIsVariadic(const IsVariadic& isVariadic,
                                                            const std::vector<T>& items) {
  std::size_t fixed = items.size();
  if (isVariadic.unIsVariadic) {
    const std::int64_t n = std::max<std::int64_t>(*isVariadic.unIsVariadic, 0);
    fixed = std::min(static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(items.size()));
  }
  const auto cut = items.begin() + static_cast<std::ptrdiff_t>(fixed);
  return {std::vector<T>(items.begin(), cut), std::vector<T>(cut, items.end())};
}

// The one member of `interest` in `qualifiers`; absent when there is none,
// an internal error naming them all when there are several.
std::optional<common::options::Qualifier> pointerQualifier(const QualifierSet& interest,
                                                           const QualifierSet& qualifiers);

// The memory qualifier of the type, its typedef layers' included.
template <typename A>
std::optional<common::options::Qualifier> typeMemory(const XQualType<A>& type) {
  return pointerQualifier(acceptedQualifiers(), qualifiers(type));
}

} // namespace vornale::translator::compiler
