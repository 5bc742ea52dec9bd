#pragma once
// The relocatable expression tree that assembler, RPN compiler, linker and
// debugger share: plain numbers, symbol references, unplaced locations,
// operator nodes, range checks, relocation operators and error values.
// Trees are immutable; a transformation builds a new tree that shares the
// unchanged sub-trees of its input.
//
// Stored functions (folding functions, display conversions and the functions
// of a few rarely built alternatives) are never compared, printed or
// traversed.

#include "common/expression/operator.hpp"
#include "common/loc.hpp"
#include "common/symbol.hpp"
#include "object/address.hpp"
#include "object/alignment.hpp"
#include "object/expr/interim.hpp"
#include "object/symbol.hpp"

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator {
// Relocation descriptors and requests hold expressions themselves; the tree
// refers to them only through a pointer and a stored function.
struct RelocationDesc;
struct RelocationExpr;
} // namespace vornale::translator

namespace vornale::translator::expr {

// --- Errors and range descriptions ----------------------------------------

enum class ExprErrorKind : std::uint8_t {
  RangeError, // a value outside its range
  ExprError,  // any other evaluation error
};

// The error that made a value undefined. Its text form is the message alone.
struct ExprError {
  ExprErrorKind kind;
  std::string message;
};

ExprError rangeError(std::string message);
ExprError exprError(std::string message);

void showsPrec(std::string& out, int prec, const ExprError& e);

// The values a checked field admits: the inclusive range (lowest, highest),
// compared signed; the mask applied to a value in range (0 for none); and the
// conversion applied to the numbers of the out-of-range message.
struct RangeInfo {
  std::pair<std::int64_t, std::int64_t> range;
  std::int64_t mask;
  std::function<std::int64_t(std::int64_t)> display;
};

// --- Operator descriptors ----------------------------------------------------

// A folded value, or the error of a folding that has none (division by zero).
using Folded = std::expected<std::int64_t, ExprError>;

// An operator and the function that folds it once its operands are values.
struct BinaryOperator {
  common::expression::Op op;
  Folded (*fold)(std::int64_t, std::int64_t);
};

struct UnaryOperator {
  common::expression::Op op;
  std::int64_t (*fold)(std::int64_t);
};

// --- The tree ------------------------------------------------------------------

struct Value;
struct Identifier;
struct IdentifierKey;
struct VarIdentValue;
struct ConstSymbolValue;
struct Reloc;
struct Absloc;
struct AddressValue;
struct RangeCheck;
struct RelocationOperator;
struct Binary;
struct Unary;
struct SectionOperator;
struct IdentifierSwitchLabel;
struct SpecialIdentifier;
struct Select;
struct Bottom;
struct QMark;
struct RelocationXROM;
struct RelocationMarker;
struct ReduceExpr;
struct Align;
struct ToBeExpression;

namespace detail {
template <typename... Ts> struct TypeList {};
} // namespace detail

// The alternatives in tag order.
using ExprAlternatives =
    detail::TypeList<Value, Identifier, IdentifierKey, VarIdentValue, ConstSymbolValue, Reloc,
                     Absloc, AddressValue, RangeCheck, RelocationOperator, Binary, Unary,
                     SectionOperator, IdentifierSwitchLabel, SpecialIdentifier, Select, Bottom,
                     QMark, RelocationXROM, RelocationMarker, ReduceExpr, Align, ToBeExpression>;

namespace detail {

template <typename T, typename... Ts> constexpr std::size_t indexIn(TypeList<Ts...>) {
  constexpr bool matches[] = {std::is_same_v<T, Ts>...};
  for (std::size_t i = 0; i < sizeof...(Ts); ++i)
    if (matches[i])
      return i;
  return sizeof...(Ts);
}

template <typename T> inline constexpr std::size_t tagOf = indexIn<T>(ExprAlternatives{});
inline constexpr std::size_t alternativeCount = indexIn<void>(ExprAlternatives{});

// What every node starts with: how many expressions own it, and which
// alternative follows. A node is as large as its own alternative, so a
// symbol or a location costs a few words rather than the room of the
// largest alternative.
struct NodeHeader {
  explicit NodeHeader(std::size_t alternative) : tag(static_cast<std::uint8_t>(alternative)) {}
  std::atomic<std::uint32_t> owners{1};
  std::uint8_t tag;
};

template <typename T> struct NodeOf : NodeHeader {
  explicit NodeOf(T alternative) : NodeHeader(tagOf<T>), value(std::move(alternative)) {}
  T value;
};

// f applied to the alternative of the node, through a table indexed by the
// tag; Node is NodeHeader or const NodeHeader.
template <typename R, typename T, typename Node, typename F> R applyToNode(Node& node, F& f) {
  using Held = std::conditional_t<std::is_const_v<Node>, const NodeOf<T>, NodeOf<T>>;
  return f(static_cast<Held&>(node).value);
}

template <typename R, typename Node, typename F, typename... Ts>
R visitNode(Node& node, F& f, TypeList<Ts...>) {
  static constexpr R (*table[])(Node&, F&) = {&applyToNode<R, Ts, Node, F>...};
  return table[node.tag](node, f);
}

} // namespace detail

template <typename T>
concept ExprAlternative = detail::tagOf<std::remove_cvref_t<T>> < detail::alternativeCount;

// A constant; folding wraps modulo 2^64.
struct Value {
  std::int64_t value;
};

// An expression: a plain value held in place, or a shared, immutable node.
// A constant, what most code words are, costs no allocation.
class Expr {
public:
  template <ExprAlternative T> Expr(T alternative);
  Expr(const Expr& other) noexcept : node_(other.node_), value_(other.value_) {
    if (node_)
      node_->owners.fetch_add(1, std::memory_order_relaxed);
  }
  Expr(Expr&& other) noexcept : node_(std::exchange(other.node_, nullptr)), value_(other.value_) {}
  Expr& operator=(const Expr& other) {
    Expr copy(other);
    swap(copy);
    return *this;
  }
  Expr& operator=(Expr&& other) noexcept {
    Expr taken(std::move(other));
    swap(taken);
    return *this;
  }
  ~Expr() {
    if (node_)
      release();
  }

