/*
 * Checks the graph operations and the data-flow passes against hand-written tables and against
 * plainly written searches on random graphs. A small node family, tied in by a NodeTraits
 * specialisation, lets block and graphOf build graphs from integers, and labelsOf and byNumber
 * turn results back into integers. The table tests fix exact orders and facts for small shapes.
 * The random tests compare postorderDfs with RecursiveSearch, and the passes with path searches
 * over the same edge map. The tests share no mutable state, so their order does not matter.
 */
#include "translator/compiler/graph.hpp"

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "translator/compiler/type_test_support.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {
namespace graph_test {
namespace {

// A node family of the plainest kind: a block opens with its label and a
// mark, holds numbered steps and closes with a list of targets.
struct Opening {
  // Doubles as the key of the block in the graph: graphOf files each block under this label.
  Label label;
  // Zero in the blocks that block() builds; the mapping tests write other values here to tell a
  // rebuilt first node from the original.
  int mark = 0;
  friend bool operator==(const Opening&, const Opening&) = default;
};
struct Step {
  int value;
  friend bool operator==(const Step&, const Step&) = default;
};
struct Closing {
  // Order and repeats both count: the depth-first search takes targets as listed, and a target may
  // name a label without a block.
  std::vector<Label> targets;
  friend bool operator==(const Closing&, const Closing&) = default;
};
// An empty tag that carries no data; it only selects the NodeTraits specialisation below.
struct Plain {};

} // namespace
} // namespace graph_test

// A specialisation has to stand in a namespace enclosing the primary template, so graph_test is
// closed before it and reopened after it. It also has to come before the first use of
// GenCFG<Plain>, where the GraphNode constraint is checked.
template <> struct NodeTraits<graph_test::Plain> {
  using First = graph_test::Opening;
  using Middle = graph_test::Step;
  using Last = graph_test::Closing;
  static Label entryLabel(const First& node) { return node.label; }
  static std::vector<Label> successors(const Last& node) { return node.targets; }
  static First labelNode(Label label) { return {label, 0}; }
  // The outer braces make the Closing and the inner ones its target list, so branchNode of L8 has
  // the single successor L8.
  static Last branchNode(Label label) { return {{label}}; }
};

