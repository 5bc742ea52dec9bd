#pragma once
// The allocator's coalescing step: every node that still has move partners
// is offered, with each partner, to the caller's coalescing policy. A pair
// that the policy names is checked against the graph and the register
// model and tested conservatively. Then it is merged into one node when
// the two classes have registers of one size, or else bound through a
// register part: both nodes stay, each takes the other's neighbours and
// records the other as its sibling, and each may move to a narrower class.
//
// The conservative test accepts a pair when no neighbour can take the one
// register of a one-register node away, or when the nodes and the merged
// records all have fewer blocked registers (squeeze) than their classes
// have registers, or, for two nodes of one class, when one of them
// interferes with register variables only.
//
// The main loop runs the step again after every phase that made progress;
// a `CoalesceRefusals` kept across those runs refuses at once a pair that
// was refused before and whose records have not changed since.

#include "translator/compiler/cg/register_allocator_merge.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

[[noreturn]] void clashNodeMissing();
[[noreturn]] void firstOfPairMissing();
[[noreturn]] void secondOfPairMissing();
[[noreturn]] void pivotNeighborMissing();
[[noreturn]] void keptNodeMissing(std::int64_t identity);
[[noreturn]] void coalescedNodeMissing(std::int64_t identity);

} // namespace ra_detail

// What one call of the coalescing step shares with all its pairs: the work
// set's register model, its class lookup (read once), the policy, the
// precoloured nodes, the register variables and the trace.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
struct CoalesceContext {
  const RegInfo<K, R, RegOp, TargetRegs>& info;
  const ClassOf<K, R>& rircfun;
  const CoalesceNodesKeep& coalesceNodesKeep;
  const IntSet& preColoreds;
  const IntSet& regVars;
  const Trace& trace;
};

// The context of a coalescing step over the work set, valid while it lives.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
CoalesceContext<K, R, RegOp, TargetRegs>
coalesceContext(const WorkSet<K, R, RegOp, TargetRegs>& workSet) {
  return {*workSet.wRegInfo,         workSet.wRegInfo->rircfun.get(),
          workSet.coalesceNodesKeep, workSet.wPreColoreds,
          workSet.wRegVars,          workSet.wTrace};
}

// ---------------------------------------------------------------------------
// Register-part coalescing

// The class of a node of class `c` bound through the part `p` to a node of
// class `d`: the class of d's registers at c's size that the register
// model names, when it has fewer registers than c; else c.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
K partClass(const CoalesceContext<K, R, RegOp, TargetRegs>& context, RegPart p, const K& c,
            const K& d) {
  const RegClass<K, R>& own = context.rircfun(c);
  const std::optional<RegClass<K, R>> sized =
      context.info.rcToSize.get()(context.rircfun(d), own.rcSize, p);
  if (sized && sized->rcLength < own.rcLength)
    return sized->rcKey;
  return c;
}

// The new record of node `n` bound through `p` to the node `q` of class
// `d`: the merged neighbours, q no longer a move partner but a sibling
// under p, the class of partClass and the squeeze computed against the
// graph before the binding.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Node<K, R> partSiblingNode(const CoalesceContext<K, R, RegOp, TargetRegs>& context,
                           const Graph<K, R>& graph, const Node<K, R>& n, std::int64_t q,
                           const K& d, RegPart p, const IntSet& neighbors) {
  return newNodeWithSqueeze(context.info, graph, n.nIdentity, partClass(context, p, n.nRegClass, d),
                            neighbors, n.nMoveRelated.erase(q), n.nCoalescedWith, n.nColor,
                            n.nSiblings.insert(q, p));
}

// "regPart Low coalesce 17 and 4".
std::string partCoalesceMessage(RegPart p, std::int64_t x, std::int64_t y);

// The graph in which every node of `identities` that it holds gains `n` as
// a neighbour, from the highest identity down.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> addNeighborOver(const RegInfo<K, R, RegOp, TargetRegs>& info, const Node<K, R>& n,
                            const IntSet& identities, Graph<K, R> graph) {
  return identities.foldDescending(
      std::move(graph), [&](std::int64_t k, Graph<K, R> g) { return addNeighbor(info, n, k, g); });
}

