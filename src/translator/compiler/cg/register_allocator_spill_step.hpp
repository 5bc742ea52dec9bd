#pragma once
// The allocator's potential-spill step: when neither simplify, coalescing
// nor freeze makes progress, one node is chosen to be spilled
// optimistically, marked `Spilled` and stacked.
//
// A node may be spilled when it is not a lone precoloured node, none of its
// members (its own identity and those coalesced into it) is a register
// variable, no neighbour holding a register variable occupies registers
// that overlap its class, and some member has a spill-conflict record. Of
// those nodes the step takes the one whose squeeze exceeds its register
// count the most, then moves on to spillable neighbours with a lower
// smallest member for as long as there is one.
//
// Stacking the chosen node takes it out of the graph and of the pseudos;
// every neighbour still in the graph loses the edge and gets its squeeze
// back along the class tree, as simplify does for one leaving neighbour.
//
// The allocator keeps the candidates from one step to the next
// (`SpillCandidates`) and tests again only the nodes whose neighbourhood
// changed, so that a step costs what changed since the last one rather
// than a scan of every neighbour of every node.

#include "translator/compiler/cg/register_allocator.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

// A neighbour that the graph lacks, met by `function`.
[[noreturn]] void spillNeighborMissing(std::string_view function, std::int64_t identity);

} // namespace ra_detail

// The spill-conflict record of every value that has one, by node identity.
using SpillConflictMap = IntMap<SpillConflicts>;

// A node's member identities: its own, then those coalesced into it in
// ascending order.
std::vector<std::int64_t> memberIdentities(std::int64_t identity, const IntSet& coalesced);

// The smallest of the node's member identities.
template <RegClassKey K, typename R> std::int64_t smallestMember(const Node<K, R>& node) {
  return node.nCoalescedWith.empty() ? node.nIdentity
                                     : std::min(node.nIdentity, *node.nCoalescedWith.begin());
}

// Whether one of the members of the node `identity` (with those coalesced
// members) is a register variable.
inline bool holdsRegisterVariable(const IntSet& regVars, std::int64_t identity,
                                  const IntSet& coalesced) {
  if (regVars.empty())
    return false;
  if (regVars.contains(identity))
    return true;
  for (const std::int64_t m : coalesced)
    if (regVars.contains(m))
      return true;
  return false;
}

// Whether the neighbour `n` keeps a node of class `classKey` from being
// spilled: one of its members is a register variable, and its own class or
// the whole class of a split one of its members belongs to overlaps
// `classKey`'s registers. A neighbour the graph lacks is an internal error.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
bool blocksSpill(const WorkSet<K, R, RegOp, TargetRegs>& workSet, const K& classKey,
                 std::int64_t n) {
  const Node<K, R>* nb = workSet.wGraph.find(n);
  if (nb == nullptr)
    ra_detail::spillNeighborMissing("blocksSpill", n);
  if (!holdsRegisterVariable(workSet.wRegVars, nb->nIdentity, nb->nCoalescedWith))
    return false;
  const std::vector<std::int64_t> group = memberIdentities(nb->nIdentity, nb->nCoalescedWith);
  const auto& classOf = workSet.wRegInfo->rircfun.get();
  const IntSet& parts = classOf(classKey).rcAliasParts.get();
  const auto overlaps = [&](const K& c) {
    return !intersection(classOf(c).rcAliasParts.get(), parts).empty();
  };
  if (overlaps(nb->nRegClass))
    return true;
  // A whole class met twice gives the same answer, so repeats are not
  // dropped first.
  return std::any_of(group.begin(), group.end(), [&](std::int64_t m) {
    const auto* whole = workSet.wSplitsFullRC.find(m);
    return whole != nullptr && overlaps(whole->first);
  });
}

namespace ra_detail {

// Whether `spillCandidate` gives the node its records, tested as it does
// without collecting them.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
bool spillable(const WorkSet<K, R, RegOp, TargetRegs>& workSet, const SpillConflictMap& conflicts,
               std::int64_t identity, const K& classKey, const IntSet& neighbors,
               const IntSet& coalesced) {
  if (coalesced.empty() && workSet.wPreColoreds.contains(identity))
    return false;
  if (holdsRegisterVariable(workSet.wRegVars, identity, coalesced))
    return false;
  // Only a neighbour holding a register variable blocks, so without
  // register variables no neighbour is looked up.
  bool blocked = false;
  if (!workSet.wRegVars.empty())
    for (const std::int64_t n : neighbors)
      blocked = blocksSpill(workSet, classKey, n) || blocked;
  if (blocked)
    return false;
  if (conflicts.contains(identity))
    return true;
  for (const std::int64_t m : coalesced)
    if (conflicts.contains(m))
      return true;
  return false;
}

} // namespace ra_detail

