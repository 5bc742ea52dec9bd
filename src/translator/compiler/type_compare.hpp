#pragma once
// When two C types are the same, and how C types are sorted.
//
// `==` is the one "same type" of the code base. It resolves the outermost
// typedef chain of each side (the layers' qualifiers merged), then compares
// the qualifier sets, the type parts and the annotations; every nested type
// (pointee, element, parameter, result) is resolved at its own level.
//
// `<=>` is a total order for sorting, and it is NOT the equivalence that
// `==` defines:
// - integer and floating types: `==` looks at the size only, `<=>` also at
//   the kind and the own name (`int` and `long` of 32 bits are equal, yet
//   `int` is less);
// - arrays of variable size: equal to nothing, themselves included, while
//   `<=>` calls identical ones equivalent;
// - enumerations: `==` compares the tags only, `<=>` also the constants and
//   the underlying type;
// - typedefs met as type parts: `==` looks through them, `<=>` never does
//   (a Typedef orders after every other alternative).
// So ordered containers keyed by types (std::map, std::set, sorting) use
// `<=>` only; never mix in `==` to look a key up.

#include "common/enum.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_components.hpp"
#include "translator/compiler/type_desugar.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <algorithm>
#include <compare>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {

template <typename A> bool operator==(const XQualType<A>& x, const XQualType<A>& y);
template <typename A> bool operator==(const XType<A>& s, const XType<A>& t);
template <typename A> std::weak_ordering operator<=>(const XQualType<A>& x, const XQualType<A>& y);
template <typename A> std::weak_ordering operator<=>(const XType<A>& s, const XType<A>& t);

namespace type_detail {

// The equality of two type parts of one alternative.
inline bool sameAlternativeEqual(const Signed& a, const Signed& b) { return a.size == b.size; }
inline bool sameAlternativeEqual(const Unsigned& a, const Unsigned& b) { return a.size == b.size; }
inline bool sameAlternativeEqual(const Float& a, const Float& b) { return a.size == b.size; }
inline bool sameAlternativeEqual(const Void&, const Void&) { return true; }
inline bool sameAlternativeEqual(const Bool&, const Bool&) { return true; }
inline bool sameAlternativeEqual(const Struct& a, const Struct& b) { return a.tag == b.tag; }
inline bool sameAlternativeEqual(const Union& a, const Union& b) { return a.tag == b.tag; }
inline bool sameAlternativeEqual(const Class& a, const Class& b) { return a.tag == b.tag; }
template <typename A> bool sameAlternativeEqual(const Pointer<A>& a, const Pointer<A>& b) {
  return *a.pointee == *b.pointee;
}
template <typename A> bool sameAlternativeEqual(const Reference<A>& a, const Reference<A>& b) {
  return *a.referenced == *b.referenced;
}
template <typename A> bool sameAlternativeEqual(const FunType<A>& a, const FunType<A>& b) {
  return *a.result == *b.result && std::ranges::equal(a.parameters, b.parameters) &&
         a.isPrototyped == b.isPrototyped && a.isVariadic == b.isVariadic &&
         a.attributes == b.attributes;
}
template <typename A> bool sameAlternativeEqual(const Array<A>& a, const Array<A>& b) {
  return a.size == b.size && a.modifier == b.modifier && *a.element == *b.element;
}
template <typename A> bool sameAlternativeEqual(const Enum<A>& a, const Enum<A>& b) {
  return a.tag == b.tag;
}
// Two typedefs: their aliased types, not their names.
template <typename A> bool sameAlternativeEqual(const Typedef<A>& a, const Typedef<A>& b) {
  return *a.aliased == *b.aliased;
}

// The typedef's aliased type against the bare type part `other`: equal
// only when the typedef chain adds no qualifier. `other` takes the aliased
// type's own annotation, so that annotations never decide.
template <typename A> bool aliasEqualsPart(const Typedef<A>& alias, const XType<A>& other) {
  return *alias.aliased == XQualType<A>{{}, other, alias.aliased->rawAnnotation};
}

template <typename A> bool typePartsEqual(const XType<A>& s, const XType<A>& t) {
  const auto* sAlias = std::get_if<Typedef<A>>(&s);
  const auto* tAlias = std::get_if<Typedef<A>>(&t);
  if (sAlias && !tAlias)
    return aliasEqualsPart(*sAlias, t);
  if (tAlias && !sAlias)
    return aliasEqualsPart(*tAlias, s);
  if (s.index() != t.index())
    return false;
  return std::visit(
      [&](const auto& a) {
        using Part = std::remove_cvref_t<decltype(a)>;
        return sameAlternativeEqual(a, std::get<Part>(t));
      },
      s);
}

// Any three-way result as a weak ordering.
template <typename T> std::weak_ordering weakly(const T& a, const T& b) {
  return std::compare_weak_order_fallback(a, b);
}

// The first comparison that is not equal decides.
template <typename... Orderings> std::weak_ordering lexicographic(Orderings... orderings) {
  std::weak_ordering result = std::weak_ordering::equivalent;
  ((result = result != 0 ? result : orderings), ...);
  return result;
}

template <typename Number> std::weak_ordering compareNumbers(const Number& a, const Number& b) {
  return lexicographic(weakly(a.size, b.size),
                       weakly(common::fromEnum(a.kind), common::fromEnum(b.kind)),
                       weakly(a.ownName, b.ownName));
}

template <typename A>
std::weak_ordering compareLists(const std::vector<XQualType<A>>& a,
                                const std::vector<XQualType<A>>& b) {
  return std::lexicographical_compare_three_way(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const XQualType<A>& x, const XQualType<A>& y) { return x <=> y; });
}