  // The node that the copies of one expression share, which tells a copy
  // apart from an equal expression built on its own. Plain values have no
  // node of their own: they all answer one placeholder (see identical).
  const detail::NodeHeader& node() const;
  // The alternative's number in tag order.
  std::size_t tag() const { return node_ ? node_->tag : detail::tagOf<Value>; }
  template <ExprAlternative T> const T* get() const;
  template <ExprAlternative T> bool is() const { return get<T>() != nullptr; }
  // The alternative to change in place: only where no other expression
  // shares the node, so that no copy sees the change (a plain value is
  // never shared); null otherwise, and for another alternative.
  template <ExprAlternative T> T* getUnshared();

  // Whether the two are one expression: copies of one node, or plain
  // values of one number.
  friend bool identical(const Expr& a, const Expr& b) {
    return a.node_ == b.node_ && (a.node_ || a.value_.value == b.value_.value);
  }

  template <typename R, typename F> friend R visitExpr(const Expr& e, F&& f);

private:
  void swap(Expr& other) noexcept {
    std::swap(node_, other.node_);
    std::swap(value_, other.value_);
  }
  // Gives up this owner's share of the node; the last owner takes the tree
  // below it apart one node at a time, so that a deep tree is released
  // without a call per level.
  void release() noexcept;
  friend struct ExprRelease;

