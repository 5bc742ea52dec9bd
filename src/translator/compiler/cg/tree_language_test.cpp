/*
 * Checks the operations on tree nodes and their attributes: reading and replacing values and
 * scales, mapping payloads and variables, and walking children. Accessors that do not fit an
 * attribute must raise an internal error with a fixed message, which the tests compare as text.
 * Mapping and traversal tests record the visited items in a vector, because callers with side
 * effects depend on the order as well as on the result. The last tests cover how nodes are owned,
 * with chains a million nodes deep and subtrees held by more than one owner.
 */
#include "translator/compiler/cg/tree_language.hpp"

#include "translator/compiler/cg/tree_language_test_support.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::tree_language_test {
namespace {

using type_test::expectInternalError;
using type_test::intType;

// Expressions are compared through their text in these tests, so -5 is expected as "-5" and an
// identifier as its plain name.
std::string showExpr(const expr::Expr& e) { return common::show(e); }

expr::Expr identifier(const std::string& name) { return expr::Identifier{common::Symbol(name)}; }

TEST(TreeLanguage, OnlyTheThreeDereferenceOperatorsAreDereferences) {
  const std::set<NodeLabel> dereferences{NodeLabel::Deref, NodeLabel::DerefVolatile,
                                         NodeLabel::DerefVolatileNative};
  // Going through all labels means that a label newly treated as a dereference fails here until it
  // is added to the set above.
  for (const NodeLabel label : common::allValues<NodeLabel>())
    EXPECT_EQ(isDeref(label), dereferences.contains(label)) << common::show(label);
  EXPECT_FALSE(isDeref(NodeLabel::Store));
  EXPECT_FALSE(isDeref(NodeLabel::RefStackVar));
}

TEST(TreeLanguage, NodeDataIsThePayloadOfEveryShape) {
  // The child differs from the payload in operator, type and value, so an accessor that read the
  // child by mistake would give unsigned short or 1 instead of int or 7.
  const Node child = leaf({NodeLabel::LoadConst, AttrValue{ushortType, expr::Value{1}}});
  const Data payload{NodeLabel::Add, AttrValue{intType, expr::Value{7}}};
  const std::vector<Node> nodes{Nullary<Data>{payload}, Unary<Data>{payload, child},
                                Binary<Data>{payload, child, child}};
  for (const Node& node : nodes) {
    EXPECT_EQ(nodeData(node).first, NodeLabel::Add);
    EXPECT_EQ(showExpr(attrValue(nodeData(node).second)), "7");
    // The node's own attribute types it, not a child's.
    EXPECT_EQ(nodeType(node), intType);
  }
}

// A stack clean-up carries no type, so asking for one is an error, both on the attribute itself
// and through nodeType, which reaches the same message. Code that handles arbitrary nodes has to
// rule out clean-ups before it asks for the type.
TEST(TreeLanguage, AStackCleanUpHasNoType) {
  const Attr clean = AttrStackClean<PairReg>{{1}, {2}, {}};
  expectInternalError([&] { (void)attrQualType(clean); }, "internal error: no qt for stack clean");
  expectInternalError(
      [&] {
        (void)nodeType(leaf({NodeLabel::StackCleanupAll, clean}));
      },
      "internal error: no qt for stack clean");
  EXPECT_EQ(attrQualType(Attr{AttrLabel{ushortType, Label{3}}}), ushortType);
}

// Three kinds of attribute yield a value: a constant gives its expression, a static variable its
// reference rather than the variable, and a function an identifier made from its name.
TEST(TreeLanguage, AttrValueReadsConstantsReferencesAndFunctionNames) {
  EXPECT_EQ(showExpr(attrValue(Attr{AttrValue{intType, expr::Value{-5}}})), "-5");
  EXPECT_EQ(showExpr(attrValue(Attr{AttrStaticVar<Var>{intType, var(4), identifier("x")}})), "x");
  const expr::Expr name = attrValue(Attr{AttrFun{intType, declaration("main")}});
  // The assertion stops the test before the next line dereferences the result of get for the wrong
  // kind of expression.
  ASSERT_TRUE(name.is<expr::Identifier>());
  EXPECT_EQ(name.get<expr::Identifier>()->name, common::Symbol("main"));
}

// For these attributes attrValueRefStack fails with the message of attrValue, so the text names
// attrValue whichever of the two was called.
TEST(TreeLanguage, AttrValueOfAnAttributeWithoutValueFails) {
  const std::vector<Attr> valueless{AttrTypeOnly{intType}, AttrReg<PairReg>{intType, PairReg::r1},
                                    AttrLabel{intType, Label{1}},
                                    AttrStackClean<PairReg>{{0}, {0}, {}}};
  for (const Attr& attribute : valueless) {
    expectInternalError([&] { (void)attrValue(attribute); },
                        "internal error: attrValue: unhandled attribute");
    // The first member of the pair cannot be computed either.
    expectInternalError([&] { (void)attrValueRefStack(attribute, noStackFrames<PairReg>); },
                        "internal error: attrValue: unhandled attribute");
  }
}

// The value or reference changes while type and variable stay. The result is a new attribute, so
// callers must use what is returned.
TEST(TreeLanguage, SetAttrValueReplacesOnlyTheValue) {
  const Attr constant = setAttrValue(Attr{AttrValue{intType, expr::Value{1}}}, expr::Value{2});
  EXPECT_EQ(showExpr(std::get<AttrValue>(constant).value), "2");
  EXPECT_EQ(std::get<AttrValue>(constant).qt, intType);

  const Attr variable = setAttrValue(
      Attr{AttrStaticVar<Var>{ushortType, var(9), identifier("old")}}, identifier("new"));
  const auto& replaced = std::get<AttrStaticVar<Var>>(variable);
  EXPECT_EQ(replaced.qt, ushortType);
  EXPECT_EQ(replaced.variable, var(9));
  EXPECT_EQ(showExpr(replaced.reference), "new");

  expectInternalError([] { (void)setAttrValue(Attr{AttrTypeOnly{intType}}, expr::Value{1}); },
                      "internal error: setAttrValue: unhandled attribute");
  // A function attribute can be read with attrValue but not written: its value is derived from the
  // declaration's name, and setAttrValue refuses it.
  expectInternalError(
      [] {
        (void)setAttrValue(Attr{AttrFun{intType, declaration("f")}}, expr::Value{1});
      },
      "internal error: setAttrValue: unhandled attribute");
}

TEST(TreeLanguage, AttrValueRefStackGivesWhatTheOffsetFunctionGives) {
  // An attribute without a frame offset still yields a pair, made of its plain value and the
  // constant 0, so callers can treat both cases alike.
  const auto [value, zero] =
      attrValueRefStack(Attr{AttrValue{intType, identifier("v")}}, noStackFrames<PairReg>);
  EXPECT_EQ(showExpr(value), "v");
  ASSERT_TRUE(zero.is<expr::Value>());
  EXPECT_EQ(zero.get<expr::Value>()->value, 0);

  // The function sees the very frames given, whatever the element.
  Frames frames;
  frames.inStack[StackRegionIdent::ReturnAddress] = {StackIdent::CStack};
  for (const FrameElement<Var>& element :
       std::vector<FrameElement<Var>>{CallParam{}, FrameVar<Var>{var(1), il::RefIdent{2}, 3}}) {
    // The address is recorded to show that the function receives the caller's frames object itself
    // and not an equal copy.
    const Frames* seen = nullptr;
    // The element plays no part in the result: a pushed parameter and a frame variable both give
    // exactly the pair returned by the function.
    const Attr reference = AttrFrameOffset<PairReg, Var>{
        intType, element, [&seen](const Frames& given) {
          seen = &given;
          return std::pair<expr::Expr, expr::Expr>{identifier("a"), expr::Value{12}};
        }};
    const auto [first, second] = attrValueRefStack(reference, frames);
    EXPECT_EQ(seen, &frames);
    EXPECT_EQ(showExpr(first), "a");
    EXPECT_EQ(showExpr(second), "12");
  }
}

// The attribute alone decides. Switch data under an Add operator is returned, while a Switch
// operator with a plain type attribute fails.
TEST(TreeLanguage, AttrSwitchHandsTheSwitchDataBack) {
  const XSwitchData<Label> data = addCaseLabel(Label{4}, 10, newSwitchData(Label{2}));
  EXPECT_EQ(attrSwitch(Data{NodeLabel::Add, AttrSwitch{intType, data}}), data);
  expectInternalError(
      [] {
        (void)attrSwitch(Data{NodeLabel::Switch, AttrTypeOnly{intType}});
      },
      "internal error: attrSwitch: unhandled attribute");
}

TEST(TreeLanguage, AttrRegVarClassNeedsARegisterVariableWithClassUnderRefRegVar) {
  // Builds a register variable with scale 0 and the given class; nullopt stands for a variable
  // without a class.
  const auto regVar = [](std::optional<std::int64_t> regClass) {
    return Attr{AttrRegVar<Var>{intType, var(1), 0, regClass}};
  };
  EXPECT_EQ(attrRegVarClass(Data{NodeLabel::RefRegVar, regVar(3)}), IntSet{3});
  // Each payload breaks one condition and keeps the others: the class is absent, the operator is
  // not RefRegVar, or the attribute is not a register variable.
  const std::vector<Data> unhandled{{NodeLabel::RefRegVar, regVar(std::nullopt)},
                                    {NodeLabel::RefStackVar, regVar(3)},
                                    {NodeLabel::RefRegVar, AttrReg<PairReg>{intType, PairReg::r0}}};
  for (const Data& payload : unhandled)
    expectInternalError([&] { (void)attrRegVarClass(payload); },
                        "internal error: attrRegVarClass: unhandled attribute");
}

// The scale of a payload's register or frame variable; none for others.
std::optional<std::int64_t> scaleOf(const Data& payload) {
  if (const auto* regVar = std::get_if<AttrRegVar<Var>>(&payload.second))
    return regVar->scale;
  // A pushed parameter also sits in a frame offset attribute but has no scale, so it falls through
  // to the empty result.
  if (const auto* reference = std::get_if<AttrFrameOffset<PairReg, Var>>(&payload.second))
    if (const auto* frameVar = std::get_if<FrameVar<Var>>(&reference->element))
      return frameVar->scale;
  return std::nullopt;
}

// A register variable takes the new scale only under RefRegVar; under RefStackVar or Deref it
// keeps scale 1. A frame variable takes it under both operators listed here, and a pushed
// parameter has no scale to replace. In no case does the operator change or an error arise.
TEST(TreeLanguage, SetAttrScaleReplacesTheScalesThatItsOperatorAllows) {
  const Attr regVar = AttrRegVar<Var>{intType, var(1), 1, 5};
  const Attr frameVar = frameReference(FrameVar<Var>{var(2), il::RefIdent{7}, 1}, "a", "b");
  const Attr pushed = frameReference(CallParam{}, "a", "b");
  struct Case {
    Data payload;
    std::optional<std::int64_t> scale;
  };
  // The starting scales are 1 and the new one is 4, so an expected 1 means that the payload was
  // left alone.
  const std::vector<Case> cases{{{NodeLabel::RefRegVar, regVar}, 4},
                                {{NodeLabel::RefStackVar, regVar}, 1},
                                {{NodeLabel::Deref, regVar}, 1},
                                {{NodeLabel::RefRegVar, frameVar}, 4},
                                {{NodeLabel::RefStackVar, frameVar}, 4},
                                {{NodeLabel::RefRegVar, pushed}, std::nullopt},
                                {{NodeLabel::RefStackVar, pushed}, std::nullopt}};
  for (const Case& c : cases) {
    const Data scaled = setAttrScale(4, c.payload);
    EXPECT_EQ(scaled.first, c.payload.first);
    EXPECT_EQ(scaleOf(scaled), c.scale) << common::show(c.payload.first);
  }
  // Everything but the scale stays.
  const auto& kept =
      std::get<AttrRegVar<Var>>(setAttrScale(4, Data{NodeLabel::RefRegVar, regVar}).second);
  EXPECT_EQ(kept.variable, var(1));
  EXPECT_EQ(kept.regClass, 5);
  const auto& keptFrame =
      std::get<FrameVar<Var>>(std::get<AttrFrameOffset<PairReg, Var>>(
                                  setAttrScale(4, Data{NodeLabel::Add, frameVar}).second)
                                  .element);
  EXPECT_EQ(keptFrame.variable, var(2));
  EXPECT_EQ(keptFrame.refIdent, il::RefIdent{7});
}

TEST(TreeLanguage, SetUseScaleScalesEveryPayloadOfATreeAndOfLists) {
  const Data regVar{NodeLabel::RefRegVar, AttrRegVar<Var>{intType, var(1), 1, std::nullopt}};
  const Data other{NodeLabel::Add, AttrTypeOnly{intType}};
  // In pre-order the payloads are the root, the unary node, the leaf below it and the right leaf.
  // The unary node has no scale, which gives 8, none, 8, 8.
  const Node tree = Binary<Data>{regVar, Unary<Data>{other, leaf(regVar)}, leaf(regVar)};
  const Node scaled = setUseScale(8, tree);
  // The scales are collected as a side effect of mapNode; the mapped tree, filled with zeros, is
  // thrown away.
  std::vector<std::optional<std::int64_t>> scales;
  (void)mapNode(
      [&](const Data& payload) {
        scales.push_back(scaleOf(payload));
        return 0;
      },
      scaled);
  EXPECT_EQ(scales, (std::vector<std::optional<std::int64_t>>{8, std::nullopt, 8, 8}));

  // For a list, the entries keep their number and order, and one without a scale passes through
  // unchanged.
  const std::vector<Data> list = setUseScale(6, std::vector<Data>{regVar, other});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(scaleOf(list[0]), 6);
  EXPECT_EQ(scaleOf(list[1]), std::nullopt);

  using Entry = std::tuple<int, std::string, Data, char, bool>;
  // In a list of five-part tuples only the third part is a payload. The other four must come back
  // as they were.
  const std::vector<Entry> tuples = setUseScale(2, std::vector<Entry>{{1, "x", regVar, 'c', true}});
  ASSERT_EQ(tuples.size(), 1u);
  EXPECT_EQ(std::get<0>(tuples[0]), 1);
  EXPECT_EQ(std::get<1>(tuples[0]), "x");
  EXPECT_EQ(scaleOf(std::get<2>(tuples[0])), 2);
  EXPECT_EQ(std::get<3>(tuples[0]), 'c');
  EXPECT_TRUE(std::get<4>(tuples[0]));
}

TEST(TreeLanguage, MappingAnAttributeMapsEveryVariableInOrder) {
  std::vector<std::int64_t> seen;
  // The function returns a string for a variable, so the mapped attributes have std::string as
  // their variable type. It also logs the key of each variable it is given.
  const auto f = [&seen](const Var& v) {
    seen.push_back(v.ssaKey);
    return "v" + std::to_string(v.ssaKey);
  };
  const auto params =
      mapAttribute(f, Attr{AttrParams<Var>{intType, {{var(1), var(2)}, {var(3), var(4)}}}});
  using Mapped = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(std::get<AttrParams<std::string>>(params).params, (Mapped{{"v1", "v2"}, {"v3", "v4"}}));
  // Both halves of a pair are visited before the next pair, giving 1, 2, 3, 4 and not 1, 3, 2, 4.
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3, 4}));

  const auto staticVar =
      mapAttribute(f, Attr{AttrStaticVar<Var>{intType, var(5), identifier("s")}});
  EXPECT_EQ(std::get<AttrStaticVar<std::string>>(staticVar).variable, "v5");
  EXPECT_EQ(showExpr(std::get<AttrStaticVar<std::string>>(staticVar).reference), "s");

  const auto regVar = mapAttribute(f, Attr{AttrRegVar<Var>{intType, var(6), 3, 2}});
  const auto& mappedRegVar = std::get<AttrRegVar<std::string>>(regVar);
  EXPECT_EQ(mappedRegVar.variable, "v6");
  EXPECT_EQ(mappedRegVar.scale, 3);
  EXPECT_EQ(mappedRegVar.regClass, 2);

  const auto frameVar =
      mapAttribute(f, Attr{frameReference(FrameVar<Var>{var(7), il::RefIdent{1}, 2}, "a", "b")});
  const auto& mappedFrame = std::get<AttrFrameOffset<PairReg, std::string>>(frameVar);
  const auto& element = std::get<FrameVar<std::string>>(mappedFrame.element);
  EXPECT_EQ(element.variable, "v7");
  EXPECT_EQ(element.refIdent, il::RefIdent{1});
  EXPECT_EQ(element.scale, 2);
  // The offset function survives the mapping and can still be called with frames, even though the
  // variable type of its attribute has changed.
  EXPECT_EQ(showExpr(mappedFrame.offset(noStackFrames<PairReg>).first), "a");
}

