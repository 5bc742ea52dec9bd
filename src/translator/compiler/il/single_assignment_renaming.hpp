#pragma once
// The renaming walk of the conversion to single assignment form: the blocks
// in dominator-tree order, each read becoming the identifier of the
// variable's current version and each definition making a new version, the
// phis of a block numbered before its statements and their operands filled
// in from each predecessor as it is walked. A read that no definition
// reaches gets a version of its own and, when it reads the value of a
// local without a linker symbol, the diagnostic "reading uninitialized
// variable".

#include "common/loc.hpp"
#include "translator/compiler/analysis/dominator.hpp"
#include "translator/compiler/diagnostics.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/single_assignment.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/tree_values.hpp"
#include "translator/compiler/il/variable.hpp"

#include <cstddef>
#include <map>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

// The diagnostics of a conversion, oldest first.
using PositionedDiagnostics = std::vector<std::pair<common::Pos<>, Diagnostic>>;

// What the statements of one block thread from one to the next.
struct StatementState {
  Versions versions;
  SSAIdRecord record;
  PositionedDiagnostics diagnostics;
};

// The inputs that stay fixed during one walk.
template <typename N> struct RenamingInputs {
  const BlockMap<N>& blocks;
  const analysis::DominatorChildren& children;
  const RenamingClasses& classes;
  const VariableTable& functionVariables;
};

template <typename N> struct RenamedBlocks;

template <typename D, typename F, typename R, typename T>
struct RenamedBlocks<Node<D, VarIdent, Tree<TreeAttribute<F, R, T, VarIdent>>>> {
  using Type = BlockMap<Node<D, VarIdentSSA, Tree<TreeAttribute<F, R, T, VarIdentSSA>>>>;
};

// The walk's state: the blocks renamed so far, the placement with the
// operands of blocks not yet visited, the phis of the visited blocks, and
// the statement state.
template <typename N> struct WalkState {
  typename RenamedBlocks<N>::Type renamed;
  PhiPlacement placement;
  PhiDefinitions definitions;
  StatementState statements;
};