namespace graph_test {
namespace {

using Cfg = GenCFG<Plain>;
using PlainBlock = Block<Plain>;

// Builds a block whose mark is 0. Targets go in unchecked and in the given order, so a case can
// state self-loops, repeated targets and labels without a block.
PlainBlock block(std::int64_t label, std::vector<std::int64_t> targets,
                 std::vector<int> steps = {}) {
  PlainBlock b{{Label{label}, 0}, {}, {}};
  for (const int s : steps)
    b.middles.push_back({s});
  for (const auto t : targets)
    b.last.targets.push_back(Label{t});
  return b;
}

// Files the blocks under their own labels, whatever order they are given in; of two blocks with
// one label, emplace would keep the first. The entry need not name a block. First statement and
// exit are set to the entry too, so a test that tells these fields apart has to set them itself.
Cfg graphOf(std::int64_t entry, const std::vector<PlainBlock>& blocks) {
  Cfg cfg{Label{entry}, Label{entry}, {}, Label{entry}, {}};
  for (const auto& b : blocks)
    cfg.graph.emplace(b.first.label, b);
  return cfg;
}

// The references point into the graph that was walked, so that graph has to be alive here; the
// result is plain numbers and outlives it.
std::vector<std::int64_t> labelsOf(const std::vector<BlockRef<Plain>>& blocks) {
  std::vector<std::int64_t> out;
  for (const PlainBlock& b : blocks)
    out.push_back(b.first.label.number);
  return out;
}

// The values ascend, so label order is E, A, B, C, U. U serves as the block that no edge leads to.
constexpr std::int64_t E = 1, A = 2, B = 3, C = 4, U = 5;

TEST(DepthFirstOrder, FollowsSuccessorsInTheirOrderAndListsEachReachableBlockOnce) {
  struct Case {
    std::string name;
    std::int64_t entry;
    std::vector<PlainBlock> blocks;
    std::vector<std::int64_t> expected;
  };
  // The expected lists are reverse post-order, so of two independent successors the one listed
  // later comes first. With E to A, B the search finishes A, B, E, which reversed is E, B, A. In
  // the diamond C finishes under A, giving C, A, B, E and so E, B, A, C. On the back edge B finds
  // A already visited and goes on to C.
  const std::vector<Case> cases = {
      {"entry lists A then B", E, {block(E, {A, B}), block(A, {}), block(B, {})}, {E, B, A}},
      {"entry lists B then A", E, {block(E, {B, A}), block(A, {}), block(B, {})}, {E, A, B}},
      {"diamond", E, {block(E, {A, B}), block(A, {C}), block(B, {C}), block(C, {})}, {E, B, A, C}},
      {"self-loop", E, {block(E, {E})}, {E}},
      {"both targets equal", E, {block(E, {A, A}), block(A, {})}, {E, A}},
      {"unreachable block", E, {block(E, {A}), block(A, {}), block(U, {E})}, {E, A}},
      {"successor without a block", E, {block(E, {99, A}), block(A, {})}, {E, A}},
      {"back edge",
       E,
       {block(E, {A}), block(A, {B}), block(B, {A, C}), block(C, {})},
       {E, A, B, C}},
      {"entry names no block", 7, {block(E, {A}), block(A, {})}, {}},
  };
  for (const auto& c : cases) {
    // The graph needs a name of its own: postorderDfs returns references into it, and its overload
    // for temporaries is deleted.
    const Cfg cfg = graphOf(c.entry, c.blocks);
    EXPECT_EQ(labelsOf(postorderDfs(cfg)), c.expected) << c.name;
    // No case gives its blocks steps, so each block adds exactly two texts; an entry without a
    // block leaves the list empty.
    std::vector<std::string> expectedNodes;
    for (const auto l : c.expected) {
      expectedNodes.push_back("first L" + std::to_string(l));
      expectedNodes.push_back("last");
    }
    // The result type of the first function sets the element type of the list, so the results of
    // the other two must convert to it.
    EXPECT_EQ(cfgNodeList([](const Opening& o) { return "first " + common::show(o.label); },
                          [](const Step& s) { return "step " + std::to_string(s.value); },
                          [](const Closing&) -> std::string { return "last"; }, cfg),
              expectedNodes)
        << c.name;
  }
}

TEST(DepthFirstOrder, NodeListHasTheFirstTheMiddlesInOrderAndTheLastOfEachBlock) {
  // Two blocks with different numbers of steps show where one block's nodes end and the next one's
  // begin.
  const Cfg cfg = graphOf(E, {block(E, {A}, {1, 2}), block(A, {}, {3})});
  EXPECT_EQ(cfgNodeList([](const Opening& o) { return common::show(o.label); },
                        [](const Step& s) { return std::to_string(s.value); },
                        [](const Closing& c) { return "->" + common::show(c.targets); }, cfg),
            (std::vector<std::string>{"L1", "1", "2", "->[L2]", "L2", "3", "->[]"}));
}

TEST(BlockFolds, RunInAscendingLabelOrderOverEveryBlock) {
  // The blocks are given out of label order, and neither C nor U can be reached from E, so the
  // result shows both the sorting by label and the indifference to edges.
  const Cfg cfg = graphOf(E, {block(C, {}), block(E, {A}), block(A, {}), block(U, {})});
  // The fold starts at the highest label and each call puts its label in front: z, then L5,z, then
  // L4,L5,z, down to L1. The lowest label is therefore the outermost call.
  EXPECT_EQ(foldGraphBlocks([](const PlainBlock& b,
                               std::string acc) { return common::show(b.first.label) + "," + acc; },
                            std::string("z"), cfg),
            "L1,L2,L4,L5,z");
  EXPECT_EQ(foldGraphBlocksWithLabel(
                [](Label l, const PlainBlock& b, std::string acc) {
                  // The label handed over is the map key, which has to agree with the label the
                  // block opens with.
                  EXPECT_EQ(l, b.first.label);
                  return "f(" + common::show(l) + "," + acc + ")";
                },
                std::string("z"), cfg),
            "f(L1,f(L2,f(L4,f(L5,z))))");
}

TEST(GraphRecord, MaintenanceKeepsTheOtherFields) {
  // First statement, exit and referenced labels get values other than the entry's 1, so an
  // operation that swapped or dropped a field would show up in keepsFields.
  Cfg cfg = graphOf(E, {block(E, {A}, {1}), block(A, {}), block(U, {}, {2})});
  cfg.firstStatement = Label{A};
  cfg.exit = Label{U};
  cfg.referencedLabels = {Label{A}};
  // Leaves the block map out, since replacing or mapping it is what the operations under test do.
  const auto keepsFields = [&](const Cfg& changed) {
    EXPECT_EQ(changed.entry, cfg.entry);
    EXPECT_EQ(changed.firstStatement, cfg.firstStatement);
    EXPECT_EQ(changed.referencedLabels, cfg.referencedLabels);
    EXPECT_EQ(changed.exit, cfg.exit);
  };

  // The node type is spelled out because it cannot be deduced from a braced list.
  const BlockMap<Plain> other = bodyToGraph<Plain>({{Label{C}, block(C, {})}});
  // The new map holds only C, so the entry E no longer names a block; setBlockMap accepts this and
  // leaves the entry as it was.
  const Cfg replaced = setBlockMap(cfg, other);
  keepsFields(replaced);
  EXPECT_EQ(blockMap(replaced), other);

  // One callable serves all three node shapes, overload resolution picking the lambda by node
  // type. Mark 1 and the factor 10 make the new nodes differ from the old, while the last nodes
  // pass through unchanged.
  const Cfg mapped = mapNodes(common::overloaded{[](const Opening& o) {
                                                   return Opening{o.label, 1};
                                                 },
                                                 [](const Step& s) { return Step{s.value * 10}; },
                                                 [](const Closing& c) { return c; }},
                              cfg);
  keepsFields(mapped);
  EXPECT_EQ(mapped.graph.size(), 3u);
  for (const auto& [label, b] : mapped.graph) {
    EXPECT_EQ(b.first, (Opening{label, 1}));
    EXPECT_EQ(b.last, cfg.graph.at(label).last);
  }
  // The unreachable block is mapped too.
  EXPECT_EQ(mapped.graph.at(Label{U}).middles, (std::vector<Step>{{20}}));
  EXPECT_EQ(mapped.graph.at(Label{E}).middles, (std::vector<Step>{{10}}));

  // A is recorded already, so inserting it again gives an equal graph.
  EXPECT_EQ(addReferencedLabels(cfg, {Label{A}}), cfg);
  const Cfg more = addReferencedLabels(cfg, {Label{C}, Label{A}});
  EXPECT_EQ(more.referencedLabels, (std::set<Label>{Label{A}, Label{C}}));
  EXPECT_EQ(more.graph, cfg.graph);
  // The operations work on copies: adding C above left the set of the original at A alone.
  EXPECT_EQ(cfg.referencedLabels, (std::set<Label>{Label{A}}));
}

TEST(EnterBlock, IsTheFirstMiddleNodeOfTheEntryBlock) {
  // The entry is A while E has the lower label, so the lookup must go by the entry field and not
  // take the first block of the map. The graph is a temporary, so the returned reference holds
  // only until the end of this statement.
  EXPECT_EQ(enterBlock(graphOf(A, {block(E, {}, {1}), block(A, {}, {2, 3})})), Step{2});
  // Label 9 has no block, which is reported before any middle node is looked for.
  type_test::expectInternalError([] { enterBlock(graphOf(9, {block(E, {}, {1})})); },
                                 "internal error: enterBlock: no block under the entry label L9");
  // Here the entry block exists but has no steps, which is the second error.
  type_test::expectInternalError(
      [] { enterBlock(graphOf(E, {block(E, {})})); },
      "internal error: enterBlock: the entry block L1 has no first middle node");
}

TEST(NodeInterface, MakesLabelAndBranchNodes) {
  // Label and node makers have to be inverse to the readers: the label put in by labelNode comes
  // back from entryLabel.
  EXPECT_EQ(NodeTraits<Plain>::entryLabel(NodeTraits<Plain>::labelNode(Label{7})), Label{7});
  EXPECT_EQ(NodeTraits<Plain>::successors(NodeTraits<Plain>::branchNode(Label{8})),
            std::vector<Label>{Label{8}});
}

TEST(BlockNodeWalks, MapAccumLCallsOnceForEachNodeFromFirstToLast) {
  const PlainBlock b = block(E, {A, B}, {5, 6, 7});
  std::vector<std::string> calls;
  // The counter starts at 0 and shows in each new node which call made it. The first node sees 0,
  // steps 5, 6 and 7 see 1, 2 and 3 and become 105, 206 and 307, and the last node sees 4 and adds
  // the target L4. Five calls leave the count at 5.
  const auto [count, rebuilt] = mapAccumLBlockNodes<Plain>(
      common::overloaded{[&](int n, const Opening& o) {
                           calls.push_back("first");
                           return std::pair{n + 1, Opening{o.label, n}};
                         },
                         [&](int n, const Step& s) {
                           calls.push_back("step " + std::to_string(s.value));
                           return std::pair{n + 1, Step{s.value + 100 * n}};
                         },
                         [&](int n, const Closing& c) {
                           calls.push_back("last");
                           // Keeps only B of the old targets A, B, so the rebuilt last node
                           // differs from the original in both places.
                           return std::pair{n + 1, Closing{{c.targets.back(), Label{n}}}};
                         }},
      0, b);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "step 5", "step 6", "step 7", "last"}));
  EXPECT_EQ(count, 5);
  EXPECT_EQ(rebuilt, (PlainBlock{{Label{E}, 0}, {{105}, {206}, {307}}, {{Label{B}, Label{4}}}}));
}

