#include "object/expr/operators.hpp"

#include <bit>
#include <limits>

namespace vornale::translator::expr {

namespace {

using common::expression::Op;
using u64 = std::uint64_t;

std::int64_t wrap(u64 v) { return static_cast<std::int64_t>(v); }

Folded foldAdd(std::int64_t a, std::int64_t b) { return wrap(u64(a) + u64(b)); }
Folded foldSub(std::int64_t a, std::int64_t b) { return wrap(u64(a) - u64(b)); }
Folded foldMul(std::int64_t a, std::int64_t b) { return wrap(u64(a) * u64(b)); }

Folded foldDiv(std::int64_t a, std::int64_t b) {
  if (b == 0)
    return std::unexpected(exprError("divide by zero"));
  if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
    return std::unexpected(exprError("arithmetic overflow"));
  return a / b;
}

Folded foldMod(std::int64_t a, std::int64_t b) {
  if (b == 0)
    return std::unexpected(exprError("divide by zero"));
  if (b == -1)
    return 0;
  return a % b;
}

Folded foldAnd(std::int64_t a, std::int64_t b) { return a & b; }
Folded foldOr(std::int64_t a, std::int64_t b) { return a | b; }
Folded foldXor(std::int64_t a, std::int64_t b) { return a ^ b; }

template <std::int64_t (*F)(std::int64_t, std::int64_t)>
Folded total(std::int64_t a, std::int64_t b) {
  return F(a, b);
}

std::int64_t foldChs(std::int64_t a) { return wrap(0 - u64(a)); }
std::int64_t foldComplement(std::int64_t a) { return ~a; }
std::int64_t foldLognot(std::int64_t a) { return a == 0 ? 1 : 0; }

// A shift count below 0 keeps its low six bits.
std::int64_t shiftCount(std::int64_t b) { return b < 0 ? (b & 63) : b; }

// 2^n for a bit index, negative indices counted modulo 64; 0 beyond bit 63.
std::int64_t bitMask(std::int64_t n) { return shiftLeft_fn(1, n); }

const Value* plain(const Expr& e) { return e.get<Value>(); }

} // namespace

std::int64_t shiftLeft_fn(std::int64_t a, std::int64_t b) {
  const std::int64_t n = shiftCount(b);
  return n >= 64 ? 0 : wrap(u64(a) << n);
}

std::int64_t shiftRight_fn(std::int64_t a, std::int64_t b) {
  const std::int64_t n = shiftCount(b);
  if (n >= 64)
    return a < 0 ? -1 : 0;
  return a >> n;
}

std::int64_t eq_fn(std::int64_t a, std::int64_t b) { return a == b; }
std::int64_t neq_fn(std::int64_t a, std::int64_t b) { return a != b; }
std::int64_t lt_fn(std::int64_t a, std::int64_t b) { return a < b; }
std::int64_t lte_fn(std::int64_t a, std::int64_t b) { return a <= b; }
std::int64_t gt_fn(std::int64_t a, std::int64_t b) { return a > b; }
std::int64_t gte_fn(std::int64_t a, std::int64_t b) { return a >= b; }

const BinaryOperator eaddOperator{Op::Add, foldAdd};
const BinaryOperator esubOperator{Op::Sub, foldSub};
const BinaryOperator multiplyOperator{Op::Mul, foldMul};
const BinaryOperator divideOperator{Op::Div, foldDiv};
const BinaryOperator moduloOperator{Op::Mod, foldMod};
const BinaryOperator ebitandOperator{Op::And, foldAnd};
const BinaryOperator ebitorOperator{Op::Or, foldOr};
const BinaryOperator ebitxorOperator{Op::Xor, foldXor};
const BinaryOperator shiftLeftOperator{Op::LeftShift, total<shiftLeft_fn>};
const BinaryOperator shiftRightOperator{Op::RightShift, total<shiftRight_fn>};
const BinaryOperator eqOperator{Op::EQ, total<eq_fn>};
const BinaryOperator neqOperator{Op::NE, total<neq_fn>};
const BinaryOperator ltOperator{Op::LT, total<lt_fn>};
const BinaryOperator lteOperator{Op::LE, total<lte_fn>};
const BinaryOperator gtOperator{Op::GT, total<gt_fn>};
const BinaryOperator gteOperator{Op::GE, total<gte_fn>};
const UnaryOperator chsOperator{Op::Sub, foldChs};
const UnaryOperator ebitcomplementOperator{Op::BitNot, foldComplement};
const UnaryOperator lognotOperator{Op::Bang, foldLognot};

Expr foldBinary(const BinaryOperator& op, std::int64_t a, std::int64_t b) {
  Folded folded = op.fold(a, b);
  if (!folded)
    return Bottom{std::nullopt, std::move(folded.error())};
  return Value{*folded};
}

Expr applyBinary(const BinaryOperator& op, const Expr& left, const Expr& right) {
  const Value* a = plain(left);
  const Value* b = a ? plain(right) : nullptr;
  if (!b)
    return Binary{op, left, right};
  return foldBinary(op, a->value, b->value);
}

Expr applyUnary(const UnaryOperator& op, const Expr& operand) {
  if (const Value* a = plain(operand))
    return Value{op.fold(a->value)};
  return Unary{op, operand};
}

Expr eadd(const Expr& l, const Expr& r) { return applyBinary(eaddOperator, l, r); }
Expr esub(const Expr& l, const Expr& r) { return applyBinary(esubOperator, l, r); }
Expr multiply(const Expr& l, const Expr& r) { return applyBinary(multiplyOperator, l, r); }
Expr divide(const Expr& l, const Expr& r) { return applyBinary(divideOperator, l, r); }
Expr modulo(const Expr& l, const Expr& r) { return applyBinary(moduloOperator, l, r); }
Expr ebitand(const Expr& l, const Expr& r) { return applyBinary(ebitandOperator, l, r); }
Expr ebitor(const Expr& l, const Expr& r) { return applyBinary(ebitorOperator, l, r); }
Expr ebitxor(const Expr& l, const Expr& r) { return applyBinary(ebitxorOperator, l, r); }
Expr shiftLeft(const Expr& l, const Expr& r) { return applyBinary(shiftLeftOperator, l, r); }
Expr shiftRight(const Expr& l, const Expr& r) { return applyBinary(shiftRightOperator, l, r); }
Expr eq(const Expr& l, const Expr& r) { return applyBinary(eqOperator, l, r); }
Expr neq(const Expr& l, const Expr& r) { return applyBinary(neqOperator, l, r); }
Expr lt(const Expr& l, const Expr& r) { return applyBinary(ltOperator, l, r); }
Expr lte(const Expr& l, const Expr& r) { return applyBinary(lteOperator, l, r); }
Expr gt(const Expr& l, const Expr& r) { return applyBinary(gtOperator, l, r); }
Expr gte(const Expr& l, const Expr& r) { return applyBinary(gteOperator, l, r); }

Expr chs(const Expr& e) { return applyUnary(chsOperator, e); }
Expr ebitcomplement(const Expr& e) { return applyUnary(ebitcomplementOperator, e); }
Expr lognot(const Expr& e) { return applyUnary(lognotOperator, e); }

Expr negate(const Expr& e) {
  if (const Value* v = plain(e))
    return Value{foldChs(v->value)};
  return Binary{esubOperator, Value{0}, e};
}

Expr fromInteger(const common::Integer& n) { return Value{common::lowInt64(n)}; }

Expr bit(std::int64_t n) { return Value{bitMask(n)}; }
Expr setBit(const Expr& e, std::int64_t n) { return ebitor(e, Value{bitMask(n)}); }
Expr clearBit(const Expr& e, std::int64_t n) { return ebitand(e, Value{~bitMask(n)}); }
Expr complementBit(const Expr& e, std::int64_t n) { return ebitxor(e, Value{bitMask(n)}); }

bool testBit(const Expr& e, std::int64_t n) {
  const Value* v = plain(e);
  if (!v)
    outsideDomain("testBit");
  return (v->value & bitMask(n)) != 0;
}

int popCount(const Expr& e) {
  const Value* v = plain(e);
  if (!v)
    outsideDomain("popCount");
  return std::popcount(u64(v->value));
}

int countLeadingZeros(const Expr& e) {
  const Value* v = plain(e);
  if (!v)
    outsideDomain("testBit");
  return std::countl_zero(u64(v->value));
}

int countTrailingZeros(const Expr& e) {
  const Value* v = plain(e);
  if (!v)
    outsideDomain("testBit");
  return std::countr_zero(u64(v->value));
}

} // namespace vornale::translator::expr