namespace single_assignment_detail {

[[noreturn]] void noBlockToRename();
[[noreturn]] void phiBeforeRenaming();
[[noreturn]] void parameterWithoutVersion();
[[noreturn]] void outputNotAReference();
[[noreturn]] void unknownPhiTarget();

// The next version of `v` and its identifier, both recorded in `state`.
inline VarIdentSSA newVersionIdentifier(const RenamingClasses& classes, VarIdent v,
                                        StatementState& state) {
  auto [version, versions] = nextVersion(classes, v, std::move(state.versions));
  state.versions = std::move(versions);
  auto [ident, record] = ssaIdentifierOf(v, version, std::move(state.record));
  state.record = std::move(record);
  return ident;
}

// The variable whose address `address` is: a reference, or an address
// offset from one.
template <typename A> std::optional<VarIdent> addressedVariable(Tree<A> address) {
  for (;;) {
    if (const auto ref = matchRefVar(address))
      return std::get<2>(*ref);
    if (const auto sum = matchAddPtr(address)) {
      address = Tree<A>(std::get<2>(*sum));
      continue;
    }
    if (const auto difference = matchSubPtr(address)) {
      address = Tree<A>(std::get<1>(*difference));
      continue;
    }
    return std::nullopt;
  }
}

// The variables whose values the tree reads through a dereference of
// their address.
template <typename A> std::set<VarIdent> dereferencedVariables(const Tree<A>& tree) {
  std::set<VarIdent> out;
  std::vector<Tree<A>> pending{tree};
  while (!pending.empty()) {
    Tree<A> current = std::move(pending.back());
    pending.pop_back();
    if (const auto deref = matchDeref(current))
      if (const auto v = addressedVariable(Tree<A>(std::get<1>(*deref))))
        out.insert(*v);
    forEachChild(current, [&](const Tree<A>& child) { pending.push_back(child); });
  }
  return out;
}

template <typename F, typename R, typename T>
using SSATree = Tree<TreeAttribute<F, R, T, VarIdentSSA>>;

// Every variable occurrence of the tree, in value order, replaced by the
// identifier of its current version; see the header comment for reads no
// definition reaches.
template <typename F, typename R, typename T>
SSATree<F, R, T> renameUses(const RenamingClasses& classes, const VariableTable& variables,
                            StatementState& state, const common::Pos<>& position,
                            const Tree<TreeAttribute<F, R, T, VarIdent>>& tree) {
  using A = TreeAttribute<F, R, T, VarIdent>;
  std::optional<std::set<VarIdent>> dereferenced;
  PositionedDiagnostics found;
  const auto use = [&](const VarIdent& v) {
    if (const auto current = currentVersion(state.versions.stacks, v)) {
      auto [ident, record] = ssaIdentifierOf(v, *current, std::move(state.record));
      state.record = std::move(record);
      return ident;
    }
    const VarIdentSSA ident = newVersionIdentifier(classes, v, state);
    const Variable& variable = lookupVariable(v, variables);
    if (!variable.varSymbol && !classes.exempt.contains(v)) {
      if (!dereferenced)
        dereferenced = dereferencedVariables(tree);
      if (dereferenced->contains(v))
        found.emplace_back(position, VarReadBeforeWrite{v});
    }
    return ident;
  };
  SSATree<F, R, T> renamed =
      mapValues(tree, [&](const A& attribute) { return mapValues(attribute, use); });
  state.diagnostics.insert(state.diagnostics.end(), found.rbegin(), found.rend());
  return renamed;
}

// The reference to a variable that a definition stores into, directly or
// through its decay to a pointer.
template <typename A> std::optional<Tree<A>> definedReference(const Tree<A>& target) {
  if (matchRefVar(target))
    return target;
  if (const auto decayed = matchDecay(target))
    if (matchRefVar(std::get<1>(*decayed)))
      return Tree<A>(std::get<1>(*decayed));
  return std::nullopt;
}

template <typename F, typename R, typename T, typename D>
SSATree<F, R, T> renameQuitTree(const RenamingClasses& classes, const VariableTable& variables,
                                StatementState& state, const D& dctx,
                                const Tree<TreeAttribute<F, R, T, VarIdent>>& tree) {
  using A = TreeAttribute<F, R, T, VarIdent>;
  using B = TreeAttribute<F, R, T, VarIdentSSA>;
  const auto uses = [&](const Tree<A>& t) {
    return renameUses(classes, variables, state, dctx._sourceLoc, t);
  };
  const auto definedAs = [&](const Tree<A>& reference) {
    const auto& [rt, ref, v, attrs] = *matchRefVar(reference);
    return pattern::RefVar<B>(rt, ref, newVersionIdentifier(classes, v, state), attrs);
  };
  // A store into a variable: the value is read before the new version.
  const auto store = [&](const auto& match, auto build) -> std::optional<SSATree<F, R, T>> {
    if (!match)
      return std::nullopt;
    const auto& [type, target, value] = *match;
    const auto reference = definedReference(target);
    if (!reference)
      return std::nullopt;
    SSATree<F, R, T> renamedValue = uses(value);
    SSATree<F, R, T> renamedTarget = definedAs(*reference);
    // The decay stays: through it a store may write one element only, which
    // the analyses after the conversion must still see.
    if (const auto decayed = matchDecay(target))
      renamedTarget = pattern::Decay<B>(std::get<0>(*decayed), std::move(renamedTarget));
    return build(type, std::move(renamedTarget), std::move(renamedValue));
  };
  if (auto s = store(matchStore(tree), pattern::Store<B>))
    return *std::move(s);
  if (auto s = store(matchMovePart(tree), pattern::MovePart<B>))
    return *std::move(s);
  if (auto s = store(matchMoveLong(tree), pattern::MoveLong<B>))
    return *std::move(s);
  if (const auto assembly = matchInlineAssembly(tree)) {
    const auto& [type, flag, text, outputs, inputs, clobbers] = *assembly;
    std::vector<AssemblyOperand<B>> renamedInputs;
    for (const auto& [constraint, name, operand] : inputs)
      renamedInputs.emplace_back(constraint, name, uses(operand));
    std::vector<AssemblyOperand<B>> renamedOutputs;
    for (const auto& [constraint, name, operand] : outputs) {
      if (!matchRefVar(operand))
        outputNotAReference();
      renamedOutputs.emplace_back(constraint, name, definedAs(operand));
    }
    return pattern::InlineAssembly<B>(type, flag, text, std::move(renamedOutputs),
                                      std::move(renamedInputs), clobbers);
  }
  return uses(tree);
}

// The incoming and body identifiers of the parameter `x`: the next two of
// the supply, whatever `x` had before.
std::pair<VarIdentSSA, VarIdentSSA> renameParameter(const RenamingClasses& classes, VarIdent x,
                                                    StatementState& state);

// The identifier flowing into a phi of `v` from a block whose walk ended
// with `endStacks`; a variable without a version there gets a new one.
VarIdentSSA phiOperand(const RenamingClasses& classes, VarIdent v,
                       const IntMap<VersionStack>& endStacks, StatementState& state);

template <typename D, typename F, typename R, typename T> struct StatementRenamer {
  using A = TreeAttribute<F, R, T, VarIdent>;
  using B = TreeAttribute<F, R, T, VarIdentSSA>;
  using From = Node<D, VarIdent, Tree<A>>;
  using To = Node<D, VarIdentSSA, Tree<B>>;

  const RenamingClasses& classes;
  const VariableTable& variables;
  StatementState& state;

  SSATree<F, R, T> uses(const D& dctx, const Tree<A>& tree) const {
    return renameUses(classes, variables, state, dctx._sourceLoc, tree);
  }

  MiddleOf<To> operator()(const Enter<D, VarIdent>& s) const {
    std::vector<std::pair<VarIdentSSA, VarIdentSSA>> pairs;
    for (const auto& [x, y] : s.pairs)
      pairs.push_back(renameParameter(classes, x, state));
    return Enter<D, VarIdentSSA>{s.dctx, std::move(pairs)};
  }
  MiddleOf<To> operator()(const QuitExpr<D, Tree<A>>& s) const {
    return QuitExpr<D, Tree<B>>{s.dctx, renameQuitTree(classes, variables, state, s.dctx, s.tree)};
  }
  MiddleOf<To> operator()(const Return<D, Tree<A>>& s) const {
    return Return<D, Tree<B>>{s.dctx, uses(s.dctx, s.tree)};
  }
  MiddleOf<To> operator()(const Phi&) const { phiBeforeRenaming(); }

  LastOf<To> operator()(const Exit<D>& s) const { return s; }
  LastOf<To> operator()(const Jump<D>& s) const { return s; }
  LastOf<To> operator()(const CondJump<D, Tree<A>>& s) const {
    return CondJump<D, Tree<B>>{s.dctx, s.sense, uses(s.dctx, s.condition), s.target,
                                s.fallThrough};
  }
  LastOf<To> operator()(const Switch<D, Tree<A>>& s) const {
    return Switch<D, Tree<B>>{s.dctx, uses(s.dctx, s.scrutinee), s.switchData};
  }

  Block<To> block(const Block<From>& b) const {
    std::vector<MiddleOf<To>> middles;
    middles.reserve(b.middles.size());
    for (const auto& m : b.middles)
      middles.push_back(std::visit(*this, m));
    return {b.first, std::move(middles), std::visit(*this, b.last)};
  }
};

template <typename N> struct WalkOf;
template <typename D, typename F, typename R, typename T>
struct WalkOf<Node<D, VarIdent, Tree<TreeAttribute<F, R, T, VarIdent>>>> {
  using Renamer = StatementRenamer<D, F, R, T>;
};

// Steps before the children of `label`: its phis numbered, its block
// renamed and stored, and the operands it gives its successors' phis.
template <typename N>
void visitBlock(const RenamingInputs<N>& inputs, compiler::Label label, WalkState<N>& state) {
  StatementState& statements = state.statements;
  if (const auto placed = state.placement.find(label); placed != state.placement.end()) {
    VarIdentSSAMap<PhiOperands> phis;
    for (auto it = placed->second.rbegin(); it != placed->second.rend(); ++it)
      phis.emplace(newVersionIdentifier(inputs.classes, it->first, statements), it->second);
    state.definitions.insert_or_assign(label, std::move(phis));
  }
  const auto found = inputs.blocks.find(label);
  if (found == inputs.blocks.end())
    noBlockToRename();
  const Block<N>& block = found->second;
  const typename WalkOf<N>::Renamer renamer{inputs.classes, inputs.functionVariables, statements};
  state.renamed.insert_or_assign(label, renamer.block(block));
  const auto endStacks = statements.versions.stacks;
  const auto operand = [&](VarIdent v) {
    return phiOperand(inputs.classes, v, endStacks, statements);
  };
  for (const compiler::Label successor : NodeTraits<N>::successors(block.last)) {
    if (const auto defined = state.definitions.find(successor);
        defined != state.definitions.end()) {
      for (auto& [target, operands] : defined->second) {
        const auto variable = statements.record.mappingSSA.find(target);
        if (variable == statements.record.mappingSSA.end())
          unknownPhiTarget();
        operands.insert_or_assign(label, operand(variable->second.first));
      }
    } else if (const auto placed = state.placement.find(successor);
               placed != state.placement.end()) {
      for (auto& [v, operands] : placed->second)
        operands.insert_or_assign(label, operand(v));
    }
  }
}

} // namespace single_assignment_detail