TEST(BlockNodeWalks, ThreeFunctionFoldsNestAsStated) {
  // The left fold hands over the value first and the node second; the three lambdas for the right
  // fold below take them the other way round.
  const auto f1l = [](std::string z, const Opening& o) {
    return "f1(" + z + "," + common::show(o.label) + ")";
  };
  const auto f2l = [](std::string z, const Step& s) {
    return "f2(" + z + "," + std::to_string(s.value) + ")";
  };
  const auto f3l = [](std::string z, const Closing&) { return "f3(" + z + ",last)"; };
  const auto f1r = [](const Opening& o, std::string z) {
    return "f1(" + common::show(o.label) + "," + z + ")";
  };
  const auto f2r = [](const Step& s, std::string z) {
    return "f2(" + std::to_string(s.value) + "," + z + ")";
  };
  const auto f3r = [](const Closing&, std::string z) { return "f3(last," + z + ")"; };
  struct Case {
    std::vector<int> middles;
    std::string left, right;
  };
  // Without steps f2 is never called and f1 and f3 nest directly. With steps 1 and 2 the left fold
  // starts at the first node and ends with f3 outermost, while the right fold starts from
  // f3(last,z), takes 2 before 1 and ends with f1 outermost.
  const std::vector<Case> cases = {
      {{}, "f3(f1(z,L1),last)", "f1(L1,f3(last,z))"},
      {{1, 2}, "f3(f2(f2(f1(z,L1),1),2),last)", "f1(L1,f2(1,f2(2,f3(last,z))))"},
  };
  for (const auto& c : cases) {
    const PlainBlock b = block(E, {}, c.middles);
    EXPECT_EQ(foldlBlockNodes3<Plain>(f1l, f2l, f3l, std::string("z"), b), c.left);
    EXPECT_EQ(foldrBlockNodes3<Plain>(f1r, f2r, f3r, std::string("z"), b), c.right);
  }
}

