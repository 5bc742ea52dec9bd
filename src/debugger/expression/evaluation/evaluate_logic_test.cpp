#include "debugger/expression/evaluation/evaluate_fold.hpp"

#include "common/symbol.hpp"
#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/evaluation/evaluate_fold_test_support.hpp"
#include "debugger/expression/typing/typed_program_test_support.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/simulator.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_logic_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using L = il::NodeLabel;
using il::Comparison;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using A = ExpressionAttribute;
using test::evaluatedText;
using test::evaluatedTree;
using test::FoldTarget;

DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }
DQT longType() { return test::signedOf(32, IntegerKind::IntegerLong); }
DQT unsignedType() { return test::unsignedOf(32, IntegerKind::IntegerUInt); }
DQT unsignedCharType() { return test::unsignedOf(8, IntegerKind::IntegerUChar); }
DQT floatType() { return test::floatOf(32, FloatKind::FloatingPointFloat); }
DQT doubleType() { return test::floatOf(64, FloatKind::FloatingPointDouble); }
DQT charPointer() { return test::pointerTo(test::signedOf(8, IntegerKind::IntegerSChar)); }

ExpressionTree integer(std::int64_t n, DQT type = intType()) {
  return p::LoadConst<A>(std::move(type), translator::expr::Value{n});
}
ExpressionTree floating(float f) { return p::LoadFloat<A>(floatType(), f); }
ExpressionTree twice(double d) { return p::LoadDouble<A>(doubleType(), d); }
ExpressionTree address(std::uint64_t at, std::optional<Bank> bank = std::nullopt) {
  return p::LoadAddress<A>(charPointer(), FullAddress{Address{at}, MemoryKind::Data, bank});
}
// A bit-field's address leaf: no constant, no truth value.
ExpressionTree bitField() {
  return il::Leaf<A>{L::LoadAddress,
                     il::AttrAddressField<DQT>{intType(), common::BitSize{3}, 2,
                                               FullAddress{Address{0}, MemoryKind::Data, {}}}};
}
ExpressionTree record() {
  return p::LoadRecord<A>(test::made(c::Struct{c::Tag{}}), std::vector<std::uint64_t>{1, 2});
}
ExpressionTree cmp(DQT type, Comparison comparison, ExpressionTree left, ExpressionTree right) {
  return p::Cmp<A>(std::move(type), comparison, std::move(left), std::move(right));
}

// A real Nut core whose memory reads through the view are counted.
struct CountingCore {
  std::shared_ptr<int> reads = std::make_shared<int>(0);
  target::Core core = target::nut::testing::coreOf(target::nut::testing::newState());

  FoldTarget target(std::shared_ptr<const kernel::ProgramDebugInfo> program = nullptr) const {
    const frame::ViewFunction counted = [reads = reads](const target::Core& viewed) {
      frame::TargetView view = target::nut::targetViewNut(viewed);
      view.readMemory = [reads, real = view.readMemory](const FullAddress& at, std::int64_t count) {
        ++*reads;
        return real(at, count);
      };
      return view;
    };
    return FoldTarget{std::move(program), core, counted};
  }
};

struct Case {
  std::string_view text;
  std::string expected;
};

void expectTexts(std::span<const Case> cases) {
  for (const Case& c : cases) {
    const CountingCore core;
    EXPECT_EQ(evaluatedText(c.text, core.target()), c.expected) << c.text;
    EXPECT_EQ(*core.reads, 0) << c.text;
  }
}

struct TreeCase {
  std::string_view text;
  ExpressionTree tree;
  std::string expected;
};

void expectTrees(std::span<const TreeCase> cases) {
  for (const TreeCase& c : cases) {
    const CountingCore core;
    EXPECT_EQ(evaluatedTree(c.text, c.tree, core.target()), c.expected) << c.text;
    EXPECT_EQ(*core.reads, 0) << c.text;
  }
}

TEST(FoldUnary, NegationComplementAndLogicalNot) {
  const Case texts[] = {
      {"-5u", "unsigned int 4294967291"},
      {"-(-2147483647 - 1)", "int -2147483648"},
      {"-(-1.5)", "double 1.5"},
      {"~0", "int -1"},
      {"~5u", "unsigned int 4294967290"},
      {"!0", "int 1"},
      {"!0.0", "int 1"},
      {"!-0.0", "int 1"},
      {"!5", "int 0"},
      {"!0.5", "int 0"},
      {"!(0.0/0.0)", "int 0"},
      {"!(void *)0", "int 1"},
      {"!(char *)8", "int 0"},
  };
  expectTexts(texts);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const TreeCase trees[] = {
      {"-0.0f", p::Neg<A>(floatType(), floating(0.0f)), "float -0"},
      {"-0.0", p::Neg<A>(doubleType(), twice(0.0)), "double -0"},
      {"~0", p::Not<A>(unsignedCharType(), integer(0)), "unsigned char 255"},
      {"!(0.0/0.0)", p::LNot<A>(intType(), twice(nan)), "int 0"},
      {"!(void *)0", p::LNot<A>(intType(), address(0)), "int 1"},
      {"!(char *)8", p::LNot<A>(intType(), address(8)), "int 0"},
      {"!*1:0", p::LNot<A>(intType(), address(0, Bank{1})), "int 0"},
      // Not folded: the node passes to equations that do not take it either.
      {"~1.5f", p::Not<A>(intType(), floating(1.5f)), "failed to evaluate: ~1.5"},
      {"-s", p::Neg<A>(intType(), record()), "failed to evaluate: -s"},
      {"!b", p::LNot<A>(intType(), bitField()), "failed to evaluate: !b"},
  };
  expectTrees(trees);
}