// The graph with the squeezes of the neighbours of each of the `nodes`,
// from the last to the first, refreshed where their classes do not nest
// with that node's.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> refreshPartNodes(const RegInfo<K, R, RegOp, TargetRegs>& info,
                             const std::vector<Node<K, R>>& nodes, Graph<K, R> graph) {
  for (auto m = nodes.rbegin(); m != nodes.rend(); ++m)
    graph = refreshUnnestedSqueezes(info, m->nRegClass, m->nNeighbors, std::move(graph));
  return graph;
}

// The graph after x (record u) and y (record v) are bound through `p` as
// the new records u2 and v2: their neighbours count them under their new
// classes, the neighbours of either that were not the other's gain the
// other too, and the neighbours whose classes do not nest are refreshed.
// The trace tells of the binding whether or not it is adopted.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> partCoalescedGraph(const CoalesceContext<K, R, RegOp, TargetRegs>& context,
                               const Graph<K, R>& graph, std::int64_t x, std::int64_t y,
                               const Node<K, R>& u, const Node<K, R>& v, const Node<K, R>& u2,
                               const Node<K, R>& v2, RegPart p) {
  const auto& info = context.info;
  Graph<K, R> g = context.trace.trace([&] { return partCoalesceMessage(p, x, y); }, graph);
  g = g.insert(y, v2).insert(x, u2);
  g = shiftNeighborSqueeze(info, u, u2, std::move(g));
  g = shiftNeighborSqueeze(info, v, v2, std::move(g));
  g = addNeighborOver(info, u2, difference(v.nNeighbors, u.nNeighbors), std::move(g));
  g = addNeighborOver(info, v2, difference(u.nNeighbors, v.nNeighbors), std::move(g));
  return refreshPartNodes(info, {u2, v2}, std::move(g));
}

// ---------------------------------------------------------------------------
// Checks for one-register classes

// Whether the node `n`, of a one-register class, interferes with a node of
// a one-register class whose register overlaps its own. Neighbours missing
// from the graph do not count; a missing `n` is an internal error.
template <RegClassKey K, typename R>
bool hasSingleRegisterClash(const ClassOf<K, R>& rircfun, const Graph<K, R>& graph,
                            std::int64_t n) {
  const Node<K, R>* node = graph.find(n);
  if (node == nullptr)
    ra_detail::clashNodeMissing();
  const RegClass<K, R>& c = rircfun(node->nRegClass);
  if (c.rcLength != 1)
    return false;
  for (const std::int64_t y : node->nNeighbors) {
    const Node<K, R>* neighbor = graph.find(y);
    if (neighbor == nullptr)
      continue;
    const RegClass<K, R>& cy = rircfun(neighbor->nRegClass);
    if (cy.rcLength == 1 && !intersection(c.rcAliasParts.get(), cy.rcAliasParts.get()).empty())
      return true;
  }
  return false;
}

// Whether the node `y` can take the register of the one-register node
// `pivot`, whose class covers `pivotParts`: a one-register node covering a
// part of it, or a node whose squeeze reaches the number of registers of
// its class. The pivot itself never does, and is not looked up.
template <RegClassKey K, typename R>
bool significantForPivot(const ClassOf<K, R>& rircfun, const Graph<K, R>& graph,
                         const Node<K, R>& pivot, const IntSet& pivotParts, std::int64_t y) {
  if (y == pivot.nIdentity)
    return false;
  const Node<K, R>* node = graph.find(y);
  if (node == nullptr)
    ra_detail::pivotNeighborMissing();
  const RegClass<K, R>& cy = rircfun(node->nRegClass);
  if (cy.rcLength == 1)
    return !intersection(cy.rcAliasParts.get(), pivotParts).empty();
  return node->nSqueeze >= cy.rcLength;
}

