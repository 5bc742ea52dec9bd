/*
 * Reduces a cast node to a constant of its target type. reduceCast tries the operand as a float,
 * double and integer constant, then as an address, and hands the number to castFloating or
 * castInteger. These build floating leaves directly and leave other targets to newValue, whose
 * errors pass through. An empty outcome means that the tree is no cast; an error means that it is
 * one that can't be evaluated.
 */
#include "debugger/expression/evaluation/evaluate_cast.hpp"

#include "common/coercion.hpp"
#include "debugger/expression/evaluation/evaluate_fold.hpp"
#include "debugger/expression/evaluation/evaluate_variable_location.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <cmath>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
using translator::target::nut::Reg;
using A = ExpressionAttribute;

// The number of bits of a floating target type, none for other types.
std::optional<std::int64_t> floatBits(const DQT& type) {
  const auto& part = c::typePart(type);
  const auto* floating = std::get_if<c::Float>(&part);
  if (!floating)
    return std::nullopt;
  return floating->size.unBitSize;
}

ReductionOutcome fromLeaf(std::expected<ConstantLeaf, std::string> leaf) {
  if (!leaf)
    return std::unexpected(std::move(leaf.error()));
  return ExpressionTree(std::move(*leaf));
}

// A floating constant as a constant of the target type.
ReductionOutcome castFloating(const ValueAssembleModule& values, const DQT& target, double x) {
  const auto bits = floatBits(target);
  // floatBits is empty for a target that isn't floating, and an empty optional equals neither 64
  // nor 32, so such targets fall through to the integer paths.
  if (bits == 64)
    return il::pattern::LoadDouble<A>(target, x);
  if (bits == 32)
    return il::pattern::LoadFloat<A>(target, static_cast<float>(x));
  // C converts to _Bool by comparing with zero: NaN is true.
  if (std::holds_alternative<c::Bool>(c::typePart(target)))
    return fromLeaf(values.newValue(target, x != 0.0 || std::isnan(x) ? 1 : 0));
  return fromLeaf(values.newValue(target, truncateToInteger(x)));
}

// An integer of the source type as a constant of the target type.
ReductionOutcome castInteger(const ValueAssembleModule& values, const DQT& target,
                             const DQT& source, std::int64_t n) {
  const auto bits = floatBits(target);
  if (bits == 64)
    return il::pattern::LoadDouble<A>(target, static_cast<double>(n));
  if (bits == 32)
    return il::pattern::LoadFloat<A>(target, static_cast<float>(n));
  // A floating target of a width other than 32 or 64 also goes this way, with the number unmasked.
  if (std::holds_alternative<c::Signed>(c::typePart(target)) || bits)
    return fromLeaf(values.newValue(target, n));
  const TypeLookup& lookup = values.typeLookup.get();
  const std::int64_t targetBits = lookup.typeSize(target);
  // Widening to an unsigned or pointer target keeps the sign bits just up to the target's width: a
  // signed char of -1 cast to a 16-bit unsigned type becomes 65535. At 64 bits there is nothing to
  // cut, and the shift would be undefined.
  if (targetBits > lookup.typeSize(source) && targetBits < 64)
    n = common::toSigned(common::toUnsigned(n) & ((std::uint64_t{1} << targetBits) - 1));
  return fromLeaf(values.newValue(target, n));
}

// The type and number of an address leaf or of a variable's address; a
// bit-field address has none.
std::optional<std::expected<std::pair<DQT, std::int64_t>, std::string>>
castOperandAddress(const PointerServices& services, const ExpressionTree& operand) {
  // There are three outcomes: empty when the operand is neither an address nor a variable, an
  // error when a variable's address can't be found, else the pair. The type goes along because
  // castInteger compares its size with the target's.
  if (const auto* address =
          leafAttribute<il::AttrAddress<DQT>>(operand, il::NodeLabel::LoadAddress))
    return std::pair{address->type,
                     static_cast<std::int64_t>(address->address._address._unAddress)};
  if (!leafAttribute<VariableAttribute>(operand, il::NodeLabel::RefVar))
    return std::nullopt;
  const auto value = varAddress(services.values, services.registers, operand);
  if (!value)
    return std::unexpected(value.error());
  const auto& address = std::get<AddressValue<DQT>>(*value);
  return std::pair{address.type, static_cast<std::int64_t>(address.address._address._unAddress)};
}

} // namespace

std::int64_t truncateToInteger(double x) {
  // Must come first: the conversion of an infinity or NaN to an integer is undefined in C++.
  if (!std::isfinite(x))
    return 0;
  constexpr double twoTo63 = 9223372036854775808.0;
  constexpr double twoTo64 = 18446744073709551616.0;
  const double whole = std::trunc(x);
  // The upper bound is excluded because 2^63 is a double but no std::int64_t.
  if (whole >= -twoTo63 && whole < twoTo63)
    return static_cast<std::int64_t>(whole);
  // Past 64 bits the value wraps: its residue modulo 2^64 is exact.
  double residue = std::fmod(whole, twoTo64);
  // fmod keeps the sign of its first argument. For -(2^63 + 2048) the residue is the number
  // itself, and adding 2^64 gives 2^63 - 2048, which the unsigned conversion can take.
  if (residue < 0)
    residue += twoTo64;
  return common::toSigned(static_cast<std::uint64_t>(residue));
}

ReductionOutcome reduceCast(const PointerServices& services, const ExpressionTree& tree) {
  const auto node = il::matchCast(tree);
  if (!node)
    return std::nullopt;
  const auto& [target, kind, operand] = *node;
  const ValueAssembleModule& values = services.values.valueAssembleModule.get();
  if (const auto f = floatConstant(operand))
    return castFloating(values, target, *f);
  if (const auto d = doubleConstant(operand))
    return castFloating(values, target, *d);
  if (const auto n = integerConstant(operand))
    return castInteger(values, target, il::nodeType(operand), *n);
  const auto address = castOperandAddress(services, operand);
  if (!address)
    return std::unexpected(services.evaluationFailure());
  if (!*address)
    return std::unexpected(address->error());
  return castInteger(values, target, (*address)->first, (*address)->second);
}

} // namespace vornale::debugger::expression
