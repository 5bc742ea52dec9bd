#pragma once
// The qualified C type: at each level the qualifiers written there, the type
// part and the user's annotation. The compiler side annotates nothing
// (QualType, Type); the debugger annotates every level with the debugging
// information it was built from. The type model stores and hands back
// annotations but never looks inside them.

#include "common/base_types.hpp"
#include "translator/clang/definitions.hpp"
#include "translator/compiler/attribute.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_components.hpp"

#include <compare>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {

// The annotation of the types that carry none.
struct NoAnnotation {
  friend constexpr bool operator==(NoAnnotation, NoAnnotation) = default;
  friend constexpr auto operator<=>(NoAnnotation, NoAnnotation) = default;
};

template <typename A> struct XQualType;

// A nested qualified type (a pointee, an element, a result ...), held apart
// and shared between the copies of the type that holds it: types never
// change once built.
template <typename A> class SharedQualType {
public:
  SharedQualType(XQualType<A> type)
      : type_(std::make_shared<const XQualType<A>>(std::move(type))) {}
  const XQualType<A>& operator*() const { return *type_; }
  const XQualType<A>* operator->() const { return type_.get(); }

private:
  std::shared_ptr<const XQualType<A>> type_;
};

// The type parts. An integer's signedness is its alternative, its kind the
// C type it was spelled as, and its own name, when present, the text that
// stands for it in place of the kind's C name.
struct Signed {
  common::BitSize size;
  clang::IntegerKind kind;
  std::optional<std::string> ownName;
};
struct Unsigned {
  common::BitSize size;
  clang::IntegerKind kind;
  std::optional<std::string> ownName;
};
struct Float {
  common::BitSize size;
  clang::FloatKind kind;
  std::optional<std::string> ownName;
};
struct Void {};
struct Bool {};
template <typename A> struct Pointer { SharedQualType<A> pointee; };
template <typename A> struct Reference { SharedQualType<A> referenced; };
template <typename A> struct FunType {
  SharedQualType<A> result;
  std::vector<XQualType<A>> parameters;
  IsPrototyped isPrototyped;
  IsVariadic isVariadic;
  std::set<Attribute> attributes;
};
template <typename A> struct Array {
  ArraySize size;
  ArraySizeModifier modifier;
  SharedQualType<A> element;
};
// Records carry only their tag; their members are in the record tables.
struct Struct {
  Tag tag;
};
struct Union {
  Tag tag;
};
struct Class {
  Tag tag;
};
template <typename A> struct Enum {
  Tag tag;
  std::vector<EnumConst> constants;
  std::optional<SharedQualType<A>> underlying;
};
template <typename A> struct Typedef {
  std::string name;
  SharedQualType<A> aliased;
};

// The alternatives in the order that the equality and order of types
// compare first.
template <typename A>
using XType = std::variant<Signed, Unsigned, Float, Void, Bool, Pointer<A>, Reference<A>,
                           FunType<A>, Array<A>, Struct, Union, Class, Enum<A>, Typedef<A>>;

template <typename A> struct XQualType {
  QualifierSet rawQualifiers;
  XType<A> rawTypePart;
  A rawAnnotation;
};

using QualType = XQualType<NoAnnotation>;
using Type = XType<NoAnnotation>;

} // namespace vornale::translator::compiler
