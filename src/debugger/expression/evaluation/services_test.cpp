// The expression services that run control holds: conditions typed,
// evaluated and shown with the expression modules themselves.

#include "debugger/expression/evaluation/services.hpp"

#include "debugger/expression/typing/typed_text_test_support.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/nut/simulator_test_support.hpp"
#include "debugger/nut/step_functions.hpp"
#include "debugger/nut/test_program.hpp"
#include "debugger/target/slice_run.hpp"
#include "debugger/target/slice_run_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace vornale::debugger::expression {
namespace {

using translator::clang::Endian;
using translator::target::nut::Reg;

// Has no debug info and no enclosing code address, so only constants and registers can be resolved
// in it; program names cannot.
const kernel::ConditionEvalContext globalScope{{}, nullptr, globalContext()};

std::int64_t integerOf(const target::ConditionValue& value) {
  const auto* integral = std::get_if<IntegralValue<Reg, DQT>>(&value);
  EXPECT_TRUE(integral);
  // A value of another kind has already failed the expectation. The -1, which no test here
  // expects, avoids following a null pointer.
  return integral ? integral->integer : -1;
}

TEST(NutExpressionServices, TypeCheckThenEvaluateWithoutACore) {
  const target::ExpressionServices services = nutExpressionServices();
  const auto parsed = test::parsedText("7");
  // The tree has to be typed in the same context and from the same parsed text that evaluate
  // receives below, since all three are passed together.
  const auto tree = services.typeCheck(test::nutTarget(), globalScope, *parsed);
  ASSERT_TRUE(tree) << tree.error();
  const auto value = services.evaluate(test::nutTarget(), Endian::LittleEndian,
                                       target::nut::targetViewNut, globalScope, *parsed, *tree);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(integerOf(*value), 7);
  // An unknown name is refused by the type check, so there is no tree with which evaluation could
  // be tried.
  EXPECT_FALSE(services.typeCheck(test::nutTarget(), globalScope, *test::parsedText("nosuch")));
}

TEST(NutExpressionServices, EvaluatesACompiledConditionOnTheCore) {
  const target::ExpressionServices services = nutExpressionServices();
  const auto parsed = test::parsedText("$a");
  // The address plays no part here because the function ignores it. What is tested is that the
  // returned context can be held by the condition below.
  const auto context =
      services.contextAt([](FullAddress) { return globalScope; },
                         FullAddress{Address{0x100}, MemoryKind::Code, std::nullopt});
  const auto tree = services.typeCheck(test::nutTarget(), *context, *parsed);
  ASSERT_TRUE(tree) << tree.error();
  // Parsed text, tree and context are shared pointers, so the condition keeps all it needs for an
  // evaluation long after the type check.
  const kernel::CompiledCondition condition{Endian::LittleEndian, parsed, "$a", *tree, context};
  const auto value = services.evaluateCondition(
      test::nutTarget(), condition, target::nut::targetViewNut, target::nut::testing::newNutCore());
  ASSERT_TRUE(value) << value.error();
  // $a reads register A of a fresh core, which holds zero. A zero condition is still a value and
  // not an error.
  EXPECT_EQ(integerOf(*value), 0);
}

TEST(NutExpressionServices, ShowsAnExpressionAsText) {
  const target::ExpressionServices services = nutExpressionServices();
  // The parentheses stay because the sum binds less tightly than the product, while the spaces
  // around the operator go. The expression contains no address, so the printer's @ must not show
  // up.
  EXPECT_EQ(services.showExpression([](const FullAddress&) { return std::string("@"); },
                                    *test::parsedText("(1+2) * 3")),
            "(1+2)*3");
}

// A loop that counts A up and copies it to B; the breakpoint on the copy
// stops only once B, the value copied in the round before, is not zero.
TEST(NutExpressionServices, AConditionalBreakpointInARunningLoopStopsWhenTheConditionHolds) {
  constexpr const char* loop = R"(
        .section code
        clrabc                  ; 0x8000
loop:   a=a+1   w               ; 0x8001
        b=a     w               ; 0x8002
        gonc    loop            ; 0x8003
)";
  auto state = target::nut::testing::programState(loop);
  ASSERT_TRUE(state) << state.error();
  target::test_support::NutTarget run{*state};
  // The whole configuration is replaced, so the breakpoint opcode has to be set after this line or
  // it would be lost.
  run.config = test::nutTarget();
  run.config.softBreakpointOpcode = target::test_support::softBreakpoint;
  run.driver.targetView = target::nut::targetViewNut;

  const target::ExpressionServices services = nutExpressionServices();
  const auto parsed = test::parsedText("$b");
  const auto context = std::make_shared<const kernel::ConditionEvalContext>(globalScope);
  const auto tree = services.typeCheck(run.config, *context, *parsed);
  ASSERT_TRUE(tree) << tree.error();
  // The breakpoint sits on the copy and is reached before the copy runs, so $b is seen as the
  // previous round left it.
  kernel::Breakpoint conditional = target::test_support::userBreakpoint(1, 0x8002);
  conditional.bpCondition =
      kernel::CompiledCondition{Endian::LittleEndian, parsed, "$b", *tree, context};
  // The table receives a copy of the breakpoint, so the condition must be attached before this
  // call.
  run.setTable({conditional});

  const kernel::interaction::TokenPlus token{kernel::interaction::numToken(7), nullptr, nullptr,
                                             std::nullopt};
  // The services go to the runner, which is how the run comes to evaluate the condition without
  // knowing the expression language.
  const target::SliceRunner runner = target::unpacedSliceRunner(
      services, run.config, run.driver, run.core, target::nut::sliceNut, target::nut::stepNut);
  // Round one reaches 0x8002 with A = 1 and B = 0: the condition is zero and the loop goes on,
  // copying 1 into B. Round two arrives with A = 2 and B = 1, and the run stops there.
  const target::StopPair stop =
      target::runUntilStop(run.config, run.driver, run.core, token, runner, run.locations(),
                           target::nut::stateLocation(target::nut::testing::stateOf(run.core)));
  EXPECT_EQ(stop.first, target::RunState{target::RunStateKind::HitBreakpoint});
  EXPECT_EQ(stop.second.locAdr._address._unAddress, 0x8002u);
  // The first round passed the breakpoint with B still zero.
  EXPECT_EQ(target::nut::testing::stateOf(run.core)._a, 2u);
  // B is still 1 and not 2, which shows that the instruction under the breakpoint has not run.
  EXPECT_EQ(target::nut::testing::stateOf(run.core)._b, 1u);
  // Exactly one event is posted. The pass in round one, where the condition was zero, leaves no
  // trace.
  EXPECT_EQ(run.posted(), std::vector<std::string>{"AsyncStopped BreakpointHit [1]"});
}

} // namespace
} // namespace vornale::debugger::expression
