#pragma once
// The select phase: the allocator stack coloured node by node into a node
// map, with the nodes that got no register collected.
//
// Stacked nodes that keep their colour (a register, or the scratch
// registers of a scratch value) hold it from the start of the walk: the
// nodes popped before them must not take their registers, although those
// nodes, stacked later, no longer list them as neighbours. Two such
// values, or one and a coloured node of the graph, whose registers alias
// cannot both be placed; they are reported uncoloured.
//
// A node stacked as spilled gets a second chance: the neighbours that its
// spill-conflict records release (those of the record's tree that are not
// at its tips, by the record of every value of the node, each value of the
// neighbour) are left out of a second register request; if that finds a
// register, the node keeps it unless a released neighbour is itself
// spilled, and its values are spilled and filled around each released
// neighbour whose register overlaps, and around the values it absorbed.
// A spilled node that shares a neighbour's register by the spill
// parameter is spilled and filled around it likewise.
//
// The spill and fill entries are asked for during the walk and built only
// when the phase's allocation is first read; a spill record's register, its
// reorder flag and its output's transfer rule are resolved from the final
// node map by whoever applies the record. So an attempt that leaves nodes
// uncoloured, which never reads them, raises none of their failures.

#include "common/lazy.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_allocator_choice.hpp"
#include "translator/compiler/cg/register_allocator_views.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

[[noreturn]] void releasedNodeMissing(std::int64_t identity);
[[noreturn]] void spillOrFillPositionMissing();
[[noreturn]] void outputInfoMissing();
[[noreturn]] void preResourcesUnknown(const IntSet& firstOutputs);

} // namespace ra_detail

// ---------------------------------------------------------------------------
// The initial select state and node-map updates

// The nodes of the graph, ascending, coloured with a register that at least
// as many coloured neighbours of the graph alias as their class has
// registers.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::vector<Node<K, R>> aliasConflictNodes(const Graph<K, R>& graph,
                                           const RegInfo<K, R, RegOp, TargetRegs>& info) {
  std::vector<Node<K, R>> nodes;
  for (const auto& [id, n] : graph) {
    const auto* own = std::get_if<Colored<R>>(&n.nColor);
    if (own == nullptr)
      continue;
    std::int64_t aliased = 0;
    for (const std::int64_t k : n.nNeighbors) {
      const Node<K, R>* nb = graph.find(k);
      if (nb == nullptr)
        continue;
      if (const auto* theirs = std::get_if<Colored<R>>(&nb->nColor);
          theirs != nullptr && info.riRegAlias.get()(own->reg, theirs->reg))
        ++aliased;
    }
    if (aliased >= info.rircfun.get()(n.nRegClass).rcLength)
      nodes.push_back(n);
  }
  return nodes;
}

// Whether a stacked node keeps the colour it was stacked with: a register,
// or scratch registers.
template <typename R> bool keepsColor(const Color<R>& color) {
  return std::holds_alternative<Colored<R>>(color) ||
         std::holds_alternative<ColorScratch<R>>(color);
}

// The map with the node, coloured `color`, under its identity, and a copy
// under each identity it absorbed that carries that identity; the node's
// own entry wins when it lists itself.
template <RegClassKey K, typename R>
Graph<K, R> insertNode(Graph<K, R> map, const Node<K, R>& node,
                       const std::type_identity_t<Color<R>>& color) {
  Node<K, R> placed = node;
  placed.nColor = color;
  for (const std::int64_t c : node.nCoalescedWith) {
    Node<K, R> copy = placed;
    copy.nIdentity = c;
    map = map.insert(c, std::move(copy));
  }
  return map.insert(node.nIdentity, std::move(placed));
}

// The neighbours that have an entry in the map.
template <RegClassKey K, typename R>
IntSet placedNeighbors(const IntSet& neighbors, const Graph<K, R>& map) {
  return keysPresentIn(neighbors, map);
}

