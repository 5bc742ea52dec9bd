#pragma once
// The finish of an allocation attempt: the select phase's result turned
// into the attempt's outcome.
//
// When select left nodes without a register, the outcome is the report of
// the failed colouring over the recombined graph. Otherwise every spill
// record becomes a spill decision (the spill-to-register pass, given by
// the caller), the register parts of every split value are merged back
// into one register per value, the spills and fills that reordering makes
// unnecessary are separated out, and the outcome is a complete
// `Allocation`. The trace shows the final interference graph first, then
// the spill decisions.
//
// The merged register of a split value is formed when it is first read,
// so that a failed attempt, which never reads it, builds its graph without
// error even when parts got no register.

#include "common/lazy.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_allocator_choice.hpp"
#include "translator/compiler/cg/register_allocator_failure.hpp"
#include "translator/compiler/cg/register_allocator_views.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

[[noreturn]] void notOneRegister();
[[noreturn]] void splitClassMissing();

} // namespace ra_detail

// The register of a colour that holds one; any other colour is an internal
// error.
template <typename R> const R& unColor(const Color<R>& color) {
  const auto* colored = std::get_if<Colored<R>>(&color);
  if (colored == nullptr)
    ra_detail::notOneRegister();
  return colored->reg;
}

// ---------------------------------------------------------------------------
// Split values merged back

// The graph without the part nodes of split values. The node of a split
// value still has the colour it had before; its merged register, formed on
// first reading, is in `mergedRegisters` under the value's identity.
template <RegClassKey K, typename R> struct RecombinedGraph {
  Graph<K, R> graph;
  IntMap<common::Lazy<R>> mergedRegisters;
};

namespace ra_detail {

// The register that the split class numbered `number` makes of the
// registers of the colours, the value's own first.
template <RegClassKey K, typename R>
R mergedRegister(const IntMap<SplitRegClass<K, R>>& splitRCs, std::int64_t number,
                 const std::vector<Color<R>>& colors) {
  const SplitRegClass<K, R>* split = splitRCs.find(number);
  if (split == nullptr)
    splitClassMissing();
  std::vector<R> registers;
  registers.reserve(colors.size());
  for (const Color<R>& c : colors)
    registers.push_back(unColor(c));
  return split->splitMerge(registers);
}

} // namespace ra_detail

// The graph with the parts of every split value of `splitFriends` removed
// (from the largest value down; absent parts ignored) and the merged
// register of each value that has a node: `splitMerge` of the value's
// class applied to the value's register and those of its present parts,
// in part order, as they stood before the removal. A value without a node
// gets none; its parts are removed all the same.
template <RegClassKey K, typename R>
RecombinedGraph<K, R> recombineSplits(const Graph<K, R>& graph,
                                      const IntMap<SplitInfo<K>>& splitFriends,
                                      const IntMap<SplitRegClass<K, R>>& splitRCs) {
  return splitFriends.foldDescending(
      RecombinedGraph<K, R>{graph, {}},
      [&splitRCs](std::int64_t w, const SplitInfo<K>& info, RecombinedGraph<K, R> acc) {
        const Graph<K, R> before = acc.graph;
        for (const auto& split : info.splits)
          acc.graph = acc.graph.erase(split.second);
        const Node<K, R>* whole = acc.graph.find(w);
        if (whole == nullptr)
          return acc;
        std::vector<Color<R>> colors{whole->nColor};
        for (const auto& split : info.splits)
          if (const Node<K, R>* part = before.find(split.second))
            colors.push_back(part->nColor);
        acc.mergedRegisters = acc.mergedRegisters.insert(
            w, common::Lazy<R>(
                   [splitRCs, number = keyNumber(info.splitRegClass), colors = std::move(colors)] {
                     return ra_detail::mergedRegister(splitRCs, number, colors);
                   }));
        return acc;
      });
}

// The recombined graph with every merged register read into its node's
// colour, from the smallest identity up.
template <RegClassKey K, typename R>
Graph<K, R> withMergedColors(const RecombinedGraph<K, R>& recombined) {
  Graph<K, R> graph = recombined.graph;
  for (const auto& [identity, merged] : recombined.mergedRegisters) {
    const Node<K, R>* stored = graph.find(identity);
    if (stored == nullptr)
      continue;
    Node<K, R> node = *stored;
    node.nColor = Colored<R>{merged.get()};
    graph = graph.insert(identity, std::move(node));
  }
  return graph;
}