// The spill-conflict records of the members of the node `identity` (of
// class `classKey`, with those neighbours and coalesced members) when it
// may be spilled, its own record first and members without one left out;
// nothing when it may not be, or when no member has a record. When the
// work set has register variables every neighbour is tested, so a
// neighbour the graph lacks fails even when another one already blocks; a
// node rejected before the neighbour test, or tested in a work set without
// register variables, looks none up.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::optional<std::vector<SpillConflicts>>
spillCandidate(const WorkSet<K, R, RegOp, TargetRegs>& workSet, const SpillConflictMap& conflicts,
               std::int64_t identity, const K& classKey, const IntSet& neighbors,
               const IntSet& coalesced) {
  if (!ra_detail::spillable(workSet, conflicts, identity, classKey, neighbors, coalesced))
    return std::nullopt;
  std::vector<SpillConflicts> infos;
  for (const std::int64_t m : memberIdentities(identity, coalesced))
    if (const SpillConflicts* record = conflicts.find(m))
      infos.push_back(*record);
  return infos;
}

// Whether the graph node `node` may be spilled.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
bool isSpillCandidate(const WorkSet<K, R, RegOp, TargetRegs>& workSet,
                      const SpillConflictMap& conflicts, const Node<K, R>& node) {
  return ra_detail::spillable(workSet, conflicts, node.nIdentity, node.nRegClass, node.nNeighbors,
                              node.nCoalescedWith);
}

// The squeeze excess of a node: its squeeze less its class's register
// count.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::int64_t squeezeExcess(const RegInfo<K, R, RegOp, TargetRegs>& info, const Node<K, R>& node) {
  return node.nSqueeze - info.rircfun.get()(node.nRegClass).rcLength;
}

// The spill candidates of a graph, kept from one potential-spill step to
// the next, each with its rank: squeeze excess, squeeze and identity, the
// preferred candidate ranking highest. Brought up to a step's graph, it
// tests again the nodes whose records that graph does not share with the
// last one (the graph is persistent, so every update of a record stores a
// new entry), and the neighbours of such a node when it holds a register
// variable, whose class and members decide whether it blocks them. Every
// other input of the test (precoloured nodes, register variables, split
// values, spill-conflict records) stays as it is for a whole allocation.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
class SpillCandidates {
public:
  // Brings the candidates up to the graph of `workSet`.
  void update(const WorkSet<K, R, RegOp, TargetRegs>& workSet, const SpillConflictMap& conflicts) {
    const Graph<K, R>& graph = workSet.wGraph;
    std::vector<std::int64_t> retest;
    const auto withBlockedNeighbours = [&](const Node<K, R>* node) {
      if (node != nullptr &&
          holdsRegisterVariable(workSet.wRegVars, node->nIdentity, node->nCoalescedWith))
        retest.insert(retest.end(), node->nNeighbors.begin(), node->nNeighbors.end());
    };
    const bool anyRegisterVariable = !workSet.wRegVars.empty();
    for (const std::int64_t k : unsharedKeys(graph_, graph)) {
      retest.push_back(k);
      if (anyRegisterVariable) {
        withBlockedNeighbours(graph_.find(k));
        withBlockedNeighbours(graph.find(k));
      }
    }
    std::sort(retest.begin(), retest.end());
    retest.erase(std::unique(retest.begin(), retest.end()), retest.end());
    for (const std::int64_t k : retest) {
      if (const auto known = ranks_.find(k); known != ranks_.end()) {
        order_.erase(known->second);
        ranks_.erase(known);
      }
      const Node<K, R>* node = graph.find(k);
      if (node != nullptr && isSpillCandidate(workSet, conflicts, *node)) {
        const Rank rank{squeezeExcess(*workSet.wRegInfo, *node), node->nSqueeze, k};
        order_.insert(rank);
        ranks_.emplace(k, rank);
      }
    }
    graph_ = graph;
  }

  bool contains(std::int64_t identity) const { return ranks_.contains(identity); }

  // The candidate with the largest squeeze excess, then the largest squeeze,
  // then the highest identity; none without candidates.
  std::optional<std::int64_t> preferred() const {
    if (order_.empty())
      return std::nullopt;
    return std::get<2>(*order_.rbegin());
  }

private:
  using Rank = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  Graph<K, R> graph_;
  std::set<Rank> order_;
  std::unordered_map<std::int64_t, Rank> ranks_;
};

