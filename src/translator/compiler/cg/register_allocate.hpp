#pragma once
// The register allocator as one call: `registerAllocate` takes the pseudo
// registers of a function with their interferences and moves, the register
// model and the spill information of the code, and returns a complete
// `Allocation` or the `ColoringFailed` that names the values to spill.
//
// After the set-up the allocator loops over three stages that hand one work
// set to one another. The whole-graph stage stacks every node that is sure
// to find a register; the re-check stage then looks only at the nodes that
// lost a neighbour to the batch just stacked, and repeats while it stacks;
// the phase stage tries coalescing, freezing and the potential spill, in
// that order, and goes back to the whole-graph stage after the first that
// makes progress. A phase that makes none has its work set discarded, so
// the next phase starts from the one the failed phase was given. The loop
// ends when every pseudo register is on the stack, or when no phase makes
// progress.

#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_allocator_choice.hpp"
#include "translator/compiler/cg/register_allocator_coalesce.hpp"
#include "translator/compiler/cg/register_allocator_failure.hpp"
#include "translator/compiler/cg/register_allocator_finish.hpp"
#include "translator/compiler/cg/register_allocator_select.hpp"
#include "translator/compiler/cg/register_allocator_spill_step.hpp"
#include "translator/compiler/cg/register_allocator_spill_to_register.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/supply.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

// ---------------------------------------------------------------------------
// The input

// A request for one more node that interferes with every node, of the
// class it names; without a class no node is added.
template <RegClassKey K> struct ExtraNode { std::optional<K> regClass; };
// No extra node.
struct NoExtraNode {};

template <RegClassKey K> using ExtraNodeRequest = std::variant<NoExtraNode, ExtraNode<K>>;

// The class of the extra node that the request asks for, if any.
template <RegClassKey K> std::optional<K> extraNodeClass(const ExtraNodeRequest<K>& request) {
  const auto* node = std::get_if<ExtraNode<K>>(&request);
  return node == nullptr ? std::nullopt : node->regClass;
}

// The classes in which the spill-to-register pass looks for a free register
// for a spilled value of a class.
template <RegClassKey K> using CandidateClasses = std::function<std::vector<K>(const K&)>;

// Everything one allocation is given. The register type's comparison, text
// form and parts, and the class key's numbering and text form, come with
// the types.
template <RegClassKey K, TargetRegister R, typename RegOp = std::monostate,
          typename TargetRegs = std::monostate>
struct RegisterAllocateInput {
  std::shared_ptr<const RegInfo<K, R, RegOp, TargetRegs>> regInfo;
  bool traceOn;
  // The spill-conflict record of a node, where the code has one.
  IntMap<SpillConflicts> spillConflicts;
  CandidateClasses<K> candidateClasses;
  // The code positions that block reordering.
  IntSet positionSet;
  // The outputs of each code position.
  IntMap<NodeOutput> nodeOutputs;
  // The identities for the nodes that the allocator makes; none gives
  // every identity above the largest of `pseudoInfo` (and above 0, the
  // placeholder node's).
  std::optional<Supply> identitySupply;
  CoalesceNodesKeep coalesceNodesKeep;
  // The pseudo registers fixed to the one register of their class.
  IntSet preAssigned;
  IntSet registerVariables;
  ScratchTest isScratch;
  ExtraNodeRequest<K> extraNodeRequest;
  // Every pseudo register: its class, the pseudo registers it interferes
  // with and its move partners.
  NodeFacts<K> pseudoInfo;
};

// The supply the allocation takes its identities from: the given one, or
// every identity above the largest pseudo register and above 0.
template <RegClassKey K>
Supply identitySupplyOf(const std::optional<Supply>& given, const NodeFacts<K>& pseudoInfo) {
  if (given)
    return *given;
  std::int64_t largest = 0;
  for (const auto& entry : pseudoInfo)
    largest = std::max(largest, entry.first);
  if (largest == std::numeric_limits<std::int64_t>::max())
    return Supply({});
  return Supply::from(largest + 1);
}

// ---------------------------------------------------------------------------
// The main loop

