#pragma once
// Coalescing two move-related nodes whose classes have registers of one
// size: the kept node absorbs the other, which leaves the graph.
//
// The merged node takes the class with fewer registers and that node's
// squeeze, grown by the neighbours it gains from the other node; its move
// partners, the identities it stands for and its colour come from both.
// In the merged graph every neighbour and move partner of the absorbed node
// names the kept one instead, and each neighbour's squeeze follows the
// change of its neighbours' classes: the changes are first collected per
// node and class (class changes) and then applied once per node, one class
// at a time.
//
// The merged node is wanted before the graph: the conservative test reads
// its class and squeeze, and only an accepted merge builds the new graph.
//
// Also here: storing a node under every identity coalesced into it, for the
// lookups of the later phases.

#include "translator/compiler/cg/register_allocator.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

[[noreturn]] void countNotAStep();
[[noreturn]] void coalescedWithMissing();
[[noreturn]] void otherNodeMissing();
[[noreturn]] void renamedNodeMissing(std::int64_t identity);

} // namespace ra_detail

// The class of a class key, as the register model's rircfun gives it.
template <RegClassKey K, typename R> using ClassOf = std::function<const RegClass<K, R>&(const K&)>;

// ---------------------------------------------------------------------------
// Class changes

// Per node identity, the signed change of the node's number of neighbours
// of each class, by class number.
using ClassChanges = IntMap<IntMap<std::int64_t>>;

// The pending changes with `delta` added to the change of the node
// `identity` for the class `classKey`. Nothing is removed: changes that
// cancel leave a count of 0.
template <RegClassKey K>
ClassChanges addClassChange(std::int64_t delta, const K& classKey, std::int64_t identity,
                            const ClassChanges& pending) {
  const std::int64_t number = keyNumber(classKey);
  const IntMap<std::int64_t>* counts = pending.find(identity);
  const auto add = [number](std::int64_t d, std::int64_t old) { return addCount(number, d, old); };
  return pending.insert(
      identity,
      (counts != nullptr ? *counts : IntMap<std::int64_t>()).insertWith(add, number, delta));
}

// The pending changes without their zero counts, and without the nodes
// whose counts all came to zero.
ClassChanges withoutZeroCounts(const ClassChanges& pending);

// One class change of a node: its squeeze data after gaining (count +1) or
// losing (count -1) one neighbour of the class numbered `number`. Any other
// count is an internal error.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Node<K, R> go(const RegInfo<K, R, RegOp, TargetRegs>& info, std::int64_t number, std::int64_t count,
              const Node<K, R>& node) {
  if (count == 1)
    return updateSqueezeByClass(info, number, SqueezeSign::Added, node);
  if (count == -1)
    return updateSqueezeByClass(info, number, SqueezeSign::Removed, node);
  ra_detail::countNotAStep();
}

// The node with every change of `changes` applied, the highest class number
// first. Only its squeeze data change.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Node<K, R> applyNeighborClassChanges(const RegInfo<K, R, RegOp, TargetRegs>& info, Node<K, R> node,
                                     const IntMap<std::int64_t>& changes) {
  return changes.foldDescending(std::move(node),
                                [&info](std::int64_t number, std::int64_t count, Node<K, R> n) {
                                  return go(info, number, count, n);
                                });
}

// How a node of the graph and its class changes combine when the changes
// are merged into the graph: always into the changed node. The identity
// plays no part.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::optional<Node<K, R>> combineNeighborClassChanges(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                                      std::int64_t, const Node<K, R>& node,
                                                      const IntMap<std::int64_t>& changes) {
  return applyNeighborClassChanges(info, node, changes);
}

