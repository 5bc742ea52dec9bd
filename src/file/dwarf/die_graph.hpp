#pragma once
// Walking and editing the entry graph: children and parents of an entry, with
// or without their labels, the label of one node, a one-node graph, the
// removal of an entry with everything below it, and the search for the
// nearest enclosing entry of a tag. Edge labels are not looked at: children
// are all successors, parents all predecessors.

#include "common/graph.hpp"
#include "file/dwarf/die.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace vornale::file::dwarf {

// The graph of entries a writer builds or the debugger reads: nodes labelled
// with entries whose references are node numbers, Child edges from each entry
// to its children.
using DIEGraph = common::Graph<XDIE<RefDIE>, EdgeKind>;

template <typename N, typename E>
std::vector<common::Node> childrenOf(common::Node n, const common::Graph<N, E>& g) {
  std::vector<common::Node> out;
  if (const auto c = g.context(n))
    for (const auto& [label, s] : c->successors)
      out.push_back(s);
  return out;
}

template <typename N, typename E>
std::vector<common::Node> parentsTo(common::Node n, const common::Graph<N, E>& g) {
  std::vector<common::Node> out;
  if (const auto c = g.context(n))
    for (const auto& [label, p] : c->predecessors)
      out.push_back(p);
  return out;
}

template <typename N, typename E>
std::optional<std::pair<common::Node, N>> dieNode(common::Node n, const common::Graph<N, E>& g) {
  if (const N* label = g.label(n))
    return std::pair<common::Node, N>{n, *label};
  return std::nullopt;
}

namespace die_detail {
template <typename N, typename E>
std::vector<std::pair<common::Node, N>> labelled(const std::vector<common::Node>& nodes,
                                                 const common::Graph<N, E>& g) {
  std::vector<std::pair<common::Node, N>> out;
  for (const auto n : nodes)
    if (auto l = dieNode(n, g))
      out.push_back(std::move(*l));
  return out;
}
} // namespace die_detail

template <typename N, typename E>
std::vector<std::pair<common::Node, N>> childrenDIEsOf(common::Node n,
                                                       const common::Graph<N, E>& g) {
  return die_detail::labelled(childrenOf(n, g), g);
}

template <typename N, typename E>
std::vector<std::pair<common::Node, N>> parentDIEsTo(common::Node n, const common::Graph<N, E>& g) {
  return die_detail::labelled(parentsTo(n, g), g);
}

// A graph of one node, number 1, with the label; and that node.
template <typename E, typename N>
std::pair<common::Graph<N, E>, common::Node> singletonGr(N label) {
  common::Graph<N, E> g;
  g.insertNode(1, std::move(label));
  return {std::move(g), 1};
}

// The graph without the node's subtree, and the removed nodes with their
// labels, the last removed first. The start node itself is removed and
// listed only when includeRoot holds. Successors are visited from the last to
// the first, each subtree completely before the next; a node reached again
// through another edge is gone already and adds nothing.
template <typename N, typename E>
std::pair<std::vector<std::pair<common::Node, N>>, common::Graph<N, E>>
delNodeTree(bool includeRoot, common::Node n, common::Graph<N, E> g) {
  std::vector<std::pair<common::Node, N>> removed; // in removal order
  // An explicit stack in place of recursion, so deep trees from a file cannot
  // exhaust the call stack. Each entry is a node and whether to remove it.
  std::vector<std::pair<common::Node, bool>> pending{{n, includeRoot}};
  while (!pending.empty()) {
    const auto [node, remove] = pending.back();
    pending.pop_back();
    const auto c = g.context(node);
    if (!c)
      continue;
    if (remove) {
      removed.emplace_back(node, c->label);
      g.deleteNode(node);
    }
    // Pushed first to last, so that the last successor is visited first.
    for (const auto& [label, s] : c->successors)
      pending.emplace_back(s, true);
  }
  std::vector<std::pair<common::Node, N>> result(removed.rbegin(), removed.rend());
  return {std::move(result), std::move(g)};
}

// The node at the end of a Child edge; nothing for any other edge.
inline std::optional<common::Node> childEdge(const std::pair<EdgeKind, common::Node>& edge) {
  if (edge.first == EdgeKind::Child)
    return edge.second;
  return std::nullopt;
}

// The nearest enclosing entries of the tag: the first level of parents,
// counted upward from the node (which is not examined), at which an entry
// with that tag stands; at a level without one, the searches from each
// parent in order.
template <typename R, typename E>
std::vector<std::pair<common::Node, XDIE<R>>> matchParentKind(const DW_Tag& tag, common::Node n,
                                                              const common::Graph<XDIE<R>, E>& g) {
  std::vector<std::pair<common::Node, XDIE<R>>> matches;
  std::vector<common::Node> others;
  for (auto& p : parentDIEsTo(n, g)) {
    if (dieTag(p.second) == tag)
      matches.push_back(std::move(p));
    else
      others.push_back(p.first);
  }
  if (!matches.empty())
    return matches;
  std::vector<std::pair<common::Node, XDIE<R>>> out;
  for (const auto o : others)
    for (auto& m : matchParentKind(tag, o, g))
      out.push_back(std::move(m));
  return out;
}

} // namespace vornale::file::dwarf
