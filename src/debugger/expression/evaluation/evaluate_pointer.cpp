/*
 * Folds pointer arithmetic into address leaves and distances. Each reduce function matches one
 * kind of node and hands its operands to shared helpers: movedPointer for a pointer and a
 * constant, pointerDifference for two pointers, and plain arithmetic as the last resort of AddPtr
 * and SubPtr. A helper's nullopt means that the next one may try, while an error counts as an
 * answer and ends the search. New addresses go through offsetAddress, so that the target's
 * normalisation is applied to them.
 */
#include "debugger/expression/evaluation/evaluate_pointer.hpp"

#include "debugger/expression/evaluation/evaluate_fold.hpp"
#include "debugger/expression/evaluation/evaluate_read.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;

bool isPointer(const DQT& type) {
  return std::holds_alternative<c::Pointer<TypeAnnotation>>(c::typePart(type));
}

// Enums and bools count as integers here, beside the signed and unsigned types.
bool isIntegral(const DQT& type) {
  const auto& part = c::typePart(type);
  return std::holds_alternative<c::Signed>(part) || std::holds_alternative<c::Unsigned>(part) ||
         std::holds_alternative<c::Bool>(part) ||
         std::holds_alternative<c::Enum<TypeAnnotation>>(part);
}

std::int64_t negated(std::int64_t n) {
  // Negating in unsigned arithmetic avoids signed overflow for the smallest int64, which comes
  // back as itself. Modulo 2^64 that is still right, since adding 2^63 and subtracting it give the
  // same address.
  return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(n));
}

// The pointer left moved by the constant right operand, times the sign;
// nothing when right is no integer constant or left no pointer.
ReductionOutcome movedPointer(const PointerServices& services, const DQT& type,
                              const ExpressionTree& left, const ExpressionTree& right,
                              bool subtract) {
  const auto n = integerConstant(right);
  // Both operand shapes are checked before the address is asked for, so a tree that does not fit
  // yields nullopt and not an address error.
  if (!n || !isPointer(il::nodeType(left)))
    return std::nullopt;
  const auto address =
      operandAddress(services.values, services.registers, left, services.evaluationFailure);
  if (!address)
    return std::unexpected(address.error());
  return il::pattern::LoadAddress<ExpressionAttribute>(
      type, offsetAddress(services.normalize, *address, subtract ? negated(*n) : *n));
}

ReductionOutcome pointerDifference(const PointerServices& services, const DQT& type,
                                   const ExpressionTree& left, const ExpressionTree& right) {
  // The requested type only decides whether the node is taken; the result below gets the index
  // type instead.
  if (!isIntegral(type) || !isPointer(il::nodeType(left)) || !isPointer(il::nodeType(right)))
    return std::nullopt;
  // The left operand is evaluated first, so its error is the one reported when both sides have
  // none.
  const auto from =
      operandAddress(services.values, services.registers, left, services.evaluationFailure);
  if (!from)
    return std::unexpected(from.error());
  const auto to =
      operandAddress(services.values, services.registers, right, services.evaluationFailure);
  if (!to)
    return std::unexpected(to.error());
  // The unsigned difference wraps and the cast gives it back its sign: 0x1200 - 0x1234 is 2^64 -
  // 52, which becomes -52.
  const auto distance =
      static_cast<std::int64_t>(from->_address._unAddress - to->_address._unAddress);
  // The index type is the one of the memory the pointers point into.
  const auto leaf = services.values.valueAssembleModule.get().newValue(
      services.values.targetTypeConfig.get().indexType(il::nodeType(left)), distance);
  if (!leaf)
    return std::unexpected(leaf.error());
  return ExpressionTree(*leaf);
}

ReductionOutcome arithmetic(const PointerServices& services, il::NodeLabel label, const DQT& type,
                            const ExpressionTree& left, const ExpressionTree& right) {
  return foldBinaryOperator(
      FoldServices{services.values.valueAssembleModule.get(), services.evaluationFailure}, label,
      type, left, right);
}

} // namespace

FullAddress offsetAddress(const NormalizeAddress& normalize, const FullAddress& address,
                          std::int64_t n) {
  // A negative n converts to 2^64 + n, so the unsigned sum wraps to the lower address: 0x100 with
  // n = -2 gives 0xFE.
  return normalize(FullAddress{Address{address._address._unAddress + static_cast<std::uint64_t>(n)},
                               address._memory, address._bank});
}

ReductionOutcome reduceConstantOffset(const PointerServices& services, const ExpressionTree& tree) {
  if (const auto added = il::matchAdd(tree)) {
    // The operands are not swapped: with the number on the left and the pointer on the right, the
    // answer is nullopt.
    const auto& [type, left, right] = *added;
    return movedPointer(services, type, left, right, false);
  }
  if (const auto subtracted = il::matchSub(tree)) {
    const auto& [type, left, right] = *subtracted;
    return movedPointer(services, type, left, right, true);
  }
  return std::nullopt;
}

ReductionOutcome reduceAddPtr(const PointerServices& services, const ExpressionTree& tree) {
  const auto node = il::matchAddPtr(tree);
  if (!node)
    return std::nullopt;
  const auto& [type, annotation, left, right] = *node;
  // A set optional may hold an error, for example that of a pointer without an address. It is
  // returned as it is, so arithmetic is not tried after it.
  if (auto moved = movedPointer(services, type, left, right, false))
    return moved;
  return arithmetic(services, il::NodeLabel::Add, type, left, right);
}

ReductionOutcome reduceSubPtr(const PointerServices& services, const ExpressionTree& tree) {
  const auto node = il::matchSubPtr(tree);
  if (!node)
    return std::nullopt;
  const auto& [type, left, right] = *node;
  // The order goes from the special to the general: a constant offset, then the distance of two
  // pointers, then a plain subtraction that takes whatever is left.
  if (auto moved = movedPointer(services, type, left, right, true))
    return moved;
  if (auto difference = pointerDifference(services, type, left, right))
    return difference;
  return arithmetic(services, il::NodeLabel::Sub, type, left, right);
}

ReductionOutcome reducePointerDifference(const PointerServices& services,
                                         const ExpressionTree& tree) {
  const auto node = il::matchSub(tree);
  if (!node)
    return std::nullopt;
  const auto& [type, left, right] = *node;
  // No fallback to arithmetic here: a Sub of anything but two pointers with an integral type is
  // left to other equations.
  return pointerDifference(services, type, left, right);
}

} // namespace vornale::debugger::expression