// The test for a move of `n1` and `n2` of which one is of a one-register
// class (the pivot): two such nodes pass when their registers overlap; one
// passes when every neighbour of the other node that can take the pivot's
// register interferes with the pivot already. Two nodes of larger classes
// fail at once.
template <RegClassKey K, typename R>
bool singleRegisterCoalesceTest(const ClassOf<K, R>& rircfun, const Graph<K, R>& graph,
                                std::int64_t n1, std::int64_t n2) {
  const Node<K, R>* node1 = graph.find(n1);
  if (node1 == nullptr)
    ra_detail::firstOfPairMissing();
  const Node<K, R>* node2 = graph.find(n2);
  if (node2 == nullptr)
    ra_detail::secondOfPairMissing();
  const RegClass<K, R>& c1 = rircfun(node1->nRegClass);
  const RegClass<K, R>& c2 = rircfun(node2->nRegClass);
  if (c1.rcLength == 1 && c2.rcLength == 1)
    return !intersection(c1.rcAliasParts.get(), c2.rcAliasParts.get()).empty();
  if (c1.rcLength != 1 && c2.rcLength != 1)
    return false;
  const Node<K, R>& pivot = c1.rcLength == 1 ? *node1 : *node2;
  const Node<K, R>& other = c1.rcLength == 1 ? *node2 : *node1;
  const IntSet& pivotParts = rircfun(pivot.nRegClass).rcAliasParts.get();
  const IntSet significant = partition(other.nNeighbors, [&](std::int64_t y) {
                               return significantForPivot(rircfun, graph, pivot, pivotParts, y);
                             }).first;
  return difference(significant, pivot.nNeighbors).empty();
}

// ---------------------------------------------------------------------------
// The conservative test

// Whether the candidate x may be coalesced with its partner m, where the
// kept node K (class rcK) and the absorbed one J (class rcJ) would become
// the `records`: by the one-register test; else when every node and record
// has fewer blocked registers than its class has registers; else, for K
// and J of one class, when one of them interferes with register variables
// only.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
bool safeToCoalesce(const CoalesceContext<K, R, RegOp, TargetRegs>& context,
                    const Graph<K, R>& graph, std::int64_t x, std::int64_t m,
                    const Node<K, R>& nodeK, const Node<K, R>& nodeJ, const RegClass<K, R>& rcK,
                    const RegClass<K, R>& rcJ, const std::vector<Node<K, R>>& records) {
  if (singleRegisterCoalesceTest(context.rircfun, graph, x, m))
    return true;
  const auto colourable = [&](const Node<K, R>& n) {
    return n.nSqueeze < context.rircfun(n.nRegClass).rcLength;
  };
  if (nodeK.nSqueeze < rcK.rcLength && nodeJ.nSqueeze < rcJ.rcLength &&
      std::all_of(records.begin(), records.end(), colourable))
    return true;
  if (isSubsetOf(nodeK.nNeighbors, context.regVars) ||
      isSubsetOf(nodeJ.nNeighbors, context.regVars))
    return nodeK.nRegClass == nodeJ.nRegClass;
  return false;
}

// ---------------------------------------------------------------------------
// Remembered refusals

// The pairs refused by `coalescePartner`, kept from one coalescing step to
// the next within one allocation, so that a pair is refused again at once,
// without the lookups and the merged node that refused it, while nothing
// that the refusal read has changed.
//
// Besides what one allocation keeps fixed (the register model and the
// register variables), a refusal reads the policy's answer, the records of
// the candidate, its partner, the kept and the absorbed node, and the
// classes of the neighbours of the kept and the absorbed node (for the
// merged node's squeeze). The graph is persistent:
// every update of a record stores a new entry, so the records that a step's
// graph no longer shares with the last step's are all that can have
// changed. A class changes only when coalescing merges or binds a node,
// and each such change rewrites every neighbour in the graph whose
// neighbours' classes it changes (their squeeze data follow them);
// unchanged records of the pair therefore also mean unchanged classes of
// their neighbours. A pair of which exactly one node has a
// one-register class is not remembered: its test reads the squeezes of
// neighbours as well.
template <RegClassKey K, typename R> class CoalesceRefusals {
public:
  // Starts a step over `graph`: the refusals that read a record which
  // `graph` does not share with the graph of the last step are forgotten.
  void beginStep(const Graph<K, R>& graph) {
    const IntSet changed = unsharedKeys(lastGraph_, graph);
    std::erase_if(refusals_, [&changed](const auto& entry) {
      const auto& [pair, choice] = entry;
      return changed.contains(pair.first) || changed.contains(pair.second) ||
             changed.contains(choice.kept) || changed.contains(choice.absorbed);
    });
    lastGraph_ = graph;
  }

  // Whether the candidate x and its partner m, the policy answering
  // `choice`, were refused over the records of the step's graph.
  bool stands(std::int64_t x, std::int64_t m, const CoalesceChoice& choice) const {
    const auto found = refusals_.find({x, m});
    return found != refusals_.end() && sameChoice(found->second, choice);
  }

  // Remembers that the pair was refused over the records of the step's
  // graph.
  void remember(std::int64_t x, std::int64_t m, const CoalesceChoice& choice) {
    refusals_.insert_or_assign(std::pair{x, m}, choice);
  }

private:
  static bool sameChoice(const CoalesceChoice& a, const CoalesceChoice& b) {
    return a.kept == b.kept && a.absorbed == b.absorbed && a.part == b.part;
  }

  Graph<K, R> lastGraph_;
  // The policy's answer for each refused candidate and partner.
  std::map<std::pair<std::int64_t, std::int64_t>, CoalesceChoice> refusals_;
};