template <typename A>
std::weak_ordering compareUnderlying(const std::optional<SharedQualType<A>>& a,
                                     const std::optional<SharedQualType<A>>& b) {
  if (a && b)
    return **a <=> **b;
  return weakly(a.has_value(), b.has_value());
}

inline std::weak_ordering sameAlternativeOrder(const Signed& a, const Signed& b) {
  return compareNumbers(a, b);
}
inline std::weak_ordering sameAlternativeOrder(const Unsigned& a, const Unsigned& b) {
  return compareNumbers(a, b);
}
inline std::weak_ordering sameAlternativeOrder(const Float& a, const Float& b) {
  return compareNumbers(a, b);
}
inline std::weak_ordering sameAlternativeOrder(const Void&, const Void&) {
  return std::weak_ordering::equivalent;
}
inline std::weak_ordering sameAlternativeOrder(const Bool&, const Bool&) {
  return std::weak_ordering::equivalent;
}
inline std::weak_ordering sameAlternativeOrder(const Struct& a, const Struct& b) {
  return a.tag <=> b.tag;
}
inline std::weak_ordering sameAlternativeOrder(const Union& a, const Union& b) {
  return a.tag <=> b.tag;
}
inline std::weak_ordering sameAlternativeOrder(const Class& a, const Class& b) {
  return a.tag <=> b.tag;
}
template <typename A>
std::weak_ordering sameAlternativeOrder(const Pointer<A>& a, const Pointer<A>& b) {
  return *a.pointee <=> *b.pointee;
}
template <typename A>
std::weak_ordering sameAlternativeOrder(const Reference<A>& a, const Reference<A>& b) {
  return *a.referenced <=> *b.referenced;
}
template <typename A>
std::weak_ordering sameAlternativeOrder(const FunType<A>& a, const FunType<A>& b) {
  if (const auto byResult = *a.result <=> *b.result; byResult != 0)
    return byResult;
  if (const auto byParameters = compareLists(a.parameters, b.parameters); byParameters != 0)
    return byParameters;
  return lexicographic(weakly(a.isPrototyped, b.isPrototyped), weakly(a.isVariadic, b.isVariadic),
                       weakly(a.attributes, b.attributes));
}
template <typename A>
std::weak_ordering sameAlternativeOrder(const Array<A>& a, const Array<A>& b) {
  if (const auto bySize = weakly(a.size, b.size); bySize != 0)
    return bySize;
  if (const auto byModifier = weakly(a.modifier, b.modifier); byModifier != 0)
    return byModifier;
  return *a.element <=> *b.element;
}
template <typename A> std::weak_ordering sameAlternativeOrder(const Enum<A>& a, const Enum<A>& b) {
  if (const auto byTag = weakly(a.tag.tagIdent, b.tag.tagIdent); byTag != 0)
    return byTag;
  if (const auto byConstants = weakly(a.constants, b.constants); byConstants != 0)
    return byConstants;
  return compareUnderlying(a.underlying, b.underlying);
}
template <typename A>
std::weak_ordering sameAlternativeOrder(const Typedef<A>& a, const Typedef<A>& b) {
  if (const auto byName = weakly(a.name, b.name); byName != 0)
    return byName;
  return *a.aliased <=> *b.aliased;
}

// The types and the modifier, which have min and max of their own.
template <typename T> inline constexpr bool typeOrdered = std::is_same_v<T, ArraySizeModifier>;
template <typename A> inline constexpr bool typeOrdered<XQualType<A>> = true;
template <typename A> inline constexpr bool typeOrdered<XType<A>> = true;

} // namespace type_detail

template <typename A> bool operator==(const XQualType<A>& x, const XQualType<A>& y) {
  return qualifiers(x) == qualifiers(y) &&
         type_detail::typePartsEqual(type_detail::resolvedTypePart(x),
                                     type_detail::resolvedTypePart(y)) &&
         x.rawAnnotation == y.rawAnnotation;
}

template <typename A> bool operator==(const XType<A>& s, const XType<A>& t) {
  return type_detail::typePartsEqual(s, t);
}

// The qualifier sets compare as ascending lists of enumeration numbers.
template <typename A> std::weak_ordering operator<=>(const XQualType<A>& x, const XQualType<A>& y) {
  if (const auto byQualifiers = type_detail::weakly(qualifiers(x), qualifiers(y));
      byQualifiers != 0)
    return byQualifiers;
  if (const auto byPart = type_detail::resolvedTypePart(x) <=> type_detail::resolvedTypePart(y);
      byPart != 0)
    return byPart;
  return type_detail::weakly(x.rawAnnotation, y.rawAnnotation);
}

// The alternative decides first; nothing is resolved, so a Typedef orders
// after every other alternative.
template <typename A> std::weak_ordering operator<=>(const XType<A>& s, const XType<A>& t) {
  if (s.index() != t.index())
    return s.index() <=> t.index();
  return std::visit(
      [&](const auto& a) -> std::weak_ordering {
        using Part = std::remove_cvref_t<decltype(a)>;
        return type_detail::sameAlternativeOrder(a, std::get<Part>(t));
      },
      s);
}

// y when x <= y, else x: of two equivalent values the second.
template <typename T>
requires type_detail::typeOrdered<T>
const T& max(const T& x, const T& y) { return x <= y ? y : x; }

// x when x <= y, else y: of two equivalent values the first.
template <typename T>
requires type_detail::typeOrdered<T>
const T& min(const T& x, const T& y) { return x <= y ? x : y; }

} // namespace vornale::translator::compiler