// The graph with the pending changes merged in: a node with changes is
// combined with them, the other nodes stay, and changes of identities
// without a node are dropped.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> mergeNeighborClassChanges(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                      Graph<K, R> graph, const ClassChanges& pending) {
  return pending.foldDescending(
      std::move(graph),
      [&info](std::int64_t identity, const IntMap<std::int64_t>& changes, Graph<K, R> g) {
        const Node<K, R>* node = g.find(identity);
        if (node == nullptr)
          return g;
        std::optional<Node<K, R>> combined =
            combineNeighborClassChanges(info, identity, *node, changes);
        return combined ? g.insert(identity, std::move(*combined)) : g.erase(identity);
      });
}

// ---------------------------------------------------------------------------
// The values of a coalescing candidate: the node to keep (x, record u) and
// the other node (y, record v)

// The lookup that the coalescing policy is given: an identity's
// nCoalescedWith in `graph`. Looking up an identity without a node is an
// internal error; making the lookup reads nothing.
template <RegClassKey K, typename R>
std::function<IntSet(std::int64_t)> coalescedWithOf(const Graph<K, R>& graph) {
  return [graph](std::int64_t x) {
    const Node<K, R>* node = graph.find(x);
    if (node == nullptr)
      ra_detail::coalescedWithMissing();
    return node->nCoalescedWith;
  };
}

// The record of the other node; one missing from the graph is an internal
// error.
template <RegClassKey K, typename R>
const Node<K, R>& otherNode(const Graph<K, R>& graph, std::int64_t y) {
  const Node<K, R>* node = graph.find(y);
  if (node == nullptr)
    ra_detail::otherNodeMissing();
  return *node;
}

// The alias parts of the other node's class.
template <RegClassKey K, typename R>
const IntSet& otherAliasParts(const ClassOf<K, R>& rircfun, const Node<K, R>& other) {
  return rircfun(other.nRegClass).rcAliasParts.get();
}

inline IntSet movePairSet(std::int64_t x, std::int64_t y) { return IntSet{x, y}; }

// The neighbours of both nodes but the two themselves.
template <RegClassKey K, typename R>
IntSet mergedNeighbors(const Node<K, R>& u, const Node<K, R>& v, std::int64_t x, std::int64_t y) {
  return difference(unite(v.nNeighbors, u.nNeighbors), movePairSet(x, y));
}

// ---------------------------------------------------------------------------
// The merged node

// What the merged node starts from: the class it takes, that node's squeeze
// data, and the neighbours of the other node that that node lacks.
template <RegClassKey K> struct MergeBasis {
  K mergedClass;
  IntMap<std::int64_t> rawSqueezeMap;
  std::int64_t squeeze;
  IntSet gained;
};

// The basis of merging v into u, whose classes have `lengthU` and `lengthV`
// registers: the class with fewer registers, u's on a tie.
template <RegClassKey K, typename R>
MergeBasis<K> mergeBasis(const Node<K, R>& u, std::int64_t lengthU, const Node<K, R>& v,
                         std::int64_t lengthV) {
  if (lengthU > lengthV)
    return {v.nRegClass, v.nRawSqueezeMap, v.nSqueeze, difference(u.nNeighbors, v.nNeighbors)};
  return {u.nRegClass, u.nRawSqueezeMap, u.nSqueeze, difference(v.nNeighbors, u.nNeighbors)};
}

// The move partners of both but the two themselves (`pair`).
template <RegClassKey K, typename R>
IntSet mergedMoveRelated(const IntSet& moveRelatedU, const Node<K, R>& v, const IntSet& pair) {
  return difference(unite(v.nMoveRelated, moveRelatedU), pair);
}

// The raw squeeze map and squeeze of the merged node: the basis's, with
// each gained neighbour of the graph added, from the highest identity down.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::pair<IntMap<std::int64_t>, std::int64_t>
mergedSqueeze(const RegInfo<K, R, RegOp, TargetRegs>& info, const Graph<K, R>& graph,
              const MergeBasis<K>& basis) {
  return basis.gained.foldDescending(
      std::pair{basis.rawSqueezeMap, basis.squeeze},
      [&](std::int64_t n, std::pair<IntMap<std::int64_t>, std::int64_t> acc) {
        SqueezeUpdate update = updateSqueezeOfMerged(info, graph, basis.mergedClass, acc.first, n);
        return std::pair{std::move(update.rawSqueezeMap), acc.second + update.delta};
      });
}

