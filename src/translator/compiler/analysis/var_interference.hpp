#pragma once
// Which variables are live at the start and the end of every block of a
// function body whose trees refer to plain variables, by a backward
// data-flow pass over its statements.
//
// Variables of the caller's untracked set (those whose address is taken)
// are never killed by a store or a parameter copy, only by an
// inline-assembly output, and once a tree of the function refers to one it
// is live at the end and before every return: the bottom fact holds them.
//
// Three places are sound where a literal reading would lose reads: a store
// into an untracked variable still reads its value tree; a parameter copy
// into an untracked variable reads its source; inline assembly kills its
// outputs before it reads its inputs, so an in/out operand stays live.

#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::analysis {

using LiveSet = std::set<il::VarIdent>;
using LiveFact = WorkSet<il::VarIdent>;

namespace var_interference_detail {
[[noreturn]] void phiReached();
[[noreturn]] void outputNotAVariable();
[[noreturn]] void noBlock();
[[noreturn]] void noLiveEntry();

// The variable that a hidden-return call receives its result through: its
// first argument, a pointer variable with the linkage HiddenRefReturn.
template <typename A>
std::optional<il::VarIdent> hiddenReturnVariable(const il::VariableTable& variables,
                                                 const il::Tree<A>& tree) {
  const auto call = il::matchCall(tree);
  if (!call)
    return std::nullopt;
  const auto& arguments = std::get<4>(*call);
  if (arguments.empty())
    return std::nullopt;
  const auto reference = il::matchRefVar(arguments.front());
  if (!reference)
    return std::nullopt;
  const auto& [type, ref, v, attributes] = *reference;
  if (!std::holds_alternative<Pointer<NoAnnotation>>(desugar(type).rawTypePart))
    return std::nullopt;
  if (!std::holds_alternative<HiddenRefReturn>(il::lookupVariable(v, variables).varLinkage))
    return std::nullopt;
  return v;
}

// The variables that a hidden-return call above a node keeps out of its
// reads, innermost first.
struct Hidden {
  il::VarIdent variable;
  std::shared_ptr<const Hidden> outer;
};

inline bool hiddenAbove(const std::shared_ptr<const Hidden>& hidden, il::VarIdent v) {
  for (const Hidden* h = hidden.get(); h; h = h->outer.get())
    if (h->variable == v)
      return true;
  return false;
}

// The variable an assignment stores to: a variable, or its decay to a
// pointer.
template <typename A> std::optional<il::VarIdent> assignedVariable(const il::Tree<A>& target) {
  const auto decayed = il::matchDecay(target);
  const auto reference = il::matchRefVar(decayed ? std::get<1>(*decayed) : target);
  if (!reference)
    return std::nullopt;
  return std::get<2>(*reference);
}

} // namespace var_interference_detail

// The variables that the tree reads: those of its variable leaves, except
// that a hidden-return call does not read its hidden variable anywhere
// below it. The table is consulted only for a call of that shape.
template <typename A>
LiveSet treeUses(const il::VariableTable& variables, const il::Tree<A>& root) {
  using namespace var_interference_detail;
  LiveSet uses;
  // A pre-order walk from a stack of its own, for trees of any depth.
  std::vector<std::pair<const il::Tree<A>*, std::shared_ptr<const Hidden>>> pending{{&root, {}}};
  while (!pending.empty()) {
    auto [tree, hidden] = std::move(pending.back());
    pending.pop_back();
    if (const auto reference = il::matchRefVar(*tree)) {
      const il::VarIdent v = std::get<2>(*reference);
      if (!hiddenAbove(hidden, v))
        uses.insert(v);
      continue;
    }
    if (const auto v = hiddenReturnVariable(variables, *tree))
      hidden = std::make_shared<const Hidden>(Hidden{*v, hidden});
    il::forEachChild(*tree,
                     [&](const il::Tree<A>& child) { pending.emplace_back(&child, hidden); });
  }
  return uses;
}