// The walk over the dominator tree below `root`. Each child starts from the
// version stacks its parent had after its own block; the counters, the
// record and the diagnostics run on through the whole walk. The walk keeps
// its own stack, so chains of any length are walked.
template <typename N>
WalkState<N> renameBlocks(const RenamingInputs<N>& inputs, compiler::Label root,
                          WalkState<N> state) {
  struct Frame {
    IntMap<VersionStack> given;
    IntMap<VersionStack> afterBlock;
    const std::vector<compiler::Label>* children;
    std::size_t next = 0;
  };
  static const std::vector<compiler::Label> noChildren;
  std::vector<Frame> frames;
  const auto enter = [&](compiler::Label label) {
    auto given = state.statements.versions.stacks;
    single_assignment_detail::visitBlock(inputs, label, state);
    const auto children = inputs.children.find(label);
    frames.push_back(Frame{std::move(given), state.statements.versions.stacks,
                           children == inputs.children.end() ? &noChildren : &children->second});
  };
  enter(root);
  while (!frames.empty()) {
    Frame& top = frames.back();
    if (top.next < top.children->size()) {
      state.statements.versions.stacks = top.afterBlock;
      enter((*top.children)[top.next++]);
    } else {
      state.statements.versions.stacks = std::move(top.given);
      frames.pop_back();
    }
  }
  return state;
}

} // namespace vornale::translator::compiler::il
