#pragma once
// Taking a graph out of phi form: every Phi goes, and each phi whose
// variable is live at its block's start and renamed becomes a copy of the
// incoming identifier into the phi's target at the end of each
// predecessor. A predecessor that switches through a value table keeps
// the call that computes the switch last: the copies go before it.

#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/single_assignment.hpp"
#include "translator/compiler/il/tree/pattern.hpp"

#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

// What phi elimination needs from the conversion that made the phis.
template <typename Ty> struct PhiEliminationFacts {
  analysis::LiveSets<VarIdent> liveEntry;
  VarIdentSet exempt;
  VarIdentMap<CopyForm<Ty>> copyForms;
  VarIdentSSAMap<std::pair<VarIdent, std::int64_t>> mappingSSA;
};

namespace single_assignment_detail {

[[noreturn]] void unknownPhiVariable();
[[noreturn]] void noCopyForm();
[[noreturn]] void noPredecessorBlock();
[[noreturn]] void noValueSwitchCall();

// A phi makes copies when its variable is live where its block starts and
// is renamed.
template <typename Ty>
bool alivePhi(const PhiEliminationFacts<Ty>& facts, compiler::Label label, VarIdent v) {
  const auto live = facts.liveEntry.find(label);
  return live != facts.liveEntry.end() && live->second.contains(v) && !facts.exempt.contains(v);
}

// Where a copy goes among the middle statements of a block ending with
// `last`: before the call of a value-table switch, else at the end.
template <typename D, typename A>
std::size_t copyPosition(const std::vector<MiddleNode<D, VarIdentSSA, Tree<A>>>& middles,
                         const LastNode<D, Tree<A>>& last) {
  const auto* switchNode = std::get_if<Switch<D, Tree<A>>>(&last);
  if (!switchNode || !matchValueTable(switchNode->scrutinee))
    return middles.size();
  if (middles.empty())
    noValueSwitchCall();
  const auto* quit = std::get_if<QuitExpr<D, Tree<A>>>(&middles.back());
  const auto call = quit ? matchCall(quit->tree) : std::nullopt;
  const auto callee = call ? matchRefFun(std::get<3>(*call)) : std::nullopt;
  if (!callee || !std::string_view(std::get<1>(*callee)._funName).starts_with("_ValueSwitch"))
    noValueSwitchCall();
  return middles.size() - 1;
}

} // namespace single_assignment_detail

// The graph without Phi nodes, and the copies placed for each predecessor.
template <typename D, typename A>
std::pair<GenCFG<Node<D, VarIdentSSA, Tree<A>>>, PhiInfo>
eliminatePhis(const PhiEliminationFacts<TypeOf<A>>& facts,
              GenCFG<Node<D, VarIdentSSA, Tree<A>>> cfg) {
  using Middle = MiddleNode<D, VarIdentSSA, Tree<A>>;
  using namespace single_assignment_detail;
  PhiInfo info;
  auto& blocks = cfg.graph;
  std::vector<compiler::Label> labels;
  for (const auto& [label, block] : blocks)
    labels.push_back(label);
  for (const compiler::Label label : labels) {
    std::vector<Phi> phis;
    std::vector<Middle> others;
    for (auto& m : blocks.at(label).middles) {
      if (const auto* phi = std::get_if<Phi>(&m))
        phis.push_back(*phi);
      else
        others.push_back(std::move(m));
    }
    blocks.at(label).middles = std::move(others);
    for (const Phi& phi : phis) {
      const auto variable = facts.mappingSSA.find(phi.defined);
      if (variable == facts.mappingSSA.end())
        unknownPhiVariable();
      const VarIdent v = variable->second.first;
      if (!alivePhi(facts, label, v))
        continue;
      const auto form = facts.copyForms.find(v);
      if (form == facts.copyForms.end())
        noCopyForm();
      for (auto in = phi.incoming.rbegin(); in != phi.incoming.rend(); ++in) {
        const auto& [predecessor, source] = *in;
        const auto found = blocks.find(predecessor);
        if (found == blocks.end())
          noPredecessorBlock();
        auto& block = found->second;
        const QuitExpr<D, Tree<A>> copy{dctxNode(block.last),
                                        applyCopyForm<A>(form->second, phi.defined, source)};
        const auto at = copyPosition<D, A>(block.middles, block.last);
        block.middles.insert(block.middles.begin() + static_cast<std::ptrdiff_t>(at), copy);
        info.phiMap[predecessor][phi.defined].insert(source);
      }
    }
  }
  return {std::move(cfg), std::move(info)};
}

} // namespace vornale::translator::compiler::il