// The stacked nodes that keep their colour, by every identity that one of
// them lists as a neighbour.
template <RegClassKey K, typename R>
IntMap<IntSet> keptNeighborsOf(const std::vector<Node<K, R>>& stack) {
  IntMap<IntSet> kept;
  for (const Node<K, R>& n : stack) {
    if (!keepsColor(n.nColor))
      continue;
    for (const std::int64_t k : n.nNeighbors) {
      const IntSet* known = kept.find(k);
      kept = kept.insert(k, (known == nullptr ? IntSet() : *known).insert(n.nIdentity));
    }
  }
  return kept;
}

// The neighbours of the node placed so far: those it lists that have an
// entry in the map, and the stacked nodes keeping their colour that list
// the node or an identity it absorbed.
template <RegClassKey K, typename R>
IntSet placedNeighborsOf(const Node<K, R>& node, const Graph<K, R>& map,
                         const IntMap<IntSet>& keptNeighbors) {
  IntSet placed = placedNeighbors(node.nNeighbors, map);
  const auto add = [&](std::int64_t member) {
    if (const IntSet* kept = keptNeighbors.find(member))
      placed = unite(placed, *kept);
  };
  add(node.nIdentity);
  for (const std::int64_t k : node.nCoalescedWith)
    add(k);
  return placed;
}

// The nodes placed before the walk that hold a register aliasing one that
// a neighbour placed before the walk holds, where either of the two holds
// scratch registers or the node is a stacked one: the graph's nodes in
// ascending order, then the stacked ones from the top. Two coloured nodes
// of the graph are judged by `aliasConflictNodes` instead. A node stacked
// later than a neighbour no longer lists it, but the neighbour lists the
// node, so each clash is seen from one side at least.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::vector<Node<K, R>>
precoloredClashes(const Graph<K, R>& graph, const std::vector<Node<K, R>>& stack,
                  const Graph<K, R>& map, const RegInfo<K, R, RegOp, TargetRegs>& info) {
  const auto clashes = [&](const Node<K, R>& p, bool stacked) {
    const std::vector<R> mine = heldRegisters(p.nColor);
    for (const std::int64_t k : p.nNeighbors) {
      const Node<K, R>* q = map.find(k);
      if (q == nullptr || !keepsColor(q->nColor))
        continue;
      if (!stacked && std::holds_alternative<Colored<R>>(p.nColor) &&
          std::holds_alternative<Colored<R>>(q->nColor))
        continue;
      for (const R& theirs : heldRegisters(q->nColor))
        if (std::any_of(mine.begin(), mine.end(),
                        [&](const R& r) { return info.riRegAlias.get()(r, theirs); }))
          return true;
    }
    return false;
  };
  std::vector<Node<K, R>> nodes;
  for (const auto& [id, n] : graph)
    if (keepsColor(n.nColor) && clashes(n, false))
      nodes.push_back(n);
  for (const Node<K, R>& n : stack)
    if (keepsColor(n.nColor) && clashes(n, true))
      nodes.push_back(n);
  return nodes;
}

// ---------------------------------------------------------------------------
// The reorder decision

// A spill-conflict record of a spilled node with the neighbours it
// releases.
using ReleasedRecord = std::pair<IntSet, SpillConflicts>;

// The records of the identity and then of its absorbed identities, in
// ascending order, each with its released set.
std::vector<ReleasedRecord> releasedRecords(const IntMap<SpillConflicts>& records,
                                            std::int64_t identity, const IntSet& coalesced);

// The placed neighbours of the node that its records release: those of
// which every identity (its own and those it absorbed) is released by the
// record of every identity of the node. A value merged into a node has
// live ranges of its own, which the record of another value does not
// cover: with a value of the node that has no record nothing is released.
template <RegClassKey K, typename R>
IntSet releasedNeighbors(const Graph<K, R>& map, const IntSet& forbidden,
                         const IntMap<SpillConflicts>& records, std::int64_t identity,
                         const IntSet& coalesced) {
  std::vector<IntSet> releasedSets;
  for (const std::int64_t m : identitiesOfNode(identity, coalesced)) {
    const SpillConflicts* r = records.find(m);
    if (r == nullptr)
      return {};
    releasedSets.push_back(treeOnlyResources(*r).first);
  }
  IntSet released;
  for (const std::int64_t k : forbidden) {
    const Node<K, R>* nb = map.find(k);
    if (nb == nullptr)
      ra_detail::releasedNodeMissing(k);
    const IntSet members = identitiesOfNode(k, nb->nCoalescedWith);
    if (std::all_of(releasedSets.begin(), releasedSets.end(),
                    [&](const IntSet& set) { return isSubsetOf(members, set); }))
      released = released.insert(k);
  }
  return released;
}

