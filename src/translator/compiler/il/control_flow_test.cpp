#include "translator/compiler/il/control_flow.hpp"

#include "common/show.hpp"
#include "file/dwarf/cfi_test_types.hpp"
#include "translator/compiler/debug_context.hpp"
#include "translator/compiler/il/control_flow_test_support.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il::control_flow_test {
namespace {

using type_test::intType;

// The printer shows a function by the name its declaration holds first.
struct Function {
  std::string _funName;
  friend bool operator==(const Function&, const Function&) = default;
};
// Registers are numbers.
using Attr = TreeAttribute<Function, int, QualType, VarIdent>;
using T = Tree<Attr>;
using BlockLabel = compiler::Label;

// A debug context of the plainest kind: its position and a mark that tells
// statements apart. Value-initialised, it has the unknown position.
struct Ctx {
  common::Pos<> _sourceLoc = common::unknownLoc;
  int mark = 0;
  friend bool operator==(const Ctx&, const Ctx&) = default;
};

using N = Node<Ctx, VarIdent, T>;
using First = FirstNode<Ctx>;
using Middle = MiddleNode<Ctx, VarIdent, T>;
using Last = LastNode<Ctx, T>;
using Cfg = GenCFG<N>;
using StatementBlock = compiler::Block<N>;

const Ctx at{{"f", 1, 2}, 0};
Ctx marked(int mark) { return {{"f", 1, 2}, mark}; }

BlockLabel L(std::int64_t n) { return BlockLabel{n}; }

T add(T a, T b) { return pattern::Add<Attr>(intType, std::move(a), std::move(b)); }
T leaf(std::int64_t n) { return pattern::LoadConst<Attr>(intType, expr::Value{n}); }

// The printing parameters: registers are numbers, variables show as "v"
// and their number.
std::int64_t position(int r) { return r; }
std::string registerText(int r) { return "r" + std::to_string(r); }
std::string displayText(const std::string& name) { return name; }
std::string nameOf(const VarIdent& v) { return "v" + std::to_string(v.varKey); }

template <typename Statement> std::string text(const Statement& node) {
  return showTree(position, registerText, displayText, nameOf, node);
}

XSwitchData<BlockLabel> switchData(std::optional<std::int64_t> defaultLabel,
                                   std::int64_t breakLabel,
                                   std::map<std::int64_t, std::int64_t> cases) {
  auto data = newSwitchData(L(breakLabel));
  if (defaultLabel)
    data = addDefaultLabel(L(*defaultLabel), data);
  for (const auto& [value, label] : cases)
    data = addCaseLabel(L(label), value, data);
  return data;
}

StatementBlock block(std::int64_t label, std::vector<Middle> middles, Last last) {
  return {Label<Ctx>{at, L(label)}, std::move(middles), std::move(last)};
}

Cfg graphOf(std::int64_t entry, std::vector<StatementBlock> blocks) {
  Cfg cfg{L(entry), L(entry), {}, L(entry), {}};
  for (auto& b : blocks)
    cfg.graph.emplace(std::get<Label<Ctx>>(b.first).label, std::move(b));
  return cfg;
}

TEST(StatementSuccessors, FollowTheLastStatementInItsOrder) {
  struct Case {
    std::string name;
    Last node;
    std::vector<BlockLabel> expected;
  };
  const std::vector<Case> cases = {
      {"jump", Jump<Ctx>{at, L(3)}, {L(3)}},
      {"conditional jump", CondJump<Ctx, T>{at, true, leaf(0), L(4), L(5)}, {L(4), L(5)}},
      {"conditional jump to one label",
       CondJump<Ctx, T>{at, false, leaf(0), L(4), L(4)},
       {L(4), L(4)}},
      {"switch without default",
       Switch<Ctx, T>{at, leaf(0), switchData(std::nullopt, 9, {{3, 1}, {-1, 2}, {7, 1}})},
       {L(9), L(2), L(1), L(1)}},
      {"switch with default",
       Switch<Ctx, T>{at, leaf(0), switchData(8, 9, {{3, 1}})},
       {L(8), L(1)}},
      {"exit", Exit<Ctx>{at}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NodeTraits<N>::successors(c.node), c.expected) << c.name;
}

TEST(MadeStatements, CarryTheUnknownContext) {
  using Compiled = Node<DebugContext<int, int, file::dwarf::cfi_testing::TestReg,
                                     file::dwarf::XDwarfExpr<std::uint64_t>>,
                        VarIdent, T>;
  const auto label = NodeTraits<Compiled>::labelNode(L(7));
  const auto jump = NodeTraits<Compiled>::branchNode(L(7));
  EXPECT_EQ(NodeTraits<Compiled>::entryLabel(label), L(7));
  EXPECT_EQ(NodeTraits<Compiled>::successors(jump), std::vector{L(7)});
  EXPECT_EQ(text(label), "label L7 (internal:0:0)\n");
  EXPECT_EQ(text(jump), "jump L7 (internal:0:0)\n");
  const std::string unknown =
      common::show(unknownDebugContext<int, int, file::dwarf::cfi_testing::TestReg,
                                       file::dwarf::XDwarfExpr<std::uint64_t>>);
  EXPECT_EQ(common::show(dctxNode(label)), unknown);
  EXPECT_EQ(common::show(dctxNode(jump)), unknown);
}

const Phi phi{VarIdentSSA{3}, {{L(1), VarIdentSSA{4}}, {L(2), VarIdentSSA{5}}}};

// One statement of every alternative, each with its own mark.
std::vector<N> everyStatement() {
  return {Enter<Ctx, VarIdent>{marked(1), {}},
          Exit<Ctx>{marked(2)},
          QuitExpr<Ctx, T>{marked(3), leaf(1)},
          Label<Ctx>{marked(4), L(1)},
          Jump<Ctx>{marked(5), L(2)},
          CondJump<Ctx, T>{marked(6), true, leaf(1), L(1), L(2)},
          Return<Ctx, T>{marked(7), leaf(1)},
          Switch<Ctx, T>{marked(8), leaf(1), switchData(std::nullopt, 1, {})},
          phi};
}

TEST(StatementContext, IsTheFirstFieldAndAPhiHasNone) {
  const auto statements = everyStatement();
  for (std::size_t i = 0; i + 1 < statements.size(); ++i) {
    EXPECT_EQ(dctxNode(statements[i]), marked(static_cast<int>(i) + 1)) << i;
    EXPECT_FALSE(phiNode(statements[i])) << i;
  }
  EXPECT_TRUE(phiNode(statements.back()));
  EXPECT_TRUE(phiNode(Middle(phi)));
  EXPECT_FALSE(phiNode(Middle(Return<Ctx, T>{at, leaf(1)})));
  EXPECT_EQ(dctxNode(Last(Exit<Ctx>{marked(9)})), marked(9));
  const std::string failure = "internal error: Translator/Compiler/IL/ControlFlow: "
                              "Non-exhaustive patterns in function dctxNode";
  type_test::expectInternalError([&] { dctxNode(statements.back()); }, failure);
  type_test::expectInternalError([] { dctxNode(Middle(phi)); }, failure);
}

TEST(BlockTreeMap, MapsTheTreesAndKeepsEverythingElse) {
  const auto f = [](const T& t) { return add(t, leaf(0)); };
  const std::vector<Middle> middles = {Enter<Ctx, VarIdent>{at, {{VarIdent{1}, VarIdent{2}}}},
                                       QuitExpr<Ctx, T>{at, leaf(1)},
                                       Return<Ctx, T>{marked(2), leaf(2)}, phi};
  const std::vector<Middle> mappedMiddles = {middles[0], QuitExpr<Ctx, T>{at, f(leaf(1))},
                                             Return<Ctx, T>{marked(2), f(leaf(2))}, phi};
  struct Case {
    std::string name;
    Last last;
    Last expected;
  };
  const auto data = switchData(4, 5, {{1, 6}});
  const std::vector<Case> cases = {
      {"conditional jump", CondJump<Ctx, T>{at, false, leaf(3), L(2), L(3)},
       CondJump<Ctx, T>{at, false, f(leaf(3)), L(2), L(3)}},
      {"switch", Switch<Ctx, T>{at, leaf(3), data}, Switch<Ctx, T>{at, f(leaf(3)), data}},
      {"jump", Jump<Ctx>{at, L(2)}, Jump<Ctx>{at, L(2)}},
      {"exit", Exit<Ctx>{at}, Exit<Ctx>{at}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mapBlockNodeTree(f, block(1, middles, c.last)), block(1, mappedMiddles, c.expected))
        << c.name;
}

TEST(StatementText, PrintsEachAlternative) {
  const std::string tree12 = "+- add int\n   +- loadConst int '1'\n   +- loadConst int '2'";
  struct Case {
    std::string name;
    N node;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"enter without pairs", Enter<Ctx, VarIdent>{at, {}}, "enter (f:1:2) []\n"},
      {"enter with pairs",
       Enter<Ctx, VarIdent>{at, {{VarIdent{1}, VarIdent{2}}, {VarIdent{3}, VarIdent{4}}}},
       "enter (f:1:2) [(v1,v2),(v3,v4)]\n"},
      {"exit", Exit<Ctx>{at}, "exit (f:1:2)\n"},
      {"quitExpr", QuitExpr<Ctx, T>{at, leaf(1)}, "quitExpr  (f:1:2)\n+- loadConst int '1'\n"},
      {"quitExpr of a tree with children", QuitExpr<Ctx, T>{at, add(leaf(1), leaf(2))},
       "quitExpr  (f:1:2)\n" + tree12 + "\n"},
      {"label", Label<Ctx>{at, L(7)}, "label L7 (f:1:2)\n"},
      {"jump", Jump<Ctx>{{{"g.c", 30, 4}, 0}, L(3)}, "jump L3 (g.c:30:4)\n"},
      {"jumpTrue", CondJump<Ctx, T>{at, true, add(leaf(1), leaf(2)), L(4), L(5)},
       "jumpTrue (f:1:2) L4 (fall-through: L5)\n" + tree12 + "\n"},
      {"jumpFalse", CondJump<Ctx, T>{at, false, leaf(0), L(4), L(4)},
       "jumpFalse (f:1:2) L4 (fall-through: L4)\n+- loadConst int '0'\n"},
      {"return", Return<Ctx, T>{at, leaf(3)}, "return  (f:1:2)\n+- loadConst int '3'\n"},
      {"switch", Switch<Ctx, T>{at, leaf(4), switchData(1, 2, {{5, 3}})},
       "switch  (f:1:2)\n+- loadConst int '4'\n"},
      {"phi without entries", Phi{VarIdentSSA{3}, {}}, "phi varIdentSSA #3 <- fromList []"},
      {"phi", phi, "phi varIdentSSA #3 <- fromList [(L1,varIdentSSA #4),(L2,varIdentSSA #5)]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text(c.node), c.expected) << c.name;
}

TEST(StatementText, ASelectionOfNoTreePrintsTheEmptyTree) {
  const auto nothing = [](const T&) { return std::optional<T>(); };
  const auto other = [](const T&) { return std::optional<T>(leaf(9)); };
  struct Case {
    N node;
    std::string withoutTree;
    std::string withOther;
  };
  const std::vector<Case> cases = {
      {QuitExpr<Ctx, T>{at, leaf(1)}, "quitExpr  (f:1:2)\n<<empty tree>>\n",
       "quitExpr  (f:1:2)\n+- loadConst int '9'\n"},
      {Return<Ctx, T>{at, leaf(1)}, "return  (f:1:2)\n<<empty tree>>\n",
       "return  (f:1:2)\n+- loadConst int '9'\n"},
      {CondJump<Ctx, T>{at, true, leaf(1), L(1), L(2)},
       "jumpTrue (f:1:2) L1 (fall-through: L2)\n<<empty tree>>\n",
       "jumpTrue (f:1:2) L1 (fall-through: L2)\n+- loadConst int '9'\n"},
      {Switch<Ctx, T>{at, leaf(1), switchData(std::nullopt, 1, {})},
       "switch  (f:1:2)\n<<empty tree>>\n", "switch  (f:1:2)\n+- loadConst int '9'\n"},
      {Exit<Ctx>{at}, "exit (f:1:2)\n", "exit (f:1:2)\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xshowTree(position, registerText, displayText, nameOf, nothing, c.node),
              c.withoutTree);
    EXPECT_EQ(xshowTree(position, registerText, displayText, nameOf, other, c.node), c.withOther);
  }
}

// Entry 1 goes to 2 on a condition, else to 3; both go to 4, which joins
// the two values with a Phi and exits. Block 9 is unreachable.
Cfg diamond() {
  return graphOf(1,
                 {block(1, {Enter<Ctx, VarIdent>{at, {}}, QuitExpr<Ctx, T>{at, leaf(1)}},
                        CondJump<Ctx, T>{at, true, leaf(2), L(2), L(3)}),
                  block(2, {}, Jump<Ctx>{at, L(4)}), block(3, {}, Jump<Ctx>{at, L(4)}),
                  block(4, {Phi{VarIdentSSA{1}, {{L(2), VarIdentSSA{2}}, {L(3), VarIdentSSA{3}}}}},
                        Exit<Ctx>{at}),
                  block(9, {Return<Ctx, T>{at, leaf(9)}}, Exit<Ctx>{at})});
}

TEST(GraphText, PrintsTheReachableBlocksInDepthFirstOrder) {
  EXPECT_EQ(showTrees(position, registerText, displayText, nameOf, diamond()),
            "label L1 (f:1:2)\n\n"
            "enter (f:1:2) []\n\n"
            "quitExpr  (f:1:2)\n+- loadConst int '1'\n\n"
            "jumpTrue (f:1:2) L2 (fall-through: L3)\n+- loadConst int '2'\n\n"
            "label L3 (f:1:2)\n\n"
            "jump L4 (f:1:2)\n\n"
            "label L2 (f:1:2)\n\n"
            "jump L4 (f:1:2)\n\n"
            "label L4 (f:1:2)\n\n"
            "phi varIdentSSA #1 <- fromList [(L2,varIdentSSA #2),(L3,varIdentSSA #3)]\n"
            "exit (f:1:2)\n\n");
  Cfg noEntry = diamond();
  noEntry.entry = L(7);
  EXPECT_EQ(showTrees(position, registerText, displayText, nameOf, noEntry), "");
}

TEST(GraphWalks, VisitStatementBlocksOnceAndSkipUnreachableOnes) {
  // A conditional jump with one label twice, to a block that jumps to itself.
  const Cfg cfg = graphOf(1, {block(1, {}, CondJump<Ctx, T>{at, true, leaf(0), L(2), L(2)}),
                              block(2, {}, Jump<Ctx>{at, L(2)}), block(3, {}, Exit<Ctx>{at})});
  std::vector<BlockLabel> order;
  for (const StatementBlock& b : postorderDfs(cfg))
    order.push_back(NodeTraits<N>::entryLabel(b.first));
  EXPECT_EQ(order, (std::vector{L(1), L(2)}));
}

TEST(TreeFolds, VisitEachStatementTreeOnceFromTheHighestBlockDown) {
  const T a = add(leaf(1), leaf(2)), b = leaf(3), c = leaf(4), d = add(leaf(5), leaf(6)),
          e = leaf(7);
  const Cfg cfg = graphOf(1, {block(1, {QuitExpr<Ctx, T>{at, a}, Return<Ctx, T>{at, b}},
                                    CondJump<Ctx, T>{at, true, c, L(2), L(3)}),
                              block(2, {phi, Enter<Ctx, VarIdent>{at, {}}}, Jump<Ctx>{at, L(3)}),
                              block(3, {}, Switch<Ctx, T>{at, d, switchData(std::nullopt, 2, {})}),
                              block(5, {QuitExpr<Ctx, T>{at, e}}, Exit<Ctx>{at})});
  const auto collect = [](const T& t, std::vector<T> acc) {
    acc.push_back(t);
    return acc;
  };
  EXPECT_EQ(foldTrees(collect, std::vector<T>{}, cfg), (std::vector<T>{e, d, a, b, c}));

  const Cfg treeless =
      graphOf(1, {block(1, {Enter<Ctx, VarIdent>{at, {}}, phi}, Jump<Ctx>{at, L(2)}),
                  block(2, {}, Exit<Ctx>{at})});
  EXPECT_EQ(foldTrees(collect, std::vector<T>{leaf(0)}, treeless), std::vector<T>{leaf(0)});
}

TEST(TreeLists, ListEachTreeWithItsSubtreesLastStatementFirst) {
  const T a = add(leaf(1), leaf(2));
  const T b = add(add(leaf(3), leaf(4)), leaf(5));
  const Cfg cfg =
      graphOf(1, {block(1, {QuitExpr<Ctx, T>{at, a}}, CondJump<Ctx, T>{at, true, b, L(2), L(2)}),
                  block(2, {Return<Ctx, T>{at, leaf(6)}}, Exit<Ctx>{at}),
                  // Unreachable, and listed.
                  block(0, {}, Switch<Ctx, T>{at, leaf(7), switchData(std::nullopt, 1, {})})});
  EXPECT_EQ(allTreesInCFG(cfg), (std::vector<T>{leaf(7), b, add(leaf(3), leaf(4)), leaf(3), leaf(4),
                                                leaf(5), a, leaf(1), leaf(2), leaf(6)}));
}

TEST(TreeVariableMap, ChangesThePairsAndTheAnnotationsOnly) {
  using Attr2 = TreeAttribute<Function, int, QualType, VarIdentSSA>;
  using T2 = Tree<Attr2>;
  using N2 = Node<Ctx, VarIdentSSA, T2>;
  const auto ssa = [](const VarIdent& v) { return VarIdentSSA{v.varKey + 10}; };
  const auto annotation = [&](const Attr& attr) { return mapValues(attr, ssa); };
  const auto ref = [](std::int64_t n) {
    return pattern::RefVar<Attr>(intType, noRefIdent, VarIdent{n}, {});
  };
  const auto ref2 = [](std::int64_t n) {
    return pattern::RefVar<Attr2>(intType, noRefIdent, VarIdentSSA{n}, {});
  };
  const auto leaf2 = [](std::int64_t n) {
    return pattern::LoadConst<Attr2>(intType, expr::Value{n});
  };
  const auto data = switchData(3, 4, {{1, 5}});
  Cfg cfg = graphOf(
      1, {block(1,
                {Enter<Ctx, VarIdent>{at, {{VarIdent{1}, VarIdent{2}}}},
                 QuitExpr<Ctx, T>{at, add(ref(1), leaf(2))}, Return<Ctx, T>{at, ref(2)}, phi},
                CondJump<Ctx, T>{at, true, ref(3), L(2), L(3)}),
          block(2, {Enter<Ctx, VarIdent>{at, {}}}, Switch<Ctx, T>{at, ref(4), data}),
          block(3, {}, Exit<Ctx>{at})});
  cfg.referencedLabels = {L(2)};
  cfg.exit = L(3);

  GenCFG<N2> expected{L(1), L(1), {L(2)}, L(3), {}};
  const auto block2 = [](std::int64_t label, std::vector<MiddleNode<Ctx, VarIdentSSA, T2>> m,
                         LastNode<Ctx, T2> last) {
    return compiler::Block<N2>{Label<Ctx>{at, L(label)}, std::move(m), std::move(last)};
  };
  expected.graph.emplace(
      L(1), block2(1,
                   {Enter<Ctx, VarIdentSSA>{at, {{VarIdentSSA{11}, VarIdentSSA{12}}}},
                    QuitExpr<Ctx, T2>{at, pattern::Add<Attr2>(intType, ref2(11), leaf2(2))},
                    Return<Ctx, T2>{at, ref2(12)}, phi},
                   CondJump<Ctx, T2>{at, true, ref2(13), L(2), L(3)}));
  expected.graph.emplace(
      L(2), block2(2, {Enter<Ctx, VarIdentSSA>{at, {}}}, Switch<Ctx, T2>{at, ref2(14), data}));
  expected.graph.emplace(L(3), block2(3, {}, Exit<Ctx>{at}));
  EXPECT_EQ(mapTreeVars(ssa, annotation, cfg), expected);

  const auto same = [](const auto& x) { return x; };
  EXPECT_EQ(mapTreeVars(same, same, cfg), cfg);
}

TEST(GraphDrawing, DotDrawsEveryBlockAndEverySuccessor) {
  const Cfg loop = graphOf(1, {block(1, {Enter<Ctx, VarIdent>{at, {}}}, Jump<Ctx>{at, L(2)}),
                               block(2, {QuitExpr<Ctx, T>{at, add(leaf(1), leaf(2))}},
                                     CondJump<Ctx, T>{at, false, leaf(0), L(2), L(3)}),
                               block(3, {Return<Ctx, T>{at, leaf(0)}}, Exit<Ctx>{at})});
  const Cfg switchGraph = graphOf(
      1, {block(1, {}, Switch<Ctx, T>{at, leaf(1), switchData(2, 5, {{1, 3}, {2, 3}, {3, 4}})}),
          block(2, {}, Jump<Ctx>{at, L(5)}), block(3, {}, Jump<Ctx>{at, L(5)}),
          block(4, {}, Jump<Ctx>{at, L(5)}), block(5, {phi}, Exit<Ctx>{at})});
  struct Case {
    std::string name;
    Cfg cfg;
    std::size_t blocks;
    std::size_t edges;
  };
  const std::vector<Case> cases = {
      {"diamond", diamond(), 5, 4},
      {"loop", loop, 3, 3},
      {"switch", switchGraph, 5, 7},
  };
  for (const auto& c : cases) {
    const auto graph = cfgToDot(position, registerText, displayText, nameOf, c.cfg);
    EXPECT_EQ(graph.vertices.size(), c.blocks) << c.name;
    EXPECT_EQ(graph.edges.size(), c.edges) << c.name;
    const auto drawing = graphviz_test::drawWithDot(graph);
    EXPECT_EQ(drawing.status, 0) << c.name;
    EXPECT_EQ(drawing.vertices, c.blocks) << c.name;
    EXPECT_EQ(drawing.edges, c.edges) << c.name;
  }
  EXPECT_EQ(cfgToDot(position, registerText, displayText, nameOf, diamond()).vertices.at(1).label,
            "label L2 (f:1:2)\n\njump L4 (f:1:2)\n\n");
}

// Random graphs of statements: the tree folds and the text against walks
// written plainly from their statements.
TEST(RandomStatementGraphs, TreeWalksAndTextAgreeWithPlainlyWrittenOnes) {
  std::mt19937_64 random(2880);
  const auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
  std::int64_t next = 0;
  // A random tree of constants, some with children.
  const std::function<T(int)> tree = [&](int depth) -> T {
    if (depth == 0 || upTo(2) == 0)
      return leaf(next++);
    return add(tree(depth - 1), tree(depth - 1));
  };
  for (int round = 0; round < 200; ++round) {
    std::map<std::int64_t, std::vector<std::int64_t>> edges;
    std::vector<StatementBlock> blocks;
    // The trees of each block in statement order, middles then last.
    std::map<std::int64_t, std::vector<T>> middleTrees, lastTrees;
    std::set<std::int64_t> labels;
    for (int k = upTo(12); k > 0; --k)
      labels.insert(upTo(20));
    for (const auto label : labels) {
      std::vector<Middle> middles;
      for (int k = upTo(3); k > 0; --k) {
        switch (upTo(3)) {
        case 0: middles.push_back(Enter<Ctx, VarIdent>{at, {{VarIdent{1}, VarIdent{2}}}}); break;
        case 1: middles.push_back(phi); break;
        default: {
          const T t = tree(2);
          middleTrees[label].push_back(t);
          middles.push_back(upTo(1) ? Middle(QuitExpr<Ctx, T>{at, t}) : Return<Ctx, T>{at, t});
        }
        }
      }
      const auto target = [&] { return upTo(22); };
      Last last = Exit<Ctx>{at};
      switch (upTo(3)) {
      case 0: last = Jump<Ctx>{at, L(target())}; break;
      case 1: {
        const T t = tree(2);
        lastTrees[label].push_back(t);
        last = CondJump<Ctx, T>{at, upTo(1) == 0, t, L(target()), L(target())};
        break;
      }
      case 2: {
        const T t = tree(2);
        lastTrees[label].push_back(t);
        last = Switch<Ctx, T>{at, t, switchData(std::nullopt, target(), {{1, target()}})};
        break;
      }
      default: break;
      }
      for (const auto s : NodeTraits<N>::successors(last))
        edges[label].push_back(s.number);
      edges[label];
      blocks.push_back(block(label, std::move(middles), std::move(last)));
    }
    const std::int64_t entry = upTo(20);
    const Cfg cfg = graphOf(entry, blocks);

    // foldTrees: from the highest label down, middles then last.
    std::vector<T> folded;
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
      for (const auto& t : middleTrees[*it])
        folded.push_back(t);
      for (const auto& t : lastTrees[*it])
        folded.push_back(t);
    }
    EXPECT_EQ(foldTrees(
                  [](const T& t, std::vector<T> acc) {
                    acc.push_back(t);
                    return acc;
                  },
                  std::vector<T>{}, cfg),
              folded);

    // allTreesInCFG: ascending labels, last first, each tree in pre-order.
    std::vector<T> listed;
    const std::function<void(const T&)> preorder = [&](const T& t) {
      listed.push_back(t);
      forEachChild(t, preorder);
    };
    for (const auto label : labels) {
      for (const auto& t : lastTrees[label])
        preorder(t);
      for (const auto& t : middleTrees[label])
        preorder(t);
    }
    EXPECT_EQ(allTreesInCFG(cfg), listed);

    // showTrees: the statements' texts over a recursive depth-first search.
    std::set<std::int64_t> seen;
    std::deque<std::int64_t> order;
    const std::function<void(std::int64_t)> visit = [&](std::int64_t l) {
      if (!seen.insert(l).second)
        return;
      for (const auto s : edges.at(l))
        if (labels.contains(s))
          visit(s);
      order.push_front(l);
    };
    if (labels.contains(entry))
      visit(entry);
    std::string expected;
    for (const auto l : order) {
      const StatementBlock& b = cfg.graph.at(L(l));
      expected += text(b.first) + "\n";
      for (const auto& m : b.middles)
        expected += text(m) + "\n";
      expected += text(b.last) + "\n";
    }
    EXPECT_EQ(showTrees(position, registerText, displayText, nameOf, cfg), expected);
  }
}

} // namespace
} // namespace vornale::translator::compiler::il::control_flow_test
