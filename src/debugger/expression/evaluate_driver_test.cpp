#include "debugger/expression/evaluate.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/parser.hpp"
#include "debugger/expression/tokenizer_test_support.hpp"
#include "debugger/target/description.hpp"
#include "debugger/target/nut/core_test_support.hpp"
#include "debugger/target/nut/debugger_config.hpp"
#include "debugger/target/nut/register_view.hpp"
#include "debugger/target/nut/simulator.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "object/nut/instruction.hpp"
#include "object/nut/options.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/type.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {
namespace evaluate_driver_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace p = translator::compiler::il::pattern;
using L = il::NodeLabel;
using translator::clang::FloatKind;
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using A = EvalAttribute;

target::DebuggerConfig nutConfig() {
  const auto& options = translator::target::nut::defaultOptionsNut();
  return target::nut::newDebuggerConfig(options, translator::target::nut::configNut(options), {},
                                        {}, {});
}

std::string registerText(const Reg& reg) {
  return std::string(translator::target::nut::regText(reg));
}

EvalContext<Reg> noProgram() { return EvalContext<Reg>{{}, nullptr, globalContext()}; }

EvaluatorModule evaluatorOn(
    std::optional<target::Core> core,
    std::optional<frame::ViewFunction> view = frame::ViewFunction(target::nut::targetViewNut),
    const target::DebuggerConfig& config = nutConfig()) {
  return evaluator(file::dwarf::registerOfOrdinal<Reg>, registerText, config, Endian::LittleEndian,
                   std::move(view), std::move(core), noProgram());
}

ExpressionPtr<Reg> parsed(std::string_view text) {
  auto result = parseExpression(nutRegisterDescription(), test::nutParserConfig(), text);
  EXPECT_TRUE(result.has_value()) << text;
  return *result;
}

// --- Typed trees as the type checker builds them -----------------------------------------

DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }
DQT voidPointer() { return test::pointerTo(test::made(c::Void{})); }

EvalTree integer(std::int64_t n) { return p::LoadConst<A>(intType(), translator::expr::Value{n}); }
EvalTree registerA() {
  return p::LoadRegister<A>(target::nut::registerTypeNut(Reg::Reg_A),
                            common::RegisterArgument<Reg>{Reg::Reg_A, std::nullopt});
}
EvalTree assignA(EvalTree value) { return p::Store<A>(intType(), registerA(), std::move(value)); }
EvalTree add(EvalTree left, EvalTree right) {
  return p::Add<A>(intType(), std::move(left), std::move(right));
}

std::int64_t registerAOf(const target::Core& core) {
  return std::get<IntegralValue<Reg, DQT>>(
             *target::nut::registerValueNut(core, {Reg::Reg_A, std::nullopt}))
      .integer;
}

target::Core coreWithA(std::int64_t a) {
  target::nut::NutState state = target::nut::testing::newState();
  state._a = static_cast<std::uint64_t>(a);
  return target::nut::testing::coreOf(std::move(state));
}

// --- Leaves ----------------------------------------------------------------------------

TEST(Evaluate, ConstantLeavesAreTheirOwnValues) {
  const FullAddress banked{Address{0x200}, MemoryKind::Code, Bank{3}};
  const DQT doubleType = test::floatOf(64, FloatKind::FloatingPointDouble);
  const DQT floatType = test::floatOf(32, FloatKind::FloatingPointFloat);
  struct Case {
    std::string_view text;
    EvalTree tree;
    NutValue expected;
  };
  const Case cases[] = {
      {"5", integer(5), IntegralValue<Reg, DQT>{std::nullopt, intType(), 5}},
      {"'A'", integer(65), IntegralValue<Reg, DQT>{std::nullopt, intType(), 65}},
      {"2.5", p::LoadDouble<A>(doubleType, 2.5), DoubleValue<DQT>{doubleType, 2.5}},
      {"1.5f", p::LoadFloat<A>(floatType, 1.5f), FloatValue<DQT>{floatType, 1.5f}},
      {"*3:0x200", p::LoadAddress<A>(voidPointer(), banked),
       AddressValue<DQT>{voidPointer(), banked}},
  };
  const EvaluatorModule module = evaluatorOn(std::nullopt);
  for (const Case& c : cases)
    EXPECT_EQ(module.evaluate(*parsed(c.text), c.tree), c.expected) << c.text;
}

TEST(Evaluate, AVariableLeafHasNoValueYet) {
  const EvalTree g = p::RefVar<A>(intType(), il::RefIdent{1}, il::VarIdent{1}, {});
  EXPECT_EQ(evaluatorOn(std::nullopt).evaluate(*parsed("&g"), g).error(), "failed to evaluate: &g");
}

