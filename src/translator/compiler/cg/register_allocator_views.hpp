#pragma once
// The register allocator's views of its node maps from another side: the
// colour of every node, the lookup table that also finds a node under each
// identity coalesced into it, the identities coalesced into a group of
// nodes, the split values behind a set of identities, and the insertion
// that joins the neighbours of two nodes stored under one identity.
//
// The split-group indexes over the split table are built with the set-up:
// `splitsFullRC` (every split value and part: the value's class and
// identity), `splitIntroduces` (the part identities) and, for the register
// choice, `splitPartTable` (every part: class, value and position).

#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_allocator_merge.hpp"
#include "translator/compiler/int_map.hpp"

#include <cstdint>
#include <utility>

namespace vornale::translator::compiler::cg::ra {

// The colour of every node, under the node's identity.
template <RegClassKey K, typename R> IntMap<Color<R>> graphColoring(const Graph<K, R>& graph) {
  IntMap<Color<R>> colors;
  for (const auto& [identity, node] : graph)
    colors = colors.insert(identity, node.nColor);
  return colors;
}

// The graph with one more entry for every identity coalesced into one of
// its nodes: the absorbing node itself, unchanged. A key of the graph keeps
// its own node; an identity coalesced into several nodes leads to the one
// with the largest identity.
template <RegClassKey K, typename R> Graph<K, R> coalescedAliasMap(const Graph<K, R>& graph) {
  return graph.foldDescending(graph, [](std::int64_t, const Node<K, R>& node, Graph<K, R> table) {
    for (const std::int64_t k : node.nCoalescedWith)
      if (!table.contains(k))
        table = table.insert(k, node);
    return table;
  });
}

// Every identity coalesced into the nodes of the graph stored under
// `identities`; identities without a node add nothing.
template <RegClassKey K, typename R>
IntSet coalescedSets(const Graph<K, R>& graph, const IntSet& identities) {
  IntSet coalesced;
  for (const auto& [identity, node] : restrictKeys(graph, identities))
    coalesced = unite(coalesced, node.nCoalescedWith);
  return coalesced;
}

// The split values behind those of the `identities` that are split values
// or parts: the second component of their entries in `splitsFullRC`.
template <RegClassKey K>
IntSet valueSeconds(const IntMap<std::pair<K, std::int64_t>>& origins, const IntSet& identities) {
  IntSet values;
  for (const auto& [identity, origin] : restrictKeys(origins, identities))
    values = values.insert(origin.second);
  return values;
}

// The graph with `node` stored under `identity`; a node already stored
// there gives its neighbours to the new one.
template <RegClassKey K, typename R>
Graph<K, R> mergeNodeNeighbors(const Graph<K, R>& graph, std::int64_t identity, Node<K, R> node) {
  return graph.insertWith(
      [identity](Node<K, R> newer, const Node<K, R>& stored) {
        return mergeNeighbors(identity, std::move(newer), stored);
      },
      identity, std::move(node));
}

} // namespace vornale::translator::compiler::cg::ra
