/*
 * Destroys and compares parsed expression trees, writes the pieces of type names as text, and
 * builds and reads the annotations of the debugger's C types. Destruction and comparison keep the
 * subtrees still to be visited on a heap stack, so the depth of a tree costs no call stack. The
 * tree templates are defined here and instantiated at the end of the file for one register type.
 */
#include "debugger/expression/data.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "object/nut/instruction.hpp"

#include <type_traits>
#include <utility>

namespace vornale::debugger::expression {

namespace {

template <typename R> using Node = ParsedExpressionNode<R>;

// Moves the subtrees out of a node into `into`.
template <typename R> void takeSubtrees(Node<R>& node, std::vector<ExpressionPtr<R>>& into) {
  // Moving leaves null pointers in the node, so destroying its fields afterwards does not descend
  // into the children. The catch-all accepts any other alternative silently: a new one that holds
  // subtrees needs its own case here, or its destruction recurses.
  std::visit(common::overloaded{
                 [&](TermTernary<R>& t) {
                   into.push_back(std::move(t.condition));
                   into.push_back(std::move(t.ifTrue));
                   into.push_back(std::move(t.ifFalse));
                 },
                 [&](TermBinary<R>& t) {
                   into.push_back(std::move(t.left));
                   into.push_back(std::move(t.right));
                 },
                 [&](TermUnary<R>& t) { into.push_back(std::move(t.operand)); },
                 [&](TermCast<R>& t) { into.push_back(std::move(t.operand)); },
                 [](auto&) {},
             },
             node);
}

// Points at the pointers inside the two trees, which costs no reference counting; both trees must
// outlive the list.
template <typename R>
using PendingPairs = std::vector<std::pair<const ExpressionPtr<R>*, const ExpressionPtr<R>*>>;

// Compares the fields of two nodes of the same alternative that are no
// subtrees, and queues the pairs of subtrees, leftmost on top.
template <typename R>
bool sameFields(const Node<R>& a, const Node<R>& b, PendingPairs<R>& pending) {
  // With equal indices, the `std::get` below cannot throw.
  if (a.index() != b.index())
    return false;
  return std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, TermRegister<R>>)
          return x.reg == y.reg && x.name == y.name;
        else if constexpr (std::is_same_v<T, TermCFA>)
          return true;
        else if constexpr (std::is_same_v<T, TermSymbol>)
          return x.symbol == y.symbol;
        else if constexpr (std::is_same_v<T, TermLitInt>)
          return x.suffix == y.suffix && x.value == y.value && x.decimal == y.decimal &&
                 x.tooLarge == y.tooLarge;
        else if constexpr (std::is_same_v<T, TermLitChar>)
          return x.character == y.character;
        else if constexpr (std::is_same_v<T, TermLitFloat>)
          return x.value == y.value;
        else if constexpr (std::is_same_v<T, TermLitDouble>)
          return x.longDouble == y.longDouble && x.value == y.value;
        else if constexpr (std::is_same_v<T, TermLitAddress>)
          return x.address == y.address;
        else if constexpr (std::is_same_v<T, TermHistory>)
          return x.number == y.number;
        else if constexpr (std::is_same_v<T, TermTernary<R>>) {
          if (x.op != y.op)
            return false;
          // Pushed in reverse because the caller takes pairs from the back: for `c?x:y` the
          // condition is compared first, then `x`, then `y`.
          pending.emplace_back(&x.ifFalse, &y.ifFalse);
          pending.emplace_back(&x.ifTrue, &y.ifTrue);
          pending.emplace_back(&x.condition, &y.condition);
          return true;
        } else if constexpr (std::is_same_v<T, TermBinary<R>>) {
          if (x.op != y.op)
            return false;
          pending.emplace_back(&x.right, &y.right);
          pending.emplace_back(&x.left, &y.left);
          return true;
        } else if constexpr (std::is_same_v<T, TermUnary<R>>) {
          if (x.op != y.op)
            return false;
          pending.emplace_back(&x.operand, &y.operand);
          return true;
        } else if constexpr (std::is_same_v<T, TermCast<R>>) {
          if (x.specifiers != y.specifiers || x.declarators != y.declarators)
            return false;
          pending.emplace_back(&x.operand, &y.operand);
          return true;
        } else {
          // An alternative added to the variant without a branch above stops compilation here
          // instead of being compared as a type name.
          static_assert(std::is_same_v<T, SizeOfType>);
          return x.specifiers == y.specifiers && x.declarators == y.declarators;
        }
      },
      a);
}

std::string_view tagKeywordText(TagKeyword k) {
  switch (k) {
  case TagKeyword::Struct: return "struct";
  case TagKeyword::Union: return "union";
  case TagKeyword::Enum: return "enum";
  }
  common::internalError("tagKeywordText: no such keyword");
}

} // namespace