// How the loop ended: with every pseudo register on the stack, or with no
// phase able to make progress; and the work set at that point.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs> struct LoopEnd {
  bool allStacked;
  WorkSet<K, R, RegOp, TargetRegs> workSet;
};

namespace ra_detail {

// The nodes of `nodes` that may be stacked now. The others are not built:
// they are most of a large graph, and a batch is mostly small.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
Graph<K, R> stackableNodes(const WorkSet<K, R, RegOp, TargetRegs>& w, const Graph<K, R>& nodes) {
  const RegInfo<K, R, RegOp, TargetRegs>& info = *w.wRegInfo;
  Graph<K, R> batch;
  for (const auto& [k, n] : nodes)
    if (isStackable(w.wPseudos, info, k, n))
      batch = batch.insert(k, n);
  return batch;
}

// The work set after the whole-graph stage and the re-check stages that
// follow it: the batch of every stackable node of the graph stacked, then,
// as long as some are stackable, those of the nodes the last batch changed.
// Only the nodes of `unsettled` can be stackable at first: those whose
// records changed since the graph last had no stackable node.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
WorkSet<K, R, RegOp, TargetRegs> simplify(WorkSet<K, R, RegOp, TargetRegs> w,
                                          const Graph<K, R>& unsettled) {
  Graph<K, R> batch = stackableNodes(w, unsettled);
  while (!batch.empty()) {
    StackedBatch<K, R, RegOp, TargetRegs> stacked =
        stackNodes(w, batch, difference(w.wGraph, batch));
    w = std::move(stacked.workSet);
    batch = stackableNodes(w, stacked.updated);
  }
  return w;
}

// The nodes with move partners of the graphs that the phases are given,
// kept from one phase to the next. A node's partners are in its own record,
// so only the records that a graph does not share with the last one are
// looked at again.
template <RegClassKey K, typename R> class MoveRelatedNodes {
public:
  // Whether the graph has a node with move partners.
  bool any(const Graph<K, R>& graph) {
    for (const std::int64_t k : unsharedKeys(graph_, graph)) {
      const Node<K, R>* node = graph.find(k);
      related_ =
          node != nullptr && !node->nMoveRelated.empty() ? related_.insert(k) : related_.erase(k);
    }
    graph_ = graph;
    return !related_.empty();
  }

private:
  Graph<K, R> graph_;
  IntSet related_;
};

} // namespace ra_detail

// A phase of the loop: whether it made progress, and its work set.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
using Phase =
    std::function<StepResult<K, R, RegOp, TargetRegs>(const WorkSet<K, R, RegOp, TargetRegs>&)>;

// The phases of one allocation in the order the loop tries them:
// coalescing, which remembers the pairs it refuses from one try to the
// next, freezing and the potential spill, which reads the spill-conflict
// records and keeps its candidates from one try to the next. Coalescing and
// freezing make no progress, and write nothing, on a graph without move
// partners, which is looked for in the records that changed.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::vector<Phase<K, R, RegOp, TargetRegs>> allocatorPhases(const SpillConflictMap& conflicts) {
  using W = WorkSet<K, R, RegOp, TargetRegs>;
  using Step = StepResult<K, R, RegOp, TargetRegs>;
  auto refusals = std::make_shared<CoalesceRefusals<K, R>>();
  auto moves = std::make_shared<ra_detail::MoveRelatedNodes<K, R>>();
  auto candidates = std::make_shared<SpillCandidates<K, R, RegOp, TargetRegs>>();
  return {[refusals, moves](const W& w) {
            return moves->any(w.wGraph) ? coalesceStep(w, refusals.get()) : Step{false, w};
          },
          [moves](const W& w) {
            return moves->any(w.wGraph) ? freezeStep(w) : Step{false, w};
          },
          [&conflicts, candidates](const W& w) { return spillStep(w, conflicts, *candidates); }};
}