// A depth-first search written plainly, by recursion, over the successor
// lists: the checker of postorderDfs.
class RecursiveSearch {
public:
  // Only a reference is kept, so the edge map has to outlive the object.
  explicit RecursiveSearch(const std::map<std::int64_t, std::vector<std::int64_t>>& edges)
      : edges_(edges) {}

  // Good for one call per object, since the visited labels and the order stay behind. An entry
  // that is not a key gives an empty list.
  std::vector<std::int64_t> order(std::int64_t entry) {
    if (edges_.contains(entry))
      visit(entry);
    return {order_.begin(), order_.end()};
  }

private:
  // A label goes to the front once all its successors are done, so the deque is in reverse
  // post-order without a final reversal. For E to A, B it grows as A, then B, A, then E, B, A.
  void visit(std::int64_t label) {
    // Marking the label before its successors are visited ends the recursion on cycles and
    // self-loops.
    if (!seen_.insert(label).second)
      return;
    // Targets that are not keys are skipped, which also guarantees that at() finds each label
    // visited.
    for (const auto s : edges_.at(label))
      if (edges_.contains(s))
        visit(s);
    order_.push_front(label);
  }

  // Successor lists by label; a label has a block exactly when it is a key here.
  const std::map<std::int64_t, std::vector<std::int64_t>>& edges_;
  std::set<std::int64_t> seen_;
  std::deque<std::int64_t> order_;
};

