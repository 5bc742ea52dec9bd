// The expression services that run control holds: conditions typed,
// evaluated and shown with the expression modules themselves.

#include "debugger/expression/services.hpp"

#include "debugger/expression/typed_text_test_support.hpp"
#include "debugger/kernel/breakpoint.hpp"
#include "debugger/target/nut/simulator.hpp"
#include "debugger/target/nut/simulator_test_support.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>

namespace vornale::debugger::expression {
namespace {

using translator::clang::Endian;
using translator::target::nut::Reg;

// Holds no entry's scope, so a name such as `nosuch` finds no local declaration.
const kernel::ConditionEvalContext globalScope{{}, nullptr, globalContext()};

// The expectation does not end the test, so the null case is handled here too; -1 differs from the
// values the tests expect.
std::int64_t integerOf(const target::ConditionValue& value) {
  const auto* integral = std::get_if<IntegralValue<Reg, DQT>>(&value);
  EXPECT_TRUE(integral);
  return integral ? integral->integer : -1;
}

// Evaluation takes the tree that type checking produced, so the checks on the tree come first. No
// core is passed, as a constant needs none. An unknown name gives a result that tests false.
TEST(NutExpressionServices, TypeCheckThenEvaluateWithoutACore) {
  const target::ExpressionServices services = nutExpressionServices();
  const auto parsed = test::parsedText("7");
  const auto tree = services.typeCheck(test::nutTarget(), globalScope, *parsed);
  ASSERT_TRUE(tree) << tree.error();
  const auto value = services.evaluate(test::nutTarget(), Endian::LittleEndian,
                                       target::nut::targetViewNut, globalScope, *parsed, *tree);
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(integerOf(*value), 7);
  EXPECT_FALSE(services.typeCheck(test::nutTarget(), globalScope, *test::parsedText("nosuch")));
}

TEST(NutExpressionServices, EvaluatesACompiledConditionOnTheCore) {
  const target::ExpressionServices services = nutExpressionServices();
  const auto parsed = test::parsedText("$a");
  // The lookup ignores its argument, so the address 0x100 does not affect the resulting scope.
  const auto context = services.contextAt(
      [](FullAddress) { return globalScope; },
      FullAddress{Address{0x100}, MemoryKind::Code, std::nullopt});
  const auto tree = services.typeCheck(test::nutTarget(), *context, *parsed);
  ASSERT_TRUE(tree) << tree.error();
  // Bundles the parsed text, its tree and its context, so that evaluation needs just the target,
  // the view and a core besides.
  const kernel::CompiledCondition condition{Endian::LittleEndian, parsed, *tree, context};
  const auto value = services.evaluateCondition(test::nutTarget(), condition,
                                                target::nut::targetViewNut,
                                                target::nut::testing::newNutCore());
  ASSERT_TRUE(value) << value.error();
  // The register reads 0 on a newly made core.
  EXPECT_EQ(integerOf(*value), 0);
}

TEST(NutExpressionServices, ShowsAnExpressionAsText) {
  const target::ExpressionServices services = nutExpressionServices();
  // The parentheses survive and the spaces around `*` go. The function that shows addresses leaves
  // no `@` in the text, since the expression holds no address.
  EXPECT_EQ(services.showExpression([](const FullAddress&) { return std::string("@"); },
                                    *test::parsedText("(1+2) * 3")),
            "(1+2)*3");
}

} // namespace
} // namespace vornale::debugger::expression
