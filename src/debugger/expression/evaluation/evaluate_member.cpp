/*
 * Rewrites member accesses in two steps that fit together. hoistMemberAccess moves a Deref from
 * beneath a chain of accesses to above it, which leaves the chain standing on a pointer. That is
 * the operand shape reduceMemberAccess needs to add the member's layout offset to the pointer's
 * address and yield an address leaf. Both answer nullopt for a tree they do not take, so an
 * unexpected result means the tree was taken and then failed.
 */
#include "debugger/expression/evaluation/evaluate_member.hpp"

#include "debugger/expression/evaluation/evaluate_read.hpp"
#include "debugger/symbols/debug_info.hpp"
#include "translator/compiler/il/tree/extra.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
using A = ExpressionAttribute;

std::optional<DQT> pointee(const DQT& type) {
  const auto& part = c::typePart(type);
  if (const auto* pointer = std::get_if<c::Pointer<TypeAnnotation>>(&part))
    return DQT(*pointer->pointee);
  return std::nullopt;
}

std::optional<std::int64_t> plainNumber(const translator::expr::Expr& e) {
  if (const auto* number = e.get<translator::expr::Value>())
    return number->value;
  return std::nullopt;
}

// The chain rebuilt over the new innermost operand, the first node of the
// trail outermost.
ExpressionTree rebuiltChain(const std::vector<ExpressionTree>& trail, ExpressionTree operand) {
  // The reverse walk wraps the innermost access first: for (*p).a.b the trail is .b, .a, so p is
  // wrapped in .a and then in .b. An empty trail returns the operand itself.
  for (auto link = trail.rbegin(); link != trail.rend(); ++link) {
    // A copy, so the caller's tree stays intact; the label and type of the link are kept and only
    // its child is replaced. std::get throws if a link is no Unary node.
    auto node = std::get<il::Unary<A>>(link->node());
    node.child = std::move(operand);
    operand = ExpressionTree(std::move(node));
  }
  return operand;
}

} // namespace

ReductionOutcome reduceMemberAccess(const PointerServices& services, const ExpressionTree& tree) {
  const auto access = il::matchFieldAccess(tree);
  if (!access)
    return std::nullopt;
  const auto& [type, operand, key, extracted] = *access;
  const auto& values = services.values;
  const auto record = pointee(il::nodeType(operand));
  // Tested before recordLayouts is dereferenced below.
  if (!record || !values.debugInfo)
    return std::nullopt;
  const auto& layout = recordLayoutOf(*values.recordLayouts, *record);
  if (!layout)
    return std::nullopt;
  const auto member = layout->topLayout.fdrMap.find(key);
  if (member == layout->topLayout.fdrMap.end())
    return std::nullopt;
  // From here on the tree counts as taken, so each further obstacle is an error and no longer
  // nullopt.
  const auto base = operandAddress(values, services.registers, operand, services.evaluationFailure);
  if (!base)
    return std::unexpected(base.error());
  const auto offset = plainNumber(member->second.fieldOffset);
  if (!offset)
    return std::unexpected(services.evaluationFailure());
  const FullAddress at = offsetAddress(services.normalize, *base, *offset);
  const auto& bitField = member->second.fieldDefinition.fieldBitfield;
  if (!bitField)
    return il::pattern::LoadAddress<A>(pdqt(type), at);
  // The address stays that of the field's unit; the position inside the unit travels beside it in
  // the leaf, with the width.
  const auto bitOffset = plainNumber(member->second.bitfieldOffset);
  if (!bitOffset)
    return std::unexpected(services.evaluationFailure());
  return ExpressionTree(
      ConstantLeaf{il::NodeLabel::LoadAddress,
                   il::AttrAddressField<DQT>{pdqt(type), bitField->bitfieldSize, *bitOffset, at}});
}

ReductionOutcome hoistMemberAccess(
    const EvaluatorValues& values,
    const std::function<std::expected<ExpressionTree, std::string>(const ExpressionTree&)>&
        prepareChildren,
    const ExpressionTree& tree) {
  const auto access = il::matchFieldAccess(tree);
  if (!access)
    return std::nullopt;
  const auto [trail, base] = il::fieldAccessTrail(tree);
  const auto dereference = il::matchDeref(base);
  if (!dereference || !values.debugInfo)
    return std::nullopt;
  // Only the existence of a layout is asked for here; the keys of the chain are not looked up
  // until the accesses themselves are reduced.
  if (!recordLayoutOf(*values.recordLayouts, std::get<0>(*dereference)))
    return std::nullopt;
  // The callback receives the whole Deref and must hand back a Deref, since its pointer is taken
  // out again below; anything else is an internal error, not an evaluation failure.
  const auto prepared = prepareChildren(base);
  if (!prepared)
    return prepared;
  const auto pointer = il::matchDeref(*prepared);
  if (!pointer)
    evaluateInternalError("hoistMemberAccess: the prepared dereference is no Deref");
  return il::pattern::Deref<A>(std::get<0>(*access), rebuiltChain(trail, std::get<1>(*pointer)));
}

} // namespace vornale::debugger::expression
