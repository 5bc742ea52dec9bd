/*
 * Checks the operations that work on a whole control-flow graph: printing, walking, folding,
 * listing and mapping its trees, and drawing it with dot. The fixed tests build small graphs and
 * compare the results with lists written out by hand; the last test records trees and edges while
 * it builds random graphs and derives the expected results from those records. Printing follows
 * edges from the entry and leaves out unreachable blocks, whereas folding, listing and drawing go
 * through the stored blocks and include them.
 */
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

// The order is a reverse postorder. From L1 the search takes L2 first and finishes L4, then L2,
// then L3, then L1, which reads backwards as L1, L3, L2, L4. L9 has no path from L1 and is absent.
// The phi's text has no newline of its own, so no blank line separates it from the exit.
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
  // An entry label without a block gives an empty text, not an error.
  Cfg noEntry = diamond();
  noEntry.entry = L(7);
  EXPECT_EQ(showTrees(position, registerText, displayText, nameOf, noEntry), "");
}

TEST(GraphWalks, VisitStatementBlocksOnceAndSkipUnreachableOnes) {
  // A conditional jump with one label twice, to a block that jumps to itself.
  const Cfg cfg = graphOf(1, {block(1, {}, CondJump<Ctx, T>{at, true, leaf(0), L(2), L(2)}),
                              block(2, {}, Jump<Ctx>{at, L(2)}), block(3, {}, Exit<Ctx>{at})});
  // postorderDfs hands the blocks over entry first, so L1 precedes L2. The doubled edge to L2 and
  // its edge to itself must not list it again, and L3, which nothing jumps to, stays out.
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
  // Labels go down, 5, 3, 2, 1, while statements within a block keep their order: e, then d,
  // nothing from block 2, then a, b and c. Block 5 is unreachable but still counts. The children
  // of a and d are not passed on their own.
  EXPECT_EQ(foldTrees(collect, std::vector<T>{}, cfg), (std::vector<T>{e, d, a, b, c}));

  // With no trees to visit, the start value comes back unchanged; it holds one leaf so that a
  // fresh empty result would be noticed.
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
  // Labels go up here, so block 0 comes first although it was added last. Inside block 1 the
  // jump's tree b precedes the middle's tree a, and each tree is followed by its subtrees from
  // left to right: b, its inner sum, 3, 4, then 5.
  EXPECT_EQ(allTreesInCFG(cfg), (std::vector<T>{leaf(7), b, add(leaf(3), leaf(4)), leaf(3), leaf(4),
                                                leaf(5), a, leaf(1), leaf(2), leaf(6)}));
}

TEST(TreeVariableMap, ChangesThePairsAndTheAnnotationsOnly) {
  using Attr2 = TreeAttribute<Function, int, QualType, VarIdentSSA>;
  using T2 = Tree<Attr2>;
  using N2 = Node<Ctx, VarIdentSSA, T2>;
  // The offset of 10 makes converted variables easy to tell: VarIdent{1} has to turn up as
  // VarIdentSSA{11}, both in the Enter pairs and in the tree annotations. The phi holds
  // VarIdentSSA values already and keeps its numbers.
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
  // graphOf leaves the referenced labels empty and sets the exit to the entry label, so other
  // values are put in here; otherwise a map that dropped these fields could pass.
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

  // Identity functions keep the types the same, so the result can be compared with the input
  // directly.
  const auto same = [](const auto& x) { return x; };
  EXPECT_EQ(mapTreeVars(same, same, cfg), cfg);
}

TEST(GraphDrawing, DotDrawsEveryBlockAndEverySuccessor) {
  const Cfg loop = graphOf(1, {block(1, {Enter<Ctx, VarIdent>{at, {}}}, Jump<Ctx>{at, L(2)}),
                               block(2, {QuitExpr<Ctx, T>{at, add(leaf(1), leaf(2))}},
                                     CondJump<Ctx, T>{at, false, leaf(0), L(2), L(3)}),
                               block(3, {Return<Ctx, T>{at, leaf(0)}}, Exit<Ctx>{at})});
  // The default label 2 takes the place of the break label 5 among the successors, which gives 2,
  // 3, 3 and 4. With one jump from each of blocks 2, 3 and 4 that makes seven edges; the two cases
  // that share block 3 count separately.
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
  // Vertices follow label order, so index 1 is L2. The statement texts here end in a newline and
  // cfgToDot adds another, hence the blank lines.
  EXPECT_EQ(cfgToDot(position, registerText, displayText, nameOf, diamond()).vertices.at(1).label,
            "label L2 (f:1:2)\n\njump L4 (f:1:2)\n\n");
}

// Random graphs of statements: the tree folds and the text against walks
// written plainly from their statements.
TEST(RandomStatementGraphs, TreeWalksAndTextAgreeWithPlainlyWrittenOnes) {
  // A fixed seed lets a failing round come up again with the same standard library; the
  // distribution's results may differ between libraries.
  std::mt19937_64 random(2880);
  const auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
  // Counts on through all rounds, so no two leaves are equal and a swapped or repeated tree shows
  // up in the comparison.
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
    // Repeated draws collapse in the set, and a draw of 0 leaves a graph without blocks, which the
    // walks must accept too.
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
          // One branch has to be made a Middle explicitly, since the two statement types have no
          // common type for the conditional expression.
          middles.push_back(upTo(1) ? Middle(QuitExpr<Ctx, T>{at, t}) : Return<Ctx, T>{at, t});
        }
        }
      }
      // Targets reach 22 but labels stop at 20, so some edges lead to no block and the printer has
      // to pass over them.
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
      // Makes an empty entry for blocks that end in Exit; without it edges.at below would throw.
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
      // A label is marked before its successors are followed, which ends the search on loops.
      if (!seen.insert(l).second)
        return;
      for (const auto s : edges.at(l))
        if (labels.contains(s))
          visit(s);
      // Putting a block in front once its successors are done gives the reverse postorder: with
      // edges from 1 to 2 and from 1 to 3, 2 goes in first, then 3, then 1, for the order 1, 3, 2.
      order.push_front(l);
    };
    // An entry without a block leaves the order empty, and the expected text with it.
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
