#include "debugger/expression/evaluation/evaluate_fold.hpp"

#include "common/coercion.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
using LazyAttr =
    il::AttrLazyTree<kernel::FoundObject, translator::target::nut::Reg, DQT, kernel::FoundObject>;

// The tree that a deferred leaf holds, if the tree is one.
const ExpressionTree* deferredTree(const ExpressionTree& tree) {
  const auto* leaf = std::get_if<il::Leaf<ExpressionAttribute>>(&tree.node());
  if (!leaf || leaf->label != il::NodeLabel::LazyTree)
    return nullptr;
  const auto* deferred = std::get_if<LazyAttr>(&leaf->attr);
  return deferred ? &deferred->tree : nullptr;
}

// The deferred right operand of && or ||, reduced, as the constant 0 or 1
// of the operator's type.
TreeResult lazyLogical(const FoldServices& services, const ReduceDeferred& reduce, const DQT& type,
                       const ExpressionTree& right) {
  // The preparation pass defers the right operand of every && and ||.
  const ExpressionTree* deferred = deferredTree(right);
  if (!deferred)
    evaluateInternalError("lazyLogical: a right operand that is not deferred");
  const auto reduced = reduce(*deferred);
  if (!reduced)
    return reduced;
  const auto truth = constantTruthValue(*reduced);
  if (!truth)
    return std::unexpected(services.failure());
  return integerLeaf(services, type, *truth);
}

TreeResult truthLeaf(const EvaluatorValues& shared, bool truth) {
  const auto& leaf = truth ? shared.intOne.get() : shared.intZero.get();
  if (!leaf)
    return std::unexpected(leaf.error());
  return ExpressionTree(*leaf);
}

// An integer constant, or an address leaf by its address number: pointers
// compare as their difference is taken, whatever their memories and banks.
std::optional<std::int64_t> comparedInteger(const ExpressionTree& tree) {
  if (const auto address = il::matchLoadAddress(tree))
    return common::toSigned(std::get<1>(*address)._address._unAddress);
  return integerConstant(tree);
}

template <typename X>
TreeResult compared(const FoldServices& services, const EvaluatorValues& shared,
                    il::Comparison comparison, const std::optional<X>& a,
                    const std::optional<X>& b) {
  if (!a || !b)
    return std::unexpected(services.failure());
  return truthLeaf(shared, il::compareWith(comparison, *a, *b));
}

} // namespace

TreeResult foldComparison(const FoldServices& services, const EvaluatorValues& shared,
                          const DQT& type, il::Comparison comparison, const ExpressionTree& left,
                          const ExpressionTree& right) {
  const auto& part = c::typePart(type);
  if (const auto* floating = std::get_if<c::Float>(&part)) {
    if (floating->size.unBitSize == 64)
      return compared(services, shared, comparison, doubleConstant(left), doubleConstant(right));
    if (floating->size.unBitSize == 32)
      return compared(services, shared, comparison, floatConstant(left), floatConstant(right));
  }
  const auto a = comparedInteger(left);
  const auto b = a ? comparedInteger(right) : std::nullopt;
  if (std::holds_alternative<c::Signed>(part))
    return compared(services, shared, comparison, a, b);
  const auto unsignedOf = [](const std::optional<std::int64_t>& n) -> std::optional<std::uint64_t> {
    if (!n)
      return std::nullopt;
    return common::toUnsigned(*n);
  };
  return compared(services, shared, comparison, unsignedOf(a), unsignedOf(b));
}

std::optional<TreeResult> foldLogicalAnd(const FoldServices& services, const ReduceDeferred& reduce,
                                         const DQT& type, const ExpressionTree& left,
                                         const ExpressionTree& right) {
  const auto truth = constantTruthValue(left);
  if (!truth)
    return std::nullopt;
  if (*truth == 0)
    return integerLeaf(services, type, 0);
  return lazyLogical(services, reduce, type, right);
}

std::optional<TreeResult> foldLogicalOr(const FoldServices& services, const ReduceDeferred& reduce,
                                        const DQT& type, const ExpressionTree& left,
                                        const ExpressionTree& right) {
  const auto truth = constantTruthValue(left);
  if (!truth)
    return std::nullopt;
  if (*truth != 0)
    return integerLeaf(services, type, 1);
  return lazyLogical(services, reduce, type, right);
}

std::optional<TreeResult> foldConditional(const ReduceDeferred& reduce, const DQT& type,
                                          const ExpressionTree& condition,
                                          const ExpressionTree& ifTrue,
                                          const ExpressionTree& ifFalse) {
  const ExpressionTree* deferredTrue = deferredTree(ifTrue);
  const ExpressionTree* deferredFalse = deferredTree(ifFalse);
  const auto truth = constantTruthValue(condition);
  if (!deferredTrue || !deferredFalse || !truth)
    return std::nullopt;
  const auto reduced = reduce(*truth != 0 ? *deferredTrue : *deferredFalse);
  if (!reduced)
    return reduced;
  return il::setNodeType(*reduced, type);
}

} // namespace vornale::debugger::expression
