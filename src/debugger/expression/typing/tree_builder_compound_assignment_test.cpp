#include "debugger/expression/typing/tree_builder_compound_assignment.hpp"

#include "debugger/expression/dqt_test_support.hpp"
#include "debugger/expression/typing/tree_builder_conversions.hpp"
#include "debugger/expression/typing/typed_tree_test_support.hpp"
#include "debugger/internal_error_test_support.hpp"
#include "translator/compiler/type_configuration.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vornale::debugger::expression {
namespace tree_builder_compound_assignment_test {
namespace {

namespace c = translator::compiler;
namespace il = translator::compiler::il;
namespace pattern = translator::compiler::il::pattern;
using common::expression::Op;
using test::charT;
using test::constant;
using test::int16Run;
using test::intT;
using test::longT;
using test::made;
using test::pointerTo;
using test::variable;
using translator::clang::CastKind;
using Attr = test::TreeAttr;
using T = test::TypedTree;

const DQT structT = made(c::Struct{c::Tag{c::TagIdent{2}, "point"}});

// The usual arithmetic conversions with the Add or Sub pattern by the
// operator, as the type checker's rule for + and - applies them; every
// operator it is called with is recorded.
struct ArithmeticRule {
  std::shared_ptr<std::vector<Op>> calls = std::make_shared<std::vector<Op>>();

