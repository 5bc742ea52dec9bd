#include "debugger/expression/evaluation/evaluate_fold.hpp"

#include "common/symbol.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/evaluation/evaluate_fold_test_support.hpp"
#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace vornale::debugger::expression {
namespace evaluate_fold_test {
namespace {

namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using L = il::NodeLabel;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using A = ExpressionAttribute;
using test::evaluatedText;
using test::evaluatedTree;

constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

DQT longLongType() { return test::signedOf(64, IntegerKind::IntegerLongLong); }
DQT unsignedLongLongType() { return test::unsignedOf(64, IntegerKind::IntegerULongLong); }
DQT unsignedShortType() { return test::unsignedOf(16, IntegerKind::IntegerUShort); }
DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }
DQT floatType() { return test::floatOf(32, FloatKind::FloatingPointFloat); }
DQT doubleType() { return test::floatOf(64, FloatKind::FloatingPointDouble); }

ExpressionTree integer(std::int64_t n, DQT type = intType()) {
  return p::LoadConst<A>(std::move(type), translator::expr::Value{n});
}
ExpressionTree floating(float f) { return p::LoadFloat<A>(floatType(), f); }
ExpressionTree twice(double d) { return p::LoadDouble<A>(doubleType(), d); }
ExpressionTree binary(L label, DQT type, ExpressionTree left, ExpressionTree right) {
  return il::Binary<A>{label, il::QT<DQT>{std::move(type)}, std::move(left), std::move(right)};
}
// A leaf that no fold takes as a constant: the address of a variable.
ExpressionTree variable() {
  return p::LoadAddress<A>(intType(), FullAddress{Address{0x20}, MemoryKind::Data, std::nullopt});
}

// C's operators on constants, with the types that the type checker gives
// the text: int is 32 bits, long long 64. The operands share their type, so
// that the tree holds no conversion.
TEST(FoldOperators, ComputeCsArithmeticInTheOperatorsType) {
  struct Case {
    std::string_view text;
    std::string expected;
  };
  const Case cases[] = {
      {"-7/2", "int -3"},
      {"-7%2", "int -1"},
      {"7%-2", "int 1"},
      {"7/2", "int 3"},
      {"4294967295u/2u", "unsigned int 2147483647"},
      {"4294967295u%10u", "unsigned int 5"},
      {"2147483647 + 1", "int -2147483648"},
      {"-(-2147483647 - 1)", "int -2147483648"},
      {"4611686018427387904LL * 4LL", "long long 0"},
      {"(-9223372036854775807LL - 1LL) / -1LL", "long long -9223372036854775808"},
      {"(-9223372036854775807LL - 1LL) % -1LL", "long long 0"},
      {"1LL << 63", "long long -9223372036854775808"},
      {"1 << 64", "int 0"},
      {"1LL << -1", "long long -9223372036854775808"},
      {"-8 >> 1", "int -4"},
      {"-8 >> 64", "int -1"},
      {"8 >> 70", "int 0"},
      {"-8 >> -63", "int -4"},
      {"4026531840u >> 4", "unsigned int 251658240"},
      {"0x0F & 0x3C", "int 12"},
      {"0x0F | 0x30", "int 63"},
      {"0x0F ^ 0xFF", "int 240"},
      {"5/0", "division by zero"},
      {"5%0", "division by zero"},
      {"5u/0u", "division by zero"},
      // With the type checker's conversions.
      {"4294967295u/2", "unsigned int 2147483647"},
      {"(unsigned long long)-1 / 2", "unsigned long long 9223372036854775807"},
      {"(unsigned short)0 - 1", "int -1"},
      {"16777216.0f + 1.0f", "float 16777216"},
      {"16777216.0 + 1.0", "double 16777217"},
      {"1.0/0.0", "double inf"},
      {"(-9223372036854775807LL - 1) / -1", "long long -9223372036854775808"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(evaluatedText(c.text), c.expected) << c.text;
}

// Trees as the type checker builds them once its conversions are done (a
// floating operand is converted even to its own type), and operand kinds it
// never mixes.
TEST(FoldOperators, FoldHandTypedTreesByTheNodesTypeAlone) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const ExpressionTree symbolic = p::LoadConst<A>(
      intType(), translator::expr::Expr(translator::expr::Identifier{common::intern("absval")}));
  struct Case {
    std::string_view text;
    ExpressionTree tree;
    std::string expected;
  };
  const Case cases[] = {
      {"(unsigned long long)-1 / 2",
       binary(L::Div, unsignedLongLongType(), integer(-1, unsignedLongLongType()), integer(2)),
       "unsigned long long 9223372036854775807"},
      {"(unsigned short)0 - 1", binary(L::Sub, unsignedShortType(), integer(0), integer(1)),
       "unsigned short 65535"},
      // The operands' own types are not consulted.
      {"2 + 3", binary(L::Add, unsignedShortType(), integer(70000, longLongType()), integer(3)),
       "unsigned short 4467"},
      {"16777216.0f + 1.0f", binary(L::Add, floatType(), floating(16777216.0f), floating(1.0f)),
       "float 16777216"},
      {"16777216.0 + 1.0", binary(L::Add, doubleType(), twice(16777216.0), twice(1.0)),
       "double 16777217"},
      {"0.5f * 3.0f", binary(L::Mul, floatType(), floating(0.5f), floating(3.0f)), "float 1.5"},
      {"0.5 - 3.0", binary(L::Sub, doubleType(), twice(0.5), twice(3.0)), "double -2.5"},
      {"1.0 / 0.0", binary(L::Div, doubleType(), twice(1.0), twice(0.0)), "double inf"},
      {"-7.5 % 2.0", binary(L::Mod, doubleType(), twice(-7.5), twice(2.0)), "double 0.5"},
      {"7.5 % -2.0", binary(L::Mod, doubleType(), twice(7.5), twice(-2.0)), "double -0.5"},
      {"5.5f % 2.0f", binary(L::Mod, floatType(), floating(5.5f), floating(2.0f)), "float 1.5"},
      // No exact quotient: NaN, never a trap.
      {"1.0 % 0.0", binary(L::Mod, doubleType(), twice(1.0), twice(0.0)), "double nan"},
      {"inf % 2.0", binary(L::Mod, doubleType(), twice(infinity), twice(2.0)), "double nan"},
      {"-1.0 % inf", binary(L::Mod, doubleType(), twice(-1.0), twice(infinity)), "double nan"},
      {"nan % 2.0", binary(L::Mod, doubleType(), twice(nan), twice(2.0)), "double nan"},
      {"1.0f / 0.0f", binary(L::Div, floatType(), floating(1.0f), floating(0.0f)), "float inf"},
      {"1.0f + 1.0", binary(L::Add, doubleType(), floating(1.0f), twice(1.0)),
       "failed to evaluate: 1.0+1.0"},
      {"1 + 1.0", binary(L::Add, doubleType(), integer(1), twice(1.0)),
       "failed to evaluate: 1+1.0"},
      {"1.5f & 1", binary(L::And, intType(), floating(1.5f), integer(1)),
       "failed to evaluate: 1.5&1"},
      {"1.5f << 1", binary(L::Shl, intType(), floating(1.5f), integer(1)),
       "failed to evaluate: 1.5<<1"},
      {"1.5 >> 1", binary(L::Shr, intType(), twice(1.5), integer(1)), "failed to evaluate: 1.5>>1"},
      // Integer constants under a floating division are not expected.
      {"7 / 2", binary(L::Div, doubleType(), integer(7), integer(2)), "failed to evaluate: 7/2"},
      {"7 % 2", binary(L::Mod, floatType(), integer(7), integer(2)), "failed to evaluate: 7%2"},
      // A constant relative to a symbol is no number to fold.
      {"absval + 1", binary(L::Add, intType(), symbolic, integer(1)),
       "failed to evaluate: absval+1"},
      {"g / h", binary(L::Div, intType(), variable(), variable()), "failed to evaluate: g/h"},
      {"0 / g", binary(L::Div, intType(), integer(0), variable()), "failed to evaluate: 0/g"},
      // The divisor is tested first.
      {"g / 0", binary(L::Div, intType(), variable(), integer(0)), "division by zero"},
      {"g % 0", binary(L::Mod, unsignedLongLongType(), variable(), integer(0)), "division by zero"},
      {"g * 2", binary(L::Mul, intType(), variable(), integer(2)), "failed to evaluate: g*2"},
      {"g >> 2", binary(L::Shr, intType(), variable(), integer(2)), "failed to evaluate: g>>2"},
      // An operator type without constants of its own.
      {"1 + 2", binary(L::Add, test::made(translator::compiler::Void{}), integer(1), integer(2)),
       "unexpected value type: void"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(evaluatedTree(c.text, c.tree), c.expected) << c.text;
}

// The signedness of the operator's type chooses the division and the
// right shift, also through typedefs; _Bool keeps only whether it is 0.
TEST(FoldOperators, SignednessAndWidthComeFromTheDesugaredType) {
  const DQT signedAlias = test::alias("sword", test::signedOf(16, IntegerKind::IntegerShort));
  const DQT unsignedAlias = test::alias("uword", unsignedShortType());
  const DQT boolType = test::made(translator::compiler::Bool{});
  struct Case {
    ExpressionTree tree;
    std::string expected;
  };
  const Case cases[] = {
      {binary(L::Div, signedAlias, integer(-8), integer(2)), "sword -4"},
      {binary(L::Div, unsignedAlias, integer(0xFFF8, unsignedShortType()), integer(2)),
       "uword 32764"},
      {binary(L::Shr, signedAlias, integer(-8), integer(1)), "sword -4"},
      {binary(L::Shr, unsignedLongLongType(), integer(-8), integer(1)),
       "unsigned long long 9223372036854775804"},
      {binary(L::Shr, unsignedAlias, integer(-8), integer(64)), "uword 0"},
      {binary(L::Add, boolType, integer(1), integer(1)), "bool 1"},
      {binary(L::Sub, boolType, integer(1), integer(1)), "bool 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(evaluatedTree("x", c.tree), c.expected);
}

TEST(TakeSignedBytes, CutsTheLowBytesAsASignedPieceAndShiftsPastThem) {
  struct Case {
    std::int64_t count;
    std::int64_t value;
    std::int64_t piece;
    IntegerKind kind;
    std::int64_t remaining;
  };
  const Case cases[] = {
      {1, 0x1FF, -1, IntegerKind::IntegerSChar, 1},
      {2, 0x7FFF, 32767, IntegerKind::IntegerShort, 0},
      {2, -0x8000, -0x8000, IntegerKind::IntegerShort, -1},
      {4, 0x1'8000'0000, -0x8000'0000LL, IntegerKind::IntegerLong, 1},
      {8, 0x1234, 0x1234, IntegerKind::IntegerLongLong, 0},
      {8, int64Min, int64Min, IntegerKind::IntegerLongLong, -1},
      {16, -5, -5, IntegerKind::IntegerInt128, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    const SignedPiece taken = takeSignedBytes(c.count, c.value);
    ASSERT_TRUE(taken.piece.has_value()) << taken.piece.error();
    EXPECT_EQ(taken.piece->integer, c.piece);
    const auto part = translator::compiler::typePart(taken.piece->type);
    ASSERT_TRUE(std::holds_alternative<translator::compiler::Signed>(part));
    EXPECT_EQ(std::get<translator::compiler::Signed>(part).kind, c.kind);
    EXPECT_EQ(std::get<translator::compiler::Signed>(part).size.unBitSize, c.count * 8);
    EXPECT_EQ(taken.remaining, c.remaining);
  }
  // A width without an integer kind still gives the remaining value.
  const SignedPiece odd = takeSignedBytes(3, 0x12345678);
  EXPECT_FALSE(odd.piece.has_value());
  EXPECT_EQ(odd.remaining, 0x12);
}

TEST(Shifts, CountsOfSixtyFourOrMoreAndNegativeCounts) {
  EXPECT_EQ(shiftLeftInt64(1, 63), int64Min);
  EXPECT_EQ(shiftLeftInt64(1, 64), 0);
  EXPECT_EQ(shiftLeftInt64(1, -1), int64Min);
  EXPECT_EQ(shiftRightInt64(-8, 1), -4);
  EXPECT_EQ(shiftRightInt64(-8, 64), -1);
  EXPECT_EQ(shiftRightInt64(8, 70), 0);
  EXPECT_EQ(shiftRightInt64(int64Min, -1), -1);
  EXPECT_EQ(shiftRightLogical64(int64Min, -1), 1);
  EXPECT_EQ(shiftRightLogical64(-1, 64), 0);
}

TEST(FloatOperations, OnlyTheFiveArithmeticLabelsHaveThem) {
  const auto mod = floatOperations(L::Mod);
  ASSERT_TRUE(mod.has_value());
  EXPECT_EQ(mod->twice(5.5, 2), 1.5);
  EXPECT_EQ(mod->twice(-5.5, 2), 0.5);
  EXPECT_EQ(mod->twice(5.5, -2), -0.5);
  EXPECT_EQ(mod->twice(4.0, -2), 0.0);
  EXPECT_TRUE(std::isnan(mod->single(1.0f, 0.0f)));
  for (const L label : {L::Add, L::Sub, L::Mul, L::Div})
    EXPECT_TRUE(floatOperations(label).has_value());
  for (const L label : {L::And, L::Shl, L::Cmp, L::Neg})
    EXPECT_FALSE(floatOperations(label).has_value());
}

} // namespace
} // namespace evaluate_fold_test
} // namespace vornale::debugger::expression
