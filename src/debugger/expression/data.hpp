#pragma once
// The debugger's expression data.
//
// Computed values: an integer, a single or double floating number, a target
// address or the words of a record, each with the qualified C type it has.
// Generic over the register type (of the register an integer was read from)
// and the type annotation T (the debugger's qualified C type), which nothing
// here looks inside. They are header-only, so that the DWARF evaluator of
// the file readers computes values without linking the debugger. Shown
// values are values prepared for display, with their texts for either
// interpreter.
//
// Parsed expressions: the immutable syntax trees that the tokenizer and the
// grammar build, with the pieces of C type names written in casts and
// `sizeof`, and the annotation of the qualified C types the debugger handles.
// Generic over the target's register type; their equality, destruction and
// texts are compiled once, for the Nut registers, in the debugger.

#include "common/address.hpp"
#include "common/expression/operator.hpp"
#include "common/options/qualifier.hpp"
#include "common/symbol.hpp"
#include "file/dwarf/data.hpp"
#include "file/dwarf/die.hpp"
#include "translator/compiler/qualifier.hpp"
#include "translator/compiler/type_compare.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::target::nut {
enum class Reg : std::uint8_t;
} // namespace vornale::translator::target::nut

namespace vornale::common::options {
enum class Interpreter : std::uint8_t;
} // namespace vornale::common::options