// The live set with the tree's reads added.
template <typename A>
LiveSet useTree(const il::VariableTable& variables, LiveSet live, const il::Tree<A>& tree) {
  live.merge(treeUses(variables, tree));
  return live;
}

// The untracked variables that some variable leaf of the graph's trees
// names.
template <typename D, typename A>
LiveSet baseLiveSet(const il::VarIdentSet& untracked,
                    const GenCFG<il::Node<D, il::VarIdent, il::Tree<A>>>& cfg) {
  return il::foldTrees(
      [&](const il::Tree<A>& root, LiveSet base) {
        std::vector<const il::Tree<A>*> pending{&root};
        while (!pending.empty()) {
          const il::Tree<A>* tree = pending.back();
          pending.pop_back();
          if (const auto reference = il::matchRefVar(*tree)) {
            if (untracked.contains(std::get<2>(*reference)))
              base.insert(std::get<2>(*reference));
          }
          il::forEachChild(*tree, [&](const il::Tree<A>& child) { pending.push_back(&child); });
        }
        return base;
      },
      LiveSet{}, cfg);
}

// Bottom is the base live set; the join unites, and changes exactly when
// the union grows.
inline DataflowLattice<LiveFact> liveLattice(const LiveSet& base) {
  return {"Variables interference graph", LiveFact{base, {}},
          [](Label, const LiveFact& old, const LiveFact& fresh) {
            LiveSet joined = old.live;
            joined.insert(fresh.live.begin(), fresh.live.end());
            const bool changed = joined.size() > old.live.size();
            return Joined<LiveFact>{changed, LiveFact{std::move(joined), {}}};
          }};
}

// The transfers of the liveness pass, from the fact after a statement to
// the fact before it. They refer to the variable table, which must outlive
// them.
template <typename D, typename A>
BackwardTransfer<il::Node<D, il::VarIdent, il::Tree<A>>, LiveFact>
liveTransfer(const il::VarIdentSet& untracked, const il::VariableTable& variables,
             const LiveSet& base) {
  using namespace var_interference_detail;
  using T = il::Tree<A>;
  using N = il::Node<D, il::VarIdent, T>;
  const auto use = [&variables](LiveSet live, const T& tree) {
    return LiveFact{useTree(variables, std::move(live), tree), {}};
  };
  const auto factOf = [base](const FactBase<LiveFact>& facts, Label label) -> const LiveSet& {
    const auto it = facts.find(label);
    return it == facts.end() ? base : it->second.live;
  };
  const auto quitExpr = [untracked, use](LiveSet live, const T& tree) -> LiveFact {
    // A store or a pass by reference into a variable: a tracked one dies
    // here, an untracked one stays live; the value is read either way.
    const auto assigned = [&](const auto& match) -> std::optional<LiveFact> {
      if (!match)
        return std::nullopt;
      const auto& [type, target, value] = *match;
      const auto v = assignedVariable(target);
      if (!v)
        return std::nullopt;
      if (!untracked.contains(*v))
        live.erase(*v);
      return use(std::move(live), value);
    };
    if (auto fact = assigned(il::matchStore(tree)))
      return std::move(*fact);
    if (auto fact = assigned(il::matchByRef(tree)))
      return std::move(*fact);
    if (const auto assembly = il::matchInlineAssembly(tree)) {
      const auto& outputs = std::get<3>(*assembly);
      for (const auto& output : outputs) {
        const auto reference = il::matchRefVar(std::get<2>(output));
        if (!reference)
          outputNotAVariable();
        live.erase(std::get<2>(*reference));
      }
      for (const auto& input : std::get<4>(*assembly))
        live = use(std::move(live), std::get<2>(input)).live;
      return LiveFact{std::move(live), {}};
    }
    return use(std::move(live), tree);
  };
  return {[](const FirstOf<N>&, const LiveFact& fact) { return fact; },
          [untracked, use, quitExpr, base](const MiddleOf<N>& node, const LiveFact& fact) {
            return std::visit(
                [&](const auto& s) -> LiveFact {
                  using S = std::remove_cvref_t<decltype(s)>;
                  if constexpr (std::is_same_v<S, il::Enter<D, il::VarIdent>>) {
                    LiveSet live = fact.live;
                    for (auto it = s.pairs.rbegin(); it != s.pairs.rend(); ++it) {
                      const auto& [x, y] = *it;
                      if (untracked.contains(y)) {
                        live.insert(x);
                      } else if (live.contains(y)) {
                        live.erase(y);
                        live.insert(x);
                      }
                    }
                    return LiveFact{std::move(live), {}};
                  } else if constexpr (std::is_same_v<S, il::QuitExpr<D, T>>) {
                    return quitExpr(fact.live, s.tree);
                  } else if constexpr (std::is_same_v<S, il::Return<D, T>>) {
                    return use(base, s.tree);
                  } else {
                    phiReached();
                  }
                },
                node);
          },
          [use, factOf, base](const LastOf<N>& node, const FactBase<LiveFact>& facts) {
            return std::visit(
                [&](const auto& s) -> LiveFact {
                  using S = std::remove_cvref_t<decltype(s)>;
                  if constexpr (std::is_same_v<S, il::Exit<D>>) {
                    return LiveFact{base, {}};
                  } else if constexpr (std::is_same_v<S, il::Jump<D>>) {
                    return LiveFact{factOf(facts, s.target), {}};
                  } else if constexpr (std::is_same_v<S, il::CondJump<D, T>>) {
                    LiveSet live = factOf(facts, s.target);
                    const LiveSet& other = factOf(facts, s.fallThrough);
                    live.insert(other.begin(), other.end());
                    return use(std::move(live), s.condition);
                  } else {
                    LiveSet live;
                    for (const Label label : switchLabels(s.switchData)) {
                      const LiveSet& target = factOf(facts, label);
                      live.insert(target.begin(), target.end());
                    }
                    return use(std::move(live), s.scrutinee);
                  }
                },
                node);
          }};
}

