/*
 * Rewrites compound assignments and steps such as += and ++ into a plain store of a computed
 * value, and reduces that store through the reduceTree callback. il::opAsg splits the tree into
 * target, right side and a builder for the operation. Three forms follow: with separate operand
 * and calculation types, without them, and postfix, which must yield the value from before the
 * store.
 */
#include "debugger/expression/evaluation/evaluate_compound.hpp"

#include "debugger/expression/evaluation/evaluate.hpp"
#include "debugger/expression/evaluation/evaluate_fold.hpp"
#include "translator/compiler/il/cast.hpp"

namespace vornale::debugger::expression {
namespace {

namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using A = ExpressionAttribute;

ExpressionTree stepped(const EvaluatorValues& values, const OpAsgParts& parts) {
  return pointerStep(values.valueAssembleModule.get(), parts.operationType, parts.right);
}

ExpressionTree storeOf(const OpAsgParts& parts, const ExpressionTree& value) {
  return p::Store<A>(parts.operationType, parts.target, value);
}

// The tree converted to the type, when it has another one.
ExpressionTree convertedTo(const DQT& type, const DQT& from, const ExpressionTree& tree) {
  if (type == from)
    return tree;
  return p::Cast<A>(type, il::castKind(type, from), tree);
}

} // namespace

// Requires assignmentTypes to be set. An unsigned char of 200 with += 100 is read as a char,
// converted to int, added to 300, and converted back to 44 for the store.
ExpressionTree typedCompoundValue(const OpAsgParts& parts) {
  const auto& [operandType, calculationType] = *parts.assignmentTypes;
  const DQT& assigned = parts.operationType;
  // The target holds a value of its own type: reading it as the promoted
  // operand type would read beyond a char.
  const ExpressionTree read =
      convertedTo(operandType, assigned, p::Deref<A>(assigned, parts.target));
  const ExpressionTree operation = parts.baseBuilder(calculationType, read, parts.right);
  return convertedTo(assigned, calculationType, operation);
}

ExpressionTree compoundValue(const EvaluatorValues& values, const OpAsgParts& parts) {
  return parts.baseBuilder(parts.operationType, p::Deref<A>(parts.operationType, parts.target),
                           stepped(values, parts));
}

// Builds on the value already read, not on a new read of the target, so the stored result and the
// returned old value come from the same read.
ExpressionTree postfixValue(const EvaluatorValues& values, const OpAsgParts& parts,
                            const ExpressionTree& oldValue) {
  return parts.baseBuilder(parts.operationType, oldValue, stepped(values, parts));
}

ReductionOutcome reduceCompoundAssignment(const EvaluatorValues& values,
                                          const ReduceTree& reduceTree,
                                          const ExpressionTree& tree) {
  const auto parts = il::opAsg(values.targetTypeConfig.get(), tree);
  if (!parts)
    return std::nullopt;
  // Tested before postfix, so an assignment with its own types yields what its store reduces to.
  if (parts->assignmentTypes)
    return reduceTree(storeOf(*parts, typedCompoundValue(*parts)));
  if (!parts->postfix)
    return reduceTree(storeOf(*parts, compoundValue(values, *parts)));
  // The old value has to be reduced before the store, since a later read would see the new one. If
  // the read fails, nothing has been stored.
  const auto oldValue = reduceTree(p::Deref<A>(parts->operationType, parts->target));
  if (!oldValue)
    return oldValue;
  // The store is reduced for its effect: its failure is passed on, its value is dropped. For i++
  // with i at 5, 6 is stored and 5 returned.
  if (const auto stored = reduceTree(storeOf(*parts, postfixValue(values, *parts, *oldValue)));
      !stored)
    return stored;
  return oldValue;
}

} // namespace vornale::debugger::expression
