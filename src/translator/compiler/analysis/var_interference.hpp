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
#include "translator/compiler/il/tree/extra.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <cstdint>
#include <functional>
#include <map>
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

// A call whose first argument is a variable reference: the parts of the
// call and of the reference.
template <typename A> auto callOnVariable(const il::Tree<A>& tree) {
  using Found = std::optional<std::pair<typename decltype(il::matchCall(tree))::value_type,
                                        typename decltype(il::matchRefVar(tree))::value_type>>;
  const auto call = il::matchCall(tree);
  if (!call)
    return Found{};
  const auto& arguments = std::get<4>(*call);
  if (arguments.empty())
    return Found{};
  const auto reference = il::matchRefVar(arguments.front());
  if (!reference)
    return Found{};
  return Found{std::pair{*call, *reference}};
}

// The variable that a hidden-return call receives its result through: its
// first argument, a pointer variable with the linkage HiddenRefReturn.
template <typename A>
std::optional<il::VarIdent> hiddenReturnVariable(const il::VariableTable& variables,
                                                 const il::Tree<A>& tree) {
  const auto found = callOnVariable(tree);
  if (!found)
    return std::nullopt;
  const auto& [type, ref, v, attributes] = found->second;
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

// Whether a store of the type writes all of a variable of the other: a
// store through an array's decay to a pointer may write one element only.
template <typename Ty> bool storesWholeVariable(const Ty& stored, const Ty& variableType) {
  return typePart(stored) == typePart(variableType);
}

// The variable an assignment of a value of type `stored` defines: a
// variable, or its decay to a pointer when all of it is stored.
template <typename A, typename Ty>
std::optional<il::VarIdent> assignedVariable(const il::VariableTable& variables, const Ty& stored,
                                             const il::Tree<A>& target) {
  const auto decayed = il::matchDecay(target);
  const auto reference = il::matchRefVar(decayed ? std::get<1>(*decayed) : target);
  if (!reference)
    return std::nullopt;
  const il::VarIdent v = std::get<2>(*reference);
  if (decayed && !storesWholeVariable(stored, il::lookupVariable(v, variables).varType))
    return std::nullopt;
  return v;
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
  const auto quitExpr = [untracked, use, &variables](LiveSet live, const T& tree) -> LiveFact {
    // A store or a pass by reference into a whole variable: a tracked one
    // dies here, an untracked one stays live; the value is read either
    // way. A store into a part of a variable is read as a whole.
    const auto assigned = [&](const auto& match) -> std::optional<LiveFact> {
      if (!match)
        return std::nullopt;
      const auto& [type, target, value] = *match;
      const auto v = assignedVariable(variables, type, target);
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

// --- The variable analysis of a function in single assignment form --------------------
//
// Every block is summarised once: the variables it reads and defines, in
// program order (only automatic variables, those without a linker
// symbol, get events), and how often it reads each variable. A backward
// pass then replays the summaries to the live sets at every block's start.
// The interference graph is taken afterwards from one replay of every
// reached block against its final live-out set, so that no edge depends on
// the order in which the pass visited the blocks.

using SSAVar = il::VarIdentSSA;
using SSAFacts = Facts<SSAVar>;
using SSABlockInfo = BlockInfo<SSAVar>;
using UseCounts = std::map<SSAVar, std::int64_t>;
using BlockInfos = std::map<Label, SSABlockInfo>;
using ParameterPairs = std::vector<std::pair<SSAVar, SSAVar>>;

// The running pair of a block's walk: the variables met so far, and the
// block's counts and chain. The walk goes from the block's end to its
// start; the chain is kept with the latest event first, so that putting
// an event in front is a push, and is turned round once, by finishedBlock.
struct BlockScan {
  il::VarIdentSSASet variables;
  UseCounts useCount;
  std::vector<DefUse<SSAVar>> reversedChain;
};

SSABlockInfo finishedBlock(BlockScan scan);

// Whether the variable has no linker symbol; a key the table lacks is an
// internal error.
bool isAutomatic(const il::VariablesSSA& table, SSAVar v);

namespace var_interference_detail {
[[noreturn]] void entryNotEnter();
[[noreturn]] void asmOutputNotAVariable();
[[noreturn]] void noBlockInfo();
} // namespace var_interference_detail

// The parameter pairs of the entry block's Enter statement.
template <typename D, typename T>
const ParameterPairs& entryParams(const GenCFG<il::Node<D, SSAVar, T>>& cfg) {
  const auto* enter = std::get_if<il::Enter<D, SSAVar>>(&enterBlock(cfg));
  if (!enter)
    var_interference_detail::entryNotEnter();
  return enter->pairs;
}

il::VarIdentSSASet entryParamKeys(const ParameterPairs& pairs);

// The SSA variables whose plain variable is address-taken, except the
// sources of the parameter pairs; `parameterKeys` is asked only once some
// variable is address-taken.
il::VarIdentSSASet addressTakenSSA(const il::VarIdentSet& addressTaken,
                                   const il::VariablesSSA& table,
                                   const std::function<il::VarIdentSSASet()>& parameterKeys);

// The variables of a tree's references, in pre-order, repeats kept.
template <typename A> std::vector<SSAVar> treeVariables(const il::Tree<A>& root) {
  std::vector<SSAVar> out;
  std::vector<const il::Tree<A>*> pending{&root};
  while (!pending.empty()) {
    const il::Tree<A>* tree = pending.back();
    pending.pop_back();
    if (const auto reference = il::matchRefVar(*tree))
      out.push_back(std::get<2>(*reference));
    std::vector<const il::Tree<A>*> children;
    il::forEachChild(*tree, [&](const il::Tree<A>& child) { children.push_back(&child); });
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
  return out;
}

// The tree is read: each reference counts, and an automatic one is a Use.
template <typename A>
void recordUses(const il::VariablesSSA& table, BlockScan& scan, const il::Tree<A>& tree) {
  const std::vector<SSAVar> read = treeVariables(tree);
  scan.variables.insert(read.begin(), read.end());
  for (auto it = read.rbegin(); it != read.rend(); ++it) {
    ++scan.useCount[*it];
    if (isAutomatic(table, *it))
      scan.reversedChain.push_back(Use<SSAVar>{*it});
  }
}

// `v` is written from the trees: in program order the trees are read,
// the last first, and then v is defined. A definition is not counted.
template <typename A>
void recordDefinition(const il::VariablesSSA& table, BlockScan& scan, SSAVar v,
                      const std::vector<il::Tree<A>>& trees) {
  scan.variables.insert(v);
  if (isAutomatic(table, v))
    scan.reversedChain.push_back(Def<SSAVar>{v});
  for (const auto& tree : trees)
    recordUses(table, scan, tree);
}

// What a block that leaves the function reads at its end: every automatic
// address-taken variable, ascending, uncounted.
SSABlockInfo exitUses(const il::VariablesSSA& table, const il::VarIdentSSASet& addressTaken);

// The walk's start at a block's last statement.
template <typename D, typename A>
BlockScan lastNodeUses(const il::VariablesSSA& table, const SSABlockInfo& exitSummary,
                       il::VarIdentSSASet variables, const il::LastNode<D, il::Tree<A>>& last) {
  BlockScan scan{std::move(variables), {}, {}};
  if (std::holds_alternative<il::Exit<D>>(last)) {
    scan.useCount = exitSummary._useCount;
    scan.reversedChain.assign(exitSummary._defUseChain.rbegin(), exitSummary._defUseChain.rend());
  } else if (const auto* cond = std::get_if<il::CondJump<D, il::Tree<A>>>(&last)) {
    recordUses(table, scan, cond->condition);
  } else if (const auto* s = std::get_if<il::Switch<D, il::Tree<A>>>(&last)) {
    recordUses(table, scan, s->scrutinee);
  }
  return scan;
}

// Each pair copies its source into its target: in program order, the
// first pair's Use and Def first.
void recordParameterCopies(const il::VariablesSSA& table, BlockScan& scan,
                           const ParameterPairs& pairs);

// The outputs are written, in operand order, after the inputs are read;
// an output that is not a variable is the internal error "inline assembly
// output is not a variable".
template <typename A>
void recordInlineAssembly(const il::VariablesSSA& table, BlockScan& scan,
                          const std::vector<il::AssemblyOperand<A>>& outputs,
                          const std::vector<il::AssemblyOperand<A>>& inputs) {
  for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
    const auto reference = il::matchRefVar(std::get<2>(*it));
    if (!reference)
      var_interference_detail::asmOutputNotAVariable();
    const SSAVar v = std::get<2>(*reference);
    scan.variables.insert(v);
    if (isAutomatic(table, v))
      scan.reversedChain.push_back(Def<SSAVar>{v});
  }
  for (const auto& input : inputs)
    recordUses(table, scan, std::get<2>(input));
}

// A call that returns through a hidden first argument, a plain reference
// to the result variable: the variable, the callee and the other arguments.
template <typename A> struct HiddenResultCall {
  SSAVar result;
  il::Tree<A> callee;
  std::vector<il::Tree<A>> arguments;
};

template <typename A>
std::optional<HiddenResultCall<A>> matchHiddenResultCall(const il::Tree<A>& tree) {
  const auto found = var_interference_detail::callOnVariable(tree);
  if (!found || std::holds_alternative<il::NoHidden>(std::get<1>(found->first)))
    return std::nullopt;
  const auto& [call, reference] = *found;
  const auto& arguments = std::get<4>(call);
  return HiddenResultCall<A>{std::get<2>(reference), std::get<3>(call),
                             std::vector<il::Tree<A>>(arguments.begin() + 1, arguments.end())};
}

// The events of one statement's tree: a store into a whole variable (the
// value read, then the variable defined), a hidden-result call, inline
// assembly, or else a read of the whole tree.
template <typename A>
void recordStatement(const il::VariablesSSA& table, BlockScan& scan, const il::Tree<A>& tree) {
  const auto stored = [&](const auto& match) {
    if (!match)
      return false;
    const auto& [type, destination, value] = *match;
    auto [base, further] = il::underlyingAdrExpr(destination);
    const auto reference = il::matchRefVar(base);
    if (!reference)
      return false;
    // A store into an element or a field of v leaves the rest of v as it
    // was: v stays live above it, so the store is read as a whole. Through
    // v's decay to a pointer only a store of all of v defines it.
    if (!further.empty() || !(il::matchRefVar(destination) || il::matchDecay(destination)))
      return false;
    if (il::matchDecay(destination) &&
        !var_interference_detail::storesWholeVariable(
            type, il::lookupSSAVariable(std::get<2>(*reference), table).second.varType))
      return false;
    std::vector<il::Tree<A>> read{value};
    read.insert(read.end(), further.begin(), further.end());
    recordDefinition(table, scan, std::get<2>(*reference), read);
    return true;
  };
  if (stored(il::matchStore(tree)) || stored(il::matchByRef(tree)) ||
      stored(il::matchMoveLong(tree)) || stored(il::matchMovePart(tree)))
    return;
  if (const auto call = matchHiddenResultCall(tree)) {
    std::vector<il::Tree<A>> read{call->callee};
    read.insert(read.end(), call->arguments.begin(), call->arguments.end());
    recordDefinition(table, scan, call->result, read);
    return;
  }
  if (const auto assembly = il::matchInlineAssembly(tree)) {
    recordInlineAssembly(table, scan, std::get<3>(*assembly), std::get<4>(*assembly));
    return;
  }
  recordUses(table, scan, tree);
}

// The middle statements recorded on top of what the last one started, the
// last statement first.
template <typename D, typename A>
void walkNodes(const il::VariablesSSA& table, BlockScan& scan,
               const std::vector<il::MiddleNode<D, SSAVar, il::Tree<A>>>& middles) {
  using T = il::Tree<A>;
  for (auto it = middles.rbegin(); it != middles.rend(); ++it) {
    if (const auto* enter = std::get_if<il::Enter<D, SSAVar>>(&*it))
      recordParameterCopies(table, scan, enter->pairs);
    else if (const auto* quit = std::get_if<il::QuitExpr<D, T>>(&*it))
      recordStatement(table, scan, quit->tree);
    else if (const auto* returned = std::get_if<il::Return<D, T>>(&*it))
      recordUses(table, scan, returned->tree);
    else
      var_interference_detail::phiReached();
  }
}

// The summary of every block, in ascending label order, and every
// variable that a statement reads or defines.
template <typename D, typename A>
std::pair<il::VarIdentSSASet, BlockInfos>
collectBlockInfos(const GenCFG<il::Node<D, SSAVar, il::Tree<A>>>& cfg,
                  const il::VariablesSSA& table, const il::VarIdentSSASet& addressTaken) {
  const SSABlockInfo exitSummary = exitUses(table, addressTaken);
  il::VarIdentSSASet variables;
  BlockInfos infos;
  for (const auto& [label, block] : cfg.graph) {
    BlockScan scan = lastNodeUses<D, A>(table, exitSummary, std::move(variables), block.last);
    walkNodes<D, A>(table, scan, block.middles);
    variables = std::move(scan.variables);
    infos.emplace_hint(infos.end(), label, finishedBlock(std::move(scan)));
  }
  return {std::move(variables), std::move(infos)};
}

struct UsageCounts {
  UseCounts usageCount;
  std::map<Label, UseCounts> usageCountBlock;
};

// The reads per block and in all, without the sources of parameter copies
// whose targets are never read.
UsageCounts countUsages(Label entry, const ParameterPairs& pairs, const BlockInfos& infos);

// The interference map after a definition of `v` with `live` live after it:
// v and each of them interfere, besides what the map held. An array or a
// struct keeps one version for all its definitions, so an edge that a later
// definition of it found must stay when an earlier one is met.
InterferenceGraph<SSAVar> addDefinition(SSAVar v, InterferenceGraph<SSAVar> map,
                                        const std::set<SSAVar>& live);

// Nothing inside the function defines the values live where it starts
// (`atStart`), nor the incoming values of its parameters: they all hold
// their values together there. An array or a struct that the function
// fills element by element is one of them, since a store into a part reads
// the rest. Every value live there and every automatic parameter's
// incoming value interfere pairwise, so that no layout merges two of them.
void relateValuesAtStart(InterferenceGraph<SSAVar>& graph, const il::VariablesSSA& table,
                         const ParameterPairs& pairs, std::set<SSAVar> atStart);

// The fact at a block's start from the fact at its end, by its chain.
SSAFacts blockTransfer(const BlockInfos& infos, Label label, const SSAFacts& atEnd);

// `from` united into `into`: the live sets, and the interference maps key
// by key.
void uniteFacts(SSAFacts& into, const SSAFacts& from);

// The live set of blockTransfer alone, without the edges.
std::set<SSAVar> liveAtBlockStart(const BlockInfos& infos, Label label, std::set<SSAVar> live);

// Facts unite; a change only when the live set grows.
DataflowLattice<SSAFacts> interferenceLattice();

// The union of the facts at the starts of the blocks `last` goes to.
template <typename D, typename T>
SSAFacts lastNodeFacts(const il::LastNode<D, T>& last, const FactBase<SSAFacts>& facts) {
  SSAFacts out;
  const auto add = [&](Label label) {
    if (const auto it = facts.find(label); it != facts.end())
      uniteFacts(out, it->second);
  };
  std::visit(
      [&](const auto& s) {
        using S = std::remove_cvref_t<decltype(s)>;
        if constexpr (std::is_same_v<S, il::Jump<D>>) {
          add(s.target);
        } else if constexpr (std::is_same_v<S, il::CondJump<D, T>>) {
          add(s.target);
          add(s.fallThrough);
        } else if constexpr (std::is_same_v<S, il::Switch<D, T>>) {
          for (const Label label : switchLabels(s.switchData))
            add(label);
        }
      },
      last);
  return out;
}

// The variables live at the end of a block: those at the starts of its
// successors that have a fact.
template <typename D, typename T>
std::set<SSAVar> liveAtBlockExit(const il::LastNode<D, T>& last, const FactBase<SSAFacts>& facts) {
  return lastNodeFacts(last, facts)._alive;
}

// The variable facts of a function in single assignment form without
// phis. `addressTaken` are the plain variables whose address is taken.
template <typename D, typename A, typename L, typename LR, typename FR>
VariablesInfo<SSAVar> varAnalysis(const il::VarIdentSet& addressTaken,
                                  const Function<GenCFG<il::Node<D, SSAVar, il::Tree<A>>>,
                                                 il::VariablesSSA, L, LR, FR>& function) {
  using N = il::Node<D, SSAVar, il::Tree<A>>;
  const GenCFG<N>& cfg = function._funCFG;
  const il::VariablesSSA& table = function._functionVariables;
  const il::VarIdentSSASet addressTakenSet =
      addressTakenSSA(addressTaken, table, [&] { return entryParamKeys(entryParams(cfg)); });
  auto [allAutos, infos] = collectBlockInfos<D, A>(cfg, table, addressTakenSet);
  UsageCounts counts = countUsages(cfg.entry, entryParams(cfg), infos);

  const BackwardTransfer<N, SSAFacts> transfer{
      // The pass settles the live sets alone: the edges come from the
      // replay below, so the facts carry no maps from block to block.
      [&infos](const FirstOf<N>& first, const SSAFacts& fact) {
        const Label label = NodeTraits<N>::entryLabel(first);
        return SSAFacts{liveAtBlockStart(infos, label, fact._alive), {}};
      },
      [](const MiddleOf<N>&, const SSAFacts& fact) { return fact; },
      [](const LastOf<N>& last, const FactBase<SSAFacts>& facts) {
        return lastNodeFacts<D, il::Tree<A>>(last, facts);
      }};
  const FactBase<SSAFacts> facts =
      dataflowPassBwd(cfg, {{cfg.entry, emptyFacts<SSAVar>}},
                      BackwardPass<N, SSAFacts>{interferenceLattice(), transfer})
          .second;

  VariablesInfo<SSAVar> info;
  for (const auto& [label, fact] : facts) {
    info.liveEntryBlock.emplace_hint(info.liveEntryBlock.end(), label, fact._alive);
    const std::set<SSAVar> liveOut =
        liveAtBlockExit<D, il::Tree<A>>(cfg.graph.at(label).last, facts);
    for (const auto& [v, others] :
         blockTransfer(infos, label, SSAFacts{liveOut, {}})._varInterference)
      info.interferenceGraph[v].insert(others.begin(), others.end());
  }
  if (const auto start = facts.find(cfg.entry); start != facts.end())
    relateValuesAtStart(info.interferenceGraph, table, entryParams(cfg), start->second._alive);
  for (const auto& [label, block] : cfg.graph)
    info.liveExitBlock.emplace_hint(info.liveExitBlock.end(), label,
                                    liveAtBlockExit<D, il::Tree<A>>(block.last, facts));
  auto queries = interferenceQueries(info.interferenceGraph);
  info.interfers = std::move(queries.interfers);
  info.sharables = std::move(queries.sharables);
  info.usageCount = std::move(counts.usageCount);
  info.usageCountBlock = std::move(counts.usageCountBlock);
  info.allAutos = std::move(allAutos);
  info.addressTakenSetSSA = addressTakenSet;
  return info;
}

} // namespace vornale::translator::compiler::analysis
