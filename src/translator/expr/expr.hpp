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
#include "translator/address.hpp"
#include "translator/alignment.hpp"
#include "translator/expr/interim.hpp"
#include "translator/symbol.hpp"

#include <compare>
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

// The alternatives too large to sit in every node, each held in a node behind
// a pointer of its own: they are rare, and a node is then as small as the
// common alternatives (numbers, symbols, locations, operators).
template <typename T>
inline constexpr bool isBoxed =
    std::is_same_v<T, RangeCheck> || std::is_same_v<T, Bottom> || std::is_same_v<T, AddressValue> ||
    std::is_same_v<T, RelocationOperator> || std::is_same_v<T, IdentifierSwitchLabel>;

// A boxed alternative's own storage; copies copy the alternative.
template <typename T> class Boxed {
public:
  explicit Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
  Boxed(const Boxed& other) : value_(std::make_unique<T>(*other.value_)) {}
  Boxed(Boxed&&) noexcept = default;
  Boxed& operator=(const Boxed& other) {
    value_ = std::make_unique<T>(*other.value_);
    return *this;
  }
  Boxed& operator=(Boxed&&) noexcept = default;

  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

private:
  std::unique_ptr<T> value_;
};

template <typename T> using Stored = std::conditional_t<isBoxed<T>, Boxed<T>, T>;

template <typename T> T& unboxed(T& stored) { return stored; }
template <typename T> T& unboxed(Boxed<T>& stored) { return *stored; }
template <typename T> const T& unboxed(const Boxed<T>& stored) { return *stored; }

template <typename List> struct NodeOf;
template <typename... Ts> struct NodeOf<TypeList<Ts...>> {
  using type = std::variant<Stored<Ts>...>;
};

template <typename T, typename List> struct IsAlternativeOf;
template <typename T, typename... Ts>
struct IsAlternativeOf<T, TypeList<Ts...>> : std::bool_constant<(std::is_same_v<T, Ts> || ...)> {};

} // namespace detail

// The alternatives in tag order.
using ExprAlternatives =
    detail::TypeList<Value, Identifier, IdentifierKey, VarIdentValue, ConstSymbolValue, Reloc,
                     Absloc, AddressValue, RangeCheck, RelocationOperator, Binary, Unary,
                     SectionOperator, IdentifierSwitchLabel, SpecialIdentifier, Select, Bottom,
                     QMark, RelocationXROM, RelocationMarker, ReduceExpr, Align, ToBeExpression>;

// The stored node: each alternative in tag order, the large ones boxed. Read
// it through Expr::get or visitExpr, which never show a box.
using ExprNode = detail::NodeOf<ExprAlternatives>::type;

template <typename T>
concept ExprAlternative = detail::IsAlternativeOf<std::remove_cvref_t<T>, ExprAlternatives>::value;

// An expression: a shared, immutable node.
class Expr {
public:
  template <ExprAlternative T> Expr(T alternative);
  Expr(const Expr&) = default;
  Expr(Expr&&) noexcept = default;
  Expr& operator=(const Expr& other);
  Expr& operator=(Expr&& other) noexcept;
  // The last owner of a node takes the tree below it apart one node at a
  // time, so that a deep tree is released without a call per level.
  ~Expr();

  const ExprNode& node() const;
  // The alternative's number in tag order.
  std::size_t tag() const;
  template <ExprAlternative T> const T* get() const;
  template <ExprAlternative T> bool is() const { return get<T>() != nullptr; }

private:
  // Never changed once built, but by its last owner as it releases it.
  std::shared_ptr<ExprNode> node_;
};

// A constant; folding wraps modulo 2^64.
struct Value {
  std::int64_t value;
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

namespace detail {
// The node of a constant that code words hold most often (one Nut word's
// range), built once and shared by every expression of that constant, so
// that a word costs no allocation of its own; null for other values.
const std::shared_ptr<ExprNode>* sharedValueNode(std::int64_t value);
} // namespace detail

template <ExprAlternative T> Expr::Expr(T alternative) {
  if constexpr (std::is_same_v<T, Value>) {
    if (const std::shared_ptr<ExprNode>* shared = detail::sharedValueNode(alternative.value)) {
      node_ = *shared;
      return;
    }
  }
  node_ = std::make_shared<ExprNode>(std::in_place_type<detail::Stored<T>>, std::move(alternative));
}

inline const ExprNode& Expr::node() const { return *node_; }

inline std::size_t Expr::tag() const { return node_->index(); }

template <ExprAlternative T> const T* Expr::get() const {
  const auto* stored = std::get_if<detail::Stored<T>>(node_.get());
  return stored ? &detail::unboxed(*stored) : nullptr;
}

// f applied to the expression's alternative, with the result type R.
template <typename R, typename F> R visitExpr(const Expr& e, F&& f) {
  return std::visit<R>([&f](const auto& stored) -> R { return f(detail::unboxed(stored)); },
                       e.node());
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