// Only the outermost destructor running on a thread walks the tree: the
// destructors it sets off hand their subtrees to it instead of destroying
// them themselves. A node under destruction is no longer const, so its own
// subtrees may be moved out.
template <typename R> ParsedExpression<R>::~ParsedExpression() {
  // Both variables are per thread, so threads that drop trees at the same time do not share a
  // stack or a flag.
  thread_local std::vector<ExpressionPtr<R>> pending;
  thread_local bool draining = false;
  takeSubtrees<R>(*this, pending);
  // Reached in a destructor set off by `next.reset()` further down: its subtrees are now on the
  // shared stack, and the outer loop will release them.
  if (draining)
    return;
  draining = true;
  while (!pending.empty()) {
    // The pointer leaves the stack before it is released, because releasing the last owner runs a
    // destructor that pushes onto this same vector. For `a+b`, `b` goes first, then `a`. A subtree
    // that another tree still owns just loses one reference and stays whole, and a null pointer
    // does nothing.
    ExpressionPtr<R> next = std::move(pending.back());
    pending.pop_back();
    next.reset();
  }
  draining = false;
}

template <typename R> bool operator==(const ParsedExpression<R>& a, const ParsedExpression<R>& b) {
  PendingPairs<R> pending;
  if (!sameFields<R>(a, b, pending))
    return false;
  while (!pending.empty()) {
    // A copy of the pair, not a reference: the pop ends the element's life, and `sameFields` may
    // make the vector grow.
    const auto [x, y] = pending.back();
    pending.pop_back();
    // Two missing subtrees count as equal, a missing and a present one as different. Equal
    // pointers must not be taken as a shortcut to equality, since a shared subtree holding a NaN
    // differs from itself.
    if (!*x || !*y) {
      if (*x || *y)
        return false;
      continue;
    }
    if (!sameFields<R>(**x, **y, pending))
      return false;
  }
  return true;
}

void showsPrec(std::string& out, int, const TaggedName& t) {
  out += tagKeywordText(t.keyword);
  out += ' ';
  out += t.name;
}

void showsPrec(std::string& out, int, const SpecifierQualifier& s) {
  std::visit(
      common::overloaded{
          [&](const BasicSpecifier& b) { out += b.word; },
          [&](const BasicQualifier& q) { out += common::options::showQualifier(q.qualifier); },
          [&](const TaggedSpecifier& t) { showsPrec(out, 0, t.tagged); },
          [&](const TypedefSpecifier& t) { out += t.name; },
      },
      s);
}

void showsPrec(std::string& out, int, const PointerSpecifier& p) {
  out += '*';
  out += translator::compiler::showQualifiers(p.qualifiers);
  // The blank separates the last qualifier from whatever follows, as in `int* const *`. It is also
  // written when this is the last pointer, so the text can end in a blank.
  if (!p.qualifiers.empty())
    out += ' ';
}

HasDIE::HasDIE(file::dwarf::RefDIE ref, file::dwarf::XDIE<file::dwarf::RefDIE> entry)
    : _refDIE(ref),
      _die(std::make_shared<const file::dwarf::XDIE<file::dwarf::RefDIE>>(std::move(entry))) {}

// The result refers into the annotation itself and is valid no longer than that annotation is.
const file::dwarf::RefDIE& refDIE(const TypeAnnotation& annotation) {
  const auto* has = std::get_if<HasDIE>(&annotation);
  if (!has)
    common::internalError("refDIE: the type was made by the debugger and has no entry");
  return has->_refDIE;
}

const file::dwarf::XDIE<file::dwarf::RefDIE>& die(const TypeAnnotation& annotation) {
  const auto* has = std::get_if<HasDIE>(&annotation);
  if (!has)
    common::internalError("die: the type was made by the debugger and has no entry");
  // The entry belongs to the shared pointer, so this reference stays valid while any copy of the
  // annotation still holds the entry.
  return *has->_die;
}

void showsPrec(std::string& out, int, const TypeAnnotation& annotation) {
  std::visit(common::overloaded{
                 [&](const InternalQT&) { out += "internal"; },
                 [&](const HasDIE& h) { file::dwarf::showsPrec(out, 0, h._refDIE); },
             },
             static_cast<const TypeAnnotationNode&>(annotation));
}

DQT::DQT(translator::compiler::XQualType<TypeAnnotation> type)
    : translator::compiler::XQualType<TypeAnnotation>(std::move(type)) {}

DQT voidType() { return DQT({{}, translator::compiler::Void{}, InternalQT{}}); }

// Both levels, the pointer and the `void` it points to, are marked as internal, so asking either
// for its entry through `refDIE` or `die` ends in an internal error.
DQT VoidPointerOf<DQT>::value() {
  return DQT({{}, translator::compiler::Pointer<TypeAnnotation>{voidType()}, InternalQT{}});
}

// The header declares these two instantiations `extern`, and the definitions they need are in this
// file, so trees over another register type need their own pair here.
template struct ParsedExpression<translator::target::nut::Reg>;
template bool operator==(const ParsedExpression<translator::target::nut::Reg>&,
                         const ParsedExpression<translator::target::nut::Reg>&);

} // namespace vornale::debugger::expression
