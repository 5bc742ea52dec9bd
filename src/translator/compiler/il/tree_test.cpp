/*
 * Checks the operations on a node's immediate children, the comparison helpers, the reading and
 * replacing of node types, and the release of very deep trees. The child tests build nodes over
 * leaves that each carry a number, record the numbers a callback sees, and so check order, count
 * and result together. Where a node has to be shared and not merely equal, they ask sameNode.
 * Trees are immutable, so several tests read the original again after an operation to see that it
 * kept its old value.
 */
#include "translator/compiler/il/tree.hpp"

#include "common/show.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il {
namespace {

using namespace type_test;

// Functions and registers are numbers in these trees, as in the debugger's.
using Attr = TreeAttribute<int, int, QualType, VarIdent>;
using T = Tree<Attr>;
using Lazy = AttrLazyTree<int, int, QualType, VarIdent>;

// A leaf that carries the number n, to tell the children apart.
T numbered(std::uint64_t n) {
  // The number is the single entry of the record's word list, which is where numberOf looks for
  // it.
  return Leaf<Attr>{NodeLabel::LoadRecord, AttrRecord<QualType>{intType, {n}}};
}

// Works on trees made by numbered: std::get throws on another kind of annotation, and at(0) throws
// on an empty word list.
std::uint64_t numberOf(const T& tree) {
  return std::get<AttrRecord<QualType>>(attrOf(tree)).words.at(0);
}

// Lists the immediate children in the order forEachChild visits them; each has to come from
// numbered, and what lies below them is not looked at.
std::vector<std::uint64_t> childNumbers(const T& tree) {
  std::vector<std::uint64_t> numbers;
  forEachChild(tree, [&](const T& child) { numbers.push_back(numberOf(child)); });
  return numbers;
}

const Attr qtInt = QT<QualType>{intType};

TEST(TreeChildren, NodesWithoutChildrenNeverCallTheFunctionAndComeBackAsThemselves) {
  // The three ways to have no child: a shape without children, an optional child left out and an
  // empty list.
  const std::vector<T> childless = {
      Leaf<Attr>{NodeLabel::DummyNode, qtInt},
      UnaryOpt<Attr>{NodeLabel::SizeOf, QT2<QualType>{intType, charType}, std::nullopt},
      UnaryList<Attr>{NodeLabel::InitList, QTMI<QualType>{intType, std::nullopt}, {}},
  };
  for (const T& tree : childless) {
    // One counter serves all three operations, so the single check for 0 below covers each of
    // them.
    int calls = 0;
    forEachChild(tree, [&](const T&) { ++calls; });
    const T mapped = mapChildren(tree, [&](const T& child) {
      ++calls;
      return child;
    });
    const auto traversed = traverseChildren(tree, [&](const T& child) {
      ++calls;
      return std::expected<T, std::string>(child);
    });
    EXPECT_EQ(calls, 0);
    // mapChildren hands back the tree it was given when there is nothing to map, instead of an
    // equal copy.
    EXPECT_TRUE(mapped.sameNode(tree));
    ASSERT_TRUE(traversed.has_value());
    EXPECT_TRUE(traversed->sameNode(tree));
  }
}

TEST(TreeChildren, ChildrenComeInShapeOrder) {
  // The numbers are given in the expected visiting order. With an empty argument list the first
  // child is still visited, and for assembly both outputs (1, 2) come before the input (3).
  const struct {
    std::string name;
    T tree;
    std::vector<std::uint64_t> children;
  } cases[] = {
      {"binary", Binary<Attr>{NodeLabel::Add, qtInt, numbered(1), numbered(2)}, {1, 2}},
      {"unary", Unary<Attr>{NodeLabel::Neg, qtInt, numbered(1)}, {1}},
      {"ternary",
       Ternary<Attr>{NodeLabel::QMark, qtInt, numbered(1), numbered(2), numbered(3)},
       {1, 2, 3}},
      {"optional child",
       UnaryOpt<Attr>{NodeLabel::SizeOf, QT2<QualType>{intType, intType}, numbered(4)},
       {4}},
      {"empty argument list", BinaryList<Attr>{NodeLabel::Call, qtInt, numbered(1), {}}, {1}},
      {"argument list",
       BinaryList<Attr>{NodeLabel::Call, qtInt, numbered(1), {numbered(2), numbered(3)}},
       {1, 2, 3}},
      {"list", UnaryList<Attr>{NodeLabel::InitList, qtInt, {numbered(5), numbered(6)}}, {5, 6}},
      {"assembly",
       Assembly<Attr>{NodeLabel::InlineAssembly,
                      qtInt,
                      true,
                      {{"=r", "a", numbered(1)}, {"=m", "b", numbered(2)}},
                      {{"r", "c", numbered(3)}},
                      {"memory"}},
       {1, 2, 3}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(childNumbers(c.tree), c.children) << c.name;
}

TEST(TreeChildren, MappingAssemblyKeepsFlagTextsAndClobbers) {
  const T assembly = Assembly<Attr>{NodeLabel::InlineAssembly,
                                    qtInt,
                                    true,
                                    {{"=r", "a", numbered(1)}, {"=m", "b", numbered(2)}},
                                    {{"r", "c", numbered(3)}},
                                    {"memory", "cc"}};
  std::vector<std::uint64_t> order;
  // Adding 10 gives each child a new number that still names its source: 1, 2 and 3 become 11, 12
  // and 13, so a child put back in the wrong operand would show.
  const T mapped = mapChildren(assembly, [&](const T& child) {
    order.push_back(numberOf(child));
    return numbered(numberOf(child) + 10);
  });
  EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3}));
  const auto& node = std::get<Assembly<Attr>>(mapped.node());
  EXPECT_EQ(node.label, NodeLabel::InlineAssembly);
  EXPECT_TRUE(node.flag);
  // The sizes are asserted because the lines below index into both lists.
  ASSERT_EQ(node.outputs.size(), 2u);
  ASSERT_EQ(node.inputs.size(), 1u);
  EXPECT_EQ(std::get<0>(node.outputs[0]), "=r");
  EXPECT_EQ(std::get<1>(node.outputs[0]), "a");
  EXPECT_EQ(numberOf(std::get<2>(node.outputs[0])), 11u);
  EXPECT_EQ(std::get<0>(node.outputs[1]), "=m");
  EXPECT_EQ(std::get<1>(node.outputs[1]), "b");
  EXPECT_EQ(numberOf(std::get<2>(node.outputs[1])), 12u);
  EXPECT_EQ(std::get<0>(node.inputs[0]), "r");
  EXPECT_EQ(std::get<1>(node.inputs[0]), "c");
  EXPECT_EQ(numberOf(std::get<2>(node.inputs[0])), 13u);
  EXPECT_EQ(node.clobbers, (std::vector<std::string>{"memory", "cc"}));
}