// The elementary parts of a register, as a set; and those of each register
// of a list, in order.
template <TargetRegister R> std::set<R> chosenParts(const R& x) {
  const std::vector<R> parts = regParts(x);
  return {parts.begin(), parts.end()};
}
template <TargetRegister R> std::vector<R> partsOfRegisters(const std::vector<R>& regs) {
  std::vector<R> parts;
  for (const R& r : regs) {
    const std::vector<R> own = regParts(r);
    parts.insert(parts.end(), own.begin(), own.end());
  }
  return parts;
}

// The identities of `tested`, ascending, whose registers share an
// elementary part with `chosen`; none (stop) when one of them is spilled,
// the identities above it not examined. A node without a register (one
// whose own choice failed) overlaps nothing.
template <RegClassKey K, TargetRegister R>
std::optional<std::vector<std::int64_t>>
overlappingNeighbors(const Graph<K, R>& map, const std::set<R>& chosen, const IntSet& tested) {
  std::vector<std::int64_t> overlapping;
  for (const std::int64_t m : tested) {
    const Node<K, R>* onode = map.find(m);
    if (onode == nullptr)
      ra_detail::releasedNodeMissing(m);
    if (std::holds_alternative<Spilled>(onode->nColor))
      return std::nullopt;
    const std::vector<R> parts = partsOfRegisters(heldRegisters(onode->nColor));
    if (std::any_of(parts.begin(), parts.end(), [&](const R& p) { return chosen.contains(p); }))
      overlapping.push_back(m);
  }
  return overlapping;
}

// The spill and fill entries that a node keeping the register `reg` needs
// around the `conflicting` neighbours (ascending, not empty) of one of its
// spill-conflict records.
template <typename R> struct SpillFillRequest {
  std::int64_t identity;
  R reg;
  // The node's neighbours, whose fill positions can block reordering.
  IntSet neighbors;
  SpillConflicts record;
  std::vector<std::int64_t> conflicting;
};

// The conflicting neighbours with the identities they absorbed that the
// record names, ascending: a neighbour that stands for several values
// overlaps the node in the live ranges of each.
template <RegClassKey K, typename R>
std::vector<std::int64_t> conflictingValues(const Graph<K, R>& map, const SpillConflicts& record,
                                            const std::vector<std::int64_t>& conflicting) {
  IntSet values;
  for (const std::int64_t k : conflicting) {
    values = values.insert(k);
    if (const Node<K, R>* nb = map.find(k))
      for (const std::int64_t c : nb->nCoalescedWith)
        if (record.spillPos.contains(c) || record.fillPos.contains(c))
          values = values.insert(c);
  }
  return {values.begin(), values.end()};
}

// Whether a spilled node keeps the register of its second request, and the
// spill and fill entries it asks for, in the order they are to be added.
template <typename R> struct ReorderDecision {
  bool keepsRegister;
  std::vector<SpillFillRequest<R>> requests;
};

