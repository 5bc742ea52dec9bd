/*
 * Pins down the order in which the values of a tree are reached, and what the maps, traversals and
 * folds over them return. The trees of integers start out numbered in pre-order, so a node visited
 * out of turn shows up as a number out of place. A table of node shapes goes through listing,
 * counting, visiting and mapping, and the folds then run over one tree of six values. The later
 * tests cover ties between equal extremes, the stop at a first failure, and what mapping must
 * carry over in an assembly node.
 */
#include "translator/compiler/il/tree_values_test_support.hpp"

#include "common/enum.hpp"
#include "translator/compiler/il/tree.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::compiler::il::tree_values_test {
namespace {

using namespace type_test;

TEST(TreeValues, TreesHoldOneValuePerNodeInPreOrder) {
  const struct {
    std::string name;
    N tree;
    // Runs 1, 2, 3 and so on, as the root is 1 and the numbers follow pre-order; an absent child
    // or an empty list takes no number.
    std::vector<int> values;
  } cases[] = {
      {"leaf", leaf(1), {1}},
      {"binary", Binary<int>{NodeLabel::Add, 1, leaf(2), leaf(3)}, {1, 2, 3}},
      {"optional child absent", UnaryOpt<int>{NodeLabel::SizeOf, 1, std::nullopt}, {1}},
      {"optional child present", UnaryOpt<int>{NodeLabel::SizeOf, 1, leaf(2)}, {1, 2}},
      {"ternary", Ternary<int>{NodeLabel::QMark, 1, leaf(2), leaf(3), leaf(4)}, {1, 2, 3, 4}},
      {"call without arguments", BinaryList<int>{NodeLabel::Call, 1, leaf(2), {}}, {1, 2}},
      {"call", BinaryList<int>{NodeLabel::Call, 1, leaf(2), {leaf(3), leaf(4)}}, {1, 2, 3, 4}},
      {"empty list", UnaryList<int>{NodeLabel::InitList, 1, {}}, {1}},
      {"assembly: outputs before inputs",
       Assembly<int>{NodeLabel::InlineAssembly,
                     1,
                     false,
                     {{"=r", "a", leaf(2)}, {"=r", "b", leaf(3)}},
                     {{"r", "c", leaf(4)}},
                     {}},
       {1, 2, 3, 4}},
      {"nested",
       Binary<int>{NodeLabel::Add, 1, Unary<int>{NodeLabel::Neg, 2, leaf(3)},
                   UnaryList<int>{NodeLabel::InitList,
                                  4,
                                  {UnaryOpt<int>{NodeLabel::SizeOf, 5, leaf(6)}, leaf(7)}}},
       {1, 2, 3, 4, 5, 6, 7}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(valueList(c.tree), c.values) << c.name;
    EXPECT_EQ(valueCount(c.tree), c.values.size()) << c.name;
    EXPECT_FALSE(hasNoValues(c.tree)) << c.name;
    std::vector<int> visited;
    forEachValue(c.tree, [&](int v) { visited.push_back(v); });
    EXPECT_EQ(visited, c.values) << c.name;
    const N doubled = mapValues(c.tree, [](int v) { return 2 * v; });
    std::vector<int> twice;
    for (const int v : c.values)
      twice.push_back(2 * v);
    EXPECT_EQ(valueList(doubled), twice) << c.name;
    // The index tells which node shape the variant holds, so a map that changed the shape of the
    // root would fail here even if the values came out right.
    EXPECT_EQ(doubled.node().index(), c.tree.node().index()) << c.name;
    EXPECT_EQ(fillValues(c.tree, 7), mapValues(c.tree, [](int) { return 7; })) << c.name;
  }
}

TEST(TreeValues, FoldsAndQueriesFollowTheValueOrder) {
  // Values 1 to 6 in pre-order.
  const N tree = Binary<int>{NodeLabel::Add, 1, Unary<int>{NodeLabel::Neg, 2, leaf(3)},
                             BinaryList<int>{NodeLabel::Call, 4, leaf(5), {leaf(6)}}};
  // Subtraction is neither associative nor commutative, so a fold that swapped its operands or
  // grouped them the other way would give another number.
  const auto minus = [](int a, int b) { return a - b; };
  EXPECT_EQ(foldValuesRight(tree, minus, 0), -3); // 1-(2-(3-(4-(5-(6-0)))))
  EXPECT_EQ(foldValuesLeft(tree, minus, 0), -21); // 0-1-2-3-4-5-6
  EXPECT_EQ(foldValuesRight1(tree, minus), -3);   // 1-(2-(3-(4-(5-6))))
  // Starts from 1 itself instead of 0 - 1, which is why the result is 2 more than the -21 above.
  EXPECT_EQ(foldValuesLeft1(tree, minus), -19);   // 1-2-3-4-5-6
  EXPECT_EQ(sumValues(tree), 21);
  EXPECT_EQ(productValues(tree), 720);
  EXPECT_EQ(maxValue(tree), 6);
  EXPECT_EQ(minValue(tree), 1);
  EXPECT_TRUE(containsValue(tree, 4));
  EXPECT_FALSE(containsValue(tree, 7));
  EXPECT_EQ(combineValues(
                tree, [](int v) { return std::to_string(v); }, std::string(),
                [](std::string a, const std::string& b) { return a + b; }),
            "123456");
}

// Ordered by key alone, so that equal extremes can be told apart.
struct Keyed {
  int key;
  char name;
  friend bool operator<(const Keyed& a, const Keyed& b) { return a.key < b.key; }
};

TEST(TreeValues, TheEarliestOfEqualExtremesWins) {
  // The keys in value order are 1, 5, 5, 1. A later value replaces the best one only when it is
  // strictly greater or strictly less, so 'c' does not displace 'b' and 'd' does not displace 'a'.
  const Tree<Keyed> tree = BinaryList<Keyed>{
      NodeLabel::Call,
      {1, 'a'},
      Leaf<Keyed>{NodeLabel::DummyNode, {5, 'b'}},
      {Leaf<Keyed>{NodeLabel::DummyNode, {5, 'c'}}, Leaf<Keyed>{NodeLabel::DummyNode, {1, 'd'}}}};
  EXPECT_EQ(maxValue(tree).name, 'b');
  EXPECT_EQ(minValue(tree).name, 'a');
}

TEST(TreeValues, TraversalStopsAtTheFirstFailureInValueOrder) {
  const N tree = Binary<int>{NodeLabel::Add, 1, leaf(2), leaf(3)};
  std::vector<int> calls;
  // The root's 1 passes, the left leaf's 2 fails, and the right leaf's 3 must never reach the
  // function.
  const auto result = traverseValues(tree, [&](int v) -> std::expected<int, std::string> {
    calls.push_back(v);
    if (v >= 2)
      return std::unexpected("slot " + std::to_string(v));
    return v;
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "slot 2");
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));

  // A traversal may change the annotation type: here integers go in and a tree of strings comes
  // out.
  const auto shown = traverseValues(
      tree, [](int v) { return std::expected<std::string, int>(std::to_string(v)); });
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(valueList(*shown), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(TreeValues, MappingAssemblyKeepsTheFlagTextsAndClobbers) {
  const N assembly = Assembly<int>{
      NodeLabel::InlineAssembly, 1, true, {{"=r", "a", leaf(2)}}, {{"r", "b", leaf(3)}},
      {"cc", "memory"}};
  // Only the annotations 1, 2 and 3 grow by 10.
  const N expected = Assembly<int>{
      NodeLabel::InlineAssembly, 11, true, {{"=r", "a", leaf(12)}}, {{"r", "b", leaf(13)}},
      {"cc", "memory"}};
  EXPECT_EQ(mapValues(assembly, [](int v) { return v + 10; }), expected);
}

} // namespace
} // namespace vornale::translator::compiler::il::tree_values_test
