/*
 * Checks the folding, node building and bit helpers declared in operators.hpp. The operands come
 * from two small builders, one for identifiers that can't fold and one for plain values. Results
 * are read back through helpers that unwrap a value or an error message, or are compared as
 * printed text where the shape of the tree matters. The tests share no mutable state of their own.
 */
#include "object/expr/operators.hpp"

#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vornale::translator::expr {
namespace operators_test {
namespace {

using common::expression::Op;

constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();

Expr id(std::string_view name) { return Identifier{common::intern(name)}; }
Expr v(std::int64_t n) { return Value{n}; }

// A failed EXPECT_NE does not stop the test, so the 0 returned here only avoids dereferencing
// null; the mismatch is already recorded, even where 0 is the expected value.
std::int64_t valueOf(const Expr& e) {
  const Value* value = e.get<Value>();
  EXPECT_NE(value, nullptr) << common::show(e);
  return value ? value->value : 0;
}

std::string errorOf(const Expr& e) {
  const Bottom* b = e.get<Bottom>();
  EXPECT_NE(b, nullptr) << common::show(e);
  return b ? b->bottomText.message : "";
}

TEST(ExprOperators, FoldPlainValuesWithWrapping) {
  struct Case {
    Expr folded;
    std::int64_t expected;
  };
  // Every expression folds while this table is built, before the loop runs. Wrapping: maxInt * 2
  // is 2^64 - 2, which reads as -2. Division truncates toward zero and the remainder takes the
  // dividend's sign, so 7 / -2 is -3 with remainder 1. A negative shift count uses its low six
  // bits: -63 becomes 1, so 8 >> -63 is 4.
  const std::vector<Case> cases = {
      {eadd(v(maxInt), v(1)), minInt},
      {esub(v(minInt), v(1)), maxInt},
      {multiply(v(maxInt), v(2)), -2},
      {chs(v(minInt)), minInt},
      {divide(v(7), v(-2)), -3},
      {modulo(v(7), v(-2)), 1},
      {modulo(v(-7), v(2)), -1},
      {modulo(v(minInt), v(-1)), 0},
      {shiftLeft(v(1), v(64)), 0},
      {shiftLeft(v(1), v(-1)), minInt},
      {shiftLeft(v(3), v(2)), 12},
      {shiftRight(v(-8), v(1)), -4},
      {shiftRight(v(-8), v(64)), -1},
      {shiftRight(v(8), v(100)), 0},
      {shiftRight(v(8), v(-63)), 4},
      {lt(v(-1), v(0)), 1},
      {gt(v(-1), v(0)), 0},
      {gte(v(4), v(4)), 1},
      {lte(v(5), v(4)), 0},
      {eq(v(4), v(4)), 1},
      {neq(v(4), v(4)), 0},
      {ebitand(v(12), v(10)), 8},
      {ebitor(v(12), v(10)), 14},
      {ebitxor(v(12), v(10)), 6},
      {ebitcomplement(v(0)), -1},
      {lognot(v(5)), 0},
      {lognot(v(0)), 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valueOf(c.folded), c.expected);
}

TEST(ExprOperators, FoldingWithoutAValueIsAnErrorValue) {
  EXPECT_EQ(errorOf(divide(v(5), v(0))), "divide by zero");
  EXPECT_EQ(errorOf(modulo(v(5), v(0))), "divide by zero");
  EXPECT_EQ(errorOf(divide(v(minInt), v(-1))), "arithmetic overflow");
  EXPECT_EQ(bottomText(divide(v(5), v(0))).kind, ExprErrorKind::ExprError);
  // A zero divisor is an error only when both sides are values; with an identifier on the left the
  // division stays a node.
  EXPECT_TRUE(divide(id("x"), v(0)).is<Binary>());
}

TEST(ExprOperators, BuildNodesUnlessBothOperandsAreValues) {
  const Expr x = id("x");
  const Expr sum = eadd(x, v(0));
  ASSERT_TRUE(sum.is<Binary>());
  EXPECT_EQ(sum.get<Binary>()->op.op, Op::Add);

  const Expr diff = esub(v(1), x);
  ASSERT_TRUE(diff.is<Binary>());
  // Comparing the fold function ties the node to the subtraction descriptor, since negation
  // carries Op::Sub too.
  EXPECT_EQ(diff.get<Binary>()->op.fold, esubOperator.fold);
  EXPECT_EQ(common::show(diff), "1-x");

  // The left operand's top is a sum, not a value, so 1 and 2 are not merged into 3.
  const Expr deeper = eadd(eadd(x, v(1)), v(2));
  EXPECT_EQ(common::show(deeper), "x+1+2");

  const Expr neg = chs(x);
  ASSERT_TRUE(neg.is<Unary>());
  EXPECT_EQ(neg.get<Unary>()->op.op, Op::Sub);
}

TEST(ExprOperators, NegateSubtractsFromZeroWhileChsNegates) {
  const Expr x = id("x");
  const Expr n = negate(x);
  ASSERT_TRUE(n.is<Binary>());
  EXPECT_EQ(n.get<Binary>()->op.op, Op::Sub);
  EXPECT_EQ(common::show(n), "0-x");
  EXPECT_EQ(valueOf(-v(5)), -5);
  EXPECT_EQ(common::show(x + v(1) * id("y")), "x+1*y");
}

TEST(ExprOperators, IntegersConvertByTheirLow64Bits) {
  // This literal is 2^64 + 5, so its low 64 bits are 5; the next one is 2^63, which is just the
  // sign bit.
  EXPECT_EQ(valueOf(fromInteger(common::Integer("18446744073709551621"))), 5);
  EXPECT_EQ(valueOf(fromInteger(common::Integer("9223372036854775808"))), minInt);
  EXPECT_EQ(valueOf(fromInteger(common::Integer(-3))), -3);
}

TEST(ExprOperators, BitOperations) {
  EXPECT_EQ(valueOf(bit(0)), 1);
  EXPECT_EQ(valueOf(bit(63)), minInt);
  EXPECT_EQ(valueOf(bit(64)), 0);
  EXPECT_EQ(valueOf(bit(-1)), minInt);
  // Index 70 names no bit; were it taken modulo 64 it would set bit 6 and give 65.
  EXPECT_EQ(valueOf(setBit(v(1), 70)), 1);
  EXPECT_EQ(valueOf(setBit(v(1), 3)), 9);
  EXPECT_EQ(valueOf(clearBit(v(15), 0)), 14);
  EXPECT_EQ(valueOf(complementBit(v(15), 4)), 31);
  // The mask for bit 70 is 0 and its complement -1, yet the node is still built around x.
  EXPECT_EQ(common::show(clearBit(id("x"), 70)), "x&-1");
  EXPECT_EQ(common::show(setBit(id("x"), 70)), "x|0");
  EXPECT_TRUE(testBit(v(-1), 63));
  EXPECT_FALSE(testBit(v(-1), 64));
  EXPECT_FALSE(testBit(v(2), 0));
  EXPECT_EQ(countLeadingZeros(v(1)), 63);
  EXPECT_EQ(countLeadingZeros(v(-1)), 0);
  EXPECT_EQ(countLeadingZeros(v(0)), 64);
  EXPECT_EQ(countTrailingZeros(v(8)), 3);
  EXPECT_EQ(countTrailingZeros(v(0)), 64);
  EXPECT_EQ(popCount(v(-1)), 64);
}

TEST(ExprOperators, BitQueriesOfNonValuesAreProgrammingErrors) {
  EXPECT_THROW(testBit(id("x"), 1), common::MyException);
  EXPECT_THROW(popCount(id("x")), common::MyException);
  EXPECT_THROW(countLeadingZeros(id("x")), common::MyException);
  EXPECT_THROW(countTrailingZeros(id("x")), common::MyException);
}

} // namespace
} // namespace operators_test
} // namespace vornale::translator::expr
