#pragma once
// The small components of C types: record tags and their identities, array
// sizes and their modifiers, the variadic and prototype flags of function
// types, bit-fields, members, string kinds, enumeration constants and the
// attribute sets of function types; their equality, order and text forms.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "common/integer_steps.hpp"
#include "common/show.hpp"
#include "object/expr/expr.hpp"
#include "translator/compiler/attribute.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <ranges>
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

// TagIdent and ArraySizeExpr enumerate as the integers they wrap: the
// successor and predecessor step by one, the ranges step like integer
// ranges up or down to their bound.
namespace type_detail {

template <typename T> struct SteppedInteger;
template <> struct SteppedInteger<TagIdent> {
  static constexpr std::string_view typeName = "TagIdent";
  static constexpr auto number = &TagIdent::unTagIdent;
};
template <> struct SteppedInteger<ArraySizeExpr> {
  static constexpr std::string_view typeName = "ArraySizeExpr";
  static constexpr auto number = &ArraySizeExpr::unArraySizeExpr;
};

template <typename T>
concept Stepped = requires {
  SteppedInteger<T>::number;
};

// The internal error of a step beyond the 64-bit range.
[[noreturn]] void outOfRange(std::string_view operation, std::string_view typeName,
                             std::string_view what);

template <Stepped T> constexpr std::int64_t numberOf(const T& v) {
  return v.*SteppedInteger<T>::number;
}

template <Stepped T> T ofNumber(std::int64_t n) {
  T v;
  v.*SteppedInteger<T>::number = n;
  return v;
}

// The step from a to a2; zero and a step beyond the 64-bit range fail.
template <Stepped T> std::int64_t stepBetween(const T& a, const T& a2, std::string_view operation) {
  std::int64_t step = 0;
  if (__builtin_sub_overflow(numberOf(a2), numberOf(a), &step))
    outOfRange(operation, SteppedInteger<T>::typeName, "the step does not fit in 64 bits");
  if (step == 0)
    common::enum_detail::zeroStep(operation, SteppedInteger<T>::typeName);
  return step;
}

template <Stepped T> auto steps(std::int64_t from, std::int64_t step, std::int64_t to) {
  return common::integerSteps(from, step, to) | std::views::transform(ofNumber<T>);
}

inline constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();

} // namespace type_detail

// The largest value has no successor and the smallest no predecessor (an
// internal error).
template <type_detail::Stepped T> T succ(const T& v) {
  if (type_detail::numberOf(v) == type_detail::largest)
    type_detail::outOfRange("succ", type_detail::SteppedInteger<T>::typeName,
                            "the largest value has no successor");
  return type_detail::ofNumber<T>(type_detail::numberOf(v) + 1);
}
template <type_detail::Stepped T> T pred(const T& v) {
  if (type_detail::numberOf(v) == type_detail::smallest)
    type_detail::outOfRange("pred", type_detail::SteppedInteger<T>::typeName,
                            "the smallest value has no predecessor");
  return type_detail::ofNumber<T>(type_detail::numberOf(v) - 1);
}

// [a ..], [a .. b], [a, a2 ..] and [a, a2 .. b] as lazy views; the open
// ranges end at the largest or, stepping down, the smallest value.
template <type_detail::Stepped T> auto enumFrom(const T& a) {
  return type_detail::steps<T>(type_detail::numberOf(a), 1, type_detail::largest);
}
template <type_detail::Stepped T> auto enumFromTo(const T& a, const T& b) {
  return type_detail::steps<T>(type_detail::numberOf(a), 1, type_detail::numberOf(b));
}
template <type_detail::Stepped T> auto enumFromThen(const T& a, const T& a2) {
  const std::int64_t step = type_detail::stepBetween(a, a2, "enumFromThen");
  return type_detail::steps<T>(type_detail::numberOf(a), step,
                               step > 0 ? type_detail::largest : type_detail::smallest);
}
template <type_detail::Stepped T> auto enumFromThenTo(const T& a, const T& a2, const T& b) {
  return type_detail::steps<T>(type_detail::numberOf(a),
                               type_detail::stepBetween(a, a2, "enumFromThenTo"),
                               type_detail::numberOf(b));
}

} // namespace vornale::translator::compiler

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