// --- Register assignments ----------------------------------------------------------------

TEST(Evaluate, ARegisterAssignmentWritesTheCoreAndIsTheValueWritten) {
  const target::Core core = coreWithA(0x77);
  const auto value = evaluatorOn(core).evaluate(*parsed("$a = 5"), assignA(integer(5)));
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ(*value, (NutValue{IntegralValue<Reg, DQT>{std::nullopt, intType(), 5}}));
  EXPECT_EQ(registerAOf(core), 5);
}

TEST(Evaluate, ARegisterAssignmentWithoutAViewOfACoreWritesNothing) {
  const target::Core core = coreWithA(0x77);
  const EvaluatorModule withoutView = evaluatorOn(core, std::nullopt);
  const EvaluatorModule withoutCore = evaluatorOn(std::nullopt);
  for (const EvaluatorModule* module : {&withoutView, &withoutCore})
    EXPECT_EQ(module->evaluate(*parsed("$a = 5"), assignA(integer(5))).error(), noCoreMessage);
  EXPECT_EQ(registerAOf(core), 0x77);
}

// The view's refusal passes unchanged.
TEST(Evaluate, ARefusedRegisterWriteIsTheFailure) {
  const common::RegisterArgument<Reg> stack{Reg::Reg_SP, std::nullopt};
  const EvalTree store = p::Store<A>(
      intType(), p::LoadRegister<A>(target::nut::registerTypeNut(Reg::Reg_SP), stack), integer(5));
  const target::Core core = coreWithA(0);
  const auto refusal = target::nut::setRegisterValueNut(
      core, stack, IntegralValue<Reg, DQT>{std::nullopt, intType(), 5});
  ASSERT_FALSE(refusal.has_value());
  EXPECT_EQ(evaluatorOn(core).evaluate(*parsed("$stk = 5"), store).error(), refusal.error());
}

