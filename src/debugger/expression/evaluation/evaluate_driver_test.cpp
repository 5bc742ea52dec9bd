/*
 * Each test pairs an expression parsed from text, whose rendering turns up in failure messages,
 * with a typed tree, usually built by hand, whose shape decides the result. Small builders give
 * the constants, the assignment to $a and the additions, and a core is seeded with a known
 * register value. The tests inspect the core they passed by value, so they rely on a copied core
 * and its original sharing one state. Later tests look at the evaluator's shared derived values
 * and at how a reduced tree turns into a value or falls back.
 */
#include "debugger/expression/evaluation/evaluate.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/syntax/parser.hpp"
#include "debugger/expression/syntax/tokenizer_test_support.hpp"
#include "debugger/expression/typing/tree_builder.hpp"
#include "debugger/nut/core_test_support.hpp"
#include "debugger/nut/debugger_config.hpp"
#include "debugger/nut/debugger_config_test_support.hpp"
#include "debugger/nut/register_view.hpp"
#include "debugger/nut/simulator.hpp"
#include "debugger/target/description.hpp"
#include "file/dwarf/cfi_read.hpp"
#include "file/dwarf/die.hpp"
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
using translator::clang::IntegerKind;
using translator::target::nut::Reg;
using A = ExpressionAttribute;

using target::nut::testing::plainDebuggerConfig;

// The debug info is null, so no result in these tests can come from a loaded program.
EvalContext<Reg> noProgram() { return EvalContext<Reg>{{}, nullptr, globalContext()}; }

// The core and the view function can be left out separately, because the lack of either one has to
// end in the same failure. By default the view is present and the core is whatever the test
// passes.
EvaluatorModule evaluatorOn(
    std::optional<target::Core> core,
    std::optional<frame::ViewFunction> view = frame::ViewFunction(target::nut::targetViewNut),
    const target::DebuggerConfig& config = plainDebuggerConfig()) {
  return evaluator(file::dwarf::registerOfOrdinal<Reg>, target::nut::testing::registerText, config,
                   Endian::LittleEndian, std::move(view), std::move(core), noProgram());
}

ExpressionPtr<Reg> parsed(std::string_view text) {
  auto result = parseExpression(nutRegisterDescription(), test::nutParserConfig(), text);
  // gtest's ASSERT macros return without a value and so cannot stand in a function that returns
  // one; the check is therefore an EXPECT that names the text.
  EXPECT_TRUE(result.has_value()) << text;
  return *result;
}

// --- Typed trees as the type checker builds them -----------------------------------------

DQT intType() { return test::signedOf(32, IntegerKind::IntegerInt); }

ExpressionTree integer(std::int64_t n) {
  return p::LoadConst<A>(intType(), translator::expr::Value{n});
}
// The leaf has the register's own type and not int, which is why reading the register and
// assigning to it can give a value wider than 32 bits.
ExpressionTree registerA() {
  return p::LoadRegister<A>(target::nut::registerTypeNut(Reg::Reg_A),
                            common::RegisterArgument<Reg>{Reg::Reg_A, std::nullopt});
}
// The store node is typed int while its target keeps the register's type. The tests below show
// that the value of the assignment follows the target.
ExpressionTree assignA(ExpressionTree value) {
  return p::Store<A>(intType(), registerA(), std::move(value));
}
ExpressionTree add(ExpressionTree left, ExpressionTree right) {
  return p::Add<A>(intType(), std::move(left), std::move(right));
}

// The variable g of a compile unit, as a name finds it.
ExpressionTree variableG() {
  // Both the unit and the variable entry are empty, so g has neither a name nor a location to
  // evaluate.
  const kernel::FoundObject g{file::dwarf::emptyCompileUnit<file::dwarf::RefDIE>(),
                              {1, file::dwarf::emptyVariable<file::dwarf::RefDIE>()}};
  return p::RefVar<A>(intType(), il::RefIdent{1}, g, {});
}