// Whether the one-register test of the pair x, m reads the squeezes of
// neighbours: when exactly one of the two has a one-register class.
template <RegClassKey K, typename R>
bool readsNeighborSqueezes(const ClassOf<K, R>& rircfun, const Node<K, R>& nodeX,
                           const Node<K, R>& nodeM) {
  return (rircfun(nodeX.nRegClass).rcLength == 1) != (rircfun(nodeM.nRegClass).rcLength == 1);
}

// ---------------------------------------------------------------------------
// Coalescing one move partner, and the step

// What coalescing carries from pair to pair: the graph, whether a pair has
// been coalesced, and the pseudo set.
template <RegClassKey K, typename R> struct CoalescingTriple {
  Graph<K, R> graph;
  bool merged;
  IntSet pseudos;
};

// The triple after the candidate x and its move partner m are coalesced
// as the policy says, or the triple itself when the pair is refused: the
// policy names none, the nodes interfere or are already siblings, the kept
// node is not x, one of them is a scratch value, their classes do not
// nest, or the conservative test refuses (for nodes of different sizes,
// also when either bound node could find no register). A partner that is
// x itself, and nodes of different register sizes without a register part,
// are internal errors. `refusals`, given
// only while the triple's graph is the one its step began with, refuse a
// pair refused before over the same records at once, and remember the new
// refusals that they can stand for: all but those of the conservative test
// where it reads the squeezes of neighbours, and those of pairs of
// different sizes, whose binding is traced before it is tested.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
CoalescingTriple<K, R> coalescePartner(const CoalesceContext<K, R, RegOp, TargetRegs>& context,
                                       std::int64_t x, std::int64_t m,
                                       const CoalescingTriple<K, R>& triple,
                                       CoalesceRefusals<K, R>* refusals = nullptr) {
  if (m == x)
    moveRelationWithItself(m);
  const std::optional<CoalesceChoice> choice =
      context.coalesceNodesKeep(coalescedWithOf(triple.graph), x, m);
  if (!choice || (refusals != nullptr && refusals->stands(x, m, *choice)))
    return triple;
  const auto refuse = [&] {
    if (refusals != nullptr)
      refusals->remember(x, m, *choice);
    return triple;
  };
  const auto [k, j, part] = *choice;
  const Graph<K, R>& graph = triple.graph;
  const Node<K, R>* kept = graph.find(k);
  if (kept == nullptr)
    ra_detail::keptNodeMissing(k);
  const Node<K, R>& nodeK = *kept;
  if (nodeK.nNeighbors.contains(j) || (part && nodeK.nSiblings.contains(j)) || k != x)
    return refuse();
  const RegClass<K, R>& rcK = context.rircfun(nodeK.nRegClass);
  const Node<K, R>& nodeJ = otherNode(graph, j);
  // A scratch value holds every register of its list: the merged node
  // could keep only one register, and a bound node one half of it.
  if (std::holds_alternative<ColorScratch<R>>(nodeK.nColor) ||
      std::holds_alternative<ColorScratch<R>>(nodeJ.nColor))
    return refuse();
  const RegClass<K, R>& rcJ = context.rircfun(nodeJ.nRegClass);
  const IntSet& partsK = rcK.rcAliasParts.get();
  const IntSet& partsJ = otherAliasParts(context.rircfun, nodeJ);
  if (!isSubsetOf(partsK, partsJ) && !isSubsetOf(partsJ, partsK))
    return refuse();

  if (rcJ.rcSize == rcK.rcSize) {
    const EqualSizeMerge<K, R> merge =
        mergeEqualSize(context.info, context.preColoreds, graph, triple.pseudos, k, j, nodeK, nodeJ,
                       rcK.rcLength, rcJ.rcLength);
    if (!safeToCoalesce(context, graph, x, m, nodeK, nodeJ, rcK, rcJ, {merge.merged}))
      return readsNeighborSqueezes(context.rircfun, nodeK, m == j ? nodeJ : otherNode(graph, m))
                 ? triple
                 : refuse();
    MergedGraph<K, R> merged = merge.apply();
    return {std::move(merged.graph), true, std::move(merged.pseudos)};
  }

  if (!part)
    missingPartRelation();
  const IntSet neighbors = mergedNeighbors(nodeK, nodeJ, k, j);
  Node<K, R> boundK = partSiblingNode(context, graph, nodeK, j, nodeJ.nRegClass, *part, neighbors);
  Node<K, R> boundJ = partSiblingNode(context, graph, nodeJ, k, nodeK.nRegClass, *part, neighbors);
  Graph<K, R> bound = partCoalescedGraph(context, graph, k, j, nodeK, nodeJ, boundK, boundJ, *part);
  if (hasSingleRegisterClash(context.rircfun, bound, k) ||
      hasSingleRegisterClash(context.rircfun, bound, j))
    return triple;
  // Both bound nodes stay in the graph and gain the other's neighbours:
  // the one-register test, which looks at the pair as it was, does not
  // vouch for them. A node fixed to its register needs none.
  const auto colourable = [&](const Node<K, R>& n) {
    return std::holds_alternative<Colored<R>>(n.nColor) ||
           n.nSqueeze < context.rircfun(n.nRegClass).rcLength;
  };
  if (!colourable(boundK) || !colourable(boundJ) ||
      !safeToCoalesce(context, graph, x, m, nodeK, nodeJ, rcK, rcJ, {boundK, boundJ}))
    return triple;
  return {std::move(bound), true, triple.pseudos};
}