// `x`, or the spillable neighbour of `x` with the smallest smallest member
// when that is below `x`'s; of neighbours with equal smallest members the
// one with the higher identity. A neighbour the graph lacks is an internal
// error.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Node<K, R> lowestSpillNeighbour(const WorkSet<K, R, RegOp, TargetRegs>& workSet,
                                const SpillCandidates<K, R, RegOp, TargetRegs>& candidates,
                                const Node<K, R>& x) {
  return *x.nNeighbors.foldDescending(&x, [&](std::int64_t n, const Node<K, R>* best) {
    const Node<K, R>* nb = workSet.wGraph.find(n);
    if (nb == nullptr)
      ra_detail::spillNeighborMissing("lowestSpillNeighbour", n);
    return candidates.contains(n) && smallestMember(*nb) < smallestMember(*best) ? nb : best;
  });
}

// The graph without `node`, each of its neighbours that the graph holds
// without the edge and with the squeeze the node's class took from it given
// back; neighbours the graph lacks are passed over. The updated neighbours
// are gathered apart and entered in one union, so that the branches above
// them are rebuilt once rather than once per neighbour.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> unlinkNode(const Graph<K, R>& graph, const Node<K, R>& node,
                       const RegInfo<K, R, RegOp, TargetRegs>& info) {
  const Graph<K, R> rest = graph.erase(node.nIdentity);
  const Graph<K, R> updated = node.nNeighbors.foldDescending(
      Graph<K, R>(), [&](std::int64_t n, Graph<K, R> g) {
        const Node<K, R>* found = rest.find(n);
        if (found == nullptr)
          return g;
        Node<K, R> nb = *found;
        nb.nNeighbors = nb.nNeighbors.erase(node.nIdentity);
        auto squeeze = releaseSqueeze(info, nb.nRegClass, node.nRegClass,
                                      std::pair{std::move(nb.nRawSqueezeMap), nb.nSqueeze});
        nb.nRawSqueezeMap = std::move(squeeze.first);
        nb.nSqueeze = squeeze.second;
        return g.insert(n, std::move(nb));
      });
  return unite(updated, rest);
}

// "Stacking as spilled " and the node's text.
template <RegClassKey K, typename R> std::string stackingSpilledText(const Node<K, R>& node) {
  return "Stacking as spilled " + common::show(node);
}

// The work set with `node` pushed on top of the stack without its raw
// squeeze map, out of the pseudos and unlinked from the graph. The trace
// shows the node as passed, raw squeeze map included.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
WorkSet<K, R, RegOp, TargetRegs> stackSpilled(const Node<K, R>& node,
                                              const WorkSet<K, R, RegOp, TargetRegs>& workSet) {
  WorkSet<K, R, RegOp, TargetRegs> next = workSet;
  Node<K, R> stacked = node;
  stacked.nRawSqueezeMap = {};
  next.wStack.push(std::move(stacked));
  next.wPseudos = workSet.wPseudos.erase(node.nIdentity);
  next.wGraph = unlinkNode(workSet.wGraph, node, *workSet.wRegInfo);
  return workSet.wTrace.trace([&node] { return stackingSpilledText(node); }, std::move(next));
}

// "Mark spilled: 7".
std::string markSpilledText(std::int64_t identity);

// The potential-spill step with the candidates kept from the steps before
// (see `SpillCandidates`): the preferred candidate, or the end of the walk
// from it to lower spillable neighbours, marked `Spilled` and stacked. No
// candidate is no progress and leaves the work set as it is.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
StepResult<K, R, RegOp, TargetRegs> spillStep(const WorkSet<K, R, RegOp, TargetRegs>& workSet,
                                              const SpillConflictMap& conflicts,
                                              SpillCandidates<K, R, RegOp, TargetRegs>& kept) {
  kept.update(workSet, conflicts);
  const std::optional<std::int64_t> preferred = kept.preferred();
  if (!preferred)
    return {false, workSet};
  Node<K, R> x = *workSet.wGraph.find(*preferred);
  for (Node<K, R> y = lowestSpillNeighbour(workSet, kept, x); y.nIdentity != x.nIdentity;
       y = lowestSpillNeighbour(workSet, kept, x))
    x = std::move(y);
  x.nColor = Spilled{};
  const Node<K, R> marked =
      workSet.wTrace.trace([&x] { return markSpilledText(x.nIdentity); }, std::move(x));
  return {true, stackSpilled(marked, workSet)};
}

// The potential-spill step on its own: every node of the graph tested.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
StepResult<K, R, RegOp, TargetRegs> spillStep(const WorkSet<K, R, RegOp, TargetRegs>& workSet,
                                              const SpillConflictMap& conflicts) {
  SpillCandidates<K, R, RegOp, TargetRegs> fresh;
  return spillStep(workSet, conflicts, fresh);
}

} // namespace vornale::translator::compiler::cg::ra