// An attribute without a variable is handed over without calling the function, as the count of 0
// at the end shows.
TEST(TreeLanguage, MappingLeavesAttributesWithoutVariablesAsTheyAre) {
  int calls = 0;
  const auto f = [&calls](const Var&) {
    ++calls;
    return 0;
  };
  const auto reg = mapAttribute(f, Attr{AttrReg<PairReg>{ushortType, PairReg::p01}});
  EXPECT_EQ(std::get<AttrReg<PairReg>>(reg).reg, PairReg::p01);
  EXPECT_EQ(std::get<AttrReg<PairReg>>(reg).qt, ushortType);
  // The variable type still becomes int, the result type of the function, although a pushed
  // parameter contains no variable to map.
  const auto pushed = mapAttribute(f, Attr{frameReference(CallParam{}, "a", "b")});
  EXPECT_TRUE(
      std::holds_alternative<CallParam>(std::get<AttrFrameOffset<PairReg, int>>(pushed).element));
  const auto label = mapAttribute(f, Attr{AttrLabel2{intType, Label{1}, Label{2}}});
  EXPECT_EQ(std::get<AttrLabel2>(label).fallThrough, Label{2});
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(
      std::holds_alternative<CallParam>(mapFrameElement(f, FrameElement<Var>{CallParam{}})));
}