// The identities the merged node stands for: y and those that both nodes
// stood for.
template <RegClassKey K, typename R>
IntSet mergedCoalescedWith(std::int64_t y, const IntSet& coalescedWithU, const Node<K, R>& v) {
  return unite(unite(IntSet{y}, coalescedWithU), v.nCoalescedWith);
}

// u's register, else v's register, else Spilled when either is spilled,
// else no colour: the registers of a scratch value are never carried over.
template <RegClassKey K, typename R>
Color<R> mergedColor(const Color<R>& colorU, const Node<K, R>& v) {
  if (std::holds_alternative<Colored<R>>(colorU))
    return colorU;
  if (std::holds_alternative<Colored<R>>(v.nColor))
    return v.nColor;
  if (std::holds_alternative<Spilled>(colorU) || std::holds_alternative<Spilled>(v.nColor))
    return Spilled{};
  return NotColored{};
}

// ---------------------------------------------------------------------------
// The merged graph

// The graph in which each node of `identities` that lists `j` in its set
// `field` lists `k` instead. An identity without a node is an internal
// error.
template <RegClassKey K, typename R>
Graph<K, R> renameInSets(IntSet Node<K, R>::*field, std::int64_t k, std::int64_t j,
                         const IntSet& identities, Graph<K, R> graph) {
  return identities.foldDescending(std::move(graph), [&](std::int64_t t, Graph<K, R> g) {
    const Node<K, R>* node = g.find(t);
    if (node == nullptr)
      ra_detail::renamedNodeMissing(t);
    if (!((*node).*field).contains(j))
      return g;
    Node<K, R> renamed = *node;
    renamed.*field = (renamed.*field).erase(j).insert(k);
    const std::int64_t at = renamed.nIdentity;
    return g.insert(at, std::move(renamed));
  });
}

// The graph after the node K (identity k) has absorbed J (identity j) as
// the merged node N, whose neighbours and move partners are `newNeighbors`
// and `newPartners`: the neighbours lose one neighbour of J's class and one
// of K's and gain one of N's (collected, and applied where they do not
// cancel); the neighbours and partners of J name k; j leaves the graph and
// N takes k's place; the neighbours whose class does not nest with N's
// have their squeeze computed afresh.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> mergeIntoGraph(const RegInfo<K, R, RegOp, TargetRegs>& info, const Graph<K, R>& graph,
                           std::int64_t k, std::int64_t j, const Node<K, R>& nodeK,
                           const Node<K, R>& nodeJ, const Node<K, R>& merged,
                           const IntSet& newNeighbors, const IntSet& newPartners) {
  const auto collect = [](const IntSet& identities, std::int64_t delta, const K& c,
                          ClassChanges pending) {
    return identities.foldDescending(std::move(pending), [&](std::int64_t t, ClassChanges acc) {
      return addClassChange(delta, c, t, acc);
    });
  };
  ClassChanges changes = collect(nodeJ.nNeighbors, -1, nodeJ.nRegClass, {});
  changes = collect(nodeK.nNeighbors, -1, nodeK.nRegClass, std::move(changes));
  changes = collect(newNeighbors, 1, merged.nRegClass, std::move(changes));
  changes = withoutZeroCounts(changes);

  Graph<K, R> g = renameInSets(&Node<K, R>::nNeighbors, k, j, newNeighbors, graph);
  g = renameInSets(&Node<K, R>::nMoveRelated, k, j, newPartners, std::move(g));
  g = g.erase(j).insert(k, merged);
  g = mergeNeighborClassChanges(info, std::move(g), changes);
  return refreshUnnestedSqueezes(info, merged.nRegClass, newNeighbors, std::move(g));
}

