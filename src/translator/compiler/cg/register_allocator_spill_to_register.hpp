#pragma once
// Spill to register: when the select phase has coloured every node, each
// spill record it made becomes a spill decision for the spill code. A value
// held in no register is materialised again or left to reordering; a value
// held in a register that is the one register of its class is offered a
// register of the classes that the target names for that class, one that
// no node of the value's neighbourhood (its whole connected part of the
// interference graph) occupies, and goes to a stack slot only when none is
// free. Every value placed in a register becomes a new node coloured with
// it, linked to the spilled nodes around it.
//
// The neighbourhood is walked in the initial interference graph, from the
// neighbours of the spilled node and from the identities merged into it
// (whose neighbours the value's live range has too), together with the
// nodes that earlier decisions of the pass added, each linked there to the
// whole neighbourhood it was chosen against, so that two interfering
// spills never get one register.
//
// Reordering serves a spill position only when every record there asks for
// it and every fill that reloads the position reloads only positions that
// reordering serves; anywhere else a record that asks for reordering is a
// stack spill of the register that holds the value, so that the position's
// other spills and the fills' other reloads stay whole.

#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_allocator_choice.hpp"
#include "translator/compiler/cg/register_allocator_select.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/supply.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

[[noreturn]] void reachedNodeMissing();
[[noreturn]] void spilledNodeMissing();
[[noreturn]] void coalescedNodeMissing();
[[noreturn]] void heldRegisterMissing(std::int64_t identity);
// The text of a record with a register met when no identity is left.
std::string spillSupplyExhausted();

} // namespace ra_detail

// ---------------------------------------------------------------------------
// Graph operations

// The `visited` set with every identity reachable from `start` through
// neighbour links of the map without passing `excluded`. An identity is
// expanded once, tested against the visited set before it is looked up;
// one that must be expanded and has no node is an internal error.
template <RegClassKey K, typename R>
IntSet reachableAvoiding(const Graph<K, R>& map, std::int64_t excluded, IntSet visited,
                         const IntSet& start) {
  std::vector<std::int64_t> pending(start.begin(), start.end());
  while (!pending.empty()) {
    const std::int64_t x = pending.back();
    pending.pop_back();
    if (x == excluded || visited.contains(x))
      continue;
    const Node<K, R>* nnode = map.find(x);
    if (nnode == nullptr)
      ra_detail::reachedNodeMissing();
    visited = visited.insert(x);
    for (const std::int64_t k : nnode->nNeighbors)
      if (k != excluded && !visited.contains(k))
        pending.push_back(k);
  }
  return visited;
}

// The identities of the nodes of the list coloured `Spilled`.
template <RegClassKey K, typename R>
IntSet spilledIdentitySet(const std::vector<Node<K, R>>& nodes) {
  IntSet spilled;
  for (const Node<K, R>& n : nodes)
    if (std::holds_alternative<Spilled>(n.nColor))
      spilled = spilled.insert(n.nIdentity);
  return spilled;
}

// Where a value held in no register goes: reordered, or materialised.
template <typename R> SpillLocation<R> spillLocationFor(bool byReorder) {
  if (byReorder)
    return SpillByReorder{};
  return SpillMaterialize{};
}

// The map with the node `x` coloured `r`, made from the trial node (its
// class, neighbours, squeeze and siblings; nothing absorbed), and `x` added
// to the neighbours of the `spilled` nodes among the trial node's
// neighbours and those of the nodes it absorbed (looked up in the map; a
// missing one is an internal error). The other neighbours do not learn of
// `x`.
template <RegClassKey K, typename R>
Graph<K, R> addRegNode(const Graph<K, R>& map, std::int64_t x, const R& r, const Node<K, R>& trial,
                       const IntSet& spilled) {
  IntSet around = trial.nNeighbors;
  for (const std::int64_t c : trial.nCoalescedWith) {
    const Node<K, R>* node = map.find(c);
    if (node == nullptr)
      ra_detail::coalescedNodeMissing();
    around = unite(around, node->nNeighbors);
  }
  Node<K, R> added = trial;
  added.nIdentity = x;
  added.nCoalescedWith = {};
  added.nColor = Colored<R>{r};
  Graph<K, R> out = map.insert(x, std::move(added));
  for (const std::int64_t k : intersection(around, spilled))
    if (const Node<K, R>* node = out.find(k)) {
      Node<K, R> linked = *node;
      linked.nNeighbors = linked.nNeighbors.insert(x);
      out = out.insert(k, std::move(linked));
    }
  return out;
}