// The labels reachable from the entry, by a breadth-first search.
std::set<std::int64_t> reachable(const std::map<std::int64_t, std::vector<std::int64_t>>& edges,
                                 std::int64_t entry) {
  std::set<std::int64_t> out;
  // An entry without a block reaches nothing, not even itself, as in postorderDfs.
  if (!edges.contains(entry))
    return out;
  std::deque<std::int64_t> queue{entry};
  // Labels are recorded when queued and not when taken out, so each enters the queue at most once,
  // even on a cycle.
  out.insert(entry);
  while (!queue.empty()) {
    const auto l = queue.front();
    queue.pop_front();
    for (const auto s : edges.at(l))
      if (edges.contains(s) && out.insert(s).second)
        queue.push_back(s);
  }
  return out;
}

TEST(RandomGraphs, WalksAndFoldsAgreeWithPlainlyWrittenOnes) {
  // The fixed seed repeats the same graphs on every run with the same standard library, so a
  // reported round number can be reproduced.
  std::mt19937_64 random(288);
  // Both ends are included: upTo(4) gives 0 to 4.
  const auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
  for (int round = 0; round < 500; ++round) {
    std::map<std::int64_t, std::vector<std::int64_t>> edges;
    std::map<std::int64_t, std::vector<int>> steps;
    // Zero is possible and gives the empty graph.
    const int blocks = upTo(30);
    for (int i = 0; i < blocks; ++i) {
      // Labels run from -5 to 35, so negative ones occur as well.
      const std::int64_t label = upTo(40) - 5;
      // A label can be drawn twice. The earlier targets and steps are then cleared, so the last
      // draw counts and both maps keep the same keys.
      auto& targets = edges[label];
      targets.clear();
      // Targets run from -5 to 40 while labels stop at 35, so some edges lead to labels without a
      // block.
      for (int k = upTo(4); k > 0; --k)
        targets.push_back(upTo(45) - 5);
      auto& s = steps[label];
      s.clear();
      for (int k = upTo(3); k > 0; --k)
        s.push_back(upTo(1000));
    }
    // The entry has the same range as the targets and may name no block; the order is then empty.
    const std::int64_t entry = upTo(45) - 5;
    std::vector<PlainBlock> list;
    for (const auto& [label, targets] : edges)
      list.push_back(block(label, targets, steps.at(label)));
    const Cfg cfg = graphOf(entry, list);

    const auto order = labelsOf(postorderDfs(cfg));
    // Compares the exact sequence; the two checks after it separately require that the right set
    // of blocks is reached and that no block is listed twice.
    EXPECT_EQ(order, RecursiveSearch(edges).order(entry)) << "round " << round;
    EXPECT_EQ(std::set<std::int64_t>(order.begin(), order.end()), reachable(edges, entry));
    EXPECT_EQ(std::set<std::int64_t>(order.begin(), order.end()).size(), order.size());
    // With an empty order front() has no element to return.
    if (!order.empty()) {
      EXPECT_EQ(order.front(), entry);
    }

    // Follows the order just checked, so a failure below points at the walk over the nodes and not
    // at the search.
    std::vector<std::string> expectedNodes;
    for (const auto l : order) {
      expectedNodes.push_back("L" + std::to_string(l));
      for (const int s : steps.at(l))
        expectedNodes.push_back(std::to_string(s));
      expectedNodes.push_back(common::show(cfg.graph.at(Label{l}).last.targets));
    }
    EXPECT_EQ(cfgNodeList([](const Opening& o) { return common::show(o.label); },
                          [](const Step& s) { return std::to_string(s.value); },
                          [](const Closing& c) { return common::show(c.targets); }, cfg),
              expectedNodes);

    // Ascending labels, every block: the right fold puts the lowest first.
    std::vector<std::int64_t> ascending;
    // A std::map runs through its keys in ascending order, which gives the expected list without
    // sorting.
    for (const auto& [label, targets] : edges)
      ascending.push_back(label);
    EXPECT_EQ(foldGraphBlocks(
                  [](const PlainBlock& b, std::vector<std::int64_t> acc) {
                    // Blocks arrive from the highest label down, so inserting each at the front
                    // ends in ascending order.
                    acc.insert(acc.begin(), b.first.label.number);
                    return acc;
                  },
                  std::vector<std::int64_t>{}, cfg),
              ascending);
  }
}

