/*
 * Checks the functions that fold, map and traverse the variables inside an annotation, then the
 * equality of annotations and of whole trees. The first group compares results with lists written
 * out in visiting order. The second mostly compares values built separately, so that equality has
 * to come from content and not from a shared node. The tests share no state and can run in any
 * order.
 */
#include "translator/compiler/il/tree_values_test_support.hpp"

#include "common/enum.hpp"
#include "translator/compiler/il/tree.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::tree_values_test {
namespace {

using namespace type_test;

// Each case goes through five functions that have to agree on one list of variables. Function
// numbers and registers are ints too, so the field they stand in, not their C++ type, decides
// whether they count.
TEST(AnnotationValues, OnlyVariablesAreValues) {
  // The numbers follow the visiting order: 1 in the root's annotation, 2 and 3 in its left
  // child's, 4 below that, and 5 in a tree held by the right child's annotation. An annotation
  // thus comes before the node's children.
  const A held = Binary<Attr>{NodeLabel::Add, Var{intType, noRefIdent, 1, {}},
                              Unary<Attr>{NodeLabel::Neg, AttrVLAs<QualType, int>{intType, {2, 3}},
                                          annotated(AttrVLA<QualType, int>{intType, 4})},
                              annotated(Lazy{annotated(Var{intType, RefIdent{9}, 5, {}})})};
  const A withoutVariables =
      Binary<Attr>{NodeLabel::Add, QT<QualType>{intType}, annotated(QT<QualType>{charType}),
                   annotated(AttrFunDecl<int, QualType>{intType, 8})};
  const struct {
    std::string name;
    Attr attr;
    std::vector<int> values;
  } cases[] = {
      {"type only", QT<QualType>{intType}, {}},
      {"function", AttrFunDecl<int, QualType>{intType, 8}, {}},
      {"register", AttrRegister<int, QualType>{intType, {8, std::nullopt}}, {}},
      {"stack clean-up",
       AttrStackClean<int>{common::StorageSize{1}, common::StorageSize{2}, {8}},
       {}},
      {"variable", Var{intType, RefIdent{3}, 4, {}}, {4}},
      {"variable-length array", AttrVLA<QualType, int>{intType, 5}, {5}},
      {"variable-length arrays", AttrVLAs<QualType, int>{intType, {6, 7}}, {6, 7}},
      {"held tree without variables", Lazy{withoutVariables}, {}},
      {"held tree", Lazy{held}, {1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valueList(c.attr), c.values) << c.name;
    EXPECT_EQ(valueCount(c.attr), c.values.size()) << c.name;
    EXPECT_EQ(hasNoValues(c.attr), c.values.empty()) << c.name;
    // Records the calls apart from the result, so a variable visited twice or out of order shows
    // even when the rebuilt annotation is right.
    std::vector<int> calls;
    const auto traversed = traverseValues(c.attr, [&](int v) {
      calls.push_back(v);
      return std::expected<int, std::string>(v);
    });
    EXPECT_EQ(calls, c.values) << c.name;
    ASSERT_TRUE(traversed.has_value()) << c.name;
    EXPECT_EQ(*traversed, c.attr) << c.name;
    EXPECT_EQ(mapValues(c.attr, [](int v) { return v; }), c.attr) << c.name;
  }
}

// Without variables, a fold with a start value returns it, the sum and product are the neutral 0
// and 1, and a fold without a start value raises an error, having nothing to return.
TEST(AnnotationValues, AnAnnotationWithoutVariablesHasEmptyFolds) {
  const Attr qt = QT<QualType>{intType};
  EXPECT_TRUE(hasNoValues(qt));
  EXPECT_EQ(valueCount(qt), 0u);
  EXPECT_EQ(sumValues(qt), 0);
  EXPECT_EQ(productValues(qt), 1);
  EXPECT_TRUE(valueList(qt).empty());
  EXPECT_EQ(foldValuesRight(qt, std::minus<>{}, 5), 5);
  EXPECT_EQ(foldValuesLeft(qt, std::minus<>{}, 5), 5);
  EXPECT_FALSE(containsValue(qt, 0));
  expectProgramError([&] { maxValue(qt); }, "maximum: empty structure");
  expectProgramError([&] { minValue(qt); }, "minimum: empty structure");
  expectProgramError([&] { foldValuesRight1(qt, std::minus<>{}); }, "foldr1: empty structure");
  expectProgramError([&] { foldValuesLeft1(qt, std::minus<>{}); }, "foldl1: empty structure");

  // The mapping changes the annotation's C++ type even where there is no variable to map, so the
  // result is read by its alternative instead of compared with qt.
  const auto renamed = mapValues(qt, [](int v) { return std::to_string(v); });
  EXPECT_EQ(std::get<QT<QualType>>(renamed).type, intType);
}

TEST(AnnotationValues, MappingChangesTheVariablesAndKeepsTheOtherFields) {
  using Named = TreeAttribute<int, int, QualType, std::string>;
  const auto name = [](int v) { return "v" + std::to_string(v); };
  const Attr var = Var{intType, RefIdent{3}, 4, {Attribute{Root{}}}};
  EXPECT_EQ(
      mapValues(var, name),
      (Named{AttrVar<QualType, std::string>{intType, RefIdent{3}, "v4", {Attribute{Root{}}}}}));

  // The variables of a whole tree: each annotation mapped in turn.
  const A tree = Binary<Attr>{NodeLabel::Add, QT<QualType>{intType}, annotated(var),
                              annotated(AttrVLA<QualType, int>{charType, 5})};
  // The outer mapping takes the tree's values, which are whole annotations, and the inner one the
  // variables of each. The root has none, so the walk below finds v4, then v5.
  const Tree<Named> named = mapValues(tree, [&](const Attr& a) { return mapValues(a, name); });
  std::vector<std::string> variables;
  forEachValue(named, [&](const Named& a) {
    forEachValue(a, [&](const std::string& v) { variables.push_back(v); });
  });
  EXPECT_EQ(variables, (std::vector<std::string>{"v4", "v5"}));
}

TEST(TreeEquality, FloatingConstantsUseIEEEEquality) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const A nanDouble = annotated(AttrDouble<QualType>{intType, nan});
  const A nanFloat =
      annotated(AttrFloat<QualType>{intType, std::numeric_limits<float>::quiet_NaN()});
  // Both sides are the same handle, so an equality that took a shared node as proof would fail
  // here.
  EXPECT_NE(nanDouble, nanDouble);
  EXPECT_NE(nanFloat, nanFloat);
  // The NaN now sits one level down, which rules out the same shortcut for children.
  const A holding = Unary<Attr>{NodeLabel::Neg, QT<QualType>{intType}, nanDouble};
  EXPECT_NE(holding, holding);
  // The two zeros differ in their sign bit, so a comparison of bytes would call them unequal.
  EXPECT_EQ(annotated(AttrDouble<QualType>{intType, 0.0}),
            annotated(AttrDouble<QualType>{intType, -0.0}));
  EXPECT_EQ(annotated(AttrFloat<QualType>{intType, 0.0f}),
            annotated(AttrFloat<QualType>{intType, -0.0f}));
}

TEST(TreeEquality, EveryAnnotationFieldCounts) {
  EXPECT_NE((Attr{Var{intType, RefIdent{1}, 4, {}}}), (Attr{Var{intType, RefIdent{2}, 4, {}}}));
  EXPECT_NE((Attr{Var{intType, RefIdent{1}, 4, {}}}),
            (Attr{Var{intType, RefIdent{1}, 4, {Attribute{Root{}}}}}));
  EXPECT_NE((Attr{Var{intType, RefIdent{1}, 4, {}}}), (Attr{Var{charType, RefIdent{1}, 4, {}}}));
  // The numbers go in as 1, 2, 3 and as 3, 2, 1; the sets end up equal, so insertion order must
  // not reach the comparison.
  std::set<int> ascending;
  std::set<int> descending;
  for (const int r : {1, 2, 3}) {
    ascending.insert(r);
    descending.insert(4 - r);
  }
  EXPECT_EQ(
      (Attr{AttrStackClean<int>{common::StorageSize{1}, common::StorageSize{2}, ascending}}),
      (Attr{AttrStackClean<int>{common::StorageSize{1}, common::StorageSize{2}, descending}}));
  EXPECT_EQ((Attr{AttrExpr<QualType>{intType, expr::Expr(expr::Value{1})}}),
            (Attr{AttrExpr<QualType>{intType, expr::Expr(expr::Value{1})}}));
  EXPECT_NE((Attr{AttrExpr<QualType>{intType, expr::Expr(expr::Value{1})}}),
            (Attr{AttrExpr<QualType>{intType, expr::Expr(expr::Value{2})}}));
  // Both hold intType, but as different alternatives of the variant, which is enough to make them
  // unequal.
  EXPECT_NE((Attr{QT<QualType>{intType}}), (Attr{QT2<QualType>{intType, intType}}));
  EXPECT_EQ((Attr{Lazy{annotated(QT<QualType>{intType})}}),
            (Attr{Lazy{annotated(QT<QualType>{intType})}}));
  EXPECT_NE((Attr{Lazy{annotated(QT<QualType>{intType})}}),
            (Attr{Lazy{annotated(QT<QualType>{charType})}}));
}

TEST(TreeEquality, OneDifferenceAnywhereMakesTreesUnequal) {
  // Varies the flag, one operand text and the clobber and keeps the rest fixed, so that an unequal
  // pair differs in a single field.
  const auto assembly = [](bool flag, std::string text, std::string clobber) {
    return N{Assembly<int>{NodeLabel::InlineAssembly,
                           1,
                           flag,
                           {{"=r", text, leaf(2)}},
                           {{"r", "b", leaf(3)}},
                           {clobber}}};
  };
  const N base = Binary<int>{NodeLabel::Add, 1, Unary<int>{NodeLabel::Neg, 2, leaf(3)}, leaf(4)};
  const struct {
    std::string name;
    N a;
    N b;
    bool equal;
  } cases[] = {
      {"same", base,
       Binary<int>{NodeLabel::Add, 1, Unary<int>{NodeLabel::Neg, 2, leaf(3)}, leaf(4)}, true},
      {"label deep down", base,
       Binary<int>{NodeLabel::Add, 1, Unary<int>{NodeLabel::Not, 2, leaf(3)}, leaf(4)}, false},
      {"annotation deep down", base,
       Binary<int>{NodeLabel::Add, 1, Unary<int>{NodeLabel::Neg, 2, leaf(5)}, leaf(4)}, false},
      {"shape", base, Binary<int>{NodeLabel::Add, 1, leaf(2), leaf(4)}, false},
      {"assembly alike", assembly(true, "a", "cc"), assembly(true, "a", "cc"), true},
      {"assembly flag", assembly(true, "a", "cc"), assembly(false, "a", "cc"), false},
      {"operand text", assembly(true, "a", "cc"), assembly(true, "x", "cc"), false},
      {"clobber", assembly(true, "a", "cc"), assembly(true, "a", "memory"), false},
      {"optional child", UnaryOpt<int>{NodeLabel::SizeOf, 1, std::nullopt},
       UnaryOpt<int>{NodeLabel::SizeOf, 1, leaf(2)}, false},
      {"list length", BinaryList<int>{NodeLabel::Call, 1, leaf(2), {leaf(3)}},
       BinaryList<int>{NodeLabel::Call, 1, leaf(2), {leaf(3), leaf(3)}}, false},
  };
  // Compares both ways round: a list comparison that stopped at the end of the left list would
  // take {3} as equal to {3, 3}, but not the reverse.
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_EQ(c.b == c.a, c.equal) << c.name;
    EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
  }
}

TEST(TreeEquality, AMillionNodeChainComparesWithoutRecursion) {
  // top annotates the node wrapped last, at i = 999,999, which is the root; the Neg nodes below it
  // carry 1. So chain(1) and chain(2) differ at the root alone.
  const auto chain = [](int top) {
    N tree = leaf(0);
    for (int i = 0; i < 1'000'000; ++i)
      tree = Unary<int>{NodeLabel::Neg, i == 999'999 ? top : 1, std::move(tree)};
    return tree;
  };
  // The two chains share no nodes, so finding them equal means walking both to the bottom; a
  // recursive comparison could exhaust the stack.
  EXPECT_EQ(chain(1), chain(1));
  EXPECT_NE(chain(1), chain(2));
}

} // namespace
} // namespace vornale::translator::compiler::il::tree_values_test