// The allocator's loop from the first work set: simplify, then the phases
// in order until one makes progress, then simplify again. It ends before a
// phase when every pseudo register is stacked, and after the last phase
// when none made progress. A phase without progress leaves no trace of its
// work set: the next phase is given the same one.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
LoopEnd<K, R, RegOp, TargetRegs>
allocationLoop(WorkSet<K, R, RegOp, TargetRegs> w,
               const std::vector<Phase<K, R, RegOp, TargetRegs>>& phases) {
  // The graph as the last simplify left it, when none of its nodes could be
  // stacked.
  Graph<K, R> settled;
  for (;;) {
    const Graph<K, R> unsettled = restrictKeys(w.wGraph, unsharedKeys(settled, w.wGraph));
    w = ra_detail::simplify(std::move(w), unsettled);
    settled = w.wGraph;
    bool progress = false;
    for (const auto& phase : phases) {
      if (w.wPseudos.empty())
        return {true, std::move(w)};
      StepResult<K, R, RegOp, TargetRegs> step = phase(w);
      if (step.progress) {
        w = std::move(step.workSet);
        progress = true;
        break;
      }
    }
    if (!progress)
      return {w.wPseudos.empty(), std::move(w)};
  }
}

// ---------------------------------------------------------------------------
// The entry

// The outcome of the work set whose pseudo registers are all stacked: the
// select phase over its stack, the spill-to-register pass with the
// identities the set-up left, and the finish, which merges split values
// back and separates what reordering serves. The select phase's spill and
// fill entries are read only when every node got a register.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
RegAllocOutcome<K, R, SpillInfo<R>>
finishStacked(const RegisterAllocateInput<K, R, RegOp, TargetRegs>& in,
              const WorkSet<K, R, RegOp, TargetRegs>& w, const Graph<K, R>& initialGraph,
              const Supply& identities) {
  const std::vector<Node<K, R>> stack = w.wStack.toVector();
  const SplitTable<K> splits = splitTable(w.wSplitFriends);
  const ChoiceContext<K, R, RegOp, TargetRegs> choice{*w.wRegInfo, in.spillConflicts, stack, splits,
                                                      splitNeighborTable(stack, splits)};
  const SelectResult<K, R> selected = selectColors(
      SelectContext<K, R, RegOp, TargetRegs>{choice, w.wGraph, in.nodeOutputs, in.positionSet});
  const SpillToRegisterContext<K, R, RegOp, TargetRegs> spillContext{
      choice, initialGraph, selected.nodeMap, spilledIdentitySet(stack), in.candidateClasses};
  const auto spillToRegisters = [&](const Graph<K, R>&, const SelectAllocation<K, R>&) {
    SpillToRegisterResult<K, R> placed = spillToRegPass(spillContext, selected, identities);
    return SpilledToRegisters<K, R>{std::move(placed.graph), std::move(placed.spills)};
  };
  if (!selected.uncolored.empty())
    return finishAllocation(w, initialGraph, selected.nodeMap, SelectAllocation<K, R>{},
                            selected.uncolored, spillToRegisters);
  return finishAllocation(w, initialGraph, selected.nodeMap, selected.allocation.get(),
                          selected.uncolored, spillToRegisters);
}

// The register allocation of one function: the set-up, the main loop and
// either the finish, when every pseudo register was stacked, or the report
// of the pseudo registers that no phase could take out of the graph.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
RegAllocOutcome<K, R, SpillInfo<R>>
registerAllocate(const RegisterAllocateInput<K, R, RegOp, TargetRegs>& in) {
  AllocatorSetup<K, R, RegOp, TargetRegs> setup =
      setUpAllocation(in.regInfo, in.traceOn, identitySupplyOf(in.identitySupply, in.pseudoInfo),
                      in.coalesceNodesKeep, in.preAssigned, in.registerVariables, in.isScratch,
                      extraNodeClass(in.extraNodeRequest), in.pseudoInfo);
  const LoopEnd<K, R, RegOp, TargetRegs> end = allocationLoop(
      std::move(setup.workSet), allocatorPhases<K, R, RegOp, TargetRegs>(in.spillConflicts));
  const WorkSet<K, R, RegOp, TargetRegs>& w = end.workSet;
  if (!end.allStacked)
    return coloringFailure(setup.initialGraph, w.wSplitFriends, w.wSplitsFullRC, w.wSplitIntroduces,
                           w.wPseudos, w.wGraph);
  return finishStacked(in, w, setup.initialGraph, setup.identities);
}

} // namespace vornale::translator::compiler::cg::ra
