/*
 * Tests the dominance computation in two ways: against hand-written graphs with known answers, and
 * against a slow reference worked out from the definitions on random graphs. Small converters turn
 * label-keyed results into maps of plain integers, so that expectations can be written as numbers.
 * Other tests feed hand-built trees to the children map and the frontier walk, and draw computed
 * trees with dot. In the random test the reference builds up in steps, from reachability to strict
 * dominators, immediate dominators, tree and frontier, so an error in an early step spreads to the
 * later ones.
 */
#include "translator/compiler/analysis/dominator.hpp"

#include "common/show.hpp"
#include "translator/compiler/graphviz_test_support.hpp"
#include "translator/compiler/il/statement_graph_test_support.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vornale::translator::compiler::analysis::dominator_test {
namespace {

using namespace il::statement_graph_test;
using il::Enter;

using Numbers = std::vector<std::int64_t>;

// Tree equality compares children position by position, so an expected tree must list them in
// ascending label order.
DomTree node(std::int64_t label, std::vector<DomTree> children = {}) {
  return {L(label), std::move(children)};
}
DomTree root(std::vector<DomTree> children) { return {DomRoot{}, std::move(children)}; }

// A bottom fact makes `value()` throw, so a relation that holds an unreached block stops the test
// instead of passing as an empty path.
std::map<std::int64_t, Numbers> relationOf(const DominanceRelation& relation) {
  std::map<std::int64_t, Numbers> out;
  for (const auto& [label, fact] : relation) {
    Numbers path;
    for (const auto l : fact.value())
      path.push_back(l.number);
    out.emplace(label.number, path);
  }
  return out;
}
std::map<std::int64_t, std::int64_t> idomOf(const ImmediateDominators& idom) {
  std::map<std::int64_t, std::int64_t> out;
  for (const auto& [label, d] : idom)
    out.emplace(label.number, d.number);
  return out;
}
// An entry is created by its first member, so a label with an empty frontier set would not show
// here. The comparisons of whole frontiers do see such a label.
std::map<std::int64_t, std::set<std::int64_t>> frontierOf(const DominanceFrontier& frontier) {
  std::map<std::int64_t, std::set<std::int64_t>> out;
  for (const auto& [label, members] : frontier)
    for (const auto m : members)
      out[label.number].insert(m.number);
  return out;
}

// The numeric values matter, because children are ordered by label. In the diamond the entry
// branches to C before A, yet its children come out as 2, 3, 4.
constexpr std::int64_t E = 1, A = 2, B = 3, C = 4, H = 5, T_ = 6, X = 7, S = 8, U = 9;

TEST(Dominance, RelationImmediateDominatorsTreeAndFrontiers) {
  struct Case {
    std::string name;
    Cfg cfg;
    std::map<std::int64_t, Numbers> relation;
    std::map<std::int64_t, std::int64_t> idom;
    DomTree tree;
    std::map<std::int64_t, std::set<std::int64_t>> frontier;
  };
  // A frontier can be checked by hand from the `idom` column. In the diamond, A jumps to B, whose
  // immediate dominator is E, so B is in A's frontier but not in E's. The entry has no immediate
  // dominator, so an edge back to it counts for A and again for E. The same holds for 99, which
  // has no block and therefore no entry in `idom`.
  const std::vector<Case> cases = {
      {"one block only",
       graphOf(E, {block(E, {}, exitNode())}),
       {{E, {}}},
       {},
       root({node(E)}),
       {}},
      // Labels out of depth-first order: the children still ascend.
      {"diamond",
       graphOf(E, {block(E, {}, branch(C, A)), block(C, {}, jump(B)), block(A, {}, jump(B)),
                   block(B, {}, exitNode())}),
       {{E, {}}, {A, {E}}, {B, {E}}, {C, {E}}},
       {{A, E}, {B, E}, {C, E}},
       root({node(E, {node(A), node(B), node(C)})}),
       {{A, {B}}, {C, {B}}}},
      {"loop whose header is in its own frontier",
       graphOf(E, {block(E, {}, jump(H)), block(H, {}, branch(T_, X)), block(T_, {}, jump(H)),
                   block(X, {}, exitNode())}),
       {{E, {}}, {H, {E}}, {T_, {H, E}}, {X, {H, E}}},
       {{H, E}, {T_, H}, {X, H}},
       root({node(E, {node(H, {node(T_), node(X)})})}),
       {{H, {H}}, {T_, {H}}}},
      {"an edge back to the entry",
       graphOf(E, {block(E, {}, jump(A)), block(A, {}, branch(E, X)), block(X, {}, exitNode())}),
       {{E, {}}, {A, {E}}, {X, {A, E}}},
       {{A, E}, {X, A}},
       root({node(E, {node(A, {node(X)})})}),
       {{E, {E}}, {A, {E}}}},
      {"a self-jump",
       graphOf(E, {block(E, {}, jump(A)), block(A, {}, branch(A, X)), block(X, {}, exitNode())}),
       {{E, {}}, {A, {E}}, {X, {A, E}}},
       {{A, E}, {X, A}},
       root({node(E, {node(A, {node(X)})})}),
       {{A, {A}}}},
      {"switch cases and the default with one target",
       graphOf(E, {block(E, {}, branch(S, C)), block(S, {}, switchNode(C, X, {{1, C}, {2, C}})),
                   block(C, {}, exitNode()), block(X, {}, exitNode())}),
       {{E, {}}, {S, {E}}, {C, {E}}},
       {{S, E}, {C, E}},
       root({node(E, {node(C), node(S)})}),
       {{S, {C}}}},
      // A loop of two entries (3 from 1 and from 5; 2 and 4 from two
      // sides): 4 dominates 5 although a path to 5 through 2 is seen
      // first.
      {"a loop of several entries",
       graphOf(1, {block(1, {}, branch(2, 3)), block(2, {}, jump(4)), block(3, {}, branch(2, 4)),
                   block(4, {}, jump(5)), block(5, {}, branch(3, 6)), block(6, {}, exitNode())}),
       {{1, {}}, {2, {1}}, {3, {1}}, {4, {1}}, {5, {4, 1}}, {6, {5, 4, 1}}},
       {{2, 1}, {3, 1}, {4, 1}, {5, 4}, {6, 5}},
       root({node(1, {node(2), node(3), node(4, {node(5, {node(6)})})})}),
       {{2, {4}}, {3, {2, 4}}, {4, {3}}, {5, {3}}}},
      {"an unreachable block and a dangling successor",
       graphOf(E, {block(E, {}, branch(A, 99)), block(A, {}, exitNode()), block(U, {}, jump(A))}),
       {{E, {}}, {A, {E}}},
       {{A, E}},
       root({node(E, {node(A)})}),
       {{E, {99}}}},
  };
  for (const auto& c : cases) {
    const AllDominanceRelations all = allDominanceRelations(c.cfg);
    EXPECT_EQ(relationOf(all.relation), c.relation) << c.name;
    EXPECT_EQ(idomOf(all.immediateDominators), c.idom) << c.name;
    EXPECT_EQ(all.tree, c.tree) << c.name;
    EXPECT_EQ(frontierOf(all.frontier), c.frontier) << c.name;
    // The narrower builders must give the same results as the combined one.
    const DominanceRelations d = buildDominanceRelation(c.cfg);
    EXPECT_EQ(d.relation, all.relation) << c.name;
    EXPECT_EQ(d.tree, all.tree) << c.name;
    EXPECT_EQ(buildDomianceFrontier(c.cfg), all.frontier) << c.name;
  }
}

TEST(Dominance, ChildrenMapKeysTheRootUnderTheRootLabel) {
  const DomTree tree = root({node(E, {node(A, {node(X)}), node(B)})});
  struct Case {
    std::string name;
    std::int64_t rootLabel;
    std::map<std::int64_t, Numbers> expected;
  };
  // With E as root label, the marker first stores {E} under E, then the visit of node E overwrites
  // that with {A, B}. With 0 the two keys differ and both lists survive.
  const std::vector<Case> cases = {
      {"the entry: its own children replace the root's list",
       E,
       {{E, {A, B}}, {A, {X}}, {X, {}}, {B, {}}}},
      {"another label", 0, {{0, {E}}, {E, {A, B}}, {A, {X}}, {X, {}}, {B, {}}}},
  };
  for (const auto& c : cases) {
    std::map<std::int64_t, Numbers> children;
    // Indexing creates the entry before the labels are copied, so leaves such as X stay in the map
    // with an empty list.
    for (const auto& [label, list] : domChildren(L(c.rootLabel), tree))
      for (auto& entry = children[label.number]; const auto l : list)
        entry.push_back(l.number);
    EXPECT_EQ(children, c.expected) << c.name;
  }
}

TEST(Dominance, RootMarkerUnderALabelFailsWhenThatLabelsFrontierIsComputed) {
  const Cfg cfg = graphOf(E, {block(E, {}, exitNode())});
  // The tree is built by hand because `dominatorTree` puts the marker at the top only. The walk
  // passes over the inner marker itself; the error arises when E, its parent, collects the
  // frontiers of its children.
  type_test::expectInternalError([&] { traverseTree(cfg, {}, root({node(E, {root({})})})); },
                                 "internal error: Dom on non-label node");
  // A label without a block contributes nothing and fails nothing.
  EXPECT_EQ(traverseTree(cfg, {}, root({node(E, {node(42)})})), DominanceFrontier{});
}

// Edges refer to vertices by name, so each label may occur only once in the tree. The pending
// pointers lead into `tree`, which must stay unchanged during the walk.
graphviz_test::Graph treeToDot(const DomTree& tree) {
  graphviz_test::Graph g;
  const auto name = [](const DomTree& t) {
    const auto* label = std::get_if<compiler::Label>(&t.node);
    return label ? common::show(*label) : std::string("root");
  };
  std::vector<const DomTree*> pending{&tree};
  while (!pending.empty()) {
    const DomTree* t = pending.back();
    pending.pop_back();
    g.vertices.push_back({name(*t), name(*t), "black"});
    for (const DomTree& child : t->children) {
      g.edges.push_back({name(*t), name(child)});
      pending.push_back(&child);
    }
  }
  return g;
}

TEST(Dominance, TreesOfTheDiamondAndTheLoopDrawWithDot) {
  // Entry 1 branches to 2 and 3, which meet in 4; 9 is unreachable. The
  // loop: 1 goes to 2, which loops on itself or leaves for 3.
  const Cfg diamond =
      graphOf(1, {block(1, {Enter<Ctx, il::VarIdent>{{}, {}}}, branch(2, 3)), block(2, {}, jump(4)),
                  block(3, {}, jump(4)), block(4, {}, exitNode()), block(9, {}, exitNode())});
  // The `Enter` statement has no effect on the expected tree, since the dominator pass hands its
  // fact through middle nodes unchanged.
  const Cfg loop = graphOf(1, {block(1, {Enter<Ctx, il::VarIdent>{{}, {}}}, jump(2)),
                               block(2, {}, branch(2, 3)), block(3, {}, exitNode())});
  struct Case {
    std::string name;
    Cfg cfg;
    DomTree tree;
    // Counts include the root marker: the diamond has four reached blocks plus the root, hence 5
    // vertices and 4 edges, and block 9 is not drawn.
    std::size_t vertices;
    std::size_t edges;
  };
  const std::vector<Case> cases = {
      {"diamond", diamond, root({node(1, {node(2), node(3), node(4)})}), 5, 4},
      {"loop", loop, root({node(1, {node(2, {node(3)})})}), 4, 3},
  };
  for (const auto& c : cases) {
    const DomTree tree = buildDominanceRelation(c.cfg).tree;
    EXPECT_EQ(tree, c.tree) << c.name;
    const auto drawing = graphviz_test::drawWithDot(treeToDot(tree));
    EXPECT_EQ(drawing.status, 0) << c.name;
    EXPECT_EQ(drawing.vertices, c.vertices) << c.name;
    EXPECT_EQ(drawing.edges, c.edges) << c.name;
  }
}

// --- Against the definitions, on random graphs ------------------------------------

using Edges = std::map<std::int64_t, Numbers>;

// The blocks reached from the entry without passing through `removed`.
std::set<std::int64_t> reachedWithout(const Edges& edges, std::int64_t entry,
                                      std::optional<std::int64_t> removed) {
  // An entry that has no block, or is itself removed, reaches nothing. The second case is what
  // makes the entry a dominator of all other reached blocks.
  std::set<std::int64_t> seen;
  if (!edges.contains(entry) || entry == removed)
    return seen;
  Numbers pending{entry};
  seen.insert(entry);
  while (!pending.empty()) {
    const auto l = pending.back();
    pending.pop_back();
    // Only labels with a block are queued, so `at` finds each one, and the `seen` check queues
    // each at most once, which ends the walk on loops.
    for (const auto s : edges.at(l))
      if (edges.contains(s) && s != removed && seen.insert(s).second)
        pending.push_back(s);
  }
  return seen;
}

Last lastOf(const Numbers& targets, std::mt19937_64& random) {
  switch (targets.size()) {
  case 0: return exitNode();
  case 1: return jump(targets[0]);
  case 2: return branch(targets[0], targets[1]);
  default: {
    // Case values start at 2 because the first two targets are kept for the default and break
    // labels. `targets[1]` may end up as no successor at all: without a default it is not passed
    // on, and with one it is only the break label.
    std::map<std::int64_t, std::int64_t> cases;
    for (std::size_t i = 2; i < targets.size(); ++i)
      cases.emplace(static_cast<std::int64_t>(i), targets[i]);
    return random() % 2 ? switchNode(targets[0], targets[1], cases)
                        : switchNode(std::nullopt, targets[0], cases);
  }
  }
}

TEST(RandomGraphs, DominanceAgreesWithItsDefinitions) {
  // The fixed seed makes every run with the same standard library test the same graphs; the
  // distributions may draw differently in another library.
  std::mt19937_64 random(2891);
  // Both bounds are included, so `n` must not be negative. An index into `labels` may therefore be
  // drawn only when `labels` is not empty.
  const auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
  for (int round = 0; round < 200; ++round) {
    Edges edges;
    // Up to 24 draws from the labels 0 to 20; repeated draws fall together, and zero draws leave a
    // graph without blocks.
    for (int i = upTo(24); i > 0; --i)
      edges[upTo(20)].clear();
    // Targets among the labels, now and then one without a block.
    const Numbers labels = [&] {
      Numbers out;
      for (const auto& [l, _] : edges)
        out.push_back(l);
      return out;
    }();
    std::vector<StatementBlock> blocks;
    for (auto& [label, targets] : edges) {
      // Each block gets zero to four targets. About one in thirteen lies in 30 to 33, above every
      // block label, and so dangles.
      for (int k = upTo(4); k > 0; --k)
        targets.push_back(upTo(12) == 0 ? 30 + upTo(3)
                                        : labels[upTo(static_cast<int>(labels.size()) - 1)]);
      // A switch lists its default or break label first; only the order of
      // the first two is kept as given.
      if (targets.size() > 2) {
        // The targets are read back from the finished node, since a switch may drop or reorder
        // some. Otherwise the reference would follow edges that the graph lacks. The same node
        // must go into the block, as a second call could choose the other switch form.
        const auto last = lastOf(targets, random);
        targets = Numbers{};
        for (const auto s : NodeTraits<N>::successors(last))
          targets.push_back(s.number);
        blocks.push_back(block(label, {}, last));
      } else {
        blocks.push_back(block(label, {}, lastOf(targets, random)));
      }
    }
    // Label 25 never has a block, so these rounds expect an empty relation and a bare root.
    // Testing for empty `labels` first also keeps the index draw valid.
    const std::int64_t entry =
        labels.empty() || upTo(10) == 0 ? 25 : labels[upTo(static_cast<int>(labels.size()) - 1)];
    const Cfg cfg = graphOf(entry, blocks);
    const std::set<std::int64_t> reached = reachedWithout(edges, entry, std::nullopt);

    // d strictly dominates n when n is reached but not once d is removed.
    std::map<std::int64_t, std::set<std::int64_t>> strict;
    // Gives every reached block a set, even an empty one, so that `strict.at` also works for the
    // entry.
    for (const auto n : reached)
      strict[n];
    for (const auto d : reached) {
      const auto without = reachedWithout(edges, entry, d);
      for (const auto n : reached)
        if (n != d && !without.contains(n))
          strict[n].insert(d);
    }
    // A successor without a block has no set in `strict`, hence the `contains` test; nothing but
    // itself dominates it.
    const auto dominates = [&](std::int64_t d, std::int64_t n) {
      return d == n || (strict.contains(n) && strict.at(n).contains(d));
    };

    const AllDominanceRelations all = allDominanceRelations(cfg);
    const std::string where = "round " + std::to_string(round);
    const auto relation = relationOf(all.relation);
    const auto idom = idomOf(all.immediateDominators);
    // Equal sizes, together with `strict.at(n)` throwing on a label that was not reached, show
    // that the relation covers exactly the reached blocks.
    ASSERT_EQ(relation.size(), reached.size()) << where;
    std::map<std::int64_t, Numbers> children;
    for (const auto& [n, path] : relation) {
      // Compares members without their order, which the suffix check then settles: for a path {5,
      // 4, 1}, block 5 must have {4, 1}, block 4 {1} and block 1 an empty path.
      EXPECT_EQ(std::set<std::int64_t>(path.begin(), path.end()), strict.at(n)) << where;
      // Nearest first: every element's own path is the rest.
      for (std::size_t i = 0; i < path.size(); ++i)
        EXPECT_EQ(relation.at(path[i]), Numbers(path.begin() + i + 1, path.end())) << where;
      // The immediate dominator is the strict dominator that all the others
      // dominate.
      std::optional<std::int64_t> expectedIdom;
      // Strict dominators form a chain, so the nearest has exactly one fewer than `n`. If `n` has
      // {5, 4, 1} and 5 has {4, 1}, the sizes 2 + 1 and 3 match and 5 is chosen. The entry has
      // none, so the result stays empty.
      for (const auto d : strict.at(n))
        if (strict.at(d).size() + 1 == strict.at(n).size())
          expectedIdom = d;
      EXPECT_EQ(idom.contains(n) ? std::optional(idom.at(n)) : std::nullopt, expectedIdom) << where;
      // `n` ascends with the map, so each child list is already in the order the tree requires.
      if (expectedIdom)
        children[*expectedIdom].push_back(n);
    }

    // The tree: the entry under the root, each label over the labels it
    // immediately dominates, ascending.
    std::vector<DomTree> top;
    // When the entry has no block, `top` stays empty and the expected tree is the root alone.
    if (reached.contains(entry)) {
      std::function<DomTree(std::int64_t)> subtree = [&](std::int64_t l) {
        std::vector<DomTree> kids;
        if (children.contains(l))
          for (const auto c : children.at(l))
            kids.push_back(subtree(c));
        return node(l, std::move(kids));
      };
      top.push_back(subtree(entry));
    }
    EXPECT_EQ(all.tree, root(top)) << where;

    // x's frontier: the successors y of blocks that x dominates, where x
    // does not strictly dominate y.
    std::map<std::int64_t, std::set<std::int64_t>> frontier;
    // The condition keeps `y` equal to `x`, so a loop header can be in its own frontier, and it
    // keeps targets without a block, which `x` never dominates.
    for (const auto x : reached)
      for (const auto p : reached)
        if (dominates(x, p))
          for (const auto y : edges.at(p))
            if (!(x != y && dominates(x, y)))
              frontier[x].insert(y);
    EXPECT_EQ(frontierOf(all.frontier), frontier) << where;
  }
}

} // namespace
} // namespace vornale::translator::compiler::analysis::dominator_test