TEST(TreeLanguage, MappingANodeKeepsItsShapeAndVisitsPayloadsInPreOrder) {
  // 1 over (2 over 3 and 4) and (5 over 6).
  const TreeNode<int> tree = Binary<int>{1, Binary<int>{2, Nullary<int>{3}, Nullary<int>{4}},
                                         Unary<int>{5, Nullary<int>{6}}};
  std::vector<int> seen;
  // Payloads are passed to the function parent first, then left subtree, then right. The source
  // numbers follow that order, so the log must read 1 to 6, while the tens in the result show that
  // each payload landed at its old place.
  const TreeNode<std::string> mapped = mapNode(
      [&seen](int n) {
        seen.push_back(n);
        return std::to_string(n * 10);
      },
      tree);
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  const auto& root = std::get<Binary<std::string>>(mapped.shape());
  EXPECT_EQ(root.payload, "10");
  const auto& left = std::get<Binary<std::string>>(root.left.shape());
  EXPECT_EQ(left.payload, "20");
  EXPECT_EQ(std::get<Nullary<std::string>>(left.left.shape()).payload, "30");
  EXPECT_EQ(std::get<Nullary<std::string>>(left.right.shape()).payload, "40");
  const auto& right = std::get<Unary<std::string>>(root.right.shape());
  EXPECT_EQ(right.payload, "50");
  EXPECT_EQ(std::get<Nullary<std::string>>(right.child.shape()).payload, "60");
}