// The variables live at the start and the end of every block reachable
// from the entry. Both maps are complete when this returns: a successor
// without a block fails here.
template <typename D, typename A, typename L, typename LR, typename FR>
LiveInfo<il::VarIdent> varLive(const il::VarIdentSet& untracked,
                               const Function<GenCFG<il::Node<D, il::VarIdent, il::Tree<A>>>,
                                              il::VariableTable, L, LR, FR>& function) {
  using N = il::Node<D, il::VarIdent, il::Tree<A>>;
  const GenCFG<N>& cfg = function._funCFG;
  const LiveSet base = baseLiveSet(untracked, cfg);
  const BackwardPass<N, LiveFact> pass{
      liveLattice(base), liveTransfer<D, A>(untracked, function._functionVariables, base)};
  const FactBase<LiveFact> facts =
      dataflowPassBwd(cfg, {{cfg.entry, LiveFact{base, {}}}}, pass).second;
  LiveInfo<il::VarIdent> info;
  for (const auto& [label, fact] : facts)
    info.liveEntry.emplace_hint(info.liveEntry.end(), label, fact.live);
  for (const auto& [label, live] : info.liveEntry) {
    const auto block = cfg.graph.find(label);
    if (block == cfg.graph.end())
      var_interference_detail::noBlock();
    LiveSet exit;
    for (const Label successor : NodeTraits<N>::successors(block->second.last)) {
      const auto alive = info.liveEntry.find(successor);
      if (alive == info.liveEntry.end())
        var_interference_detail::noLiveEntry();
      exit.insert(alive->second.begin(), alive->second.end());
    }
    info.liveExit.emplace_hint(info.liveExit.end(), label, std::move(exit));
  }
  return info;
}

} // namespace vornale::translator::compiler::analysis