// The decision for the spilled node `identity` (neighbours `neighbors`, of
// which `forbidden` are placed in `map` and released) that the second
// request gave `x`, over its `records` in order: each record tests the
// placed neighbours it releases; the first that finds a spilled one keeps
// the node spilled; every record before it whose neighbours overlap x asks
// for entries around them and the values they absorbed, the later
// records' entries added first.
template <RegClassKey K, TargetRegister R>
ReorderDecision<R> decideReorder(const Graph<K, R>& map, std::int64_t identity,
                                 const IntSet& neighbors, const IntSet& forbidden, const R& x,
                                 const std::vector<ReleasedRecord>& records) {
  std::optional<std::set<R>> chosen;
  ReorderDecision<R> decision{true, {}};
  for (const auto& [released, record] : records) {
    const IntSet tested = intersection(forbidden, released);
    if (tested.empty())
      continue;
    if (!chosen)
      chosen = chosenParts(x);
    const auto overlapping = overlappingNeighbors(map, *chosen, tested);
    if (!overlapping) {
      decision.keepsRegister = false;
      break;
    }
    if (!overlapping->empty())
      decision.requests.push_back(
          {identity, x, neighbors, record, conflictingValues(map, record, *overlapping)});
  }
  std::reverse(decision.requests.begin(), decision.requests.end());
  return decision;
}

// The spill and fill entries of a spilled node that keeps `x` although
// placed neighbours of `shared` hold registers overlapping it, by the spill
// parameter: around each of them and the values they absorbed, by every
// record of the node (`records`, in order), the later records' entries
// added first.
template <RegClassKey K, TargetRegister R>
std::vector<SpillFillRequest<R>>
sharedBySpillParam(const Graph<K, R>& map, const IntMap<SpillConflicts>& spillConflicts,
                   const Node<K, R>& node, const IntSet& shared, const R& x,
                   const std::vector<ReleasedRecord>& records) {
  const std::set<R> chosen = chosenParts(x);
  std::vector<std::int64_t> overlapping;
  for (const std::int64_t k : shared) {
    const Node<K, R>* nb = map.find(k);
    if (nb == nullptr)
      ra_detail::releasedNodeMissing(k);
    const std::vector<R> parts = partsOfRegisters(heldRegisters(nb->nColor));
    if (std::holds_alternative<Colored<R>>(nb->nColor) &&
        std::any_of(parts.begin(), parts.end(), [&](const R& p) { return chosen.contains(p); }) &&
        sharesBySpillParam(spillConflicts, node.nIdentity, node.nCoalescedWith, *nb))
      overlapping.push_back(k);
  }
  std::vector<SpillFillRequest<R>> requests;
  if (overlapping.empty())
    return requests;
  for (auto r = records.rbegin(); r != records.rend(); ++r)
    requests.push_back({node.nIdentity, x, node.nNeighbors, r->second,
                        conflictingValues(map, r->second, overlapping)});
  return requests;
}

// ---------------------------------------------------------------------------
// Spill and fill entries

namespace ra_detail {

// The register and reorder flag of a spill at position `at` of the node
// keeping `x`, and the transfer rule of the output there, from the final
// node map. A transfer of the output's register takes the register of its
// one first output; without first outputs there is none. Otherwise the
// spill is reordered when the output has no input resources, the record's
// parameter is off and no neighbour's fill position blocks reordering;
// else x holds the value.
template <RegClassKey K, typename R>
PreResources<R> preResourcesAt(const IntMap<NodeOutput>& nodeOutputs, const IntSet& positionSet,
                               const SpillFillRequest<R>& request, std::int64_t at,
                               const Graph<K, R>& finalNodeMap) {
  const NodeOutput* out = nodeOutputs.find(at);
  if (out == nullptr)
    outputInfoMissing();
  const RegisterTransfer& rule = out->registerOutputRule;
  if (const auto* transfer = std::get_if<Transfer>(&rule); transfer != nullptr && transfer->flag) {
    const IntSet& first = out->firstOutputs;
    if (first.empty())
      return {std::nullopt, {false}, rule};
    if (first.size() == 1) {
      const Node<K, R>* y = finalNodeMap.find(*first.begin());
      if (y != nullptr)
        if (const auto* held = std::get_if<Colored<R>>(&y->nColor))
          return {held->reg, {false}, rule};
    }
    preResourcesUnknown(first);
  }
  const auto blocksReordering = [&] {
    for (const std::int64_t k : request.neighbors)
      if (const std::int64_t* fill = request.record.fillPos.find(k);
          fill != nullptr && positionSet.contains(*fill))
        return true;
    return false;
  };
  if (out->allInputResources.empty() && !request.record.spillConflictParam.boolSpillParam &&
      !blocksReordering())
    return {std::nullopt, {true}, rule};
  return {request.reg, {false}, rule};
}

} // namespace ra_detail