TEST(TreeLanguage, TraversingChildrenRunsTheActionLeftBeforeRight) {
  std::vector<int> seen;
  // The action replaces a child by a leaf holding its payload plus 100. It does not descend by
  // itself, and neither does traverseChildren, so the grandchild 9 is not visited and disappears
  // with the node that held it.
  const auto action = [&seen](const TreeNode<int>& child) -> TreeNode<int> {
    seen.push_back(nodeData(child));
    return Nullary<int>{nodeData(child) + 100};
  };
  const TreeNode<int> binary = traverseChildren(
      TreeNode<int>{Binary<int>{1, Unary<int>{2, Nullary<int>{9}}, Nullary<int>{3}}}, action);
  EXPECT_EQ(seen, (std::vector<int>{2, 3}));
  const auto& rebuilt = std::get<Binary<int>>(binary.shape());
  // The parent's own payload is not given to the action and stays 1.
  EXPECT_EQ(rebuilt.payload, 1);
  EXPECT_EQ(nodeData(rebuilt.left), 102);
  EXPECT_EQ(nodeData(rebuilt.right), 103);

  seen.clear();
  const TreeNode<int> unary =
      traverseChildren(TreeNode<int>{Unary<int>{4, Nullary<int>{5}}}, action);
  EXPECT_EQ(seen, std::vector<int>{5});
  EXPECT_EQ(nodeData(std::get<Unary<int>>(unary.shape()).child), 105);

  seen.clear();
  // A leaf has no children, so the action does not run and the node comes back with its payload.
  const TreeNode<int> single = traverseChildren(TreeNode<int>{Nullary<int>{6}}, action);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(nodeData(single), 6);
}