// --- Data-flow passes --------------------------------------------------------------

using Steps = std::set<int>;

// Facts are sets of step values with the empty set as bottom. A union never loses elements, so an
// equal size means an equal set: {1} joined with {1, 2} reports a change, {1, 2} joined with {1}
// does not. Facts can only grow within the finite steps of a graph, which is why the passes come
// to an end.
DataflowLattice<Steps> unionLattice() {
  return {"steps", {}, [](Label, const Steps& old, const Steps& added) {
            Steps joined = old;
            joined.insert(added.begin(), added.end());
            return Joined<Steps>{joined.size() != old.size(), joined};
          }};
}

// The steps met on some path from the entry before a block's start.
ForwardPass<Plain, Steps> stepsBefore() {
  // The step function takes its fact by value, so it extends a copy and leaves the caller's fact
  // alone.
  return {unionLattice(),
          {[](const Opening&, const Steps& f) { return f; },
           [](const Step& s, Steps f) {
             f.insert(s.value);
             return f;
           },
           [](const Closing& c, const Steps& f) {
             // Each target gets the same fact. A target without a block gets one too, but the pass
             // looks up only the successors it has reached and ignores the rest.
             FactBase<Steps> out;
             for (const Label t : c.targets)
               out[t] = f;
             return out;
           }}};
}

// The steps met on some path from a block's start onward.
BackwardPass<Plain, Steps> stepsAhead() {
  // The first node adds nothing, so the fact at a block's start is its own steps together with
  // what its targets hold.
  return {unionLattice(),
          {[](const Opening&, const Steps& f) { return f; },
           [](const Step& s, Steps f) {
             f.insert(s.value);
             return f;
           },
           [](const Closing& c, const FactBase<Steps>& facts) {
             // A target without a fact adds nothing, the same as the empty bottom fact would. This
             // covers labels without a block and, on a loop, blocks not yet visited.
             Steps out;
             for (const Label t : c.targets)
               if (const auto it = facts.find(t); it != facts.end())
                 out.insert(it->second.begin(), it->second.end());
             return out;
           }}};
}

using Texts = std::vector<std::string>;