  // Null for a plain value, which value_ holds.
  detail::NodeHeader* node_ = nullptr;
  Value value_{0};
};

// A symbol by the name written in the source (escapes of back-quoted labels
// resolved).
struct Identifier {
  common::Symbol name;
};

// A symbol by its symbol-table key.
struct IdentifierKey {
  SymbolKey key;
};

// A variable of the compiler's intermediate language.
struct VarIdentValue {
  VarIdentSSA variable;
};

// A constant symbol by its name.
struct ConstSymbolValue {
  common::Symbol name;
};

// A location not placed yet: an offset inside one fragment of one section.
struct Reloc {
  SectionID section;
  FragmentID fragment;
  std::uint64_t offset;
};

// An absolute location.
struct Absloc {
  SectionID section;
  FragmentID fragment;
  std::uint64_t address;
};

// A target address.
struct AddressValue {
  Address address;
};

// The checked expression must lie in the range; the message, when given,
// replaces the generated out-of-range text.
struct RangeCheck {
  Expr checked;
  RangeInfo info;
  std::optional<std::string> message;
};

// A target relocation operator applied to an operand, named as the target's
// operator table spells it. Reduction acts on it only while the number is 0.
struct RelocationOperator {
  std::string name;
  std::shared_ptr<const RelocationDesc> descriptor;
  std::uint64_t number;
  Expr operand;
};

struct Binary {
  BinaryOperator op;
  Expr left;
  Expr right;
};

struct Unary {
  UnaryOperator op;
  Expr operand;
};

// A section query, named ".sectionStart", ".sectionEnd" or ".sectionSize".
struct SectionOperator {
  std::string name;
  Expr operand;
};

// A label that stands for the identifier of its name.
struct IdentifierSwitchLabel {
  common::Symbol name;
  std::int64_t number;
  std::function<Expr(std::int64_t)> function;
};

// A generated special symbol and the symbol it was generated from.
struct SpecialIdentifier {
  common::Symbol special;
  common::Symbol symbol;
};

// The alternative at the index, counted from 0, once the index is a value.
struct Select {
  Expr index;
  std::vector<Expr> alternatives;
};

// An error value; reduction passes it up to the root.
struct Bottom {
  std::optional<common::SourcePos> bottomLoc;
  ExprError bottomText;
};

// A non-zero condition selects the then-branch.
struct QMark {
  Expr condition;
  Expr thenBranch;
  Expr elseBranch;
};

// An XROM reference to the operand.
struct RelocationXROM {
  std::int64_t xrom;
  Expr operand;
};

// A placeholder that relocation descriptors list.
struct RelocationMarker {};

// Reduction replaces the node by the function of the reduced operand.
struct ReduceExpr {
  std::function<Expr(const Expr&)> function;
  Expr operand;
};

// Reduction rounds the offset of a location operand down to the alignment.
struct Align {
  Alignment alignment;
  Expr operand;
};

struct ToBeExpression {
  std::function<RelocationExpr(const RelocationExpr&)> function;
};

template <ExprAlternative T> Expr::Expr(T alternative) {
  if constexpr (std::is_same_v<T, Value>)
    value_ = alternative;
  else
    node_ = new detail::NodeOf<T>(std::move(alternative));
}

template <ExprAlternative T> const T* Expr::get() const {
  if constexpr (std::is_same_v<T, Value>)
    return node_ ? nullptr : &value_;
  else if (node_ && node_->tag == detail::tagOf<T>)
    return &static_cast<const detail::NodeOf<T>*>(node_)->value;
  return nullptr;
}

template <ExprAlternative T> T* Expr::getUnshared() {
  if (node_ && node_->owners.load(std::memory_order_acquire) != 1)
    return nullptr;
  return const_cast<T*>(std::as_const(*this).get<T>());
}

// f applied to the expression's alternative, with the result type R.
template <typename R, typename F> R visitExpr(const Expr& e, F&& f) {
  if (!e.node_)
    return f(e.value_);
  const detail::NodeHeader& node = *e.node_;
  return detail::visitNode<R>(node, f, ExprAlternatives{});
}

// --- Queries -------------------------------------------------------------------

// The fields of a Bottom node; callers apply them only to Bottom nodes.
const std::optional<common::SourcePos>& bottomLoc(const Expr& e);
const ExprError& bottomText(const Expr& e);

// The direct sub-expressions in field order. Expressions reachable only
// through a stored function are not among them.
std::vector<Expr> children(const Expr& e);

// True when no relocation operator stands below the top of the expression
// (one at the very top is allowed, once).
bool wellFormedRelocation(const Expr& e);

// Ends the run for an operation applied outside its domain, a programming
// error: the text names the place of the call and "function " + operation.
[[noreturn]] void outsideDomain(std::string_view operation,
                                std::source_location where = std::source_location::current());

// --- Equality and order ----------------------------------------------------------
//
// Two plain values compare as numbers; every other pair compares by text form.
// That order is not a strict weak order (a wrapped 1000 is below 5, which is
// below 1000), so there are no relational operators: an expression is never a
// key of an ordered container nor sorted.

bool operator==(const Expr& a, const Expr& b);
bool atMost(const Expr& a, const Expr& b);
std::weak_ordering compare(const Expr& a, const Expr& b);
bool lessThan(const Expr& a, const Expr& b);
bool greaterThan(const Expr& a, const Expr& b);
bool atLeast(const Expr& a, const Expr& b);
const Expr& maxExpr(const Expr& a, const Expr& b);
const Expr& minExpr(const Expr& a, const Expr& b);

// --- Text form -------------------------------------------------------------------

// The one-line text of an expression inside an enclosing operator context
// and on the given operand side (absent at the top).
// The context is the (precedence, associativity) of the enclosing operator;
// the top context is (0, AssocLeft).
using Context = std::pair<int, common::expression::Assoc>;
std::string showExpr(const Expr& e, const Context& context,
                     std::optional<common::expression::Assoc> side);

// The text at the top context. A precedence asked by an enclosing value's text
// is ignored.
void showsPrec(std::string& out, int prec, const Expr& e);

} // namespace vornale::translator::expr