// Reads through the target functions and not through an evaluator, so a check of the register does
// not depend on the code under test. The register has to be readable and its value integral, or
// std::get throws.
std::int64_t registerAOf(const target::Core& core) {
  return std::get<IntegralValue<Reg, DQT>>(
             *target::nut::registerValueNut(core, {Reg::Reg_A, std::nullopt}))
      .integer;
}

// The tests seed 0x77, which none of their assignments writes, so finding it afterwards means that
// the register was left alone.
target::Core coreWithA(std::int64_t a) {
  target::nut::NutState state = target::nut::testing::newState();
  state._a = static_cast<std::uint64_t>(a);
  return target::nut::testing::coreOf(std::move(state));
}

// The kind stands before the number, so that an integer 5 cannot pass for a floating 5.
// std::to_string prints floating numbers with six decimals, hence "2.500000". The type is not part
// of the text; tests that care about it compare it separately.
std::string describe(const NutValue& value) {
  return std::visit(
      common::overloaded{
          [](const IntegralValue<Reg, DQT>& i) { return "integer " + std::to_string(i.integer); },
          [](const FloatValue<DQT>& f) { return "float " + std::to_string(f.number); },
          [](const DoubleValue<DQT>& d) { return "double " + std::to_string(d.number); },
          [](const AddressValue<DQT>& a) {
            return "address " + std::string(common::enumName(a.address._memory)) + " " +
                   std::to_string(a.address._address._unAddress) +
                   (a.address._bank ? " bank " + std::to_string(a.address._bank->unBank) : "");
          },
          [](const RecordValue<DQT>&) { return std::string("record"); },
      },
      value);
}

// --- Leaves ----------------------------------------------------------------------------

// Literals as the type checker types them: the value has the leaf's type.
TEST(Evaluate, ConstantLeavesAreTheirOwnValues) {
  struct Case {
    std::string_view text;
    std::string value;
  };
  // The character is worth its code, 65. The last literal names bank 3 and address 0x200, which is
  // 512, and has to come out as an address in code memory with its bank kept.
  const Case cases[] = {
      {"5", "integer 5"},
      {"'A'", "integer 65"},
      {"2.5", "double 2.500000"},
      {"1.5f", "float 1.500000"},
      {"*3:0x200", "address Code 512 bank 3"},
  };
  // Literals need neither a core nor a program, so one evaluator without a core serves all rows.
  const EvaluatorModule module = evaluatorOn(std::nullopt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto expression = parsed(c.text);
    const auto typed = buildTree(plainDebuggerConfig(), noProgram(), *expression);
    ASSERT_TRUE(typed.has_value()) << typed.error();
    const auto value = module.evaluate(*expression, typed->tree);
    ASSERT_TRUE(value.has_value()) << value.error();
    // The types are compared by their printed form, the value's against that of the tree it was
    // made from.
    EXPECT_EQ(common::show(valueType(*value)), common::show(il::nodeType(typed->tree)));
    EXPECT_EQ(describe(*value), c.value);
  }
}

// A reduced variable leaf stands for its address, which an entry without a
// location does not have.
TEST(Evaluate, AVariableLeafIsTheVariablesAddress) {
  const ExpressionTree g = variableG();
  // The location is missed first; the end of the message is how a variable without a name is
  // shown.
  EXPECT_EQ(evaluatorOn(std::nullopt).evaluate(*parsed("&g"), g).error(),
            "variable has no valid location: with no name?");
}

// --- Register assignments ----------------------------------------------------------------