TEST(TreeChildren, TraversalYieldsTheFirstFailureInChildOrder) {
  const T ternary = Ternary<Attr>{NodeLabel::QMark, qtInt, numbered(1), numbered(2), numbered(3)};
  std::vector<std::uint64_t> calls;
  // Children 2 and 3 would both fail. The traversal stops at the first of them, so the error names
  // child 2 and child 3 is never seen.
  const auto failing = [&](const T& child) -> std::expected<T, std::string> {
    calls.push_back(numberOf(child));
    if (numberOf(child) >= 2)
      return std::unexpected("child " + std::to_string(numberOf(child)));
    return child;
  };
  const auto result = traverseChildren(ternary, failing);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "child 2");
  EXPECT_EQ(calls, (std::vector<std::uint64_t>{1, 2}));

  // Here f replaces each child, so the node is copied after the first call, and the other two are
  // replaced in that copy: 1, 2, 3 become 2, 4, 6.
  const auto rebuilt = traverseChildren(ternary, [](const T& child) {
    return std::expected<T, std::string>(numbered(numberOf(child) * 2));
  });
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_EQ(childNumbers(*rebuilt), (std::vector<std::uint64_t>{2, 4, 6}));
  EXPECT_EQ(std::get<Ternary<Attr>>(rebuilt->node()).label, NodeLabel::QMark);
}