namespace vornale::debugger::expression {

// Two values are equal when alternative and fields are, in field order:
// registers by R's equality, types by T's, numbers as numbers (a NaN equals
// nothing, not even itself; +0 equals -0), addresses in all three parts,
// record words one by one.
template <typename R, typename T> struct IntegralValue {
  // The register the value was read from, when it was read from one.
  std::optional<R> fromRegister;
  T type;
  std::int64_t integer = 0;
  friend bool operator==(const IntegralValue&, const IntegralValue&) = default;
};

template <typename T> struct FloatValue {
  T type;
  float number = 0;
  friend bool operator==(const FloatValue&, const FloatValue&) = default;
};

template <typename T> struct DoubleValue {
  T type;
  double number = 0;
  friend bool operator==(const DoubleValue&, const DoubleValue&) = default;
};

template <typename T> struct AddressValue {
  T type;
  FullAddress address;
  friend bool operator==(const AddressValue&, const AddressValue&) = default;
};

template <typename T> struct RecordValue {
  T type;
  std::vector<std::uint64_t> words;
  friend bool operator==(const RecordValue&, const RecordValue&) = default;
};

// The alternatives in declaration order.
template <typename R, typename T>
using Value = std::variant<IntegralValue<R, T>, FloatValue<T>, DoubleValue<T>, AddressValue<T>,
                           RecordValue<T>>;

// The type of the value, whatever its alternative.
template <typename R, typename T> const T& valueType(const Value<R, T>& v) {
  return std::visit([](const auto& alternative) -> const T& { return alternative.type; }, v);
}

// The value with its type replaced: the same alternative with every other
// field (an integer's register and number) as it was.
template <typename R, typename T> Value<R, T> withValueType(Value<R, T> v, T type) {
  std::visit([&](auto& alternative) { alternative.type = std::move(type); }, v);
  return v;
}

// An address without bank as the integer of its 64 bits, of the same type
// and from no register; every other value as it is.
template <typename R, typename T> Value<R, T> avoidAddressValue(const Value<R, T>& v) {
  const auto* a = std::get_if<AddressValue<T>>(&v);
  if (!a || a->address._bank)
    return v;
  return IntegralValue<R, T>{std::nullopt, a->type,
                             static_cast<std::int64_t>(a->address._address._unAddress)};
}

// The qualified type `void *` in the annotation type T; the C type model
// specialises it with a static `value()`.
template <typename T> struct VoidPointerOf;

template <typename T> T voidPointer() { return VoidPointerOf<T>::value(); }

// The value moved by n, in its own alternative, type and register: an integer
// with 64-bit wrap-around, a float or double by n in that precision, an
// address by n modulo 2^64 in the same memory kind and bank. A record has no
// such rule: nothing.
template <typename R, typename T>
std::optional<Value<R, T>> addToValue(const Value<R, T>& v, std::int64_t n) {
  using Out = std::optional<Value<R, T>>;
  if (const auto* i = std::get_if<IntegralValue<R, T>>(&v))
    return Out(
        IntegralValue<R, T>{i->fromRegister, i->type,
                            static_cast<std::int64_t>(static_cast<std::uint64_t>(i->integer) +
                                                      static_cast<std::uint64_t>(n))});
  if (const auto* f = std::get_if<FloatValue<T>>(&v))
    return Out(FloatValue<T>{f->type, f->number + static_cast<float>(n)});
  if (const auto* d = std::get_if<DoubleValue<T>>(&v))
    return Out(DoubleValue<T>{d->type, d->number + static_cast<double>(n)});
  if (const auto* a = std::get_if<AddressValue<T>>(&v)) {
    FullAddress moved = a->address;
    moved._address._unAddress += static_cast<std::uint64_t>(n);
    return Out(AddressValue<T>{a->type, moved});
  }
  return std::nullopt;
}

// The value's 64-bit pattern: an integer in two's complement, a float's IEEE
// 754 single pattern with the upper 32 bits zero, a double's IEEE 754 pattern,
// an address's number. A record has none: nothing.
template <typename R, typename T> std::optional<std::uint64_t> rawValueBits(const Value<R, T>& v) {
  if (const auto* i = std::get_if<IntegralValue<R, T>>(&v))
    return static_cast<std::uint64_t>(i->integer);
  if (const auto* f = std::get_if<FloatValue<T>>(&v))
    return std::bit_cast<std::uint32_t>(f->number);
  if (const auto* d = std::get_if<DoubleValue<T>>(&v))
    return std::bit_cast<std::uint64_t>(d->number);
  if (const auto* a = std::get_if<AddressValue<T>>(&v))
    return a->address._address._unAddress;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Parsed expressions

// The suffix of an integer literal: the size in bits that "l" (32) or "ll"
// (64) forces, and whether it holds "u".
struct IntegerSuffix {
  std::optional<std::int64_t> _size;
  bool _unsigned = false;
  friend bool operator==(const IntegerSuffix&, const IntegerSuffix&) = default;
};

// One word of a specifier-qualifier list, as written.
struct BasicSpecifier {
  std::string word; // one of typeSpecifierNames
  friend bool operator==(const BasicSpecifier&, const BasicSpecifier&) = default;
};

struct BasicQualifier {
  common::options::Qualifier qualifier;
  friend bool operator==(const BasicQualifier&, const BasicQualifier&) = default;
};

enum class TagKeyword : std::uint8_t { Struct, Union, Enum };

// "struct", "union" or "enum" and the tag name written after it. The parser
// keeps the name and leaves building the C type to the type checker, so two
// tagged specifiers are equal exactly when keyword and name are.
struct TaggedName {
  TagKeyword keyword = TagKeyword::Struct;
  std::string name;
  friend bool operator==(const TaggedName&, const TaggedName&) = default;
};

struct TaggedSpecifier {
  TaggedName tagged;
  friend bool operator==(const TaggedSpecifier&, const TaggedSpecifier&) = default;
};

struct TypedefSpecifier {
  std::string name;
  friend bool operator==(const TypedefSpecifier&, const TypedefSpecifier&) = default;
};

// The target's own typedef names, which every session knows, with or
// without a program.
inline constexpr std::array<std::string_view, 2> targetTypedefNames = {"size_t", "ptrdiff_t"};

using SpecifierQualifier =
    std::variant<BasicSpecifier, BasicQualifier, TaggedSpecifier, TypedefSpecifier>;

// One "*" of a type name with the qualifiers written after it.
struct PointerSpecifier {
  translator::compiler::QualifierSet qualifiers;
  friend bool operator==(const PointerSpecifier&, const PointerSpecifier&) = default;
};

// A pointer is the only abstract declarator a type name here can hold.
using AbstractDeclarator = PointerSpecifier;

// "struct node", "union u", "enum e".
void showsPrec(std::string& out, int prec, const TaggedName& t);
// The word, the qualifier's keyword or the tagged name; never parenthesised.
void showsPrec(std::string& out, int prec, const SpecifierQualifier& s);
// "*", then " keyword" for each qualifier and one blank after the last:
// "*", "* const ".
void showsPrec(std::string& out, int prec, const PointerSpecifier& p);

// The text of a type name as written: the specifiers and qualifiers joined
// by blanks, then the pointers: "unsigned int", "int* const *".
std::string typeText(const std::vector<SpecifierQualifier>& specifiers,
                     const std::vector<AbstractDeclarator>& declarators);

template <typename R> struct ParsedExpression;

// Trees share their subtrees.
template <typename R> using ExpressionPtr = std::shared_ptr<const ParsedExpression<R>>;

// A register after "$", with its name as written in lower case; no name
// when the debugger built the term itself.
template <typename R> struct TermRegister {
  R reg;
  std::optional<std::string> name;
};

// "$cfa", the canonical frame address of the selected frame.
struct TermCFA {};

struct TermSymbol {
  common::Symbol symbol;
};

// Every literal read from text has a suffix, the empty one included; only
// terms the debugger builds itself have none.
struct TermLitInt {
  std::optional<IntegerSuffix> suffix;
  // A literal read from text: the 64 bits of its unsigned value, read as a
  // signed number.
  std::int64_t value = 0;
  // Written in decimal: C gives such a literal an unsigned type only when
  // its suffix asks for one.
  bool decimal = true;
  // The digits' value needs more than 64 bits; `value` is then 0.
  bool tooLarge = false;
};

struct TermLitChar {
  char32_t character = 0;
};

struct TermLitFloat {
  float value = 0;
};

struct TermLitDouble {
  bool longDouble = false;
  double value = 0;
};

struct TermLitAddress {
  FullAddress address;
};

// A reference into the value history.
struct TermHistory {
  std::int64_t number = 0;
};

template <typename R> struct TermTernary {
  common::expression::Op op; // CondMark
  ExpressionPtr<R> condition;
  ExpressionPtr<R> ifTrue;
  ExpressionPtr<R> ifFalse;
};

template <typename R> struct TermBinary {
  common::expression::Op op;
  ExpressionPtr<R> left;
  ExpressionPtr<R> right;
};

template <typename R> struct TermUnary {
  common::expression::Op op;
  ExpressionPtr<R> operand;
};

// "(" type name ")" operand; the type name as written: its specifiers and
// qualifiers, then one declarator per "*", leftmost first.
template <typename R> struct TermCast {
  std::vector<SpecifierQualifier> specifiers;
  std::vector<AbstractDeclarator> declarators;
  ExpressionPtr<R> operand;
};

// `sizeof` of a parenthesised type name.
struct SizeOfType {
  std::vector<SpecifierQualifier> specifiers;
  std::vector<AbstractDeclarator> declarators;
};

// The alternatives in declaration order.
template <typename R>
using ParsedExpressionNode =
    std::variant<TermRegister<R>, TermCFA, TermSymbol, TermLitInt, TermLitChar, TermLitFloat,
                 TermLitDouble, TermLitAddress, TermHistory, TermTernary<R>, TermBinary<R>,
                 TermUnary<R>, TermCast<R>, SizeOfType>;

// A tree is destroyed without recursion, so that trees as deep as the
// parser allows do not exhaust the stack.
template <typename R> struct ParsedExpression : ParsedExpressionNode<R> {
  using ParsedExpressionNode<R>::ParsedExpressionNode;
  ParsedExpression(const ParsedExpression&) = default;
  ParsedExpression(ParsedExpression&&) noexcept = default;
  ParsedExpression& operator=(const ParsedExpression&) = default;
  ParsedExpression& operator=(ParsedExpression&&) noexcept = default;
  ~ParsedExpression();
};

// Equal when alternative and fields are, in field order: registers and
// operators by value, register names by text (absent only equals absent),
// symbols by identity, floating values by IEEE comparison (so a NaN equals
// nothing, not even itself), lists element by element, subtrees likewise.
// Works without recursion.
template <typename R> bool operator==(const ParsedExpression<R>& a, const ParsedExpression<R>& b);

template <typename R, typename Node> ExpressionPtr<R> makeExpression(Node node) {
  return std::make_shared<ParsedExpression<R>>(std::move(node));
}

// The text of an expression as compact C: no blanks around binary operators,
// parentheses only where precedence needs them, and one blank between
// operator characters that would otherwise run together ("- -x"), so that the
// text reads back as the same expression. Registers and address literals are
// written with the given texts. Works without recursion.
template <typename R>
std::string showExpr(const std::function<std::string(const R&)>& registerText,
                     const std::function<std::string(const FullAddress&)>& addressText,
                     const ParsedExpression<R>& expression);

// ---------------------------------------------------------------------------
// Type annotations

// The type was made by the debugger itself.
struct InternalQT {};

// The type was read from the debugging information: the entry's reference
// and the entry. Types are copied far more often than they are built, so
// the copies share the entry, which never changes.
struct HasDIE {
  HasDIE(file::dwarf::RefDIE ref, file::dwarf::XDIE<file::dwarf::RefDIE> entry);
  file::dwarf::RefDIE _refDIE;
  std::shared_ptr<const file::dwarf::XDIE<file::dwarf::RefDIE>> _die;
};

// Where a qualified C type of the debugger came from. Any two annotations are
// equal, so where a type came from never makes two types differ.
using TypeAnnotationNode = std::variant<InternalQT, HasDIE>;
struct TypeAnnotation : TypeAnnotationNode {
  using TypeAnnotationNode::TypeAnnotationNode;
  friend bool operator==(const TypeAnnotation&, const TypeAnnotation&) { return true; }
};

// The fields of a HasDIE annotation; an InternalQT one is an internal error.
const file::dwarf::RefDIE& refDIE(const TypeAnnotation& annotation);
const file::dwarf::XDIE<file::dwarf::RefDIE>& die(const TypeAnnotation& annotation);

// "internal", or the entry reference's text "RefDIE {refNode = 12}".
void showsPrec(std::string& out, int prec, const TypeAnnotation& annotation);

// A qualified C type of the debugger, every level annotated with where it came
// from. A struct rather than an alias, so that the records that hold one can
// declare it.
// Its constructor is compiled once, in data.cpp: inline, it would compile the
// moves and destruction of every type part in each source that includes this
// header.
struct DQT : translator::compiler::XQualType<TypeAnnotation> {
  DQT(translator::compiler::XQualType<TypeAnnotation> type);
};

// `void`, made by the debugger itself.
DQT voidType();

template <> struct VoidPointerOf<DQT> {
  // `void *`, made by the debugger itself.
  static DQT value();
};

// ---------------------------------------------------------------------------
// Shown values

template <typename R> struct ShownValue;

// A scalar as the value display shows it: its type, the value it shows when
// there is one, the member name it is shown under when it is a member, and
// its text for the console or the machine interface.
template <typename R> struct ShownScalar {
  DQT shownType;
  std::optional<Value<R, DQT>> shownValue;
  std::optional<std::string> shownName;
  std::function<std::string(common::options::Interpreter)> shownText;
};

// A record, union or array as the value display shows it: its type, the
// name it is shown under when it is nested, and its members or elements in
// order.
template <typename R> struct ShownCompound {
  DQT shownType;
  std::optional<std::string> shownName;
  std::vector<ShownValue<R>> shownChildren;
};

template <typename R> using ShownValueNode = std::variant<ShownScalar<R>, ShownCompound<R>>;
// A struct rather than an alias, so that a compound can hold its members.
template <typename R> struct ShownValue : ShownValueNode<R> {
  using ShownValueNode<R>::ShownValueNode;
};

template <typename R> const DQT& shownType(const ShownValue<R>& shown) {
  return std::visit([](const auto& alternative) -> const DQT& { return alternative.shownType; },
                    static_cast<const ShownValueNode<R>&>(shown));
}

// Built once, for the Nut registers.
extern template struct ParsedExpression<translator::target::nut::Reg>;
extern template bool operator==(const ParsedExpression<translator::target::nut::Reg>&,
                                const ParsedExpression<translator::target::nut::Reg>&);
extern template std::string
showExpr(const std::function<std::string(const translator::target::nut::Reg&)>& registerText,
         const std::function<std::string(const FullAddress&)>& addressText,
         const ParsedExpression<translator::target::nut::Reg>& expression);

} // namespace vornale::debugger::expression
