/*
 * Checks pointer arithmetic and casts through the whole evaluator, on typed source text where the
 * type checker can produce the tree and on hand-built trees where it matters which memory, bank or
 * node kind an operand has. Expected values are compared as one line of text, type first, so a
 * wrong result type fails as well as a wrong number. Tests that read program variables pass the
 * stopped() target; truncateToInteger is also called directly.
 */
#include "debugger/expression/evaluation/evaluate_cast.hpp"
#include "debugger/expression/evaluation/evaluate_pointer.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/evaluation/evaluate_fold_test_support.hpp"
#include "debugger/expression/evaluation/variable_program_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/simulator.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_pointer_cast_test {
namespace {

namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using target::nut::testing::dataAt;
using test::evaluatedText;
using test::evaluatedTree;
using test::FoldTarget;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using A = ExpressionAttribute;

const std::shared_ptr<const kernel::ProgramDebugInfo>& program() {
  // Built once, on the first call; stopped() and the hand-built variable leaf share the same debug
  // information.
  static const auto info = test::variableProgram();
  return info;
}

// The program stopped at 0x105 in f on a core with register B, the CFA, at
// 0x10.
FoldTarget stopped() {
  target::nut::NutState state = target::nut::testing::newState();
  // B has to be set before the state is moved into the core.
  state._b = 0x10;
  return FoldTarget{program(), target::nut::testing::coreOf(std::move(state)),
                    frame::ViewFunction(target::nut::targetViewNut)};
}

DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }
DQT intPointer() { return test::pointerTo(intType()); }
ExpressionTree constant(const DQT& type, std::int64_t n) {
  return p::LoadConst<A>(type, translator::expr::Value{n});
}
// The leaf is typed int* whatever memory the address is in, so the tests can vary memory and bank
// without changing the type.
ExpressionTree address(FullAddress at) { return p::LoadAddress<A>(intPointer(), at); }
FullAddress banked(std::uint64_t n, MemoryKind memory, std::optional<std::uint64_t> bank) {
  return FullAddress{Address{n}, memory,
                     bank ? std::optional(Bank{static_cast<std::int64_t>(*bank)}) : std::nullopt};
}

// The address as the evaluator shows it after the target's normalisation.
std::string normalized(FullAddress at) {
  // The expectation passes through the target's own normalizeAddress, so the cases state the plain
  // sum and do not depend on how the target spells an address.
  return test::described(NutValue{AddressValue<DQT>{
      intPointer(), target::nut::testing::plainDebuggerConfig().normalizeAddress(at)}});
}