// ---------------------------------------------------------------------------
// Fills served by reordering

// The fills that reload spill positions other than those that reordering
// serves, whole, and the fill positions that reload only positions it
// serves. The spill-to-register pass has put on the stack every position
// that a fill reloads beside another one, so a fill of both kinds keeps its
// reloads.
template <typename R>
std::pair<IntMap<IntMap<std::vector<R>>>, IntSet>
separateReorderFills(const IntMap<IntMap<std::vector<R>>>& fills, const IntSet& reorderSpillIds) {
  std::pair<IntMap<IntMap<std::vector<R>>>, IntSet> out;
  for (const auto& [position, reloads] : fills) {
    const bool byReorder =
        !reloads.empty() && std::all_of(reloads.begin(), reloads.end(), [&](const auto& reload) {
          return reorderSpillIds.contains(reload.first);
        });
    if (byReorder)
      out.second = out.second.insert(position);
    else
      out.first = out.first.insert(position, reloads);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Trace texts

// The quoted "Interference graph " and the map of every node's quoted
// text form.
template <RegClassKey K, typename R> std::string interferenceGraphText(const Graph<K, R>& graph) {
  IntMap<std::string> texts;
  for (const auto& [identity, node] : graph)
    texts = texts.insert(identity, common::show(node));
  return common::show(std::string("Interference graph ")) + common::show(texts);
}

// "spills: " and the map of the spill decisions.
template <typename R> std::string spillsText(const IntMap<std::vector<SpillInfo<R>>>& spills) {
  return "spills: " + common::show(spills);
}

// The colour of every node of the recombined graph, its merged registers
// read, after the graph has been traced.
template <RegClassKey K, typename R>
IntMap<Color<R>> finalColoring(const Trace& trace, const RecombinedGraph<K, R>& recombined) {
  const Graph<K, R> merged = withMergedColors(recombined);
  return graphColoring(trace.trace([&merged] { return interferenceGraphText(merged); }, merged));
}

// ---------------------------------------------------------------------------
// The finish

// The spill decisions of a successful select and the graph with the nodes
// that hold spilled values in registers.
template <RegClassKey K, typename R> struct SpilledToRegisters {
  Graph<K, R> graph;
  IntMap<std::vector<SpillInfo<R>>> spills;
};

// The outcome of the attempt whose select phase gave the node map, the
// allocation and the nodes left without a register. `spillToRegisters`
// (node map, allocation) -> SpilledToRegisters is the spill-to-register
// pass, run only when every node got a register. Of the allocation only
// its spills (through the pass) and its fills are read.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs, typename S,
          typename Pass>
RegAllocOutcome<K, R, SpillInfo<R>>
finishAllocation(const WorkSet<K, R, RegOp, TargetRegs>& workSet, const Graph<K, R>& initialGraph,
                 const Graph<K, R>& nodeMap, const Allocation<R, S>& selected,
                 const std::vector<Node<K, R>>& uncolored, const Pass& spillToRegisters) {
  const IntMap<SplitRegClass<K, R>>& splitRCs = workSet.wRegInfo->rcSplitRCs.get();
  if (!uncolored.empty()) {
    const RecombinedGraph<K, R> recombined =
        recombineSplits(nodeMap, workSet.wSplitFriends, splitRCs);
    return coloringFailure(initialGraph, workSet.wSplitFriends, workSet.wSplitsFullRC,
                           workSet.wSplitIntroduces, uncoloredIds(uncolored), recombined.graph);
  }
  const SpilledToRegisters<K, R> spilled = spillToRegisters(nodeMap, selected);
  const RecombinedGraph<K, R> recombined =
      recombineSplits(spilled.graph, workSet.wSplitFriends, splitRCs);
  Allocation<R, SpillInfo<R>> outcome;
  outcome.coloring = finalColoring(workSet.wTrace, recombined);
  // The decisions are shown as the pass made them, before the separation.
  if (!spilled.spills.empty())
    workSet.wTrace.trace([&spilled] { return spillsText(spilled.spills); }, 0);
  auto [kept, reorderSpillIds] = splitReorderSpills(spilled.spills);
  outcome.spills = std::move(kept);
  std::tie(outcome.fills, outcome.spillByReorder) =
      separateReorderFills(selected.fills, reorderSpillIds);
  return outcome;
}

} // namespace vornale::translator::compiler::cg::ra