// The graph and the pseudo set after an accepted merge.
template <RegClassKey K, typename R> struct MergedGraph {
  Graph<K, R> graph;
  IntSet pseudos;
};

// A merge of two nodes of equal register size: the merged node, and the
// graph and pseudo set that adopting it gives, built only when `apply` is
// called. `apply` reads the register model it was made with, which must
// outlive it.
template <RegClassKey K, typename R> struct EqualSizeMerge {
  Node<K, R> merged;
  std::function<MergedGraph<K, R>()> apply;
};

// The merge of J (identity j) into K (identity k), whose classes have
// `lengthK` and `lengthJ` registers. In the new pseudo set j is gone, and
// k is there when it is precoloured.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
EqualSizeMerge<K, R> mergeEqualSize(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                    const IntSet& preColoreds, const Graph<K, R>& graph,
                                    const IntSet& pseudos, std::int64_t k, std::int64_t j,
                                    const Node<K, R>& nodeK, const Node<K, R>& nodeJ,
                                    std::int64_t lengthK, std::int64_t lengthJ) {
  const IntSet pair = movePairSet(k, j);
  IntSet newNeighbors = mergedNeighbors(nodeK, nodeJ, k, j);
  IntSet newPartners = mergedMoveRelated(nodeK.nMoveRelated, nodeJ, pair);
  MergeBasis<K> basis = mergeBasis(nodeK, lengthK, nodeJ, lengthJ);
  auto [raw, squeeze] = mergedSqueeze(info, graph, basis);
  Node<K, R> merged{nodeK.nIdentity,
                    std::move(basis.mergedClass),
                    newNeighbors,
                    squeeze,
                    std::move(raw),
                    newPartners,
                    mergedCoalescedWith(j, nodeK.nCoalescedWith, nodeJ),
                    mergedColor(nodeK.nColor, nodeJ),
                    unite(nodeK.nSiblings, nodeJ.nSiblings)};
  auto apply = [&info, preColoreds, graph, pseudos, k, j, nodeK, nodeJ, merged,
                newNeighbors = std::move(newNeighbors), newPartners = std::move(newPartners)] {
    IntSet next = pseudos.erase(j);
    if (preColoreds.contains(k))
      next = next.insert(k);
    return MergedGraph<K, R>{
        mergeIntoGraph(info, graph, k, j, nodeK, nodeJ, merged, newNeighbors, newPartners),
        std::move(next)};
  };
  return {std::move(merged), std::move(apply)};
}

// ---------------------------------------------------------------------------
// Storing coalesced nodes

// The graph with the node under its own identity and a copy under each
// identity it stands for, each copy with that identity as its nIdentity.
template <RegClassKey K, typename R>
Graph<K, R> storeCoalescedNode(const Node<K, R>& node, const Graph<K, R>& graph) {
  Graph<K, R> g =
      node.nCoalescedWith.foldDescending(graph, [&node](std::int64_t c, Graph<K, R> acc) {
        Node<K, R> copy = node;
        copy.nIdentity = c;
        return acc.insert(c, std::move(copy));
      });
  return g.insert(node.nIdentity, node);
}

// The node that replaces `existing` when it is stored over it: `newNode`
// with the neighbours of both.
template <RegClassKey K, typename R>
Node<K, R> mergeNeighbors(std::int64_t, Node<K, R> newNode, const Node<K, R>& existing) {
  newNode.nNeighbors = unite(newNode.nNeighbors, existing.nNeighbors);
  return newNode;
}

// The node's identity when it is spilled.
template <RegClassKey K, typename R>
std::optional<std::int64_t> spilledIdentity(const Node<K, R>& node) {
  if (std::holds_alternative<Spilled>(node.nColor))
    return node.nIdentity;
  return std::nullopt;
}

} // namespace vornale::translator::compiler::cg::ra