// The allocation with the entries of one request: for each distinct pair of
// the conflicting neighbours' (spill position, fill position), the first
// pair's entries in front, a spill record in front of those at the spill
// position and the request's register in front of the list of that spill
// position at the fill position; then the register lists of every fill
// reduced (those that the request touched).
// A neighbour without a spill or fill position is an internal error.
template <RegClassKey K, TargetRegister R>
Allocation<R, SpillInfoStack<K, R>>
addSpillsAndFills(Allocation<R, SpillInfoStack<K, R>> allocation,
                  const SpillFillRequest<R>& request, const IntMap<NodeOutput>& nodeOutputs,
                  const IntSet& positionSet) {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  for (const std::int64_t k : request.conflicting) {
    const std::int64_t* spill = request.record.spillPos.find(k);
    if (spill == nullptr)
      ra_detail::spillOrFillPositionMissing();
    const std::int64_t* fill = request.record.fillPos.find(k);
    if (fill == nullptr)
      ra_detail::spillOrFillPositionMissing();
    const std::pair pair{*spill, *fill};
    if (std::none_of(pairs.begin(), pairs.end(),
                     [&](const auto& p) { return sameIdentityPair(p, pair); }))
      pairs.push_back(pair);
  }
  for (auto p = pairs.rbegin(); p != pairs.rend(); ++p) {
    const auto [at, fillAt] = *p;
    SpillInfoStack<K, R> record{
        request.identity,
        [nodeOutputs, positionSet, request, at](const Graph<K, R>& finalNodeMap) {
          return ra_detail::preResourcesAt(nodeOutputs, positionSet, request, at, finalNodeMap);
        },
        request.record.spillConflictParam, at};
    allocation.spills = allocation.spills.insertWith(
        [](std::vector<SpillInfoStack<K, R>> newer,
           const std::vector<SpillInfoStack<K, R>>& older) {
          return prependSpillList(0, std::move(newer), older);
        },
        at, {std::move(record)});
    allocation.fills = allocation.fills.insertWith(
        [](const IntMap<std::vector<R>>& newer, const IntMap<std::vector<R>>& older) {
          return mergeFillMaps(0, newer, older);
        },
        fillAt, IntMap<std::vector<R>>{{at, {request.reg}}});
  }
  // The other fills were reduced by the requests before, and a reduced map
  // stays as it is.
  IntSet touched;
  for (const auto& [at, fillAt] : pairs)
    touched = touched.insert(fillAt);
  allocation.fills =
      unite(reduceRegisterListsEach(restrictKeys(allocation.fills, touched)), allocation.fills);
  return allocation;
}

// ---------------------------------------------------------------------------
// The select phase

// What the select phase reads beyond the register choice's context (whose
// stack it walks): the graph left after simplification, the outputs of the
// code positions and the positions that block reordering. The referenced
// values outlive the context.
template <RegClassKey K, TargetRegister R, typename RegOp = std::monostate,
          typename TargetRegs = std::monostate>
struct SelectContext {
  ChoiceContext<K, R, RegOp, TargetRegs> choice;
  const Graph<K, R>& graph;
  const IntMap<NodeOutput>& nodeOutputs;
  const IntSet& positionSet;
};

// The select phase's allocation: only its spills and fills are filled in.
template <RegClassKey K, typename R> using SelectAllocation = Allocation<R, SpillInfoStack<K, R>>;

// The node map with every stacked node entered; the allocation, built when
// first read; and the nodes that got no register, as they stood on the
// stack, the later failures first, then the nodes of the graph that already
// collided, then the clashes of scratch and stacked nodes that keep their
// colour.
template <RegClassKey K, typename R> struct SelectResult {
  Graph<K, R> nodeMap;
  common::Lazy<SelectAllocation<K, R>> allocation;
  std::vector<Node<K, R>> uncolored;
};

