/*
 * Computes the value of an operator node whose operands are already constant leaves. The folds
 * take the numbers out of the leaves, work on 64-bit integers, floats or doubles, and build a new
 * leaf of the node's type. Two outcomes other than a leaf are kept apart: an empty optional says
 * that no fold applies, while a result holding an error says that the fold was the right one and
 * failed. foldBinaryOperator chooses by label, and for division, remainder and right shift the
 * node's type decides as well.
 */
#include "debugger/expression/evaluation/evaluate_fold.hpp"

#include "common/coercion.hpp"
#include "common/util.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <cmath>
#include <limits>
#include <utility>
#include <variant>

namespace vornale::debugger::expression {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using A = ExpressionAttribute;
using translator::clang::IntegerKind;

TreeResult failureOf(const FoldServices& services) { return std::unexpected(services.failure()); }

// Division and right shift treat a type that is neither Signed nor Float, such as a pointer, as
// unsigned.
bool isSignedType(const DQT& type) { return std::holds_alternative<c::Signed>(c::typePart(type)); }
bool isFloatingType(const DQT& type) { return std::holds_alternative<c::Float>(c::typePart(type)); }

// The 64-bit operations, wrapping modulo 2^64.
std::int64_t wrappingAdd(std::int64_t a, std::int64_t b) {
  // Signed overflow is undefined in C++, so the sum is formed on unsigned numbers: the largest
  // number plus 1 gives the most negative one.
  return common::toSigned(common::toUnsigned(a) + common::toUnsigned(b));
}
std::int64_t wrappingSubtract(std::int64_t a, std::int64_t b) {
  return common::toSigned(common::toUnsigned(a) - common::toUnsigned(b));
}
std::int64_t wrappingMultiply(std::int64_t a, std::int64_t b) {
  return common::toSigned(common::toUnsigned(a) * common::toUnsigned(b));
}
std::int64_t bitAnd(std::int64_t a, std::int64_t b) { return a & b; }
std::int64_t bitOr(std::int64_t a, std::int64_t b) { return a | b; }
std::int64_t bitXor(std::int64_t a, std::int64_t b) { return a ^ b; }

// C's truncating quotient and remainder; the most negative number by -1,
// which traps on the host, wraps to itself with the remainder 0.
std::int64_t signedQuotient(std::int64_t a, std::int64_t b) {
  if (b == -1)
    return common::toSigned(0 - common::toUnsigned(a));
  return a / b;
}
std::int64_t signedRemainder(std::int64_t a, std::int64_t b) { return b == -1 ? 0 : a % b; }
// None of the four quotient and remainder functions checks for a zero divisor; foldDivision
// refuses it before calling them.
std::uint64_t unsignedQuotient(std::uint64_t a, std::uint64_t b) { return a / b; }
std::uint64_t unsignedRemainder(std::uint64_t a, std::uint64_t b) { return a % b; }

// x - y·floor(x/y), of the sign of y. Without an exact quotient (a zero
// divisor, an infinite or NaN operand) it is NaN, never a trap.
template <typename X> X flooredRemainder(X x, X y) {
  if (y == 0 || !std::isfinite(x) || !std::isfinite(y))
    return std::numeric_limits<X>::quiet_NaN();
  X r = std::fmod(x, y);
  // fmod gives the remainder the sign of x, so a nonzero remainder of the other sign is moved by
  // one divisor: for -7 and 3, fmod gives -1 and the result is 2. The integer remainder stays
  // truncating and gives -1.
  if (r != 0 && (r < 0) != (y < 0))
    r += y;
  return r;
}

// A width of 32 is named long here, not int. Widths without a kind, such as 24, give nothing.
std::optional<IntegerKind> signedKindOfWidth(std::int64_t width) {
  switch (width) {
  case 8: return IntegerKind::IntegerSChar;
  case 16: return IntegerKind::IntegerShort;
  case 32: return IntegerKind::IntegerLong;
  case 64: return IntegerKind::IntegerLongLong;
  case 128: return IntegerKind::IntegerInt128;
  default: return std::nullopt;
  }
}

} // namespace

// --- Constant leaves -----------------------------------------------------------------

std::optional<std::int64_t> integerConstant(const ExpressionTree& tree) {
  const auto constant = il::matchLoadConst(tree);
  if (!constant)
    return std::nullopt;
  // A constant leaf can hold something other than a plain number. It then has no integer here,
  // although constantTruthValue counts it as true.
  const auto* number = std::get<1>(*constant).template get<translator::expr::Value>();
  if (!number)
    return std::nullopt;
  return number->value;
}