// The result is the evaluator's int 1 or 0, whatever the operand type.
TEST(FoldComparison, TheOperatorTypeChoosesHowTheOperandsCompare) {
  const Case texts[] = {
      {"2 < 3", "int 1"},  {"-1 > 0", "int 0"}, {"4294967295u > 0u", "int 1"},
      {"3 >= 3", "int 1"}, {"3 <= 2", "int 0"}, {"3 != 3", "int 0"},
  };
  expectTexts(texts);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DQT longDouble = test::floatOf(80, FloatKind::FloatingPointLongDouble);
  const TreeCase trees[] = {
      {"(unsigned)-1 > 0",
       cmp(unsignedType(), Comparison::GT, integer(4294967295, unsignedType()), integer(0)),
       "int 1"},
      {"(char *)-1 > 0", cmp(charPointer(), Comparison::GT, integer(-1), integer(0)), "int 1"},
      {"(_Bool)-1 > 0", cmp(test::made(c::Bool{}), Comparison::GT, integer(-1), integer(0)),
       "int 1"},
      {"0.0 == -0.0", cmp(doubleType(), Comparison::EQ, twice(0.0), twice(-0.0)), "int 1"},
      {"n == n", cmp(doubleType(), Comparison::EQ, twice(nan), twice(nan)), "int 0"},
      {"n != n", cmp(doubleType(), Comparison::NE, twice(nan), twice(nan)), "int 1"},
      {"n < 1.0", cmp(doubleType(), Comparison::LT, twice(nan), twice(1.0)), "int 0"},
      {"0.1f == 0.1f", cmp(floatType(), Comparison::EQ, floating(0.1f), floating(0.1f)), "int 1"},
      // Compared in single precision: 0.1f widened is not the double 0.1.
      {"0.1f < 0.1", cmp(floatType(), Comparison::LT, floating(0.1f), floating(0.1f)), "int 0"},
      // The comparison type decides the kind of operands it takes.
      {"1.0 < 2.0", cmp(longDouble, Comparison::LT, twice(1.0), twice(2.0)),
       "failed to evaluate: 1.0<2.0"},
      {"1.0f < 2.0", cmp(doubleType(), Comparison::LT, floating(1.0f), twice(2.0)),
       "failed to evaluate: 1.0<2.0"},
      {"1 < 2.0", cmp(intType(), Comparison::LT, integer(1), twice(2.0)),
       "failed to evaluate: 1<2.0"},
      // Addresses compare by their numbers.
      {"p < q", cmp(charPointer(), Comparison::LT, address(1), address(2)), "int 1"},
      {"p == q", cmp(charPointer(), Comparison::EQ, address(2), address(2)), "int 1"},
  };
  expectTrees(trees);
}

// Only the operands that C evaluates are reduced: nothing is read from
// the core for an operand that is not needed.
TEST(FoldLogical, ShortCircuitReducesOnlyTheOperandsCEvaluates) {
  const Case texts[] = {
      {"0 && *(int *)0", "int 0"},
      {"1 || *(int *)0", "int 1"},
      {"1 && 0", "int 0"},
      {"0 || 2", "int 1"},
      {"2 && 3", "int 1"},
      {"0 || 0", "int 0"},
      {"1 && -0.0", "int 0"},
      {"0.0 && 1", "int 0"},
      {"5 || 1/0", "int 1"},
      {"1 && 1/0", "division by zero"},
      {"1 ? 5 : *(int *)0", "int 5"},
      {"0 ? *(int *)0 : 7", "int 7"},
      {"0 ? 1/0 : 2", "int 2"},
      {"1 ? 1/0 : 2", "division by zero"},
      {"0.0 ? 1 : 2", "int 2"},
      {"-0.0 ? 1 : 2", "int 2"},
      {"1 && (char *)0", "int 0"},
      {"1 && 0.0/0.0", "int 1"},
  };
  expectTexts(texts);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ExpressionTree symbolic = p::LoadConst<A>(
      intType(), translator::expr::Expr(translator::expr::Identifier{common::intern("absval")}));
  const TreeCase trees[] = {
      {"1 && n", p::LAnd<A>(intType(), integer(1), twice(nan)), "int 1"},
      {"1 && (char *)0", p::LAnd<A>(intType(), integer(1), address(0)), "int 0"},
      {"1 && *1:0", p::LAnd<A>(intType(), integer(1), address(0, Bank{1})), "int 1"},
      {"(char *)0 && x", p::LAnd<A>(intType(), address(0), integer(1)), "int 0"},
      {"absval || x", p::LOr<A>(intType(), symbolic, integer(0)), "int 1"},
      {"1 && s", p::LAnd<A>(intType(), integer(1), record()), "failed to evaluate: 1&&s"},
      {"b && 1", p::LAnd<A>(intType(), bitField(), integer(1)), "failed to evaluate: b&&1"},
      {"b || 1", p::LOr<A>(intType(), bitField(), integer(1)), "failed to evaluate: b||1"},
      {"n ? 1 : 2", p::QMark<A>(intType(), twice(nan), integer(1), integer(2)), "int 1"},
      {"p ? 1 : 2", p::QMark<A>(intType(), address(0), integer(1), integer(2)), "int 2"},
      {"q ? 1 : 2", p::QMark<A>(intType(), address(0, Bank{2}), integer(1), integer(2)), "int 1"},
      {"absval ? 1 : 2", p::QMark<A>(intType(), symbolic, integer(1), integer(2)), "int 1"},
      {"b ? 1 : 2", p::QMark<A>(intType(), bitField(), integer(1), integer(2)),
       "failed to evaluate: b?1:2"},
      // The chosen branch takes the conditional's type; its value is kept.
      {"1 ? 1 : 2", p::QMark<A>(longType(), integer(1), integer(1), integer(2)), "long 1"},
      {"1 ? 2.5 : 0", p::QMark<A>(intType(), integer(1), twice(2.5), integer(0)), "int 2.5"},
  };
  expectTrees(trees);
}

