#pragma once
// The operations that combine expressions with arithmetic, bit, shift,
// comparison and logical operators. Each folds at once when its operands are
// plain values (signed 64-bit, wrapping) and otherwise builds an operator
// node carrying the operation's one shared descriptor. Only the top of each
// operand is examined; there is no other simplification.
//
// A folding that has no value (division or remainder by 0, the quotient of
// -2^63 by -1) gives a Bottom holding the error, which reduction carries to
// the root like every other error value.

#include "common/integer.hpp"
#include "object/expr/expr.hpp"

#include <cstdint>

namespace vornale::translator::expr {

// --- Descriptors -----------------------------------------------------------

extern const BinaryOperator eaddOperator;
extern const BinaryOperator esubOperator;
extern const BinaryOperator multiplyOperator;
extern const BinaryOperator divideOperator;
extern const BinaryOperator moduloOperator;
extern const BinaryOperator ebitandOperator;
extern const BinaryOperator ebitorOperator;
extern const BinaryOperator ebitxorOperator;
extern const BinaryOperator shiftLeftOperator;
extern const BinaryOperator shiftRightOperator;
extern const BinaryOperator eqOperator;
extern const BinaryOperator neqOperator;
extern const BinaryOperator ltOperator;
extern const BinaryOperator lteOperator;
extern const BinaryOperator gtOperator;
extern const BinaryOperator gteOperator;
extern const UnaryOperator chsOperator;
extern const UnaryOperator ebitcomplementOperator;
extern const UnaryOperator lognotOperator;

// --- Folding functions of their own -------------------------------------------

// Shifts by 64 or more give 0 (or -1 for a negative value shifted right); a
// negative count shifts by its low six bits.
std::int64_t shiftLeft_fn(std::int64_t a, std::int64_t b);
std::int64_t shiftRight_fn(std::int64_t a, std::int64_t b);
// Signed comparisons giving 1 or 0.
std::int64_t eq_fn(std::int64_t a, std::int64_t b);
std::int64_t neq_fn(std::int64_t a, std::int64_t b);
std::int64_t lt_fn(std::int64_t a, std::int64_t b);
std::int64_t lte_fn(std::int64_t a, std::int64_t b);
std::int64_t gt_fn(std::int64_t a, std::int64_t b);
std::int64_t gte_fn(std::int64_t a, std::int64_t b);

// --- Operations ------------------------------------------------------------------

// The folded value of a binary operator over two values, or the error value
// of a folding that has none.
Expr foldBinary(const BinaryOperator& op, std::int64_t a, std::int64_t b);

// The binary and unary operation of a descriptor.
Expr applyBinary(const BinaryOperator& op, const Expr& left, const Expr& right);
Expr applyUnary(const UnaryOperator& op, const Expr& operand);

Expr eadd(const Expr& left, const Expr& right);
Expr esub(const Expr& left, const Expr& right);
Expr multiply(const Expr& left, const Expr& right);
Expr divide(const Expr& left, const Expr& right);
Expr modulo(const Expr& left, const Expr& right);
Expr ebitand(const Expr& left, const Expr& right);
Expr ebitor(const Expr& left, const Expr& right);
Expr ebitxor(const Expr& left, const Expr& right);
Expr shiftLeft(const Expr& left, const Expr& right);
Expr shiftRight(const Expr& left, const Expr& right);
Expr eq(const Expr& left, const Expr& right);
Expr neq(const Expr& left, const Expr& right);
Expr lt(const Expr& left, const Expr& right);
Expr lte(const Expr& left, const Expr& right);
Expr gt(const Expr& left, const Expr& right);
Expr gte(const Expr& left, const Expr& right);

Expr chs(const Expr& operand);
Expr ebitcomplement(const Expr& operand);
Expr lognot(const Expr& operand);

// --- Expressions as 64-bit integers ---------------------------------------------

inline Expr operator+(const Expr& a, const Expr& b) { return eadd(a, b); }
inline Expr operator-(const Expr& a, const Expr& b) { return esub(a, b); }
inline Expr operator*(const Expr& a, const Expr& b) { return multiply(a, b); }
inline Expr operator&(const Expr& a, const Expr& b) { return ebitand(a, b); }
inline Expr operator|(const Expr& a, const Expr& b) { return ebitor(a, b); }
inline Expr operator^(const Expr& a, const Expr& b) { return ebitxor(a, b); }
inline Expr operator~(const Expr& a) { return ebitcomplement(a); }

// 0 - e: folded for a value, otherwise a subtraction node (not a negation
// node, which chs builds).
Expr negate(const Expr& e);
inline Expr operator-(const Expr& e) { return negate(e); }

// The low 64 bits of any integer, read as signed.
Expr fromInteger(const common::Integer& n);

// Single bits; a negative bit index counts modulo 64, and indices of 64 or
// more name no bit.
Expr bit(std::int64_t n);
Expr setBit(const Expr& e, std::int64_t n);
Expr clearBit(const Expr& e, std::int64_t n);
Expr complementBit(const Expr& e, std::int64_t n);

// Defined for plain values only; any other expression is a programming error.
bool testBit(const Expr& e, std::int64_t n);
int popCount(const Expr& e);
int countLeadingZeros(const Expr& e);
int countTrailingZeros(const Expr& e);

} // namespace vornale::translator::expr
