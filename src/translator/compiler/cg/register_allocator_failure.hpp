#pragma once
// The report of a colouring that could not be completed: the whole values
// to spill, and the interference graph in which the register parts of
// those values are joined again into their values.
//
// The allocator reports in two situations: its select phase leaves nodes
// without a register (the failing identities are those nodes, the graph is
// the recombined one, which holds no part nodes any more), or no step of
// its loop makes progress while pseudo registers remain (the failing
// identities are the pseudos, the graph is the work set's, which still
// holds the parts that were not stacked). One report serves both.

#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_allocator_views.hpp"
#include "translator/compiler/int_map.hpp"

#include <cstdint>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

// The identities of the nodes that got no register.
template <RegClassKey K, typename R> IntSet uncoloredIds(const std::vector<Node<K, R>>& nodes) {
  IntSet identities;
  for (const Node<K, R>& n : nodes)
    identities = identities.insert(n.nIdentity);
  return identities;
}

// The whole values to spill for the `failed` identities: those identities
// and the ones coalesced into their nodes in the graph, with the split
// value behind each split value or part among them, less every part. The
// widening is done once: the split values found bring in nothing more.
template <RegClassKey K, typename R>
IntSet spillSet(const IntSet& failed, const Graph<K, R>& graph,
                const IntMap<std::pair<K, std::int64_t>>& splitsFullRC,
                const IntSet& splitIntroduces) {
  const IntSet widened = unite(failed, coalescedSets(graph, failed));
  return difference(unite(widened, valueSeconds(splitsFullRC, widened)), splitIntroduces);
}

// The node whose neighbours also name the split value behind each of them
// that is a split value or part.
template <RegClassKey K, typename R>
Node<K, R> widenWithSplitOriginals(const IntMap<std::pair<K, std::int64_t>>& splitsFullRC,
                                   Node<K, R> node) {
  node.nNeighbors = unite(node.nNeighbors, valueSeconds(splitsFullRC, node.nNeighbors));
  return node;
}

namespace ra_detail {

// `node` standing as the value `identity` of the class `regClass`.
template <RegClassKey K, typename R>
Node<K, R> asSplitValue(Node<K, R> node, std::int64_t identity, const K& regClass) {
  node.nIdentity = identity;
  node.nRegClass = regClass;
  return node;
}

} // namespace ra_detail

// The graph in which every split value among the `identities` (from the
// largest down) is formed again from those of its parts that the graph
// still holds, its parts taken from the last to the first: each part is
// stored as the value, and as the value behind every split value or part
// coalesced into it, joining the neighbours of a node already stored
// there; the part then takes the value's class. The value thus carries the
// fields of its first present part and the neighbours of all of them.
template <RegClassKey K, typename R>
Graph<K, R> reassembleSplitValues(Graph<K, R> graph, const IntSet& identities,
                                  const IntMap<SplitInfo<K>>& splitFriends,
                                  const IntMap<std::pair<K, std::int64_t>>& splitsFullRC) {
  return identities.foldDescending(std::move(graph), [&](std::int64_t k, Graph<K, R> g) {
    const SplitInfo<K>* info = splitFriends.find(k);
    if (info == nullptr)
      return g;
    const K& rc = info->splitRegClass;
    for (auto split = info->splits.rbegin(); split != info->splits.rend(); ++split) {
      const std::int64_t p = split->second;
      const Node<K, R>* found = g.find(p);
      if (found == nullptr)
        continue;
      const Node<K, R> part = *found;
      g = restrictKeys(splitsFullRC, part.nCoalescedWith)
              .foldDescending(
                  std::move(g),
                  [&](std::int64_t, const std::pair<K, std::int64_t>& origin, Graph<K, R> acc) {
                    return mergeNodeNeighbors(acc, origin.second,
                                              ra_detail::asSplitValue(part, origin.second, rc));
                  });
      g = mergeNodeNeighbors(g, k, ra_detail::asSplitValue(part, k, rc));
      Node<K, R> reclassed = *g.find(p);
      reclassed.nRegClass = rc;
      g = g.insert(p, std::move(reclassed));
    }
    return g;
  });
}

// The graph of a failed colouring: the split values of the spill set that
// are not failing themselves formed again from their parts, then every
// node widened by the split values behind its neighbours.
template <RegClassKey K, typename R>
Graph<K, R> failedColoringGraph(const Graph<K, R>& graph, const IntSet& failed,
                                const IntSet& spilled, const IntMap<SplitInfo<K>>& splitFriends,
                                const IntMap<std::pair<K, std::int64_t>>& splitsFullRC) {
  const Graph<K, R> reassembled =
      reassembleSplitValues(graph, difference(spilled, failed), splitFriends, splitsFullRC);
  Graph<K, R> widened;
  for (const auto& [identity, node] : reassembled)
    widened = widened.insert(identity, widenWithSplitOriginals(splitsFullRC, node));
  return widened;
}

// The report of the `failed` identities over the graph: the ascending
// spill set, the graph of the failed colouring and the interference graph
// with which the attempt began.
template <RegClassKey K, typename R>
ColoringFailed<K, R>
coloringFailure(const Graph<K, R>& initialGraph, const IntMap<SplitInfo<K>>& splitFriends,
                const IntMap<std::pair<K, std::int64_t>>& splitsFullRC,
                const IntSet& splitIntroduces, const IntSet& failed, const Graph<K, R>& graph) {
  const IntSet spilled = spillSet(failed, graph, splitsFullRC, splitIntroduces);
  return {std::vector<std::int64_t>(spilled.begin(), spilled.end()),
          failedColoringGraph(graph, failed, spilled, splitFriends, splitsFullRC), initialGraph};
}

} // namespace vornale::translator::compiler::cg::ra