// What the preparation pass does before the reduction, seen through the
// register it writes or leaves: the reduction of every case then stops at a
// node whose equation is not built yet.
TEST(Evaluate, PreparationDropsDefersOrPerformsAssignments) {
  const DQT sizeType = test::unsignedOf(32, IntegerKind::IntegerUInt);
  struct Case {
    std::string_view text;
    EvalTree tree;
    std::int64_t registerAfter;
  };
  const Case cases[] = {
      {"sizeof($a = 5)", p::SizeOf<A>(sizeType, intType(), assignA(integer(5))), 0x77},
      {"0 && ($a = 5)", p::LAnd<A>(intType(), integer(0), assignA(integer(5))), 0x77},
      {"($a = 5) || 1", p::LOr<A>(intType(), assignA(integer(5)), integer(1)), 5},
      {"1 ? ($a = 5) : ($a = 6)",
       p::QMark<A>(intType(), integer(1), assignA(integer(5)), assignA(integer(6))), 0x77},
      {"($a = 5) ? 1 : 2", p::QMark<A>(intType(), assignA(integer(5)), integer(1), integer(2)), 5},
      {"($a = 5) + 1", add(assignA(integer(5)), integer(1)), 5},
      {"$a = $a + 1", assignA(add(registerA(), integer(1))), 0x77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const target::Core core = coreWithA(0x77);
    const auto value = evaluatorOn(core).evaluate(*parsed(c.text), c.tree);
    ASSERT_FALSE(value.has_value());
    EXPECT_TRUE(value.error().starts_with("failed to evaluate: ")) << value.error();
    EXPECT_EQ(registerAOf(core), c.registerAfter);
  }
}

// --- Failures ------------------------------------------------------------------------------

TEST(Evaluate, ANodeThatNoEquationTakesFailsWithTheWholeExpression) {
  EXPECT_EQ(
      evaluatorOn(std::nullopt).evaluate(*parsed("1 + 2"), add(integer(1), integer(2))).error(),
      "failed to evaluate: 1+2");
  // A conditional node of another label is no conditional.
  const EvalTree other =
      il::Ternary<A>{L::Add, il::QT<DQT>{intType()}, integer(1), integer(2), integer(3)};
  EXPECT_EQ(evaluatorOn(std::nullopt).evaluate(*parsed("1 ? 2 : 3"), other).error(),
            "failed to evaluate: 1?2:3");
}

TEST(Evaluate, AReductionThatEndsInNoValueFailsToReduce) {
  const EvalTree deferred = p::LazyTree<A>(integer(1));
  EXPECT_EQ(evaluatorOn(std::nullopt).evaluate(*parsed("-1"), deferred).error(),
            "failed to reduce expression: -1");
}

TEST(Evaluate, ALongChainFailsWithoutExhaustingTheStack) {
  std::string text = "1";
  EvalTree tree = integer(1);
  while (text.size() + 2 <= maxExpressionTokens) {
    text += "+1";
    tree = add(std::move(tree), integer(1));
  }
  EXPECT_EQ(evaluatorOn(std::nullopt).evaluate(*parsed(text), tree).error(),
            "failed to evaluate: " + text);
}

// --- The record -----------------------------------------------------------------------------

TEST(Evaluator, MemoryIsReadThroughTheViewOfTheCoreOrNotAtAll) {
  const target::Core core = target::nut::testing::coreOf(target::nut::testing::newState());
  ASSERT_TRUE(target::nut::targetViewNut(core).writeMemory(target::nut::testing::dataAt(0x10),
                                                           {0x12, 0x34}));
  const auto reader = evaluatorOn(core).eReadMemory.get();
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ((*reader)(target::nut::testing::dataAt(0x10), 2),
            (std::vector<std::uint64_t>{0x12, 0x34}));
  EXPECT_EQ(evaluatorOn(std::nullopt).eReadMemory.get().error(), noCoreMessage);
  EXPECT_EQ(evaluatorOn(core, std::nullopt).eReadMemory.get().error(), noCoreMessage);
}

TEST(Evaluator, EvaluationsOfOneRecordShareItsDerivedValues) {
  int calls = 0;
  target::DebuggerConfig config = nutConfig();
  config.targetTypeConfig = [&calls,
                             real = config.targetTypeConfig](const kernel::ProgramDebugInfo* info) {
    ++calls;
    return real(info);
  };
  const EvaluatorModule module = evaluatorOn(std::nullopt, std::nullopt, config);
  EXPECT_EQ(calls, 0);
  const EvalTree charPointer =
      p::LoadConst<A>(test::pointerTo(intType()), translator::expr::Value{5});
  for (int round = 0; round < 2; ++round)
    EXPECT_TRUE(module.evaluate(*parsed("5"), charPointer).has_value());
  EXPECT_EQ(module.valueAssembleModule.get().typeLookup.get().sizeOf(intType()), 4u);
  EXPECT_EQ(module.evalContextDWARF(std::nullopt, std::nullopt).typeValue(intType(), 1), 1);
  // The value assembler's configuration and the evaluator's own, once each.
  EXPECT_EQ(calls, 2);
}

// --- Reduced-tree values ---------------------------------------------------------------------

TEST(ReducedValue, ConstantAndVariableLeavesHaveValuesEveryOtherTreeRunsTheFallback) {
  const FullAddress at{Address{0x20}, MemoryKind::Data, std::nullopt};
  const NutValue fromFallback = IntegralValue<Reg, DQT>{std::nullopt, intType(), -9};
  const NutValue variableAt = AddressValue<DQT>{intType(), at};
  struct Case {
    const char* what;
    EvalTree tree;
    NutValue expected;
    bool constantLeaf;
  };
  const Case cases[] = {
      {"LoadConst", integer(4), IntegralValue<Reg, DQT>{std::nullopt, intType(), 4}, false},
      {"LoadAddress", p::LoadAddress<A>(intType(), at), AddressValue<DQT>{intType(), at}, true},
      {"variable", p::RefVar<A>(intType(), il::RefIdent{1}, il::VarIdent{1}, {}), variableAt,
       false},
      {"LoadAddress of a field",
       il::Leaf<A>{L::LoadAddress, il::AttrAddressField<DQT>{intType(), common::BitSize{3}, 2, at}},
       fromFallback, false},
      {"LoadConst without a constant", il::Leaf<A>{L::LoadConst, il::QT<DQT>{intType()}},
       fromFallback, false},
      {"a deferred leaf", p::LazyTree<A>(integer(1)), fromFallback, false},
      {"an addition of constants", add(integer(1), integer(2)), fromFallback, false},
  };
  const ValueAssembleModule values = valueAssembler(
      nutConfig().createAddress, nutConfig().targetTypeConfig, nullptr, Endian::LittleEndian);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fallbacks = 0;
    const auto value = reducedValue(
        [&](const EvalTree&) -> std::expected<NutValue, std::string> { return variableAt; }, values,
        [&]() -> std::expected<NutValue, std::string> {
          ++fallbacks;
          return fromFallback;
        },
        c.tree);
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(fallbacks, c.expected == fromFallback ? 1 : 0);
    EXPECT_EQ(isConstantLeaf(c.tree), c.constantLeaf);
  }
}

} // namespace
} // namespace evaluate_driver_test
} // namespace vornale::debugger::expression
