/*
 * Brings constants into the form their type's width calls for and rewrites function types whose
 * result or parameters travel through pointers. Widths go through positiveWidth first, so the
 * masks are built from at least one bit. hidden puts the result pointer in place and then hands
 * the changed type to refPassing, which turns the chosen parameters into pointers.
 */
#include "translator/compiler/il/normalize.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "object/expr/reduce.hpp"
#include "translator/compiler/type.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vornale::translator::compiler::il {

namespace {

// The width of the type in bits as typeSize gives it for the label; the
// masks below are computed only for a positive width.
std::int64_t positiveWidth(const TypeSize& typeSize, std::string_view label, const QualType& type) {
  const std::int64_t bits = typeSize(label, type).unBitSize;
  if (bits <= 0)
    common::internalError("normalizeReduce: type " + common::show(type) + " has size " +
                          std::to_string(bits));
  return bits;
}

// The low `bits` bits set: all of them from 64 bits on.
std::uint64_t lowMask(std::int64_t bits) {
  // Shifting a 64-bit number by 64 or more is undefined, so such widths take the full mask; 8 bits
  // give 0xFF.
  return bits < 64 ? (std::uint64_t{1} << bits) - 1 : ~std::uint64_t{0};
}

std::int64_t ensureValue(const expr::Expr& e) {
  const expr::Expr reduced = expr::reduceExpr(expr::baseReduce, e);
  const auto* value = reduced.get<expr::Value>();
  if (!value)
    common::internalError("ensureValue: the constant does not reduce to a value");
  return value->value;
}

} // namespace

ExprRewrite xnormalizeReduce(const TypePredicate& signExtends, const TypeSize& typeSize,
                             const QualType& type) {
  const std::int64_t bits = positiveWidth(typeSize, "normalizeReduce", type);
  const std::uint64_t mask = lowMask(bits);
  // Zero for widths above 64, which avoids an undefined shift and leaves such values unchanged
  // below.
  const std::uint64_t signBit = bits - 1 < 64 ? std::uint64_t{1} << (bits - 1) : 0;
  const bool extends = integralType(type) && signExtends(type);
  // The masks are captured as numbers, so a bad width fails when the rewrite is made, not when it
  // is applied.
  return [mask, signBit, extends](const expr::Expr& e) -> expr::Expr {
    const auto v = static_cast<std::uint64_t>(ensureValue(e));
    // For 8 bits, 0x80 becomes -128 when the type sign-extends and 128 otherwise. Bits above the
    // width are overwritten either way, so 0x180 gives the same two results.
    const std::uint64_t canonical = extends && (v & signBit) != 0 ? v | ~mask : v & mask;
    return expr::Value{static_cast<std::int64_t>(canonical)};
  };
}

namespace normalize_detail {

std::pair<std::uint64_t, std::uint64_t>
valueAndHighBits(const TypeSize& typeSize, const QualType& type, const expr::Expr& value) {
  const auto* plain = value.get<expr::Value>();
  if (!plain)
    common::internalError("valueBitsPreserved: the constant is not a value");
  const std::int64_t bits = positiveWidth(typeSize, "valueBitsPreserved", type);
  // For 16 bits the second number is 0xFFFFFFFFFFFF0000; from 64 bits on there are no high bits
  // and it is zero.
  return {static_cast<std::uint64_t>(plain->value), bits < 64 ? ~lowMask(bits) : 0};
}

// The result refers into the given type; both callers copy it before they change anything.
const FunctionType& requireFunction(std::string_view operation, const Type& type) {
  const auto* function = std::get_if<FunctionType>(&type);
  if (!function)
    common::internalError(std::string(operation) + ": not a function type: " + showType("", type));
  return *function;
}

QualType pointerTo(const QualType& type) { return unqual(Pointer<NoAnnotation>{type}); }

Type refPassing(const TypePredicate& byReference, const TypePredicate& hiddenReturn,
                const Type& type) {
  FunctionType function = requireFunction("refPassingFunType", type);
  std::vector<QualType>& parameters = function.parameters;
  std::size_t first = 0;
  std::size_t last = parameters.size();
  if (hiddenReturn(*function.result)) {
    first = std::min<std::size_t>(1, last);
    // With four parameters and a fixed count of 2, last becomes 3, so only indices 1 and 2 are
    // looked at. The clamp keeps a negative or too large count within the list.
    if (const auto fixed = function.isVariadic.unIsVariadic)
      last = first + static_cast<std::size_t>(std::clamp<std::int64_t>(
                         *fixed, 0, static_cast<std::int64_t>(last - first)));
  }
  for (std::size_t i = first; i < last; ++i)
    if (byReference(parameters[i]))
      parameters[i] = pointerTo(parameters[i]);
  return function;
}

Type hidden(const TypePredicate& byReference, const TypePredicate& hiddenReturn, const Type& type) {
  FunctionType function = requireFunction("hiddenType", type);
  if (hiddenReturn(*function.result)) {
    // Serves as both the new result and the new first parameter: a function from int to S becomes
    // one from pointer to S and int to pointer to S.
    const QualType resultPointer = pointerTo(*function.result);
    function.result = resultPointer;
    function.parameters.insert(function.parameters.begin(), resultPointer);
  }
  return refPassing(byReference, hiddenReturn, function);
}

} // namespace normalize_detail

expr::Expr floatExprValue(float value) {
  // Going through the unsigned 32-bit pattern leaves the upper half zero, even for negative
  // floats: 1.0f gives 0x3F800000 and -0.0f gives 0x80000000, a positive number here.
  return expr::Value{static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(value))};
}

expr::Expr doubleExprValue(double value) { return expr::Value{std::bit_cast<std::int64_t>(value)}; }

} // namespace vornale::translator::compiler::il
