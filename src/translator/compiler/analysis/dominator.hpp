#pragma once
// Who dominates whom in the control-flow graph of one function body: the
// chain of strict dominators of every block reachable from the entry, the
// immediate dominators, the dominator tree and the dominance frontiers.
// Blocks that the entry does not reach appear in none of them.

#include "translator/compiler/graph.hpp"
#include "translator/compiler/label.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::analysis {

// The strict dominators of a block, nearest first, ending with the entry;
// the entry's own path is empty.
using DominatorPath = std::vector<Label>;
// None (the bottom fact) for a block that no path has reached yet.
using DominatorFact = std::optional<DominatorPath>;
using DominanceRelation = std::map<Label, DominatorFact>;
using ImmediateDominators = std::map<Label, Label>;
// Only blocks with a non-empty frontier have an entry.
using DominanceFrontier = std::map<Label, std::set<Label>>;
using DominatorChildren = std::map<Label, std::vector<Label>>;

// The point before the entry, at the root of a dominator tree.
struct DomRoot {
  friend bool operator==(const DomRoot&, const DomRoot&) = default;
};
using DomNode = std::variant<DomRoot, Label>;

struct DomTree {
  DomNode node;
  std::vector<DomTree> children;
  friend bool operator==(const DomTree&, const DomTree&) = default;
};

struct DominanceRelations {
  DominanceRelation relation;
  ImmediateDominators immediateDominators;
  DomTree tree;
};

struct AllDominanceRelations {
  DominanceRelation relation;
  ImmediateDominators immediateDominators;
  DomTree tree;
  DominanceFrontier frontier;
};

// The lattice of dominator paths: a join keeps the dominators both paths
// hold, in the old path's order, and reports a change when the length
// differs from the old path's.
DataflowLattice<DominatorFact> dominatorLattice();

// The path through a block: its label in front; the bottom fact stays.
DominatorFact enterDominatorBlock(Label label, const DominatorFact& fact);

// The first element of every non-empty path.
ImmediateDominators immediateDominators(const DominanceRelation& relation);

// Every label's path reversed and the label itself, grouped by their first
// elements under the root: children ascend by label.
DomTree dominatorTree(const DominanceRelation& relation);

// The labels of each node's children in tree order, the root marker keyed
// under `root`; a later node with the same key replaces an earlier one.
DominatorChildren domChildren(Label root, const DomTree& tree);

namespace dominator_detail {
[[noreturn]] void rootUnderLabel();
bool crossesBoundary(const ImmediateDominators& idom, Label y, Label x);
} // namespace dominator_detail

template <GraphNode N> DominanceRelations buildDominanceRelation(const GenCFG<N>& cfg) {
  const ForwardPass<N, DominatorFact> pass{
      dominatorLattice(),
      {[](const FirstOf<N>& node, const DominatorFact& fact) {
         return enterDominatorBlock(NodeTraits<N>::entryLabel(node), fact);
       },
       [](const MiddleOf<N>&, const DominatorFact& fact) { return fact; },
       [](const LastOf<N>& node, const DominatorFact& fact) {
         FactBase<DominatorFact> out;
         for (const Label successor : NodeTraits<N>::successors(node))
           out.emplace(successor, fact);
         return out;
       }}};
  DominanceRelation relation = dataflowPassFwd(cfg, {{cfg.entry, DominatorPath{}}}, pass).second;
  ImmediateDominators idom = immediateDominators(relation);
  DomTree tree = dominatorTree(relation);
  return {std::move(relation), std::move(idom), std::move(tree)};
}

// The frontier of every label of the tree, children before their parent:
// the successors of its block whose immediate dominator is not the label,
// and the members of its children's frontiers of which the same holds. A
// label without an immediate dominator always counts as crossing. A label
// without a block has no successors; a root marker under a label is an
// internal error.
template <GraphNode N>
DominanceFrontier traverseTree(const GenCFG<N>& cfg, const ImmediateDominators& idom,
                               const DomTree& tree) {
  DominanceFrontier frontier;
  // A post-order walk from a stack of its own: a node and how many of its
  // children are done.
  std::vector<std::pair<const DomTree*, std::size_t>> stack{{&tree, 0}};
  while (!stack.empty()) {
    auto& [node, done] = stack.back();
    if (done < node->children.size()) {
      const DomTree* child = &node->children[done++];
      stack.emplace_back(child, 0);
      continue;
    }
    const DomTree& current = *node;
    stack.pop_back();
    const Label* label = std::get_if<Label>(&current.node);
    if (!label)
      continue;
    std::set<Label> own;
    if (const auto block = cfg.graph.find(*label); block != cfg.graph.end())
      for (const Label s : NodeTraits<N>::successors(block->second.last))
        if (dominator_detail::crossesBoundary(idom, s, *label))
          own.insert(s);
    for (const DomTree& child : current.children) {
      const Label* c = std::get_if<Label>(&child.node);
      if (!c)
        dominator_detail::rootUnderLabel();
      if (const auto it = frontier.find(*c); it != frontier.end())
        for (const Label y : it->second)
          if (dominator_detail::crossesBoundary(idom, y, *label))
            own.insert(y);
    }
    if (!own.empty())
      frontier.insert_or_assign(*label, std::move(own));
  }
  return frontier;
}

template <GraphNode N> DominanceFrontier buildDomianceFrontier(const GenCFG<N>& cfg) {
  const DominanceRelations d = buildDominanceRelation(cfg);
  return traverseTree(cfg, d.immediateDominators, d.tree);
}

template <GraphNode N> AllDominanceRelations allDominanceRelations(const GenCFG<N>& cfg) {
  DominanceRelations d = buildDominanceRelation(cfg);
  DominanceFrontier frontier = traverseTree(cfg, d.immediateDominators, d.tree);
  return {std::move(d.relation), std::move(d.immediateDominators), std::move(d.tree),
          std::move(frontier)};
}

} // namespace vornale::translator::compiler::analysis