std::optional<float> floatConstant(const ExpressionTree& tree) {
  const auto constant = il::matchLoadFloat(tree);
  if (!constant)
    return std::nullopt;
  return std::get<1>(*constant);
}

std::optional<double> doubleConstant(const ExpressionTree& tree) {
  const auto constant = il::matchLoadDouble(tree);
  if (!constant)
    return std::nullopt;
  return std::get<1>(*constant);
}

TreeResult integerLeaf(const FoldServices& services, const DQT& type, std::int64_t n) {
  // The folds pass their 64-bit result without cutting it to the type's width; making a leaf of
  // that type is left to newValue, whose error is passed on as it is.
  auto leaf = services.values.newValue(type, n);
  if (!leaf)
    return std::unexpected(std::move(leaf).error());
  return ExpressionTree(*std::move(leaf));
}

// --- Primitives ------------------------------------------------------------------

std::int64_t shiftLeftInt64(std::int64_t a, std::int64_t b) {
  // C++ leaves shifts by 64 or more undefined, so they are answered here. A negative count passes
  // this test and is taken modulo 64: -1 shifts by 63.
  if (b >= 64)
    return 0;
  return common::toSigned(common::toUnsigned(a) << (common::toUnsigned(b) & 63));
}

std::int64_t shiftRightInt64(std::int64_t a, std::int64_t b) {
  // Every bit has been shifted out and only copies of the sign are left: -1 for a negative number,
  // otherwise 0.
  if (b >= 64)
    return a < 0 ? -1 : 0;
  // >> of a negative signed number is arithmetic since C++20.
  return a >> (common::toUnsigned(b) & 63);
}

std::int64_t shiftRightLogical64(std::int64_t a, std::int64_t b) {
  if (b >= 64)
    return 0;
  // Zeros come in from the left, so -1 shifted by 1 is the largest positive number, where the
  // arithmetic shift would leave -1.
  return common::toSigned(common::toUnsigned(a) >> (common::toUnsigned(b) & 63));
}

// Each label gives the operation in both precisions, and the operand leaves decide later which one
// runs. Division by zero is no error here, unlike in foldDivision: IEEE arithmetic gives an
// infinity or NaN.
std::optional<FloatingOperations> floatOperations(il::NodeLabel label) {
  using L = il::NodeLabel;
  switch (label) {
  case L::Add:
    return FloatingOperations{[](float x, float y) { return x + y; },
                              [](double x, double y) { return x + y; }};
  case L::Sub:
    return FloatingOperations{[](float x, float y) { return x - y; },
                              [](double x, double y) { return x - y; }};
  case L::Mul:
    return FloatingOperations{[](float x, float y) { return x * y; },
                              [](double x, double y) { return x * y; }};
  case L::Div:
    return FloatingOperations{[](float x, float y) { return x / y; },
                              [](double x, double y) { return x / y; }};
  case L::Mod: return FloatingOperations{flooredRemainder<float>, flooredRemainder<double>};
  default: return std::nullopt;
  }
}

// Splits the low bytes off v as a signed number and returns them with the rest of v. For one byte
// of 0x1FF the piece is 0xFF, read as -1, and the rest is 1.
SignedPiece takeSignedBytes(std::int64_t count, std::int64_t v) {
  const std::int64_t width = count * 8;
  std::int64_t piece = v;
  // The mask is only formed for widths below 64, since shifting 1ULL by 64 is undefined; from 64
  // bits on, v itself is the piece.
  if (width <= 0)
    piece = 0;
  else if (width < 64)
    piece = common::signExtend(static_cast<int>(width),
                               common::toSigned(common::toUnsigned(v) & ((1ULL << width) - 1)));
  // The rest is computed before the kind is looked up, so that a width without a kind still
  // returns it beside the error. Three bytes, for example, fail for the piece but still move v on
  // by 24 bits.
  const std::int64_t remaining = shiftRightInt64(v, width);
  const auto kind = signedKindOfWidth(width);
  if (!kind)
    return {std::unexpected("no signed integer kind of " + std::to_string(width) + " bits"),
            remaining};
  const DQT type(c::XQualType<TypeAnnotation>{
      {}, c::Signed{common::BitSize{width}, *kind, std::nullopt}, InternalQT{}});
  return {IntegralValue<translator::target::nut::Reg, DQT>{std::nullopt, type, piece}, remaining};
}

