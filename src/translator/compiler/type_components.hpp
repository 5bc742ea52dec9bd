#pragma once
// The small components of C types: record tags and their identities, array
// sizes and their modifiers, the variadic and prototype flags of function
// types, bit-fields, members, string kinds, enumeration constants and the
// attribute sets of function types; their equality, order and text forms.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/show.hpp"
#include "common/stepped_integer.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/attribute.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {

// The identity of one struct, union, class or enumeration definition; the
// key of the record tables.
struct TagIdent {
  std::int64_t unTagIdent = 0;
  friend constexpr auto operator<=>(const TagIdent&, const TagIdent&) = default;
};

// A record or enumeration tag; the name is absent for an anonymous one.
// Tags compare by their identities alone: two tags of one definition are
// equal whatever their names.
struct Tag {
  TagIdent tagIdent;
  std::optional<std::string> tagName;

  friend constexpr bool operator==(const Tag& a, const Tag& b) { return a.tagIdent == b.tagIdent; }
  friend constexpr std::strong_ordering operator<=>(const Tag& a, const Tag& b) {
    return a.tagIdent <=> b.tagIdent;
  }
};

// The name, or "<anonymous: 7>"; never parenthesised.
void showsPrec(std::string& out, int prec, const Tag& tag);

// The number that stands for a variable-length array's size expression.
struct ArraySizeExpr {
  std::int64_t unArraySizeExpr = 0;
  friend constexpr auto operator<=>(const ArraySizeExpr&, const ArraySizeExpr&) = default;
};

// "ArraySizeExpr {unArraySizeExpr = 5}", parenthesised as an argument.
void showsPrec(std::string& out, int prec, const ArraySizeExpr& size);

struct ArraySizeConst {
  std::uint64_t elementCount = 0;
  friend constexpr auto operator<=>(const ArraySizeConst&, const ArraySizeConst&) = default;
};
// No size given.
struct ArraySizeIncomplete {
  friend constexpr auto operator<=>(const ArraySizeIncomplete&,
                                    const ArraySizeIncomplete&) = default;
};
// The text printed between the declarator's brackets, with its expression.
// Two variable sizes are never known to be equal, so a variable size equals
// nothing, itself included; the order still ranks them, by text and then by
// expression, and calls identical ones equivalent.
struct ArraySizeVariable {
  std::optional<std::pair<std::string, ArraySizeExpr>> sizeExpression;
  friend constexpr bool operator==(const ArraySizeVariable&, const ArraySizeVariable&) {
    return false;
  }
  friend std::weak_ordering operator<=>(const ArraySizeVariable& a, const ArraySizeVariable& b) {
    return a.sizeExpression <=> b.sizeExpression;
  }
};
// Constant sizes order before the incomplete size, which orders before the
// variable sizes. Because `==` is not reflexive for variable sizes, an
// ArraySize is never looked up by `==` (std::find, unordered containers):
// only the order may place it.
using ArraySize = std::variant<ArraySizeConst, ArraySizeIncomplete, ArraySizeVariable>;

// An array parameter with a plain size, with `static` before the size, or
// with `*`.
enum class ArraySizeModifier : std::uint8_t { ArrayNormal, ArrayStatic, ArrayStar };

// Absent: a fixed parameter list; n: a variable argument list after the
// first n parameters.
struct IsVariadic {
  std::optional<std::int64_t> unIsVariadic;
  friend constexpr auto operator<=>(const IsVariadic&, const IsVariadic&) = default;
};

// Whether the function type was declared with a prototype.
struct IsPrototyped {
  bool unIsPrototyped = false;
  friend constexpr auto operator<=>(const IsPrototyped&, const IsPrototyped&) = default;
};

struct BitField {
  common::BitSize bitfieldSize;
  bool bitfieldUnnamed = false;
  friend constexpr bool operator==(const BitField&, const BitField&) = default;
};

// "BitField {bitfieldSize = 3, bitfieldUnnamed = False}", parenthesised at
// precedence 11 and above.
void showsPrec(std::string& out, int prec, const BitField& bitField);

// A member of a struct or union, its type in the representation F that
// the user chooses. Equal when every field is, given an equality on F.
template <typename F> struct Field {
  std::string fieldName;
  F fieldType;
  std::optional<BitField> fieldBitfield;
  bool fieldAnonymousStructUnion = false;
  std::int64_t fieldIndex = 0;
  friend bool operator==(const Field&, const Field&) = default;
};

// "Field {fieldName = \"x\", fieldType = ..., fieldBitfield = Nothing, ...}",
// the type at precedence 0, parenthesised at precedence 11 and above.
template <typename F> void showsPrec(std::string& out, int prec, const Field<F>& field) {
  common::showRecord(out, prec, "Field", common::field("fieldName", field.fieldName),
                     common::field("fieldType", field.fieldType),
                     common::field("fieldBitfield", field.fieldBitfield),
                     common::field("fieldAnonymousStructUnion", field.fieldAnonymousStructUnion),
                     common::field("fieldIndex", field.fieldIndex));
}

enum class StringKind : std::uint8_t { StringC, StringPascal };

// Ordered by name, then by value.
struct EnumConst {
  std::string name;
  expr::Expr value;
  friend bool operator==(const EnumConst&, const EnumConst&) = default;
  friend std::weak_ordering operator<=>(const EnumConst& a, const EnumConst& b) {
    if (const auto byName = a.name <=> b.name; byName != 0)
      return byName;
    return expr::compare(a.value, b.value);
  }
};

// NearFunc, FarFunc, NonBanked and Banked: the attributes that function
// types carry as function qualifiers instead.
const std::set<Attribute>& functionQualifierAttributes();

// The members of `attributes` that are not in `removed`, in ascending order.
std::set<Attribute> attributeSetDifference(const std::set<Attribute>& attributes,
                                           const std::set<Attribute>& removed);

// TagIdent and ArraySizeExpr enumerate as the integers they wrap (their
// stepped-integer descriptions follow the namespace); the namespace takes
// the stepped operations in so that calls on them find them.
using common::enumFrom;
using common::enumFromThen;
using common::enumFromThenTo;
using common::enumFromTo;
using common::pred;
using common::succ;

} // namespace vornale::translator::compiler

template <> struct vornale::common::SteppedInteger<vornale::translator::compiler::TagIdent> {
  static constexpr std::string_view typeName = "TagIdent";
  static constexpr auto number = &vornale::translator::compiler::TagIdent::unTagIdent;
};
template <> struct vornale::common::SteppedInteger<vornale::translator::compiler::ArraySizeExpr> {
  static constexpr std::string_view typeName = "ArraySizeExpr";
  static constexpr auto number = &vornale::translator::compiler::ArraySizeExpr::unArraySizeExpr;
};

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::ArraySizeModifier> {
  static constexpr std::string_view typeName = "ArraySizeModifier";
  static constexpr std::array<std::string_view, 3> names = {"ArrayNormal", "ArrayStatic",
                                                            "ArrayStar"};
  static constexpr bool textForm = false;
};

template <> struct vornale::common::EnumInfo<vornale::translator::compiler::StringKind> {
  static constexpr std::string_view typeName = "StringKind";
  static constexpr std::array<std::string_view, 2> names = {"StringC", "StringPascal"};
};