// An exception from the action leaves traverseChildren at once, so the right child 3 is not
// logged. Actions with side effects can rely on this left-to-right stop.
TEST(TreeLanguage, AFailingActionOnTheLeftChildStopsBeforeTheRight) {
  std::vector<int> seen;
  const TreeNode<int> tree = Binary<int>{1, Nullary<int>{2}, Nullary<int>{3}};
  // The lambda has to state its return type, because its body ends in internalError and contains
  // no return statement to deduce it from.
  EXPECT_THROW((void)traverseChildren(tree,
                                      [&seen](const TreeNode<int>& child) -> TreeNode<int> {
                                        seen.push_back(nodeData(child));
                                        common::internalError("stop");
                                      }),
               common::MyException);
  EXPECT_EQ(seen, std::vector<int>{2});
}

// With one argument the accessors read a field; with a function as second argument they return a
// new tree in which that field alone is transformed. The source tree is const and is used again
// for the second change, so its node still holds 1 there.
TEST(TreeLanguage, RootAccessorsReadAndReplaceOneField) {
  const Tree<int, std::string> tree{Nullary<int>{1}, "context"};
  EXPECT_EQ(nodeData(rootNode(tree)), 1);
  EXPECT_EQ(rootContext(tree), "context");
  const auto newRoot = rootNode(
      tree, [](const TreeNode<int>& n) { return TreeNode<int>{Nullary<int>{nodeData(n) + 1}}; });
  EXPECT_EQ(nodeData(rootNode(newRoot)), 2);
  EXPECT_EQ(rootContext(newRoot), "context");
  const auto newContext = rootContext(tree, [](const std::string& c) { return c + "!"; });
  EXPECT_EQ(rootContext(newContext), "context!");
  EXPECT_EQ(nodeData(rootNode(newContext)), 1);
}