// Joins record their order: the old fact's texts, then the new one's.
DataflowLattice<Texts> orderLattice() {
  // The change flag is always false, so during a pass joinInto keeps the fact already held. Only
  // the joins of the starting facts, which disregard the flag, show in a result. The text in the
  // bottom fact makes it distinguishable from an empty list.
  return {"order", {"bottom"}, [](Label, const Texts& old, const Texts& added) {
            Texts joined = old;
            joined.insert(joined.end(), added.begin(), added.end());
            return Joined<Texts>{false, joined};
          }};
}

// Lets expected facts be written with plain numbers as keys.
template <typename F> std::map<std::int64_t, F> byNumber(const FactBase<F>& facts) {
  std::map<std::int64_t, F> out;
  for (const auto& [label, fact] : facts)
    out.emplace(label.number, fact);
  return out;
}

TEST(DataflowPasses, KeepFactsOfReachedBlocksOnlyAndReturnTheGraph) {
  // E -> A, B -> C; U unreachable; C also names a label without a block.
  const Cfg diamond = graphOf(E, {block(E, {A, B}, {1}), block(A, {C}, {2}), block(B, {C}, {3}),
                                  block(C, {9}, {4}), block(U, {C}, {5})});
  struct Case {
    std::string name;
    std::vector<std::pair<Label, Steps>> initial;
    std::map<std::int64_t, Steps> forward;
    std::map<std::int64_t, Steps> backward;
  };
  // Forward, A sends {1, 2} and B sends {1, 3}, so C starts with {1, 2, 3}; its own step 4 comes
  // after its start. Backward, C gives {4}, A and B add 2 and 3, and E collects all four. The
  // starting 7 at C stays there going forward, as C has no reached successor, but spreads to E, A
  // and B going backward. The fact at U is dropped, and step 5 never arrives at C.
  const std::vector<Case> cases = {
      {"no initial facts",
       {},
       {{E, {}}, {A, {1}}, {B, {1}}, {C, {1, 2, 3}}},
       {{E, {1, 2, 3, 4}}, {A, {2, 4}}, {B, {3, 4}}, {C, {4}}}},
      {"a starting fact joins in",
       {{Label{C}, {7}}, {Label{U}, {8}}},
       {{E, {}}, {A, {1}}, {B, {1}}, {C, {1, 2, 3, 7}}},
       {{E, {1, 2, 3, 4, 7}}, {A, {2, 4, 7}}, {B, {3, 4, 7}}, {C, {4, 7}}}},
  };
  for (const auto& c : cases) {
    // The same starting facts serve both directions, since in each they belong to the start of a
    // block.
    const auto [fwdGraph, fwd] = dataflowPassFwd(diamond, c.initial, stepsBefore());
    EXPECT_EQ(fwdGraph, diamond) << c.name;
    EXPECT_EQ(byNumber(fwd), c.forward) << c.name;
    const auto [bwdGraph, bwd] = dataflowPassBwd(diamond, c.initial, stepsAhead());
    EXPECT_EQ(bwdGraph, diamond) << c.name;
    EXPECT_EQ(byNumber(bwd), c.backward) << c.name;
  }
}

