#pragma once
// The conversion of one function to single assignment form: the renaming
// classes, the definition sites and phi placement, the renaming walk over
// the dominator tree, and the phi elimination built from what the
// conversion learnt.

#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/single_assignment.hpp"
#include "translator/compiler/il/single_assignment_phi_elimination.hpp"
#include "translator/compiler/il/single_assignment_renaming.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/supply.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::il {

template <typename D, typename F, typename R, typename T> struct SingleAssignmentResult {
  using Graph = GenCFG<Node<D, VarIdentSSA, Tree<TreeAttribute<F, R, T, VarIdentSSA>>>>;
  // The renamed graph with its phis; unreachable blocks are gone.
  Graph graph;
  std::function<std::pair<Graph, PhiInfo>(Graph)> eliminatePhis;
  VariablesSSA variables;
  // The final record, its reverse mapping emptied.
  SSAIdRecord record;
  // Each diagnostic once, at its first place.
  PositionedDiagnostics diagnostics;
};

namespace single_assignment_detail {
PositionedDiagnostics withoutRepeats(const PositionedDiagnostics& diagnostics);
VariablesSSA ssaVariablesOf(const VariableTable& variables, const SSAIdRecord& record);
} // namespace single_assignment_detail

// The function's graph in single assignment form. `exempt` are variables
// the caller keeps unrenamed; `frontier` and `tree` are the dominance
// frontiers and dominator tree of the graph, `liveness` its live sets, and
// `supply` the fresh identifiers.
template <typename D, typename F, typename R, typename T, typename Vars, typename LibEntry,
          typename LocReg, typename FrameReg>
SingleAssignmentResult<D, F, R, T> singleAssignmentForm(
    const VarIdentSet& exempt,
    const Function<GenCFG<Node<D, VarIdent, Tree<TreeAttribute<F, R, T, VarIdent>>>>, Vars,
                   LibEntry, LocReg, FrameReg>& function,
    const std::map<compiler::Label, std::set<compiler::Label>>& frontier,
    const analysis::DomTree& tree, const analysis::LiveInfo<VarIdent>& liveness, Supply supply) {
  using N = Node<D, VarIdent, Tree<TreeAttribute<F, R, T, VarIdent>>>;
  using Result = SingleAssignmentResult<D, F, R, T>;
  const auto& cfg = function._funCFG;
  const RenamingClasses classes{exemptSet(exempt, function._functionVariables), parameterSet(cfg)};
  const auto sites = definitionSites(cfg);
  WalkState<N> state{{},
                     placePhis(frontier, sites),
                     {},
                     StatementState{parameterVersions(classes, function._funParamVars),
                                    SSAIdRecord{std::move(supply), {}, {}, {}},
                                    {}}};
  const analysis::DominatorChildren children = analysis::domChildren(cfg.entry, tree);
  const RenamingInputs<N> inputs{cfg.graph, children, classes, function._functionVariables};
  state = renameBlocks(inputs, cfg.entry, std::move(state));

  typename Result::Graph graph{cfg.entry, cfg.firstStatement, cfg.referencedLabels, cfg.exit,
                               insertPhis(std::move(state.renamed), state.definitions)};
  PhiEliminationFacts<T> facts{
      liveness.liveEntry, classes.exempt, {}, state.statements.record.mappingSSA};
  for (const auto& [v, site] : sites)
    facts.copyForms.emplace(v, site.second);
  SSAIdRecord record = std::move(state.statements.record);
  VariablesSSA variables =
      single_assignment_detail::ssaVariablesOf(function._functionVariables, record);
  record.reverseMapping.clear();
  return Result{std::move(graph),
                [facts = std::move(facts)](typename Result::Graph g) {
                  return eliminatePhis<D, TreeAttribute<F, R, T, VarIdentSSA>>(facts, std::move(g));
                },
                std::move(variables), std::move(record),
                single_assignment_detail::withoutRepeats(state.statements.diagnostics)};
}

} // namespace vornale::translator::compiler::il