  OperationRule<Attr> rule() const {
    return [calls = calls](Op op, T left, T right) {
      calls->push_back(op);
      const BinaryNodeBuilder<Attr> build = [op](const DQT& type, T l, T r) {
        return op == Op::Sub ? pattern::Sub(type, l, r) : pattern::Add(type, l, r);
      };
      return convertArithmeticTrees<Attr>(int16Run().conversions(), build, left, right);
    };
  }
};

const AssignmentPattern<Attr> addAsg = pattern::AddAsg<Attr>;
const AssignmentPattern<Attr> subAsg = pattern::SubAsg<Attr>;

T toInt(T tree) { return pattern::Cast(intT, CastKind::IntegralCast, tree); }

TEST(BuildCompoundAssignment, StoresToTheObjectsAddressWithTheOperationsTypes) {
  const T address = test::variableAddress(intT, 1);
  const T x = pattern::Deref(intT, address);
  const T one = constant(intT, 1);
  const T c = variable(charT, 2);
  const T charAddress = test::variableAddress(charT, 2);
  const T longOne = constant(longT, 1);
  struct Case {
    std::string name;
    T target;
    T right;
    T expected;
  };
  const Case cases[] = {
      {"x += 1", x, one, pattern::AddAsg(intT, intT, intT, address, one)},
      // The target keeps its type; the operation's are the promoted ones.
      {"c += 1", c, one, pattern::AddAsg(charT, intT, intT, charAddress, one)},
      {"c += 1L", c, longOne, pattern::AddAsg(charT, longT, longT, charAddress, longOne)},
      // The right operand as the operation converted it.
      {"x += c", x, c, pattern::AddAsg(intT, intT, intT, address, toInt(c))},
  };
  for (const Case& each : cases) {
    const ArithmeticRule rule;
    EXPECT_EQ(buildCompoundAssignment<Attr>(sameTree<Attr>, rule.rule(), addAsg, Op::Add,
                                            each.target, each.right),
              each.expected)
        << each.name;
    EXPECT_EQ(*rule.calls, std::vector<Op>{Op::Add}) << each.name;
  }
}

TEST(BuildCompoundAssignment, TypesAFieldAsAReadOfItsAddressAndStoresThroughTheFieldAccess) {
  // s.f -= 2 with f an int field at index 1 of struct point.
  const T address = test::variableAddress(structT, 1);
  const T field = pattern::FieldAccess(intT, pattern::Deref(structT, address), 1, false);
  const T two = constant(intT, 2);
  const ArithmeticRule rule;
  EXPECT_EQ(buildCompoundAssignment<Attr>(sameTree<Attr>, rule.rule(), subAsg, Op::Sub, field, two),
            pattern::SubAsg(intT, intT, intT, pattern::FieldAccess(intT, address, 1, false), two));
  // A char field is read as a char and promoted by the operation.
  const T charField = pattern::FieldAccess(charT, pattern::Deref(structT, address), 0, true);
  EXPECT_EQ(
      buildCompoundAssignment<Attr>(sameTree<Attr>, rule.rule(), addAsg, Op::Add, charField, two),
      pattern::AddAsg(charT, intT, intT, pattern::FieldAccess(charT, address, 0, true), two));
  EXPECT_EQ(*rule.calls, (std::vector<Op>{Op::Sub, Op::Add}));
}

TEST(BuildCompoundAssignment, TakesTheOperationApartAfterTheUnwrapStep) {
  // A rule that puts the binary node under a division, as the pointer
  // difference does.
  const T address = test::variableAddress(pointerTo(intT), 1);
  const T p = pattern::Deref(pointerTo(intT), address);
  const T q = variable(pointerTo(intT), 2);
  const T difference = pattern::Sub(longT, toInt(p), toInt(q));
  const OperationRule<Attr> divided = [&](Op, T, T) -> std::expected<T, std::string> {
    return pattern::Div(longT, difference, constant(longT, 2));
  };
  const TreeStep<Attr> dividend = [](const T& tree) { return deconstruct(tree); };
  EXPECT_EQ(buildCompoundAssignment<Attr>(dividend, divided, subAsg, Op::Sub, p, q),
            pattern::SubAsg(pointerTo(intT), intT, longT, address, toInt(q)));
}

TEST(BuildCompoundAssignment, RefusesEveryOtherTargetBeforeTheOperationIsTyped) {
  const T s = variable(structT, 1);
  const T badDeref = il::Unary<Attr>{il::NodeLabel::Deref, il::QTKind<DQT>{intT, CastKind::NoOp},
                                     test::variableAddress(intT, 2)};
  struct Case {
    std::string name;
    T target;
  };
  const Case cases[] = {
      {"register", test::registerRead(intT)},
      {"raw address", test::addressLiteral(pointerTo(intT), 0x40)},
      {"constant", constant(intT, 3)},
      {"cast", pattern::Cast(intT, CastKind::NoOp, variable(intT, 3))},
      {"dereference not typed plainly", badDeref},
      {"field of a field",
       pattern::FieldAccess(intT, pattern::FieldAccess(structT, s, 0, false), 1, false)},
      {"field of a register", pattern::FieldAccess(intT, test::registerRead(structT), 0, false)},
  };
  for (const Case& each : cases) {
    // The rule would refuse the operands too: the target decides first.
    bool typed = false;
    const OperationRule<Attr> refusing = [&](Op, T, T) -> std::expected<T, std::string> {
      typed = true;
      return std::unexpected("operands expected to be arithmetic types");
    };
    const auto result =
        buildCompoundAssignment<Attr>(sameTree<Attr>, refusing, addAsg, Op::Add, each.target, s);
    ASSERT_FALSE(result) << each.name;
    EXPECT_EQ(result.error(), "invalid lvalue") << each.name;
    EXPECT_FALSE(typed) << each.name;
  }
}

TEST(BuildCompoundAssignment, PassesTheRulesMessageOnForAnAcceptedTarget) {
  const OperationRule<Attr> refusing = [](Op, T, T) -> std::expected<T, std::string> {
    return std::unexpected("operands expected to be compatible with '+'");
  };
  const auto result = buildCompoundAssignment<Attr>(sameTree<Attr>, refusing, addAsg, Op::Add,
                                                    variable(intT, 1), variable(structT, 2));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "operands expected to be compatible with '+'");
}

TEST(BuildCompoundAssignment, AnOperationThatIsNoBinaryNodeIsAnInternalFailureByTargetForm) {
  const OperationRule<Attr> unary = [](Op, T left, T) -> std::expected<T, std::string> {
    return pattern::Cast(intT, CastKind::NoOp, left);
  };
  const T field = pattern::FieldAccess(intT, variable(structT, 1), 0, false);
  EXPECT_EQ(internalErrorOf([&] {
              buildCompoundAssignment<Attr>(sameTree<Attr>, unary, addAsg, Op::Add,
                                            variable(intT, 2), constant(intT, 1));
            }),
            "Debugger/Expression/TreeBuilder:507: Binary attr left right");
  EXPECT_EQ(internalErrorOf([&] {
              buildCompoundAssignment<Attr>(sameTree<Attr>, unary, addAsg, Op::Add, field,
                                            constant(intT, 1));
            }),
            "Debugger/Expression/TreeBuilder:510: Binary attr left right");
}

} // namespace
} // namespace tree_builder_compound_assignment_test
} // namespace vornale::debugger::expression
