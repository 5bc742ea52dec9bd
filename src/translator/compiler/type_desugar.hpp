#pragma once
// Building qualified types and taking them apart, with or without looking
// through their typedef layers. Only the outermost chain of typedefs is
// resolved: a typedef inside a pointee, element, parameter, result or
// underlying type stays, and is resolved when a query descends into it.

#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <tuple>
#include <utility>
#include <variant>

namespace vornale::translator::compiler {

inline QualType newQualType(QualifierSet qualifiers, Type typePart) {
  return {std::move(qualifiers), std::move(typePart), NoAnnotation{}};
}

template <typename A>
XQualType<A> newQualTypeAnn(QualifierSet qualifiers, XType<A> typePart, A annotation) {
  return {std::move(qualifiers), std::move(typePart), std::move(annotation)};
}

// The qualifiers and type part as stored: typedef layers stay visible.
template <typename A>
std::pair<QualifierSet, XType<A>> qualTypeWithSugar(const XQualType<A>& type) {
  return {type.rawQualifiers, type.rawTypePart};
}

inline QualifierSet mergeQualifiers(const QualifierSet& a, const QualifierSet& b) {
  QualifierSet merged = a;
  merged.insert(b.begin(), b.end());
  return merged;
}

namespace type_detail {

// The first type part of the outermost typedef chain that is no typedef.
template <typename A> const XType<A>& resolvedTypePart(const XQualType<A>& type) {
  const XType<A>* part = &type.rawTypePart;
  while (const auto* alias = std::get_if<Typedef<A>>(part))
    part = &alias->aliased->rawTypePart;
  return *part;
}

} // namespace type_detail

// The qualifiers of the type and of every layer of its outermost typedef
// chain.
template <typename A> QualifierSet qualifiers(const XQualType<A>& type) {
  QualifierSet merged = type.rawQualifiers;
  for (const auto* alias = std::get_if<Typedef<A>>(&type.rawTypePart); alias;
       alias = std::get_if<Typedef<A>>(&alias->aliased->rawTypePart))
    merged.insert(alias->aliased->rawQualifiers.begin(), alias->aliased->rawQualifiers.end());
  return merged;
}

// Never a Typedef; it lives as long as the type.
template <typename A> const XType<A>& typePart(const XQualType<A>& type) {
  return type_detail::resolvedTypePart(type);
}

// The annotation of the type itself: the typedef layers' are dropped.
template <typename A> A annotation(const XQualType<A>& type) { return type.rawAnnotation; }

// The type with its outermost typedef layers resolved: their qualifiers
// united with its own, the type part they alias, its own annotation.
template <typename A> XQualType<A> desugar(const XQualType<A>& type) {
  return {qualifiers(type), type_detail::resolvedTypePart(type), type.rawAnnotation};
}

template <typename A> std::pair<QualifierSet, XType<A>> qualType(const XQualType<A>& type) {
  return {qualifiers(type), type_detail::resolvedTypePart(type)};
}

template <typename A> std::tuple<QualifierSet, XType<A>, A> xqualType(const XQualType<A>& type) {
  return {qualifiers(type), type_detail::resolvedTypePart(type), type.rawAnnotation};
}

// The type without qualifiers at any level, typedef layers kept.
QualType removeQualifiers(const QualType& type);

} // namespace vornale::translator::compiler