TEST(TreeLanguage, DeepChainsAreBuiltMappedAndDroppedWithoutRecursion) {
  // A million levels would be likely to exhaust the call stack if building, mapping or destruction
  // used one call per level. Such a failure shows as a crash of the test program rather than as a
  // failed expectation.
  constexpr int depth = 1'000'000;
  std::optional<TreeNode<int>> chain = TreeNode<int>{Nullary<int>{0}};
  for (int i = 1; i < depth; ++i)
    chain = TreeNode<int>{Unary<int>{i, std::move(*chain)}};
  std::int64_t sum = 0;
  // The payloads run from 0 to 999999 and add up to 499999500000, which does not fit into 32 bits;
  // hence the 64-bit sum and the 64-bit factor in the check.
  std::optional<TreeNode<int>> mapped = mapNode(
      [&sum](int n) {
        sum += n;
        return n + 1;
      },
      *chain);
  EXPECT_EQ(sum, std::int64_t{depth} * (depth - 1) / 2);
  // The root was added last with payload 999999, and the mapping adds 1.
  EXPECT_EQ(nodeData(*mapped), depth);
  // Source and result are dropped separately, so each long chain goes through its own destruction
  // inside the test.
  chain.reset();
  mapped.reset();
  // A spine of binary nodes, each with a leaf on the left.
  std::optional<TreeNode<int>> spine = TreeNode<int>{Nullary<int>{0}};
  // The long side is now the right child of a binary node, so dropping it has to cope with depth
  // where a node has two children, not just one.
  for (int i = 1; i < depth; ++i)
    spine = TreeNode<int>{Binary<int>{i, Nullary<int>{-i}, std::move(*spine)}};
  spine.reset();
}

TEST(TreeLanguage, DroppingOneOwnerLeavesSharedSubtreesWhole) {
  std::optional<TreeNode<int>> shared = TreeNode<int>{Unary<int>{2, Nullary<int>{3}}};
  // The same subtree becomes both children while the optional keeps its own hold on it. Dropping
  // the tree must release only the tree's share, so that the payloads 2 and 3 can still be read.
  std::optional<TreeNode<int>> tree = TreeNode<int>{Binary<int>{1, *shared, *shared}};
  tree.reset();
  EXPECT_EQ(nodeData(*shared), 2);
  EXPECT_EQ(nodeData(std::get<Unary<int>>(shared->shape()).child), 3);
}

} // namespace
} // namespace vornale::translator::compiler::cg::tree_language_test