// The value of the assignment is the register read back: of the
// register's type, and only what fits its 56 bits.
TEST(Evaluate, ARegisterAssignmentWritesTheCoreAndIsTheValueTheRegisterHolds) {
  struct Case {
    std::string_view text;
    std::int64_t assigned;
    std::int64_t held;
  };
  // A register value reads back without a sign: -1 has all 64 bits set, the register keeps the low
  // 56, and the result is 2^56 - 1 instead of -1.
  const Case cases[] = {
      {"$a = 5", 5, 5},
      {"$a = -1", -1, 0xFF'FFFF'FFFF'FFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each row gets a new core, so a write that fails to happen cannot be hidden by the row before
    // it.
    const target::Core core = coreWithA(0x77);
    const auto value = evaluatorOn(core).evaluate(*parsed(c.text), assignA(integer(c.assigned)));
    ASSERT_TRUE(value.has_value()) << value.error();
    EXPECT_EQ(describe(*value), "integer " + std::to_string(c.held));
    EXPECT_EQ(common::show(valueType(*value)),
              common::show(target::nut::registerTypeNut(Reg::Reg_A)));
    // The write went through the evaluator's copy of the core and is looked for in the test's own.
    EXPECT_EQ(registerAOf(core), c.held);
  }
}

TEST(Evaluate, ARegisterAssignmentWithoutAViewOfACoreWritesNothing) {
  const target::Core core = coreWithA(0x77);
  // This evaluator does hold the core but has no function to view it with, so the last check of
  // the register is about a core that could have been written by mistake.
  const EvaluatorModule withoutView = evaluatorOn(core, std::nullopt);
  const EvaluatorModule withoutCore = evaluatorOn(std::nullopt);
  for (const EvaluatorModule* module : {&withoutView, &withoutCore})
    EXPECT_EQ(module->evaluate(*parsed("$a = 5"), assignA(integer(5))).error(), noCoreMessage);
  EXPECT_EQ(registerAOf(core), 0x77);
}

// The view's refusal passes unchanged.
TEST(Evaluate, ARefusedRegisterWriteIsTheFailure) {
  const common::RegisterArgument<Reg> stack{Reg::Reg_SP, std::nullopt};
  const ExpressionTree store = p::Store<A>(
      intType(), p::LoadRegister<A>(target::nut::registerTypeNut(Reg::Reg_SP), stack), integer(5));
  const target::Core core = coreWithA(0);
  // The expected message comes from making the same write directly, so the test holds whatever the
  // wording of the refusal is. The assertion after it ensures that there is a refusal to compare
  // with.
  const auto refusal = target::nut::setRegisterValueNut(
      core, stack, IntegralValue<Reg, DQT>{std::nullopt, intType(), 5});
  ASSERT_FALSE(refusal.has_value());
  EXPECT_EQ(evaluatorOn(core).evaluate(*parsed("$stk = 5"), store).error(), refusal.error());
}

// What the preparation pass does before the reduction, seen through the
// register it writes or leaves and the value of the whole expression.
TEST(Evaluate, PreparationDropsDefersOrPerformsAssignments) {
  const DQT sizeType = test::unsignedOf(32, IntegerKind::IntegerUInt);
  struct Case {
    std::string_view text;
    ExpressionTree tree;
    std::int64_t value;
    std::int64_t registerAfter;
  };
  // sizeof needs only the operand's type: 32 bits give 4, and the assignment is dropped. A zero
  // left of && settles the result before the assignment on its right could run. Left of || the
  // assignment does run, and its 5 counts as true, giving 1. As an operand of + it is worth 5,
  // giving 6. In the last row the register is read before it is written: 0x77 + 1 = 0x78.
  const Case cases[] = {
      {"sizeof($a = 5)", p::SizeOf<A>(sizeType, intType(), assignA(integer(5))), 4, 0x77},
      {"0 && ($a = 5)", p::LAnd<A>(intType(), integer(0), assignA(integer(5))), 0, 0x77},
      {"($a = 5) || 1", p::LOr<A>(intType(), assignA(integer(5)), integer(1)), 1, 5},
      // Only the branch that the condition chooses is prepared, when chosen.
      {"1 ? ($a = 5) : ($a = 6)",
       p::QMark<A>(intType(), integer(1), assignA(integer(5)), assignA(integer(6))), 5, 5},
      {"($a = 5) ? 1 : 2", p::QMark<A>(intType(), assignA(integer(5)), integer(1), integer(2)), 1,
       5},
      {"($a = 5) + 1", add(assignA(integer(5)), integer(1)), 6, 5},
      {"$a = $a + 1", assignA(add(registerA(), integer(1))), 0x78, 0x78},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const target::Core core = coreWithA(0x77);
    const auto value = evaluatorOn(core).evaluate(*parsed(c.text), c.tree);
    ASSERT_TRUE(value.has_value()) << value.error();
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ((std::get<IntegralValue<Reg, DQT>>(*value).integer), c.value);
    EXPECT_EQ(registerAOf(core), c.registerAfter);
  }
}

// --- Failures ------------------------------------------------------------------------------

TEST(Evaluate, ANodeThatNoEquationTakesFailsWithTheWholeExpression) {
  // An addition is folded only with the node's type as its attribute.
  const ExpressionTree addition =
      il::Binary<A>{L::Add, il::QTCC<DQT>{intType(), il::Comparison::EQ}, integer(1), integer(2)};
  // The message has no spaces around the operator although the text has them: it is printed from
  // the parsed expression, not copied from the input.
  EXPECT_EQ(evaluatorOn(std::nullopt).evaluate(*parsed("1 + 2"), addition).error(),
            "failed to evaluate: 1+2");
  // A conditional node of another label is no conditional.
  const ExpressionTree other =
      il::Ternary<A>{L::Add, il::QT<DQT>{intType()}, integer(1), integer(2), integer(3)};
  EXPECT_EQ(evaluatorOn(std::nullopt).evaluate(*parsed("1 ? 2 : 3"), other).error(),
            "failed to evaluate: 1?2:3");
}

TEST(Evaluate, AReductionThatEndsInNoValueFailsToReduce) {
  // The deferred leaf matches nothing in the parsed "-1". The tree alone causes the failure, and
  // the expression alone names it. The wording also differs from that of a node which no equation
  // takes.
  const ExpressionTree deferred = p::LazyTree<A>(integer(1));
  EXPECT_EQ(evaluatorOn(std::nullopt).evaluate(*parsed("-1"), deferred).error(),
            "failed to reduce expression: -1");
}

TEST(Evaluate, ALongChainIsReducedWithoutExhaustingTheStack) {
  std::string text = "1";
  ExpressionTree tree = integer(1);
  std::int64_t sum = 1;
  // Each character of this text is one token, so the text's size can be held against the token
  // limit. With a limit of 5 the loop would run twice and stop at "1+1+1" with the sum 3.
  while (text.size() + 2 <= maxExpressionTokens) {
    text += "+1";
    // The tree so far becomes the left operand, so the depth grows by one with each term, which is
    // the worst case for a recursive walk.
    tree = add(std::move(tree), integer(1));
    ++sum;
  }
  const auto value = evaluatorOn(std::nullopt).evaluate(*parsed(text), tree);
  ASSERT_TRUE(value.has_value()) << value.error();
  EXPECT_EQ((std::get<IntegralValue<Reg, DQT>>(*value).integer), sum);
}

// --- The record -----------------------------------------------------------------------------

TEST(Evaluator, MemoryIsReadThroughTheViewOfTheCoreOrNotAtAll) {
  const target::Core core = target::nut::testing::coreOf(target::nut::testing::newState());
  // The units are stored through the view itself, so that the check below is about the evaluator's
  // reading alone.
  ASSERT_TRUE(target::nut::targetViewNut(core).writeMemory(target::nut::testing::dataAt(0x110),
                                                           {0x12, 0x34}));
  // The evaluator is a temporary that is gone after this statement, so the reader copied out of it
  // has to work without it.
  const auto reader = evaluatorOn(core).eReadMemory.get();
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ((*reader)(target::nut::testing::dataAt(0x110), 2),
            (std::vector<std::uint64_t>{0x12, 0x34}));
  EXPECT_EQ(evaluatorOn(std::nullopt).eReadMemory.get().error(), noCoreMessage);
  EXPECT_EQ(evaluatorOn(core, std::nullopt).eReadMemory.get().error(), noCoreMessage);
}

TEST(Evaluator, EvaluationsOfOneRecordShareItsDerivedValues) {
  int calls = 0;
  target::DebuggerConfig config = plainDebuggerConfig();
  // The capture copies the real function before the member is replaced; calling through the member
  // instead would make the counter call itself without end.
  config.targetTypeConfig = [&calls,
                             real = config.targetTypeConfig](const kernel::ProgramDebugInfo* info) {
    ++calls;
    return real(info);
  };
  const EvaluatorModule module = evaluatorOn(std::nullopt, std::nullopt, config);
  // Building the record asks for no type configuration; the first use does.
  EXPECT_EQ(calls, 0);
  const ExpressionTree charPointer =
      p::LoadConst<A>(test::pointerTo(intType()), translator::expr::Value{5});
  // The second round has to find what the first one derived, as a repeated derivation would raise
  // the count.
  for (int round = 0; round < 2; ++round)
    EXPECT_TRUE(module.evaluate(*parsed("5"), charPointer).has_value());
  EXPECT_EQ(module.valueAssembleModule.get().typeLookup.get().sizeOf(intType()), 4u);
  EXPECT_EQ(module.evalContextDWARF(std::nullopt, std::nullopt).typeValue(intType(), 1), 1);
  // One configuration, which the value assembler shares.
  EXPECT_EQ(calls, 1);
}

// --- Reduced-tree values ---------------------------------------------------------------------

TEST(ReducedValue, ConstantAndVariableLeavesHaveValuesEveryOtherTreeRunsTheFallback) {
  const FullAddress at{Address{0x20}, MemoryKind::Data, std::nullopt};
  // The number -9 belongs to no other row, so a result equal to this value can only have come from
  // the fallback.
  const NutValue fromFallback = IntegralValue<Reg, DQT>{std::nullopt, intType(), -9};
  // The variable row expects the address that the callback below returns, so g's missing location
  // plays no part here.
  const NutValue variableAt = AddressValue<DQT>{intType(), at};
  struct Case {
    const char* what;
    ExpressionTree tree;
    NutValue expected;
    bool constantLeaf;
  };
  // The last column asks a narrower question than whether the leaf has a value: the constant 4 has
  // one and is still no constant leaf, while the plain address is both. The field address and the
  // bare LoadConst carry familiar labels with other attributes, which shows that a label alone
  // does not decide.
  const Case cases[] = {
      {"LoadConst", integer(4), IntegralValue<Reg, DQT>{std::nullopt, intType(), 4}, false},
      {"LoadAddress", p::LoadAddress<A>(intType(), at), AddressValue<DQT>{intType(), at}, true},
      {"variable", variableG(), variableAt, false},
      {"LoadAddress of a field",
       il::Leaf<A>{L::LoadAddress, il::AttrAddressField<DQT>{intType(), common::BitSize{3}, 2, at}},
       fromFallback, false},
      {"LoadConst without a constant", il::Leaf<A>{L::LoadConst, il::QT<DQT>{intType()}},
       fromFallback, false},
      {"a deferred leaf", p::LazyTree<A>(integer(1)), fromFallback, false},
      {"an addition of constants", add(integer(1), integer(2)), fromFallback, false},
  };
  const ValueAssembleModule values =
      valueAssembler(plainDebuggerConfig().createAddress, plainDebuggerConfig().targetTypeConfig,
                     nullptr, Endian::LittleEndian);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fallbacks = 0;
    const auto value = reducedValue(
        [&](const ExpressionTree&) -> std::expected<NutValue, std::string> { return variableAt; },
        values,
        [&]() -> std::expected<NutValue, std::string> {
          ++fallbacks;
          return fromFallback;
        },
        c.tree);
    EXPECT_EQ(value, c.expected);
    // The fallback has to run once where its value is expected and not at all elsewhere, since a
    // needless run would not show in the value.
    EXPECT_EQ(fallbacks, c.expected == fromFallback ? 1 : 0);
    EXPECT_EQ(isConstantLeaf(c.tree), c.constantLeaf);
  }
}

} // namespace
} // namespace evaluate_driver_test
} // namespace vornale::debugger::expression
