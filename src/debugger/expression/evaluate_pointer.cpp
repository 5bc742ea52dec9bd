#include "debugger/expression/evaluate_pointer.hpp"

#include "debugger/expression/evaluate_fold.hpp"
#include "debugger/expression/evaluate_read.hpp"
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

} // namespace

FullAddress offsetAddress(const NormalizeAddress& normalize, const FullAddress& address,
                          std::int64_t n) {
  return normalize(FullAddress{Address{address._address._unAddress + static_cast<std::uint64_t>(n)},
                               address._memory, address._bank});
}

ReductionOutcome reduceConstantOffset(const PointerServices& services, const ExpressionTree& tree) {
  const auto added = il::matchAdd(tree);
  const auto subtracted = added ? std::nullopt : il::matchSub(tree);
  if (!added && !subtracted)
    return std::nullopt;
  const bool subtract = !added;
  const auto& [type, left, right] = added ? *added : *subtracted;
  const auto n = integerConstant(right);
  if (!n || !isPointer(il::nodeType(left)))
    return std::nullopt;
  const auto address =
      operandAddress(services.values, services.registers, left, services.evaluationFailure);
  if (!address)
    return std::unexpected(address.error());
  const std::int64_t offset =
      subtract ? static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(*n)) : *n;
  return il::pattern::LoadAddress<ExpressionAttribute>(
      type, offsetAddress(services.normalize, *address, offset));
}

} // namespace vornale::debugger::expression