// "Coalesce 12 with [17,23]": the identities that x's turn added to its
// coalesced set.
std::string coalesceTurnText(std::int64_t x, const IntSet& added);

// The first step of the allocator's loop. Each node with move partners in
// the graph given, from the lowest identity up and while it is still in
// the graph, is coalesced with its partners from the highest identity
// down; a turn that coalesces nothing leaves the graph and the pseudo set
// as they were. Reports progress when any turn coalesced, with the new
// graph and pseudo set, and traces each such turn. `refusals`, when given,
// serves the steps of one allocation and gives the same outcome.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
StepResult<K, R, RegOp, TargetRegs> coalesceStep(const WorkSet<K, R, RegOp, TargetRegs>& workSet,
                                                 CoalesceRefusals<K, R>* refusals = nullptr) {
  const CoalesceContext<K, R, RegOp, TargetRegs> context = coalesceContext(workSet);
  if (refusals != nullptr)
    refusals->beginStep(workSet.wGraph);
  CoalescingTriple<K, R> accumulated{workSet.wGraph, false, workSet.wPseudos};
  for (const auto& [x, candidate] : workSet.wGraph) {
    if (candidate.nMoveRelated.empty())
      continue;
    // Until a turn coalesces, the accumulated graph is the one given.
    const Node<K, R>* current = accumulated.merged ? accumulated.graph.find(x) : &candidate;
    if (current == nullptr)
      continue;
    // x's record in the accumulated graph, which outlives the turn.
    const Node<K, R>& old = *current;
    CoalescingTriple<K, R> turn = old.nMoveRelated.foldDescending(
        CoalescingTriple<K, R>{accumulated.graph, false, accumulated.pseudos},
        [&](std::int64_t m, CoalescingTriple<K, R> t) {
          const bool given = !accumulated.merged && !t.merged;
          return coalescePartner(context, x, m, t, given ? refusals : nullptr);
        });
    if (!turn.merged)
      continue;
    const auto text = [&] {
      const Node<K, R>* now = turn.graph.find(x);
      if (now == nullptr)
        ra_detail::coalescedNodeMissing(x);
      return coalesceTurnText(x, difference(now->nCoalescedWith, old.nCoalescedWith));
    };
    accumulated = context.trace.trace(text, turn);
  }
  if (!accumulated.merged)
    return {false, workSet};
  WorkSet<K, R, RegOp, TargetRegs> next = workSet;
  next.wGraph = std::move(accumulated.graph);
  next.wPseudos = std::move(accumulated.pseudos);
  return {true, std::move(next)};
}

} // namespace vornale::translator::compiler::cg::ra