std::optional<std::int64_t> constantTruthValue(const ExpressionTree& tree) {
  if (const auto constant = il::matchLoadConst(tree)) {
    const auto* number = std::get<1>(*constant).template get<translator::expr::Value>();
    // The condition covers the whole conjunction, so a constant that is not a number counts as
    // true.
    return number && number->value == 0 ? 0 : 1;
  }
  // Negative zero equals 0 and is false; NaN equals nothing and is therefore true.
  if (const auto f = floatConstant(tree))
    return *f == 0.0f ? 0 : 1;
  if (const auto d = doubleConstant(tree))
    return *d == 0.0 ? 0 : 1;
  if (const auto address = il::matchLoadAddress(tree)) {
    const FullAddress& at = std::get<1>(*address);
    // Address 0 is false only without a bank; with one it counts as true.
    return at._address._unAddress == 0 && !at._bank ? 0 : 1;
  }
  return std::nullopt;
}

// Turns a step of 1 on a pointer into the size of what it points to: for a 4-byte pointee the
// constant 1 becomes 4 and keeps its own type. Other constants and operands that are not pointers
// come back unchanged.
ExpressionTree pointerStep(const ValueAssembleModule& values, const DQT& operandType,
                           const ExpressionTree& tree) {
  const auto constant = il::matchLoadConst(tree);
  // An empty optional is unequal to 1, so a constant that is not a number also leaves here.
  if (!constant || integerConstant(tree) != 1)
    return tree;
  const auto& part = c::typePart(operandType);
  const auto* pointer = std::get_if<c::Pointer<TypeAnnotation>>(&part);
  if (!pointer)
    return tree;
  const auto size = values.typeLookup.get().sizeOf(DQT(*pointer->pointee));
  return p::LoadConst<A>(std::get<0>(*constant), translator::expr::Value{common::toSigned(size)});
}

// --- Binary folds ----------------------------------------------------------------------

TreeResult foldIntegral(const FoldServices& services, IntegerOperation op, const DQT& type,
                        const ExpressionTree& left, const ExpressionTree& right) {
  // The right operand is read only if the left one is an integer, so the single test of b covers
  // both.
  const auto a = integerConstant(left);
  const auto b = a ? integerConstant(right) : std::nullopt;
  if (!b)
    return failureOf(services);
  return integerLeaf(services, type, op(*a, *b));
}

TreeResult foldAnd(const FoldServices& services, const DQT& type, const ExpressionTree& left,
                   const ExpressionTree& right) {
  return foldIntegral(services, bitAnd, type, left, right);
}

TreeResult foldOr(const FoldServices& services, const DQT& type, const ExpressionTree& left,
                  const ExpressionTree& right) {
  return foldIntegral(services, bitOr, type, left, right);
}

TreeResult foldArithmetic(const FoldServices& services, IntegerOperation intOp,
                          std::optional<FloatingOperations> floating, const DQT& type,
                          const ExpressionTree& left, const ExpressionTree& right) {
  // The leaves, not the node's type, select integer arithmetic. An integer paired with a floating
  // leaf falls through to foldFloating and fails there.
  if (const auto a = integerConstant(left))
    if (const auto b = integerConstant(right))
      return integerLeaf(services, type, intOp(*a, *b));
  if (!floating)
    return failureOf(services);
  return foldFloating(services, *floating, type, left, right);
}

TreeResult foldFloating(const FoldServices& services, FloatingOperations floating, const DQT& type,
                        const ExpressionTree& left, const ExpressionTree& right) {
  // Both leaves must have the same precision. No conversion is made here, so a float beside a
  // double is a failure.
  if (const auto f = floatConstant(left))
    if (const auto g = floatConstant(right))
      return p::LoadFloat<A>(type, floating.single(*f, *g));
  if (const auto d = doubleConstant(left))
    if (const auto e = doubleConstant(right))
      return p::LoadDouble<A>(type, floating.twice(*d, *e));
  return failureOf(services);
}

