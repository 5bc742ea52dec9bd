/*
 * Checks the pattern operations on patterns with int for all three type parameters, plus one text
 * case with string classes and node labels. Small builder functions nest into whole patterns,
 * which table-driven tests compare with results written out by hand. The property tests at the end
 * draw random patterns from fixed seeds and compare the templates with separate reference walks:
 * spell for the order, leavesOf for folds and operands. Those walks stay independent of the
 * header's own traversal helpers, so a mistake there can't hide in both sides of a comparison.
 */
#include "translator/compiler/burs/common.hpp"

#include "common/exception.hpp"
#include "translator/compiler/cg/node_label.hpp"

#include <gtest/gtest.h>

#include <array>
#include <compare>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::burs {
namespace {

using P = MatchPattern<int, int, int>;

// Each call makes a new allocation, so two patterns built by separate calls hold different
// pointers. Tests that expect them equal therefore depend on sub-patterns being compared by value.
SubPattern<int, int, int> share(P pattern) { return std::make_shared<const P>(std::move(pattern)); }
P binary(int node, P left, P right) {
  return Binary<int, int, int>{node, share(std::move(left)), share(std::move(right))};
}
P nullary(int node) { return Nullary<int, int, int>{node}; }
P constLeaf(int constClass, int node) { return NullaryConstClass<int, int, int>{constClass, node}; }
P unary(int node, P sub) { return Unary<int, int, int>{node, share(std::move(sub))}; }
P operand(int value) { return MatchOperand<int, int, int>{value}; }

// ADD_FAILURE records the failure without throwing, so a call that returns normally doesn't end up
// in the handler. An exception of an unrelated type passes through and GoogleTest reports it
// against the running test.
void expectProgramError(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << text;
  } catch (const common::ProgramError& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

// The exception carries its kind as a variant, so the test first picks out the InternalError
// alternative. Both the bare message and the prefixed what() text are checked.
void expectInternalError(const std::function<void()>& call, const std::string& message) {
  try {
    call();
    ADD_FAILURE() << "no failure, expected " << message;
  } catch (const common::MyException& e) {
    const auto* error = std::get_if<common::InternalError>(&e.alternative());
    // A fatal assertion is needed here because the next line dereferences the pointer. It returns
    // from this helper, not from the calling test, which goes on.
    ASSERT_NE(error, nullptr) << e.what();
    EXPECT_EQ(error->message, message);
    EXPECT_EQ(std::string(e.what()), "internal error: " + message);
  }
}

// A random pattern of at most `depth` levels of inner nodes, its values
// drawn from 0 to 2 so that independent patterns often agree. The same
// state of `random` builds an equal pattern. A Binary node may take both
// children from one state; with `shareTwins` they are then one shared
// sub-pattern, otherwise two separately built equal ones.
P randomPattern(std::mt19937& random, int depth, bool shareTwins) {
  // Both bounds are included. Every draw advances the caller's generator, so the number and order
  // of draws decide everything built after it.
  const auto draw = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // These are the variant indices of the alternatives without sub-patterns: Nullary,
  // NullaryConstClass and MatchOperand. At depth 0 the kind comes from this table, which ends the
  // recursion; above that draw(0, 4) may pick any of the five.
  constexpr std::array<int, 3> leafKinds = {1, 2, 4};
  switch (depth > 0 ? draw(0, 4) : leafKinds[draw(0, 2)]) {
  case 0: {
    const int node = draw(0, 2);
    const bool twins = draw(0, 3) == 0;
    // The copy must be taken before the left child is drawn, because replaying it has to repeat
    // exactly the draws that made the left child.
    std::mt19937 twinState = random;
    auto left = share(randomPattern(random, depth - 1, shareTwins));
    // Twins take nothing more from `random`, whether the left pointer is reused or an equal child
    // is rebuilt from the copy. So two runs from one seed that differ just in shareTwins stay in
    // step and yield equal patterns, one with shared and one with separate children.
    auto right = !twins       ? share(randomPattern(random, depth - 1, shareTwins))
                 : shareTwins ? left
                              : share(randomPattern(twinState, depth - 1, shareTwins));
    return Binary<int, int, int>{node, std::move(left), std::move(right)};
  }
  case 1: return nullary(draw(0, 2));
  case 2: {
    // Drawn in its own statement, since C++ leaves the evaluation order of function arguments
    // open. Two draws inside one call could swap the constant class and the node data between
    // compilers.
    const int constClass = draw(0, 2);
    return constLeaf(constClass, draw(0, 2));
  }
  case 3: {
    const int node = draw(0, 2);
    return unary(node, randomPattern(random, depth - 1, shareTwins));
  }
  default: return operand(draw(0, 2));
  }
}

// The independent reference for the order: the alternative's position and
// the fields in declaration order, sub-patterns spelled out in place. Such
// spellings are prefix-free, so comparing them as sequences compares the
// patterns alternative first, then field by field.
void spell(const P& pattern, std::vector<int>& out) {
  // The index comes first, so it decides the comparison before any field and also tells how many
  // fields follow. For example, unary(1, operand(2)) is spelled 3, 1, 4, 2: index 3 with node 1,
  // then index 4 with operand 2.
  out.push_back(static_cast<int>(pattern.index()));
  if (const auto* p = std::get_if<Binary<int, int, int>>(&pattern)) {
    out.push_back(p->node);
    spell(*p->left, out);
    spell(*p->right, out);
  } else if (const auto* p = std::get_if<Nullary<int, int, int>>(&pattern)) {
    out.push_back(p->node);
  } else if (const auto* p = std::get_if<NullaryConstClass<int, int, int>>(&pattern)) {
    // The constant class goes before the node data because that is the declaration order, which
    // the defaulted comparison of this alternative follows.
    out.push_back(p->constClass);
    out.push_back(p->node);
  } else if (const auto* p = std::get_if<Unary<int, int, int>>(&pattern)) {
    out.push_back(p->node);
    spell(*p->sub, out);
  } else {
    out.push_back(std::get<MatchOperand<int, int, int>>(pattern).operand);
  }
}

std::vector<int> spelling(const P& pattern) {
  std::vector<int> out;
  spell(pattern, out);
  return out;
}

// The leaves left to right, walked with a stack of pending sub-patterns.
std::vector<const P*> leavesOf(const P& pattern) {
  // The stack and the result hold plain pointers into the caller's tree, so the returned leaves
  // are valid only while that pattern lives. A pattern that is itself a leaf yields a pointer to
  // the argument.
  std::vector<const P*> pending{&pattern};
  std::vector<const P*> leaves;
  while (!pending.empty()) {
    const P* current = pending.back();
    pending.pop_back();
    if (const auto* p = std::get_if<Binary<int, int, int>>(current)) {
      // The right child is pushed first because the stack gives back the last entry first; the
      // left subtree is then used up before the right one is reached.
      pending.push_back(p->right.get());
      pending.push_back(p->left.get());
    } else if (const auto* p = std::get_if<Unary<int, int, int>>(current)) {
      pending.push_back(p->sub.get());
    } else {
      leaves.push_back(current);
    }
  }
  return leaves;
}

// Filters the reference walk instead of calling operandList, which is one of the functions checked
// against it. Repeated operands are kept, each at its own position.
std::vector<int> operandsOf(const P& pattern) {
  std::vector<int> operands;
  for (const P* leaf : leavesOf(pattern))
    if (const auto* o = std::get_if<MatchOperand<int, int, int>>(leaf))
      operands.push_back(o->operand);
  return operands;
}

// A Binary with one operand child separates the two functions: over operand(3) and nullary(4),
// child(1) gives 3 while children gives an empty list, because it needs both sides to be operand
// leaves.
TEST(MatchPatternChildren, YieldOnlyOperandLeavesOneLevelDown) {
  struct Case {
    std::string name;
    P pattern;
    std::optional<int> first;
    std::optional<int> second;
    std::vector<int> children;
  };
  const std::vector<Case> cases = {
      {"Binary over an operand and a Nullary",
       binary(1, operand(3), nullary(4)),
       3,
       std::nullopt,
       {}},
      {"Binary over two operands", binary(1, operand(3), operand(4)), 3, 4, {3, 4}},
      {"Binary over a Nullary and an operand",
       binary(1, nullary(3), operand(4)),
       std::nullopt,
       4,
       {}},
      {"Unary over an operand", unary(1, operand(3)), 3, std::nullopt, {3}},
      {"Unary over a Unary", unary(1, unary(2, operand(3))), std::nullopt, std::nullopt, {}},
      {"Binary over deeper operands",
       binary(1, unary(2, operand(3)), unary(2, operand(4))),
       std::nullopt,
       std::nullopt,
       {}},
      {"Nullary", nullary(1), std::nullopt, std::nullopt, {}},
      {"NullaryConstClass", constLeaf(1, 2), std::nullopt, std::nullopt, {}},
      {"MatchOperand", operand(1), std::nullopt, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(child(1, c.pattern), c.first) << c.name;
    EXPECT_EQ(child(2, c.pattern), c.second) << c.name;
    // Children count from 1, so 0 and 3 lie just outside the range of every alternative and must
    // give nothing, not fail.
    EXPECT_EQ(child(0, c.pattern), std::nullopt) << c.name;
    EXPECT_EQ(child(3, c.pattern), std::nullopt) << c.name;
    EXPECT_EQ(children(c.pattern), c.children) << c.name;
  }
}

// The constant-class case uses different values, 3 and 4, so taking the first field in place of
// the node data would show.
TEST(MatchPatternNodeData, IsTheNodeFieldOfEveryNode) {
  struct Case {
    P pattern;
    std::optional<int> node;
  };
  const std::vector<Case> cases = {
      {binary(1, operand(8), operand(9)), 1},
      {nullary(2), 2},
      {constLeaf(3, 4), 4},
      {unary(5, operand(9)), 5},
      {operand(6), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(nodeData(c.pattern), c.node) << common::show(c.pattern);
}

// Joining strings depends on the order of its arguments, so swapped children would change the
// result.
std::string concatenate(std::string a, const std::string& b) { return a + b; }
// The fold hands over the whole Nullary leaf as a pattern, not its node data, and the angle
// brackets set it apart from operand texts such as o3.
std::string showLeaf(const P& leaf) { return "<" + common::show(leaf) + ">"; }
std::string showOperand(int value) { return "o" + std::to_string(value); }

// In the last case the left side gives o1 through the Unary, the right side gives o2 joined with
// <Nullary 3>, and the root joins the two. The inner node values 0, 1 and 2 leave no trace.
TEST(MatchPatternFold, CombinesLeafResultsLeftToRight) {
  struct Case {
    P pattern;
    std::string result;
  };
  const std::vector<Case> cases = {
      {unary(7, operand(3)), "o3"},
      {binary(1, nullary(5), operand(6)), "<Nullary 5>o6"},
      {nullary(2), "<Nullary 2>"},
      {binary(0, unary(1, operand(1)), binary(2, operand(2), nullary(3))), "o1o2<Nullary 3>"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(foldMatchPattern(concatenate, showLeaf, showOperand, c.pattern), c.result)
        << common::show(c.pattern);
}

TEST(MatchPatternFold, GroupsAsTheTreeGroups) {
  // Concatenation gives the same text however it is grouped, so this combiner writes its own
  // parentheses. The inner Binary gives (o1,o2), the Unary passes o3 on without a call to the
  // combiner, and the root pairs them.
  const auto pair = [](const std::string& a, const std::string& b) {
    return "(" + a + "," + b + ")";
  };
  const P pattern = binary(0, binary(0, operand(1), operand(2)), unary(0, operand(3)));
  EXPECT_EQ(foldMatchPattern(pair, showLeaf, showOperand, pattern), "((o1,o2),o3)");
}

// The leaf stands at the root, deep on the right and directly on the left, so neither its position
// nor the results already gathered may prevent the failure.
TEST(MatchPatternFold, FailsOnAConstantClassLeaf) {
  for (const P& pattern : {constLeaf(3, 4), binary(0, operand(1), unary(2, constLeaf(3, 4))),
                           binary(0, constLeaf(3, 4), nullary(1))})
    expectInternalError([&] { foldMatchPattern(concatenate, showLeaf, showOperand, pattern); },
                        "foldMatchPattern: constant-class leaf");
}

// Most cases set a later field against the deciding one. constLeaf(1, 9) is less than constLeaf(2,
// 0) because 1 < 2 settles it before 9 and 0 are compared, and a Unary is greater than a
// NullaryConstClass by index, 3 against 2, despite its smaller values.
TEST(MatchPatternOrder, ComparesAlternativesThenFields) {
  struct Case {
    std::string name;
    P a;
    P b;
    std::strong_ordering order;
  };
  const std::vector<Case> cases = {
      {"Unary against NullaryConstClass", unary(0, operand(0)), constLeaf(9, 9),
       std::strong_ordering::greater},
      {"Unary against MatchOperand", unary(9, operand(9)), operand(-5), std::strong_ordering::less},
      {"Binary against Nullary", binary(9, operand(9), operand(9)), nullary(0),
       std::strong_ordering::less},
      {"constant classes before node data", constLeaf(1, 9), constLeaf(2, 0),
       std::strong_ordering::less},
      {"constant classes whatever node data", constLeaf(2, 0), constLeaf(1, 9),
       std::strong_ordering::greater},
      {"node data of equal constant classes", constLeaf(1, 0), constLeaf(1, 1),
       std::strong_ordering::less},
      {"node data before sub-patterns", binary(1, operand(9), operand(9)),
       binary(2, operand(0), operand(0)), std::strong_ordering::less},
      {"left before right", binary(1, operand(5), operand(0)), binary(1, operand(4), operand(9)),
       std::strong_ordering::greater},
      {"right when left is equal", binary(1, operand(4), operand(0)),
       binary(1, operand(4), nullary(0)), std::strong_ordering::greater},
      {"sub-patterns by value", unary(1, nullary(2)), unary(1, nullary(2)),
       std::strong_ordering::equal},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a <=> c.b, c.order) << c.name;
    // Binary and Unary define equality apart from their order, so the two must be shown to agree:
    // equal exactly when the order is equal.
    EXPECT_EQ(c.a == c.b, c.order == 0) << c.name;
  }
}

// Precedence 10 and 11 are the two sides of the limit for parentheses. Fields are written at 11,
// which also puts negative numbers in parentheses, while a field that is a plain non-negative
// number stays bare.
TEST(MatchPatternText, WritesConstructorsWithFieldsAtPrecedenceEleven) {
  struct Case {
    P pattern;
    int prec;
    std::string text;
  };
  const std::vector<Case> cases = {
      {nullary(5), 11, "(Nullary 5)"},
      {nullary(5), 10, "Nullary 5"},
      {unary(7, operand(3)), 0, "Unary 7 (MatchOperand 3)"},
      {unary(7, operand(3)), 11, "(Unary 7 (MatchOperand 3))"},
      {binary(-1, constLeaf(2, 3), operand(-4)), 0,
       "Binary (-1) (NullaryConstClass 2 3) (MatchOperand (-4))"},
      {binary(1, unary(2, nullary(3)), operand(4)), 0,
       "Binary 1 (Unary 2 (Nullary 3)) (MatchOperand 4)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::showPrec(c.prec, c.pattern), c.text);
  EXPECT_EQ(common::show(std::vector<P>{nullary(1), operand(2)}), "[Nullary 1,MatchOperand 2]");

  using LabelPattern = MatchPattern<std::string, cg::NodeLabel, int>;
  // Different types for the class and the node show that each field uses its own text form: the
  // string appears in quotes, the label as its bare name.
  const LabelPattern leaf =
      NullaryConstClass<std::string, cg::NodeLabel, int>{"k", cg::NodeLabel::LoadConst};
  const LabelPattern labelled = Unary<std::string, cg::NodeLabel, int>{
      cg::NodeLabel::Deref, std::make_shared<const LabelPattern>(leaf)};
  EXPECT_EQ(common::show(labelled), "Unary Deref (NullaryConstClass \"k\" LoadConst)");
}

TEST(MatchPatternDescription, NamesAndCountsTheAlternatives) {
  struct Case {
    P pattern;
    std::string name;
    int index;
    int fields;
  };
  const std::vector<Case> cases = {
      {binary(0, operand(1), operand(2)), "Binary", 1, 3},
      {nullary(0), "Nullary", 2, 1},
      {constLeaf(0, 1), "NullaryConstClass", 3, 2},
      {unary(0, operand(1)), "Unary", 4, 2},
      {operand(0), "MatchOperand", 5, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dataTypeName(c.pattern), "MatchPattern");
    EXPECT_EQ(constructorName(c.pattern), c.name);
    // This number counts from 1, one more than the variant's own index: a Unary has variant index
    // 3 and gives 4 here.
    EXPECT_EQ(constructorIndex(c.pattern), c.index) << c.name;
    EXPECT_EQ(constructorFieldCount(c.pattern), c.fields) << c.name;
  }
}

TEST(MatchPatternDescription, VisitsFieldsInDeclarationOrder) {
  struct Case {
    P pattern;
    std::vector<std::string> fields;
  };
  const std::vector<Case> cases = {
      {binary(1, nullary(2), operand(3)), {"1", "(Nullary 2)", "(MatchOperand 3)"}},
      {nullary(4), {"4"}},
      {constLeaf(5, 6), {"5", "6"}},
      {unary(7, operand(8)), {"7", "(MatchOperand 8)"}},
      {operand(-9), {"(-9)"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> fields;
    // The lambda must be generic because the fields of one pattern differ in type: node data
    // arrives as an int, a sub-pattern as a whole pattern and not as its pointer.
    forEachField(c.pattern,
                 [&](const auto& field) { fields.push_back(common::showPrec(11, field)); });
    EXPECT_EQ(fields, c.fields) << common::show(c.pattern);
    // The counts come from a table of their own, separate from the visitor, so this ties the two
    // together when an alternative gains or loses a field.
    EXPECT_EQ(constructorFieldCount(c.pattern), static_cast<int>(fields.size()));
  }
}

// in_place_index counts from 0, so NullaryConstClass is built with 2 although constructorIndex
// gives 3. The Binary case passes newly allocated children and still compares equal, by value.
TEST(MatchPatternDescription, BuildsAnAlternativeFromItsIndexAndFields) {
  EXPECT_EQ(P(std::in_place_index<0>, 1, share(nullary(2)), share(operand(3))),
            binary(1, nullary(2), operand(3)));
  EXPECT_EQ(P(std::in_place_index<2>, 5, 6), constLeaf(5, 6));
  EXPECT_EQ(P(std::in_place_index<4>, 7), operand(7));
}

// Subtraction depends on both order and grouping, so a fold in the wrong direction gives another
// number. The two right folds agree at 10 because starting from 0 changes nothing: 7 - 0 is the 7
// that foldOperandsRight1 starts from.
TEST(MatchPatternOperands, FoldLeftToRight) {
  // The operands 5, 2, 7.
  const P pattern = binary(0, operand(5), binary(1, operand(2), unary(2, operand(7))));
  const auto subtract = [](int a, int b) { return a - b; };
  EXPECT_EQ(operandList(pattern), (std::vector{5, 2, 7}));
  EXPECT_EQ(operandCount(pattern), 3u);
  EXPECT_FALSE(hasNoOperands(pattern));
  EXPECT_TRUE(hasOperand(pattern, 2));
  EXPECT_FALSE(hasOperand(pattern, 3));
  EXPECT_EQ(foldOperandsRight(pattern, subtract, 0), 10); // 5 - (2 - (7 - 0))
  EXPECT_EQ(foldOperandsLeft(pattern, subtract, 0), -14); // ((0 - 5) - 2) - 7
  EXPECT_EQ(foldOperandsRight1(pattern, subtract), 10);   // 5 - (2 - 7)
  EXPECT_EQ(foldOperandsLeft1(pattern, subtract), -4);    // (5 - 2) - 7
  EXPECT_EQ(maxOperand(pattern), 7);
  EXPECT_EQ(minOperand(pattern), 2);
  EXPECT_EQ(sumOperands(pattern), 14);
  EXPECT_EQ(productOperands(pattern), 70);
  EXPECT_EQ(combineOperands(pattern, 0, std::plus<>{}), 14);
  // The start value is deliberately not neutral: the text grows from | to |5, |52 and |527, which
  // shows that it is combined once and in front.
  EXPECT_EQ(combineOperandImages(
                pattern, [](int o) { return std::to_string(o); }, std::string("|"), concatenate),
            "|527");
  EXPECT_EQ(operandList(binary(0, operand(1), unary(0, operand(2)))), (std::vector{1, 2}));
}

TEST(MatchPatternOperands, MapKeepsShapeNodeDataAndConstantClasses) {
  using Texts = MatchPattern<int, int, std::string>;
  const P pattern = binary(1, constLeaf(2, 3), unary(4, operand(5)));
  // The builders above make patterns with int operands, so the expected pattern with string
  // operands has to be spelled out. Mapping changes the operand type and leaves the other two as
  // they are.
  const Texts expected = Binary<int, int, std::string>{
      1, std::make_shared<const Texts>(NullaryConstClass<int, int, std::string>{2, 3}),
      std::make_shared<const Texts>(Unary<int, int, std::string>{
          4, std::make_shared<const Texts>(MatchOperand<int, int, std::string>{"5"})})};
  EXPECT_EQ(mapOperands(pattern, [](int o) { return std::to_string(o); }), expected);
  EXPECT_EQ(replaceOperands(pattern, 9), binary(1, constLeaf(2, 3), unary(4, operand(9))));
}

// Folds with a start value hand it back untouched, here 4, and sum and product give their neutral
// 0 and 1. The four reductions without a start value have nothing to return and throw, each naming
// itself in the message. The constant-class leaf is simply skipped, unlike in foldMatchPattern.
TEST(MatchPatternOperands, PatternWithoutOperandsFailsTheReductions) {
  const P pattern = binary(1, nullary(2), unary(3, constLeaf(4, 5)));
  const auto subtract = [](int a, int b) { return a - b; };
  EXPECT_EQ(operandCount(pattern), 0u);
  EXPECT_TRUE(hasNoOperands(pattern));
  EXPECT_TRUE(operandList(pattern).empty());
  EXPECT_EQ(mapOperands(pattern, [](int o) { return o + 1; }), pattern);
  EXPECT_EQ(replaceOperands(pattern, 7), pattern);
  EXPECT_EQ(foldOperandsRight(pattern, subtract, 4), 4);
  EXPECT_EQ(foldOperandsLeft(pattern, subtract, 4), 4);
  EXPECT_EQ(sumOperands(pattern), 0);
  EXPECT_EQ(productOperands(pattern), 1);
  expectProgramError([&] { foldOperandsRight1(pattern, subtract); }, "foldr1: empty structure");
  expectProgramError([&] { foldOperandsLeft1(pattern, subtract); }, "foldl1: empty structure");
  expectProgramError([&] { maxOperand(pattern); }, "maximum: empty structure");
  expectProgramError([&] { minOperand(pattern); }, "minimum: empty structure");
}

TEST(MatchPatternProperties, PatternsBuiltTwiceAreEqualAndHashEqual) {
  // A fixed seed makes the run repeatable with a given standard library; uniform_int_distribution
  // may turn the same engine output into other values elsewhere.
  std::mt19937 seeds(285);
  for (int i = 0; i < 1000; ++i) {
    const auto seed = seeds();
    std::mt19937 first(seed);
    std::mt19937 second(seed);
    // Both generators start in the same state, so the patterns differ just in whether twin
    // children share one object. Equality, order, hash and text must not reveal that difference.
    const P shared = randomPattern(first, 4, true);
    const P separate = randomPattern(second, 4, false);
    const std::size_t salt = seeds();
    ASSERT_EQ(shared, separate) << common::show(shared);
    EXPECT_EQ(shared <=> separate, std::strong_ordering::equal);
    EXPECT_EQ(hashMatchPattern(shared), hashMatchPattern(separate)) << common::show(shared);
    EXPECT_EQ(hashWithSalt(salt, shared), hashWithSalt(salt, separate)) << common::show(shared);
    EXPECT_EQ(common::show(shared), common::show(separate));
  }
}

TEST(MatchPatternProperties, OrderAgreesWithTheSpelledOutFields) {
  std::mt19937 random(2850);
  // Records which outcomes occurred, as less, equal and greater, so the test can't pass on pairs
  // that leave one of them out. Depth 2 and values from 0 to 2 keep equal pairs frequent enough.
  bool seen[3] = {false, false, false};
  for (int i = 0; i < 1000; ++i) {
    const P a = randomPattern(random, 2, i % 2 == 0);
    const P b = randomPattern(random, 2, i % 2 == 1);
    // Vectors compare element by element, so the first differing number of the two spellings
    // decides, just as the first differing index or field decides between the patterns.
    const auto expected = spelling(a) <=> spelling(b);
    ASSERT_EQ(a <=> b, expected) << common::show(a) << " against " << common::show(b);
    EXPECT_EQ(b <=> a, spelling(b) <=> spelling(a));
    EXPECT_EQ(a == b, expected == 0);
    // The hash is checked in this direction alone, since unequal patterns may collide.
    if (a == b) {
      EXPECT_EQ(hashMatchPattern(a), hashMatchPattern(b)) << common::show(a);
    }
    seen[expected < 0 ? 0 : expected == 0 ? 1 : 2] = true;
  }
  EXPECT_TRUE(seen[0] && seen[1] && seen[2]) << "the pairs cover less, equal and greater";
}

TEST(MatchPatternProperties, OperationsAgreeWithTheLeavesLeftToRight) {
  std::mt19937 random(28501);
  for (int i = 0; i < 1000; ++i) {
    const P pattern = randomPattern(random, 4, i % 2 == 0);
    const std::vector<int> operands = operandsOf(pattern);
    // Maps 0, 1 and 2 to 1, 3 and 5. Each value changes and no two meet, so an operand left
    // unmapped or taken from another place with a different value shows up in the list.
    const auto twice = [](int o) { return 2 * o + 1; };
    std::vector<int> doubled;
    for (int o : operands)
      doubled.push_back(twice(o));
    EXPECT_EQ(operandList(pattern), operands);
    EXPECT_EQ(operandCount(pattern), operands.size());
    EXPECT_EQ(hasNoOperands(pattern), operands.empty());
    const P mapped = mapOperands(pattern, twice);
    EXPECT_EQ(operandList(mapped), doubled);
    // With every operand set to 0, what remains is shape, node data and constant classes, so
    // equality here shows that mapping left those alone.
    EXPECT_EQ(replaceOperands(mapped, 0), replaceOperands(pattern, 0));

    // Joining the leaf texts in a flat loop is a valid reference for the fold because
    // concatenation gives the same text for any grouping. One constant-class leaf anywhere
    // switches the expectation from that text to the internal error.
    bool constantClass = false;
    std::string leaves;
    for (const P* leaf : leavesOf(pattern)) {
      constantClass =
          constantClass || std::holds_alternative<NullaryConstClass<int, int, int>>(*leaf);
      if (const auto* o = std::get_if<MatchOperand<int, int, int>>(leaf))
        leaves += showOperand(o->operand);
      else
        leaves += showLeaf(*leaf);
    }
    if (constantClass) {
      expectInternalError([&] { foldMatchPattern(concatenate, showLeaf, showOperand, pattern); },
                          "foldMatchPattern: constant-class leaf");
    } else {
      EXPECT_EQ(foldMatchPattern(concatenate, showLeaf, showOperand, pattern), leaves);
    }
  }
}

} // namespace
} // namespace vornale::translator::compiler::burs