TEST(PointerOffset, AddPtrAndSubPtrMoveTheRightOperandsUnitsKeepingMemoryAndBank) {
  const FullAddress at = banked(0x100, MemoryKind::Data, 1);
  struct Case {
    const char* text;
    ExpressionTree tree;
    std::string expected;
  };
  // The hand-built offsets are not scaled by the size of int: 0x100 moved by 2 is 0x102, not
  // 0x108. Going one below address 0 wraps to the highest 64-bit number. In the last case the
  // right operand is an address and no constant, so the node falls through to plain addition,
  // which finds no value.
  const Case cases[] = {
      {"p += 2", p::AddPtr<A>(intPointer(), std::nullopt, address(at), constant(intType(), 2)),
       normalized(banked(0x102, MemoryKind::Data, 1))},
      {"p -= 2", p::SubPtr<A>(intPointer(), address(at), constant(intType(), 2)),
       normalized(banked(0xFE, MemoryKind::Data, 1))},
      {"q -= 1", p::SubPtr<A>(intPointer(), address(dataAt(0)), constant(intType(), 1)),
       normalized(dataAt(~std::uint64_t{0}))},
      // Only the right operand is a constant offset.
      {"2 + p", p::AddPtr<A>(intPointer(), std::nullopt, constant(intType(), 2), address(at)),
       "failed to evaluate: 2+p"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(evaluatedTree(c.text, c.tree), c.expected);
  }
}

TEST(PointerDifference, IsTheDistanceOfTheAddressNumbersTypedByTheIndexType) {
  // 0x1234 - 0x1200 is 0x34, or 52, and char elements leave the distance as it is.
  EXPECT_EQ(evaluatedText("(char *)0x1234 - (char *)0x1200"), "ptrdiff_t 52");
  EXPECT_EQ(evaluatedText("(char *)0x1200 - (char *)0x1234"), "ptrdiff_t -52");
  // The type checker divides the distance by the element size.
  EXPECT_EQ(evaluatedText("&arr[3] - &arr[0]", stopped()), "ptrdiff_t 3");
}

// Two pointers as a hand-built tree has them, typed by the index type of
// the left pointer's memory.
TEST(PointerDifference, OfTwoAddressLeavesIgnoresMemoriesAndBanks) {
  // The Sub node is typed int, yet the results below read long: the type comes from the left
  // pointer's memory and not from the node.
  const auto difference = [](FullAddress a, FullAddress b) {
    return evaluatedTree("p - q", p::Sub<A>(intType(), address(a), address(b)));
  };
  EXPECT_EQ(difference(dataAt(0x1234), dataAt(0x1200)), "long 52");
  EXPECT_EQ(difference(dataAt(0x1200), dataAt(0x1234)), "long -52");
  // Equal numbers in different memories give 0, because only the address numbers are subtracted.
  EXPECT_EQ(difference(banked(0x10, MemoryKind::Data, 2), banked(0x10, MemoryKind::Code, {})),
            "long 0");
}

TEST(PointerDifference, ARegisterVariableHasNoAddress) {
  // The register variable is the left operand, and its own error must come through unchanged
  // instead of the general evaluation failure.
  const ExpressionTree tree =
      p::Sub<A>(intType(), test::variableLeaf(*program(), test::rNode), address(dataAt(0x10)));
  EXPECT_EQ(evaluatedTree("&r - p", tree, stopped()),
            "cannot load address of register variable: r");
}

TEST(Cast, ConvertsConstantsAsC) {
  struct Case {
    const char* text;
    std::string expected;
  };
  // Integer targets keep the low bits: 300 - 256 is 44, and 200 - 256 is -56. _Bool compares with
  // zero instead, so 0.4, 256 and NaN all give 1, though truncating would make 0.4 a 0. The
  // rounding cases sit one above a power of two: 16777217 is 2^24 + 1, which float cannot hold,
  // and 9007199254740993 is 2^53 + 1, which double cannot hold; both go to the even neighbour
  // below.
  const Case cases[] = {
      // Toward zero, not to the nearest.
      {"(int)2.5", "int 2"},
      {"(int)3.5", "int 3"},
      {"(int)-2.5", "int -2"},
      {"(int)2.7", "int 2"},
      {"(int)-2.7", "int -2"},
      {"(int)-0.5", "int 0"},
      // Against zero.
      {"(_Bool)0.4", "bool 1"},
      {"(_Bool)0.0", "bool 0"},
      {"(_Bool)-0.0", "bool 0"},
      {"(_Bool)(0.0/0.0)", "bool 1"},
      {"(int)(1.0/0.0)", "int 0"},
      {"(long long)1e19",
       "long long " + std::to_string(static_cast<std::int64_t>(10000000000000000000ULL))},
      {"(float)16777217", "float 16777216"},
      {"(double)9007199254740993LL", "double 9007199254740992"},
      {"(unsigned char)300", "unsigned char 44"},
      {"(signed char)200", "signed char -56"},
      {"(_Bool)256", "bool 1"},
      {"(unsigned int)(signed char)-1", "unsigned int 4294967295"},
      // All 64 bits set.
      {"(unsigned long long)-1", "unsigned long long -1"},
      // The conversions the type checker inserts.
      {"1 + 2.5", "double 3.5"},
      {"'A' + 1.5f", "float 66.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(evaluatedText(c.text), c.expected);
  }
}

TEST(Cast, FloatingPrecisionsRoundToNearestAndWidenExactly) {
  const DQT floatType = test::floatOf(32, FloatKind::FloatingPointFloat);
  const DQT doubleType = test::floatOf(64, FloatKind::FloatingPointDouble);
  // Typed by hand as a double constant, so the narrowing is done by the evaluator's cast and must
  // equal the compiler's own 0.1F.
  const auto narrowed =
      evaluatedTree("(float)0.1", p::Cast<A>(floatType, translator::clang::CastKind::FloatingCast,
                                             p::LoadDouble<A>(doubleType, 0.1)));
  EXPECT_EQ(narrowed, "float " + fmt::format("{}", 0.1F));
  const auto widened = evaluatedTree(
      "(double)0.1f", p::Cast<A>(doubleType, translator::clang::CastKind::FloatingCast,
                                 p::LoadFloat<A>(floatType, 0.1F)));
  // Widening keeps the float's error: the result is the double nearest to nothing but 0.1F itself,
  // not the double 0.1.
  EXPECT_EQ(widened, "double " + fmt::format("{}", static_cast<double>(0.1F)));
}

TEST(Cast, AnAddressCastsToItsNumberWithoutMemoryOrBank) {
  // g lies at 0x120, which is 288; the pointer cast shows the same number, still as an address.
  EXPECT_EQ(evaluatedText("(int)&g", stopped()), "int 288");
  EXPECT_EQ(evaluatedText("(char *)&g", stopped()), "char* address 288");
  // Code memory and bank 3 are given on purpose: the result is 0x40, or 64, with no trace of
  // either.
  const ExpressionTree banked =
      p::Cast<A>(intType(), translator::clang::CastKind::PointerToIntegral,
                 address(FullAddress{Address{0x40}, MemoryKind::Code, Bank{3}}));
  EXPECT_EQ(evaluatedTree("(int)p", banked), "int 64");
}

TEST(Cast, AFloatingTypeOfAnotherSizeHasNoValue) {
  const DQT longDouble = test::floatOf(80, FloatKind::FloatingPointLongDouble);
  // The size of 80 bits is what rules the conversion out, and the error names the type, not the
  // expression.
  const ExpressionTree tree = p::Cast<A>(
      longDouble, translator::clang::CastKind::IntegralToFloating, constant(intType(), 1));
  EXPECT_EQ(evaluatedTree("(long double)1", tree), "unexpected value type: long double");
}

TEST(Cast, TruncatesTowardZeroAndWrapsPast64Bits) {
  struct Case {
    double x;
    std::int64_t expected;
  };
  // 2^63 is one past the largest int64 and wraps to the smallest. -1e19 is brought into range by
  // adding 2^64, giving 8446744073709551616. NaN and infinity have no integer part to wrap and
  // give 0.
  const Case cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {9223372036854775808.0, std::numeric_limits<std::int64_t>::min()},
      {-1e19, static_cast<std::int64_t>(18446744073709551616.0 - 1e19)},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::infinity(), 0},
  };
  for (const Case& c : cases) {
    // Prints the double of the failing case, since these cases carry no text.
    SCOPED_TRACE(c.x);
    EXPECT_EQ(truncateToInteger(c.x), c.expected);
  }
}

} // namespace
} // namespace evaluate_pointer_cast_test
} // namespace vornale::debugger::expression