// ---------------------------------------------------------------------------
// The decisions

// What the spill-to-register decisions share: the register choice of the
// attempt, the interference graph the attempt started from, the select
// phase's node map (from which spill records resolve their registers), the
// identities stacked as spilled, and the classes into whose registers a
// value of a class may go, in order of preference. The referenced values
// outlive the context.
template <RegClassKey K, TargetRegister R, typename RegOp = std::monostate,
          typename TargetRegs = std::monostate>
struct SpillToRegisterContext {
  const ChoiceContext<K, R, RegOp, TargetRegs>& choice;
  const Graph<K, R>& initialGraph;
  const Graph<K, R>& finalNodeMap;
  IntSet spilledIdentities;
  std::function<std::vector<K>(const K&)> candidateClasses;
};

// The state of the pass: the working graph that receives the new nodes,
// the identities not yet given out, and the graph the neighbourhoods are
// walked in (the initial graph with the new nodes and their links).
template <RegClassKey K, typename R> struct SpillState {
  Graph<K, R> graph;
  Supply supply;
  Graph<K, R> walkGraph;
};

// The pass's start: the select phase's node map, the supply, and the
// initial graph to walk.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
SpillState<K, R> spillStartState(const SpillToRegisterContext<K, R, RegOp, TargetRegs>& ctx,
                                 Supply supply) {
  return {ctx.finalNodeMap, std::move(supply), ctx.initialGraph};
}

// The decision for one record whose register `pre` resolved, and the state
// after it. A record with a register met when no identity is left is an
// internal error.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::pair<SpillState<K, R>, SpillInfo<R>>
spillToReg(const SpillToRegisterContext<K, R, RegOp, TargetRegs>& ctx, SpillState<K, R> state,
           const SpillInfoStack<K, R>& record, const PreResources<R>& pre) {
  const auto info = [&](SpillLocation<R> to) {
    return SpillInfo<R>{pre.preRegister, std::move(to), record.spillParam, pre.outputTransfer};
  };
  if (!pre.preRegister)
    return {std::move(state), info(spillLocationFor<R>(pre.byReorder.boolByReorder))};
  auto [fresh, rest] = state.supply.take(ra_detail::spillSupplyExhausted());
  const R& y = *pre.preRegister;
  const std::optional<K> single = ctx.choice.info.riSingleRegclass.get()(y);
  if (!single)
    return {std::move(state), info(SpillStack{})};

  const Node<K, R>* cnode = nullptr;
  IntSet around;
  for (const K& a : ctx.candidateClasses(*single)) {
    if (cnode == nullptr) {
      cnode = state.walkGraph.find(record.spilledIdentity);
      if (cnode == nullptr)
        ra_detail::spilledNodeMissing();
      const Node<K, R>* placed = ctx.finalNodeMap.find(record.spilledIdentity);
      around = reachableAvoiding(
          state.walkGraph, record.spilledIdentity, {},
          placed != nullptr ? unite(cnode->nNeighbors, placed->nCoalescedWith) : cnode->nNeighbors);
    }
    Node<K, R> trial = *cnode;
    trial.nRegClass = a;
    trial.nNeighbors = around;
    const Graph<K, R> trialGraph = state.graph.insert(record.spilledIdentity, trial);
    const std::optional<R> r =
        chooseRegister(ctx.choice, trial.nIdentity, a, around, trial.nCoalescedWith, trial.nColor,
                       trial.nSiblings, trialGraph);
    if (!r)
      continue;
    state.graph = addRegNode(state.graph, fresh, *r, trial, ctx.spilledIdentities);
    state.walkGraph = addRegNode(state.walkGraph, fresh, *r, trial, trial.nNeighbors);
    state.supply = std::move(rest);
    return {std::move(state), info(SpillReg<R>{*r})};
  }
  return {std::move(state), info(SpillStack{})};
}

// The decision for one record, its register resolved first.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::pair<SpillState<K, R>, SpillInfo<R>>
spillToReg(const SpillToRegisterContext<K, R, RegOp, TargetRegs>& ctx, SpillState<K, R> state,
           const SpillInfoStack<K, R>& record) {
  return spillToReg(ctx, std::move(state), record, record.preResources(ctx.finalNodeMap));
}