// A pass that changes nothing below a node copies nothing: the node comes
// back as itself, and a change keeps the other children's nodes. f still
// sees every child once, in order, up to the first failure.
TEST(TreeChildren, TraversalKeepsTheNodesThatComeBackUnchanged) {
  const T list = BinaryList<Attr>{
      NodeLabel::Call, qtInt, numbered(1), {numbered(2), numbered(3), numbered(4)}};
  // The collected handles are copies, but a copy shares its node, so sameNode still works on them.
  // Positions count from 0, with the first child before the list.
  const auto childOf = [](const T& tree, std::size_t at) {
    std::vector<T> children;
    forEachChild(tree, [&](const T& child) { children.push_back(child); });
    return children.at(at);
  };
  struct Case {
    std::uint64_t changed; // the child that f gives back renumbered ×10, 0 for none
    std::uint64_t failing; // the child that f fails on, 0 for none
    // The numbers f sees, in order. A failing child is the last entry, since f is still called on
    // it.
    std::vector<std::uint64_t> calls;
    std::vector<std::uint64_t> children; // of the result, when there is one
  };
  // With {3, 0}, f leaves 1 and 2 alone and turns 3 into 30; the node is then copied, and f goes
  // on with 4 without seeing 1 and 2 again. With {2, 4}, the failure comes after the copy has been
  // made, and the copy is dropped.
  const std::vector<Case> cases = {
      {0, 0, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {1, 0, {1, 2, 3, 4}, {10, 2, 3, 4}},
      {3, 0, {1, 2, 3, 4}, {1, 2, 30, 4}},
      {2, 4, {1, 2, 3, 4}, {}},
      {0, 3, {1, 2, 3}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint64_t> calls;
    const auto result =
        traverseChildren(list, [&](const T& child) -> std::expected<T, std::string> {
          calls.push_back(numberOf(child));
          // The children are numbered from 1, so the 0 that stands for none matches no child.
          if (numberOf(child) == c.failing)
            return std::unexpected("child " + std::to_string(c.failing));
          if (numberOf(child) == c.changed)
            return numbered(c.changed * 10);
          return child;
        });
    EXPECT_EQ(calls, c.calls) << c.changed << " " << c.failing;
    if (c.failing) {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), "child " + std::to_string(c.failing));
      continue;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(childNumbers(*result), c.children);
    // The same node comes back exactly when nothing changed; one changed child is enough for a new
    // node.
    EXPECT_EQ(result->sameNode(list), c.changed == 0);
    for (std::size_t at = 0; at < 4; ++at) {
      // The child at position at has the number at + 1. The changed child is skipped, and the
      // others must keep their own nodes, not just equal ones.
      if (at + 1 != c.changed) {
        EXPECT_TRUE(childOf(*result, at).sameNode(childOf(list, at))) << c.changed << " " << at;
      }
    }
  }
}

TEST(TreeChildren, ATreeHeldInTheAnnotationIsNoChild) {
  // A walk that entered the annotation would report this 99 among the children.
  const T held = numbered(99);
  const T node = Unary<Attr>{NodeLabel::Neg, Lazy{held}, numbered(1)};
  EXPECT_EQ(childNumbers(node), (std::vector<std::uint64_t>{1}));
  // mapChildren copies a node that has children even when f gives each one back as it was. The
  // copied annotation still shares the held tree's node.
  const T mapped = mapChildren(node, [](const T& child) { return child; });
  EXPECT_TRUE(std::get<Lazy>(attrOf(mapped)).tree.sameNode(held));
}

TEST(TreeSmallTypes, ArrayNarrowShowsTheArrayAtAnyPrecedence) {
  const ArrayNarrow note{arrayOf(ArraySizeConst{4}, intType)};
  EXPECT_EQ(common::show(note), "narrowed to int[4]");
  // The text is the same at precedence 11 as from plain show, so it gets no parentheses.
  EXPECT_EQ(common::showPrec(11, note), "narrowed to int[4]");
  EXPECT_EQ(common::show(std::vector{note}), "[narrowed to int[4]]");
}

TEST(TreeSmallTypes, HiddenValuesArePairwiseUnequal) {
  const Hidden values[] = {NoHidden{}, HasHidden{HiddenVariant::ParamHidden},
                           HasHidden{HiddenVariant::TempHidden}};
  // Tries each ordered pair, also a value with itself. The two HasHidden values are the same
  // alternative, so only the variant they hold tells them apart.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j)
      EXPECT_EQ(values[i] == values[j], i == j) << i << " " << j;
  EXPECT_EQ(common::show(std::vector{HiddenVariant::ParamHidden, HiddenVariant::TempHidden}),
            "[ParamHidden,TempHidden]");
}

TEST(Comparisons, TextsOrderInversesAndMirrors) {
  struct Row {
    Comparison c;
    std::string text;
    // The comparison that holds when c does not, with the operands in place: > gives <=.
    Comparison inverted;
    // The comparison that gives the same answer once the operands change places: > gives <, while
    // == and != stay as they are.
    Comparison swapped;
  };
  using enum Comparison;
  const Row rows[] = {
      {GT, ">", LE, LT},  {LT, "<", GE, GT},  {GE, ">=", LT, LE},
      {LE, "<=", GT, GE}, {EQ, "==", NE, EQ}, {NE, "!=", EQ, NE},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    EXPECT_EQ(common::showPrec(11, r.c), r.text);
    EXPECT_EQ(invertCondition(r.c), r.inverted) << r.text;
    EXPECT_EQ(swapCondition(r.c), r.swapped) << r.text;
    // The rows stand in ascending order of the enum, so each must be greater than the one before;
    // the first has none to compare with.
    if (i > 0) {
      EXPECT_LT(rows[i - 1].c, r.c) << r.text;
    }
  }
  EXPECT_EQ(common::show(std::vector{GT, NE}), "[>,!=]");
}

TEST(Comparisons, InvertingNegatesAndSwappingMirrors) {
  // The values 1 and 2 are enough to reach a smaller, an equal and a greater left operand for each
  // comparison.
  for (const Comparison c : common::allValues<Comparison>())
    for (const int x : {1, 2})
      for (const int y : {1, 2}) {
        const std::string where = common::show(c) + " " + std::to_string(x) + std::to_string(y);
        EXPECT_EQ(compareWith(invertCondition(c), x, y), !compareWith(c, x, y)) << where;
        // The operands are exchanged on the left side only: for GT with 2 and 1, LT is asked about
        // 1 and 2, and both are true.
        EXPECT_EQ(compareWith(swapCondition(c), y, x), compareWith(c, x, y)) << where;
        EXPECT_EQ(invertCondition(invertCondition(c)), c) << where;
        EXPECT_EQ(swapCondition(swapCondition(c)), c) << where;
        EXPECT_EQ(invertCondition(swapCondition(c)), swapCondition(invertCondition(c))) << where;
      }
  // Fixed answers are needed besides the laws above, which would still hold if GT traded meanings
  // with LT and GE with LE.
  const struct {
    Comparison c;
    int x, y;
    bool holds;
  } cases[] = {{Comparison::GT, 2, 1, true},  {Comparison::GT, 1, 1, false},
               {Comparison::LT, 1, 2, true},  {Comparison::GE, 1, 1, true},
               {Comparison::LE, 2, 1, false}, {Comparison::EQ, 2, 2, true},
               {Comparison::NE, 2, 2, false}};
  for (const auto& c : cases)
    EXPECT_EQ(compareWith(c.c, c.x, c.y), c.holds) << common::show(c.c);
}

TEST(Comparisons, EqualityAndOrderAreTheValuesOwn) {
  const double nan = std::nan("");
  EXPECT_TRUE(compareWith(Comparison::NE, nan, nan));
  EXPECT_FALSE(compareWith(Comparison::EQ, nan, nan));
  // x < y is false for NaN, so a GE computed as its negation would wrongly be true here. The law
  // that inverting negates is therefore checked on integers only.
  EXPECT_FALSE(compareWith(Comparison::GE, nan, nan));
  EXPECT_FALSE(compareWith(Comparison::LE, nan, nan));
}

TEST(NodeTypes, CompoundAssignmentReadsAndReplacesTheNodeTypeOnly) {
  // A third type, so that the node's type and the type of the left side start out different from
  // it and from each other.
  const QualType longType =
      plain(Signed{common::BitSize{64}, clang::IntegerKind::IntegerLong, std::nullopt});
  const Attr asg = QT_Asg<QualType>{intType, charType, longType};
  EXPECT_EQ(typeOf(asg), intType);
  const auto retyped = std::get<QT_Asg<QualType>>(setTypeOf(asg, longType));
  EXPECT_EQ(retyped.type, longType);
  EXPECT_EQ(retyped.lhsType, charType);
  EXPECT_EQ(retyped.calcType, longType);
}

TEST(NodeTypes, FunctionReferencesHaveATypeThatCannotBeReplaced) {
  const Attr function = AttrFunDecl<int, QualType>{intType, 7};
  EXPECT_EQ(typeOf(function), intType);
  // Replacing the type raises an error instead of quietly returning the annotation unchanged,
  // although reading it works.
  expectInternalError([&] { setTypeOf(function, charType); },
                      "internal error: set attribute on a function");
}

TEST(NodeTypes, HeldTreesReadAndReplaceTheInnermostRootType) {
  // Two levels of holding: outer holds middle, whose annotation holds inner, and only inner's
  // annotation names a type.
  const T inner = Leaf<Attr>{NodeLabel::DummyNode, qtInt};
  const T middle = Leaf<Attr>{NodeLabel::LazyTree, Lazy{inner}};
  const Attr outer = Lazy{middle};
  EXPECT_EQ(typeOf(outer), intType);

  // The new type has to reach inner, so the trees on the way are rebuilt around it with their
  // labels kept, while outer still reads as intType at the end.
  const Attr retyped = setTypeOf(outer, charType);
  const T& newMiddle = std::get<Lazy>(retyped).tree;
  EXPECT_EQ(std::get<Leaf<Attr>>(newMiddle.node()).label, NodeLabel::LazyTree);
  const T& newInner = std::get<Lazy>(attrOf(newMiddle)).tree;
  EXPECT_EQ(std::get<Leaf<Attr>>(newInner.node()).label, NodeLabel::DummyNode);
  EXPECT_EQ(std::get<QT<QualType>>(attrOf(newInner)).type, charType);
  EXPECT_EQ(typeOf(retyped), charType);
  EXPECT_EQ(typeOf(outer), intType);
}

TEST(NodeTypes, StackCleanupsHaveNoType) {
  const Attr clean = AttrStackClean<int>{common::StorageSize{2}, common::StorageSize{4}, {1, 3}};
  // Holding the clean-up in a tree must not hide the error: the search goes through to the held
  // root and fails there with the same message.
  const Attr held = Lazy{Leaf<Attr>{NodeLabel::StackCleanupAll, clean}};
  for (const Attr& a : {clean, held}) {
    expectInternalError([&] { typeOf(a); }, "internal error: no type of stack clean");
    expectInternalError([&] { setTypeOf(a, intType); },
                        "internal error: set attribute on stack clean");
  }
}

TEST(NodeTypes, RetypingACallKeepsEverythingButTheType) {
  const T callee = numbered(1);
  const T argument = numbered(2);
  const T call = BinaryList<Attr>{
      NodeLabel::Call,
      QTHidden<QualType>{intType, HasHidden{HiddenVariant::TempHidden}, common::StorageSize{4}},
      callee,
      {argument}};
  EXPECT_EQ(nodeType(call), intType);
  const T retyped = setNodeType(call, charType);
  EXPECT_EQ(nodeType(retyped), charType);
  const auto& node = std::get<BinaryList<Attr>>(retyped.node());
  EXPECT_EQ(node.label, NodeLabel::Call);
  const auto& hidden = std::get<QTHidden<QualType>>(node.attr);
  EXPECT_EQ(hidden.hidden, Hidden{HasHidden{HiddenVariant::TempHidden}});
  EXPECT_EQ(hidden.size, common::StorageSize{4});
  // Retyping replaces the annotation in a copy of the node, and the copied child handles still
  // share the callee and the argument.
  EXPECT_TRUE(node.first.sameNode(callee));
  ASSERT_EQ(node.rest.size(), 1u);
  EXPECT_TRUE(node.rest[0].sameNode(argument));
  EXPECT_EQ(nodeType(call), intType);
}

TEST(NodeTypes, AttrOfAndSetAttrOfKeepTheNode) {
  const T child = numbered(1);
  const T neg = Unary<Attr>{NodeLabel::Neg, qtInt, child};
  const T replaced = setAttrOf(neg, Attr{QT<QualType>{charType}});
  const auto& node = std::get<Unary<Attr>>(replaced.node());
  EXPECT_EQ(node.label, NodeLabel::Neg);
  EXPECT_TRUE(node.child.sameNode(child));
  EXPECT_EQ(std::get<QT<QualType>>(attrOf(replaced)).type, charType);
}

TEST(NodeTypes, ResetRefIdentClearsOnlyAVariableReference) {
  // Already has no reference, so it serves both as an input that must come back equal and as the
  // expected result for the referenced one below.
  const AttrVar<QualType, VarIdent> cleared{intType, noRefIdent, VarIdent{3}, {Attribute{Root{}}}};
  using Var = AttrVar<QualType, VarIdent>;
  EXPECT_EQ(std::get<Var>(resetRefIdent(Attr{cleared})), cleared);
  AttrVar<QualType, VarIdent> referenced = cleared;
  referenced.ref = RefIdent{5};
  EXPECT_EQ(std::get<Var>(resetRefIdent(Attr{referenced})), cleared);

  const T held = Leaf<Attr>{NodeLabel::RefVar, referenced};
  const Attr lazy = Lazy{held};
  // The reset stops at the annotation itself: the variable inside the held tree keeps its
  // reference 5, and the held node is not even copied.
  EXPECT_TRUE(std::get<Lazy>(resetRefIdent(lazy)).tree.sameNode(held));
}

TEST(DeepTrees, AMillionNodeChainIsBuiltCopiedAndReleasedWithoutRecursion) {
  const T bottom = numbered(0);
  // Optional because a tree has no default constructor and the middle is reached only inside the
  // loop.
  std::optional<T> middle;
  {
    T chain = bottom;
    for (int i = 0; i < 1'000'000; ++i) {
      // Moving the chain into its new parent leaves the parent as the owner of the old top,
      // without an extra count on it.
      chain = Unary<Attr>{NodeLabel::Neg, qtInt, std::move(chain)};
      if (i == 500'000)
        middle = chain;
    }
    // The copy goes first at the end of the block and gives up one owner. chain is then the last
    // owner of the top and frees the nodes down to middle, which has an owner outside.
    const T copy = chain;
    EXPECT_TRUE(copy.sameNode(chain));
  }
  // The shared lower half outlives the released upper half.
  const T* walk = &*middle;
  // Counts with a loop, so the check itself needs no deep stack. middle was taken after the wrap
  // at i = 500,000, and counting from 0 that makes 500,001 Neg nodes above bottom.
  int depth = 0;
  while (const auto* unary = std::get_if<Unary<Attr>>(&walk->node())) {
    walk = &unary->child;
    ++depth;
  }
  EXPECT_EQ(depth, 500'001);
  EXPECT_TRUE(walk->sameNode(bottom));
}

} // namespace
} // namespace vornale::translator::compiler::il