TreeResult foldDivision(const FoldServices& services, IntegerOperation signedOp,
                        UnsignedOperation unsignedOp, const DQT& type, const ExpressionTree& left,
                        const ExpressionTree& right) {
  const auto b = integerConstant(right);
  if (!b)
    return failureOf(services);
  // The divisor is examined before the dividend is read, so a zero divisor is reported even if the
  // left operand is not an integer constant.
  if (*b == 0)
    return std::unexpected(std::string("division by zero"));
  const auto a = integerConstant(left);
  if (!a)
    return failureOf(services);
  // The type matters for negative numbers: -7 / 2 is -3 when signed, but as unsigned -7 stands for
  // 2^64 - 7 and the quotient is 9223372036854775804.
  if (isSignedType(type) || isFloatingType(type))
    return integerLeaf(services, type, signedOp(*a, *b));
  return integerLeaf(services, type,
                     common::toSigned(unsignedOp(common::toUnsigned(*a), common::toUnsigned(*b))));
}

TreeResult foldShiftRight(const FoldServices& services, const DQT& type, const ExpressionTree& left,
                          const ExpressionTree& right) {
  // For -8 shifted by 1, a signed type gives -4 and an unsigned one 0x7FFFFFFFFFFFFFFC.
  const bool arithmetic = isSignedType(type) || isFloatingType(type);
  return foldIntegral(services, arithmetic ? shiftRightInt64 : shiftRightLogical64, type, left,
                      right);
}

// The outer optional is empty only for a label that has no fold here. Operands that do not suit a
// known label give a set optional that holds the failure.
std::optional<TreeResult> foldBinaryOperator(const FoldServices& services, il::NodeLabel label,
                                             const DQT& type, const ExpressionTree& left,
                                             const ExpressionTree& right) {
  using L = il::NodeLabel;
  switch (label) {
  case L::Add:
    return foldArithmetic(services, wrappingAdd, floatOperations(label), type, left, right);
  case L::Sub:
    return foldArithmetic(services, wrappingSubtract, floatOperations(label), type, left, right);
  case L::Mul:
    return foldArithmetic(services, wrappingMultiply, floatOperations(label), type, left, right);
  case L::And: return foldAnd(services, type, left, right);
  case L::Or: return foldOr(services, type, left, right);
  case L::Xor: return foldIntegral(services, bitXor, type, left, right);
  case L::Shl: return foldIntegral(services, shiftLeftInt64, type, left, right);
  case L::Shr: return foldShiftRight(services, type, left, right);
  case L::Div:
  case L::Mod:
    // Here the node's type decides before the leaves are looked at, so integer leaves under a
    // floating type fail instead of being divided as integers. The dereference relies on
    // floatOperations having entries for both of these labels.
    if (isFloatingType(type))
      return foldFloating(services, *floatOperations(label), type, left, right);
    if (label == L::Div)
      return foldDivision(services, signedQuotient, unsignedQuotient, type, left, right);
    return foldDivision(services, signedRemainder, unsignedRemainder, type, left, right);
  default: return std::nullopt;
  }
}

// --- Unary folds -----------------------------------------------------------------------

std::optional<TreeResult> foldComplement(const FoldServices& services, const DQT& type,
                                         const ExpressionTree& operand) {
  const auto n = integerConstant(operand);
  if (!n)
    return std::nullopt;
  return integerLeaf(services, type, ~*n);
}

std::optional<TreeResult> foldNegation(const FoldServices& services, const DQT& type,
                                       const ExpressionTree& operand) {
  // Subtracting from an unsigned zero avoids overflow; the most negative number stays itself.
  if (const auto n = integerConstant(operand))
    return integerLeaf(services, type, common::toSigned(0 - common::toUnsigned(*n)));
  // A real negation, not a subtraction from zero, so 0.0 becomes -0.0.
  if (const auto f = floatConstant(operand))
    return p::LoadFloat<A>(type, -*f);
  if (const auto d = doubleConstant(operand))
    return p::LoadDouble<A>(type, -*d);
  return std::nullopt;
}

std::optional<TreeResult> foldLogicalNot(const FoldServices& services, const DQT& type,
                                         const ExpressionTree& operand) {
  // This goes by truth value, so floating and address leaves can be negated too, and the result is
  // an integer 0 or 1 in each case.
  const auto truth = constantTruthValue(operand);
  if (!truth)
    return std::nullopt;
  return integerLeaf(services, type, *truth == 0 ? 1 : 0);
}

// Only the measured type is needed and no operand tree is taken, so an operand's side effects
// cannot happen here. A 32-bit int gives 4.
TreeResult foldSizeOf(const FoldServices& services, const DQT& type, const DQT& measured) {
  return integerLeaf(services, type,
                     common::toSigned(services.values.typeLookup.get().sizeOf(measured)));
}

} // namespace vornale::debugger::expression