// The stack, from its top, coloured into the graph with its absorbed
// identities: a node already coloured keeps its colour, and holds it from
// the start; another gets the register choice against its placed
// neighbours; a spilled node that gets none is decided again without the
// neighbours its records release.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
SelectResult<K, R> selectColors(const SelectContext<K, R, RegOp, TargetRegs>& ctx) {
  const ChoiceContext<K, R, RegOp, TargetRegs>& choice = ctx.choice;
  Graph<K, R> map = coalescedAliasMap(ctx.graph);
  for (const Node<K, R>& n : choice.stack)
    if (keepsColor(n.nColor))
      map = insertNode(map, n, n.nColor);
  const IntMap<IntSet> keptNeighbors = keptNeighborsOf(choice.stack);
  std::vector<Node<K, R>> start = aliasConflictNodes(ctx.graph, choice.info);
  const std::vector<Node<K, R>> clashes =
      precoloredClashes(ctx.graph, choice.stack, map, choice.info);
  start.insert(start.end(), clashes.begin(), clashes.end());
  std::vector<Node<K, R>> failed;
  std::vector<SpillFillRequest<R>> requests;
  for (const Node<K, R>& n : choice.stack) {
    if (keepsColor(n.nColor))
      continue;
    const IntSet forbidden = placedNeighborsOf(n, map, keptNeighbors);
    const bool spilled = std::holds_alternative<Spilled>(n.nColor);
    const std::optional<R> first =
        spilled ? chooseRegisterSpilled(choice, map, n.nSiblings, n.nCoalescedWith, forbidden,
                                        n.nRegClass, n.nIdentity)
                : chooseRegister(choice, n.nIdentity, n.nRegClass, forbidden, n.nCoalescedWith,
                                 n.nColor, n.nSiblings, map);
    const auto addRequests = [&requests](std::vector<SpillFillRequest<R>> more) {
      requests.insert(requests.end(), std::make_move_iterator(more.begin()),
                      std::make_move_iterator(more.end()));
    };
    if (first) {
      if (spilled)
        addRequests(sharedBySpillParam(
            map, choice.spillConflicts, n, forbidden, *first,
            releasedRecords(choice.spillConflicts, n.nIdentity, n.nCoalescedWith)));
      map = insertNode(map, n, Colored<R>{*first});
      continue;
    }
    if (!spilled) {
      map = insertNode(map, n, NotColored{});
      failed.push_back(n);
      continue;
    }
    const std::vector<ReleasedRecord> records =
        releasedRecords(choice.spillConflicts, n.nIdentity, n.nCoalescedWith);
    const IntSet released =
        releasedNeighbors(map, forbidden, choice.spillConflicts, n.nIdentity, n.nCoalescedWith);
    const IntSet kept = difference(forbidden, released);
    std::optional<R> second;
    if (!released.empty())
      second = chooseRegisterSpilled(choice, map, n.nSiblings, n.nCoalescedWith, kept, n.nRegClass,
                                     n.nIdentity);
    if (second) {
      ReorderDecision<R> decision =
          decideReorder(map, n.nIdentity, n.nNeighbors, released, *second, records);
      addRequests(std::move(decision.requests));
      if (decision.keepsRegister) {
        addRequests(sharedBySpillParam(map, choice.spillConflicts, n, kept, *second, records));
        map = insertNode(map, n, Colored<R>{*second});
        continue;
      }
    }
    map = insertNode(map, n, Spilled{});
    failed.push_back(n);
  }

  std::vector<Node<K, R>> uncolored(failed.rbegin(), failed.rend());
  uncolored.insert(uncolored.end(), start.begin(), start.end());
  common::Lazy<SelectAllocation<K, R>> allocation([requests = std::move(requests),
                                                   nodeOutputs = ctx.nodeOutputs,
                                                   positionSet = ctx.positionSet] {
    SelectAllocation<K, R> a;
    for (const SpillFillRequest<R>& request : requests)
      a = addSpillsAndFills<K>(std::move(a), request, nodeOutputs, positionSet);
    return a;
  });
  return {std::move(map), std::move(allocation), std::move(uncolored)};
}

} // namespace vornale::translator::compiler::cg::ra