TEST(DataflowPasses, JoinAStartingLabelNamedTwiceInListOrder) {
  // One block without edges receives nothing from other blocks, which leaves the joined starting
  // facts visible in the result.
  const Cfg single = graphOf(E, {block(E, {})});
  const auto identityFirst = [](const Opening&, const Texts& f) { return f; };
  const auto identityMiddle = [](const Step&, const Texts& f) { return f; };
  // The last node sends no facts, so going forward the result is the starting fact, or the bottom
  // fact supplied at the end for a block that has none.
  const ForwardPass<Plain, Texts> forward{
      orderLattice(), {identityFirst, identityMiddle, [](const Closing&, const Texts&) {
                         return FactBase<Texts>{};
                       }}};
  // The last node gives an empty list, which the identity functions carry unchanged to the start
  // of the block.
  const BackwardPass<Plain, Texts> backward{
      orderLattice(), {identityFirst, identityMiddle, [](const Closing&, const FactBase<Texts>&) {
                         return Texts{};
                       }}};
  struct Case {
    std::string name;
    std::vector<std::pair<Label, Texts>> initial;
    Texts expected;
  };
  // Both starting facts for E join in list order, and neither includes the bottom text, since the
  // first is taken as it is. With no starting fact the forward pass yields the bottom fact, while
  // the backward pass stores the block's own empty list.
  const std::vector<Case> cases = {
      {"twice", {{Label{E}, {"first"}}, {Label{E}, {"second"}}}, {"first", "second"}},
      {"once", {{Label{E}, {"only"}}}, {"only"}},
      {"none: the bottom fact", {}, {"bottom"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dataflowPassFwd(single, c.initial, forward).second,
              (FactBase<Texts>{{Label{E}, c.expected}}))
        << c.name;
    // The block's own fact, the empty list, joins after the starting one.
    EXPECT_EQ(dataflowPassBwd(single, c.initial, backward).second,
              (FactBase<Texts>{{Label{E}, c.initial.empty() ? Texts{} : c.expected}}))
        << c.name;
  }
}

// Whether `to` is reached from `from` along one edge or more.
bool pathOfOneEdgeOrMore(const std::map<std::int64_t, std::vector<std::int64_t>>& edges,
                         std::int64_t from, std::int64_t to) {
  // Starts from the successors and not from the label itself, so a label reaches itself only when
  // it lies on a cycle or has a self-loop.
  for (const auto s : edges.at(from))
    if (edges.contains(s) && reachable(edges, s).contains(to))
      return true;
  return false;
}

TEST(RandomGraphs, DataflowPassesReachTheFactsOfAllPaths) {
  std::mt19937_64 random(289);
  const auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(random); };
  for (int round = 0; round < 300; ++round) {
    std::map<std::int64_t, std::vector<std::int64_t>> edges;
    std::map<std::int64_t, std::vector<int>> steps;
    for (int i = upTo(20); i > 0; --i) {
      // Labels run from 0 to 25 and targets up to 27, so 26 and 27 are always targets without a
      // block.
      const std::int64_t label = upTo(25);
      auto& targets = edges[label];
      targets.clear();
      for (int k = upTo(3); k > 0; --k)
        targets.push_back(upTo(27));
      // Each block holds one step from a range of its own, label 3 for instance one of 30 to 39,
      // so a value in a fact tells which block it came from.
      steps[label] = {static_cast<int>(label) * 10 + upTo(9)};
    }
    const std::int64_t entry = upTo(25);
    std::vector<PlainBlock> list;
    for (const auto& [label, targets] : edges)
      list.push_back(block(label, targets, steps.at(label)));
    const Cfg cfg = graphOf(entry, list);
    const std::set<std::int64_t> reached =
        edges.contains(entry) ? reachable(edges, entry) : std::set<std::int64_t>{};

    // Forward: the steps of every reached block with a path of one edge or
    // more to the block. Backward: those of every block reached from it.
    std::map<std::int64_t, Steps> before, ahead;
    for (const auto x : reached) {
      // Creates the entry even if no step is added, because the passes list every reached block,
      // including those with an empty fact.
      before[x];
      ahead[x];
      for (const auto y : reached) {
        // A block's own step counts before its start only if a cycle leads back to it.
        if (pathOfOneEdgeOrMore(edges, y, x))
          before[x].insert(steps.at(y).begin(), steps.at(y).end());
        // A block's own step always lies ahead of its start, so y == x needs no cycle.
        if (y == x || pathOfOneEdgeOrMore(edges, x, y))
          ahead[x].insert(steps.at(y).begin(), steps.at(y).end());
      }
    }
    // With no starting facts the results come from the steps alone. The transfers only add steps
    // to a set, so joining at each block gives the same as uniting over all paths.
    EXPECT_EQ(byNumber(dataflowPassFwd(cfg, {}, stepsBefore()).second), before)
        << "round " << round;
    EXPECT_EQ(byNumber(dataflowPassBwd(cfg, {}, stepsAhead()).second), ahead) << "round " << round;
  }
}

} // namespace
} // namespace graph_test
} // namespace vornale::translator::compiler