// The decision for a record that asks for reordering at a position that
// reordering does not serve: a stack spill of the value's register.
template <RegClassKey K, typename R>
SpillInfo<R> reorderOnStack(const Graph<K, R>& finalNodeMap, const SpillInfoStack<K, R>& record,
                            const PreResources<R>& pre) {
  const Node<K, R>* node = finalNodeMap.find(record.spilledIdentity);
  const auto* held = node == nullptr ? nullptr : std::get_if<Colored<R>>(&node->nColor);
  if (held == nullptr)
    ra_detail::heldRegisterMissing(record.spilledIdentity);
  return {held->reg, SpillStack{}, record.spillParam, pre.outputTransfer};
}

// The decisions for a list of records, each with the state the one before
// it left, in list order. Where reordering does not serve the list's spill
// position, a record that asks for it is a stack spill.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::pair<SpillState<K, R>, std::vector<SpillInfo<R>>>
spillToRegList(const SpillToRegisterContext<K, R, RegOp, TargetRegs>& ctx, SpillState<K, R> state,
               const std::vector<SpillInfoStack<K, R>>& records, bool reorderServed = true) {
  std::vector<SpillInfo<R>> infos;
  infos.reserve(records.size());
  for (const SpillInfoStack<K, R>& record : records) {
    const PreResources<R> pre = record.preResources(ctx.finalNodeMap);
    if (pre.byReorder.boolByReorder && !reorderServed) {
      infos.push_back(reorderOnStack(ctx.finalNodeMap, record, pre));
      continue;
    }
    auto [next, info] = spillToReg(ctx, std::move(state), record, pre);
    state = std::move(next);
    infos.push_back(std::move(info));
  }
  return {std::move(state), std::move(infos)};
}

// The spill positions that reordering serves, of those whose records all
// ask for it (`byReorder`): a fill that reloads one of them and a position
// outside them reloads from the stack, so each of its positions leaves the
// set, and so on until no fill mixes the two.
template <typename R>
IntSet reorderServedPositions(IntSet byReorder, const IntMap<IntMap<std::vector<R>>>& fills) {
  using Reloads = IntMap<std::vector<R>>;
  std::map<std::int64_t, std::vector<const Reloads*>> fillsOf;
  std::vector<std::int64_t> leaving;
  const auto leave = [&](const Reloads& reloads) {
    for (const auto& [at, regs] : reloads)
      if (byReorder.contains(at)) {
        byReorder = byReorder.erase(at);
        leaving.push_back(at);
      }
  };
  for (const auto& [fillAt, reloads] : fills) {
    bool mixed = false;
    for (const auto& [at, regs] : reloads) {
      if (byReorder.contains(at))
        fillsOf[at].push_back(&reloads);
      else
        mixed = true;
    }
    if (mixed)
      leave(reloads);
  }
  while (!leaving.empty()) {
    const std::int64_t at = leaving.back();
    leaving.pop_back();
    for (const Reloads* reloads : fillsOf[at])
      leave(*reloads);
  }
  return byReorder;
}

// The working graph after the pass, and the spill decisions by spill
// position.
template <RegClassKey K, typename R> struct SpillToRegisterResult {
  Graph<K, R> graph;
  IntMap<std::vector<SpillInfo<R>>> spills;
};

// Every spill record of a select phase that coloured every node decided,
// spill positions ascending and each position's records in order; with
// nodes left uncoloured, the select phase's node map and no spills, the
// records unread.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
SpillToRegisterResult<K, R>
spillToRegPass(const SpillToRegisterContext<K, R, RegOp, TargetRegs>& ctx,
               const SelectResult<K, R>& select, Supply supply) {
  if (!select.uncolored.empty())
    return {select.nodeMap, {}};
  const SelectAllocation<K, R>& selected = select.allocation.get();
  IntSet byReorder;
  for (const auto& [at, records] : selected.spills)
    if (!records.empty() &&
        std::all_of(records.begin(), records.end(), [&](const SpillInfoStack<K, R>& record) {
          return record.preResources(ctx.finalNodeMap).byReorder.boolByReorder;
        }))
      byReorder = byReorder.insert(at);
  const IntSet served = reorderServedPositions(std::move(byReorder), selected.fills);
  SpillState<K, R> state = spillStartState(ctx, std::move(supply));
  IntMap<std::vector<SpillInfo<R>>> spills;
  for (const auto& [at, records] : selected.spills) {
    auto [next, infos] = spillToRegList(ctx, std::move(state), records, served.contains(at));
    state = std::move(next);
    spills = spills.insert(at, std::move(infos));
  }
  return {std::move(state.graph), std::move(spills)};
}

} // namespace vornale::translator::compiler::cg::ra