TEST(FoldCommaAndSizeOf, CommaIsItsRightOperandSizeOfReadsNothing) {
  const Case texts[] = {
      {"(1, 2.5f)", "float 2.5"},
      {"(foo, 1)", "unknown symbol: foo"},
      {"(1/0, *(int *)0)", "division by zero"},
      {"(1, 1/0)", "division by zero"},
      {"sizeof(int)", "size_t 4"},
      {"sizeof(*(int *)0)", "size_t 4"},
      {"sizeof 2.5", "size_t 8"},
  };
  expectTexts(texts);
  const CountingCore core;
  EXPECT_EQ(evaluatedText("sizeof(struct S)", core.target(test::typedProgram())), "size_t 8");
  const std::string before = evaluatedText("$a", core.target());
  EXPECT_EQ(evaluatedText("sizeof($a = 5)", core.target()),
            evaluatedText("sizeof($a)", core.target()));
  EXPECT_EQ(evaluatedText("$a", core.target()), before);
  EXPECT_NE(evaluatedText("$a = 5", core.target()), before);
  // The comma's type, whatever the right operand's.
  const ExpressionTree comma = p::Comma<A>(longType(), integer(1), integer(7));
  EXPECT_EQ(evaluatedTree("(1, 7)", comma), "long 7");
}

TEST(ConstantTruthValue, ZeroOneOrNoneByTheLeaf) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const ExpressionTree symbolic = p::LoadConst<A>(
      intType(), translator::expr::Expr(translator::expr::Identifier{common::intern("absval")}));
  struct TruthCase {
    const char* what;
    ExpressionTree tree;
    std::optional<std::int64_t> truth;
  };
  const TruthCase cases[] = {
      {"0", integer(0), 0},
      {"-3", integer(-3), 1},
      {"a symbol", symbolic, 1},
      {"-0.0f", floating(-0.0f), 0},
      {"NaN", twice(nan), 1},
      {"-0.0", twice(-0.0), 0},
      {"address 0", address(0), 0},
      {"address 0 in a bank", address(0, Bank{0}), 1},
      {"address 4", address(4), 1},
      {"a bit-field", bitField(), std::nullopt},
      {"a record", record(), std::nullopt},
      {"an addition", p::Add<A>(intType(), integer(0), integer(0)), std::nullopt},
  };
  for (const TruthCase& c : cases)
    EXPECT_EQ(constantTruthValue(c.tree), c.truth) << c.what;
}

TEST(PointerStep, AStepOfOneBecomesThePointeesSize) {
  const ValueAssembleModule values =
      valueAssembler(test::nutTarget().createAddress, test::nutTarget().targetTypeConfig, nullptr,
                     Endian::LittleEndian);
  const DQT intPointer = test::pointerTo(intType());
  struct StepCase {
    const char* what;
    DQT operand;
    ExpressionTree step;
    std::int64_t expected;
  };
  const StepCase cases[] = {
      {"int *, 1", intPointer, integer(1, longType()), 4},
      {"int *, 2", intPointer, integer(2, longType()), 2},
      {"int, 1", intType(), integer(1, longType()), 1},
      {"intp, 1", test::alias("intp", intPointer), integer(1, longType()), 4},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    const ExpressionTree step = pointerStep(values, c.operand, c.step);
    EXPECT_EQ(test::evaluatedTree("1", step), "long " + std::to_string(c.expected));
  }
  const ExpressionTree notConstant = address(1);
  EXPECT_EQ(&pointerStep(values, intPointer, notConstant).node(), &notConstant.node());
}

} // namespace
} // namespace evaluate_logic_test
} // namespace vornale::debugger::expression
