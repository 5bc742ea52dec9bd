#pragma once
// The first half of the conversion of a function's control-flow graph to
// single assignment form: the bookkeeping of versions and their
// identifiers, which variables are renamed, where each variable is
// assigned, the placement of phis on the iterated dominance frontiers of
// those blocks, and the insertion of the Phi statements once the renaming
// has numbered them.
//
// Exempt variables (with a linker symbol, or of a type that is not a
// scalar) keep one version; they are placed like the others and their phis
// are left for phi elimination to drop.

#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/tree/pattern.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/ref_ident.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/label.hpp"
#include "translator/compiler/supply.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::il {

struct SSAIdRecord {
  // Where the next identifier comes from.
  Supply idSSAs;
  // The variable and version of every identifier handed out.
  VarIdentSSAMap<std::pair<VarIdent, std::int64_t>> mappingSSA;
  // The identifier of every (variable, version) handed out.
  VarIdentMap<std::map<std::int64_t, VarIdentSSA>> reverseMapping;
  // The identifiers of the parameters' values on entry.
  VarIdentSSASet parameterVariables;
};

// For each predecessor block, for each phi target, the sources copied
// into it at the end of that block.
struct PhiInfo {
  std::map<compiler::Label, VarIdentSSAMap<VarIdentSSASet>> phiMap;
};

// The variables that keep one version, and the function's parameters.
struct RenamingClasses {
  VarIdentSet exempt;
  VarIdentSet parameters;
};

// The versions of one variable handed out and not yet undone, the current
// one on top. A push gives a new stack that shares the cells of the old.
class VersionStack {
public:
  VersionStack() = default;
  VersionStack(const VersionStack&) = default;
  VersionStack(VersionStack&&) = default;
  VersionStack& operator=(const VersionStack&) = default;
  VersionStack& operator=(VersionStack&&) = default;
  ~VersionStack();

  [[nodiscard]] VersionStack pushed(std::int64_t version) const;
  // The version on top; none for an empty stack.
  std::optional<std::int64_t> current() const;
  // Every version, the current one first.
  std::vector<std::int64_t> versions() const;

private:
  struct Cell;
  std::shared_ptr<const Cell> top_;
};

struct Versions {
  // A renamed variable's next version; an exempt one's version now.
  VarIdentMap<std::int64_t> counters;
  // The stack of each variable, by its key. The map is persistent: the
  // renaming walk keeps the map a subtree started with and restores it
  // when the subtree is done.
  IntMap<VersionStack> stacks;
};

// The current version of `v`, if it has one.
std::optional<std::int64_t> currentVersion(const IntMap<VersionStack>& stacks, VarIdent v);

// The version of one more definition of `v`: a renamed variable counts up
// from 0; an exempt one keeps exemptIndexSSA, or, for a parameter, 0 for
// its first definition and 1 for every later one. The version is pushed.
std::pair<std::int64_t, Versions> nextVersion(const RenamingClasses& classes, VarIdent v,
                                              Versions versions);

// The versions the parameters enter the renaming walk with: one more
// definition of each, the last parameter listed first.
Versions parameterVersions(const RenamingClasses& classes, const std::vector<VarIdent>& parameters);

// The identifier of version `version` of `v`: the one handed out before, or
// the next of the supply. An exhausted supply is the internal error "SSA
// identifier supply exhausted".
std::pair<VarIdentSSA, SSAIdRecord> ssaIdentifierOf(VarIdent v, std::int64_t version,
                                                    SSAIdRecord record);

// The caller's exempt variables, the variables with a linker symbol and
// those whose type, typedefs resolved, is void, a function, an array, a
// struct, a union or a class.
VarIdentSet exemptSet(const VarIdentSet& exempt, const VariableTable& functionVariables);

namespace single_assignment_detail {
[[noreturn]] void notEnter();
[[noreturn]] void outputNotAVariable();
[[noreturn]] void outputNotAPointer();
[[noreturn]] void noRenamedBlock();
} // namespace single_assignment_detail

// The first members of the pairs of the entry block's Enter statement.
template <typename D, typename T>
VarIdentSet parameterSet(const GenCFG<Node<D, VarIdent, T>>& cfg) {
  const auto* enter = std::get_if<Enter<D, VarIdent>>(&enterBlock(cfg));
  if (!enter)
    single_assignment_detail::notEnter();
  VarIdentSet parameters;
  for (const auto& [x, y] : enter->pairs)
    parameters.insert(x);
  return parameters;
}

// --- Definition sites ------------------------------------------------------------

// How an assignment of a variable stores, to copy one version of it into
// another: the stored type and the variable reference's type, identity and
// attributes. An inline-assembly output stores the type its reference type
// points to, found when the form is applied.
template <typename Ty> struct CopyForm {
  std::optional<Ty> storedType;
  Ty referenceType;
  RefIdent ref;
  std::vector<Attribute> attributes;
  friend bool operator==(const CopyForm&, const CopyForm&) = default;
};

// The store into `x` of the value read from `y`.
template <typename A>
Tree<A> applyCopyForm(const CopyForm<TypeOf<A>>& form, VariableOf<A> x, VariableOf<A> y) {
  TypeOf<A> stored = [&] {
    if (form.storedType)
      return *form.storedType;
    const auto* pointer =
        std::get_if<Pointer<NoAnnotation>>(&typePart(desugar(form.referenceType)));
    if (!pointer)
      single_assignment_detail::outputNotAPointer();
    return *pointer->pointee;
  }();
  const auto ref = [&](VariableOf<A> v) {
    return pattern::RefVar<A>(form.referenceType, form.ref, std::move(v), form.attributes);
  };
  return pattern::Store<A>(stored, ref(std::move(x)), pattern::Deref<A>(stored, ref(std::move(y))));
}

// Every variable assigned somewhere: the labels of the blocks that assign
// it and the copy form of the assignment kept last.
template <typename Ty>
using DefinitionSites = VarIdentMap<std::pair<std::set<compiler::Label>, CopyForm<Ty>>>;

namespace single_assignment_detail {

template <typename Ty>
void addSite(DefinitionSites<Ty>& sites, VarIdent v, compiler::Label label, CopyForm<Ty> form) {
  auto& [labels, kept] = sites.try_emplace(v, std::set<compiler::Label>{}, form).first->second;
  labels.insert(label);
  kept = std::move(form);
}

// A store or a move (whole or in part) of a value: the forms that the
// renaming gives a new version of their target.
template <typename A> auto matchAssignment(const Tree<A>& tree) {
  if (auto store = matchStore(tree))
    return store;
  if (auto part = matchMovePart(tree))
    return part;
  return matchMoveLong(tree);
}

// The assignments of variables in the tree of one statement: a store or a
// move to a variable or to its decay to a pointer, and the outputs of
// inline assembly, from the last to the first.
template <typename A>
void addAssignments(DefinitionSites<TypeOf<A>>& sites, compiler::Label label, const Tree<A>& tree) {
  if (const auto store = matchAssignment(tree)) {
    const auto& [stored, target, value] = *store;
    const auto decayed = matchDecay(target);
    const auto reference = decayed ? matchRefVar(std::get<1>(*decayed)) : matchRefVar(target);
    if (reference) {
      const auto& [rt, ref, v, attrs] = *reference;
      addSite(sites, v, label, CopyForm<TypeOf<A>>{stored, rt, ref, attrs});
    }
  } else if (const auto assembly = matchInlineAssembly(tree)) {
    const auto& outputs = std::get<3>(*assembly);
    for (auto it = outputs.rbegin(); it != outputs.rend(); ++it) {
      const auto reference = matchRefVar(std::get<2>(*it));
      if (!reference)
        outputNotAVariable();
      const auto& [rt, ref, v, attrs] = *reference;
      addSite(sites, v, label, CopyForm<TypeOf<A>>{std::nullopt, rt, ref, attrs});
    }
  }
}

} // namespace single_assignment_detail

// The definition sites of every block, the lowest label added last: only
// QuitExpr statements assign.
template <typename D, typename A>
DefinitionSites<TypeOf<A>> definitionSites(const GenCFG<Node<D, VarIdent, Tree<A>>>& cfg) {
  return foldGraphBlocksWithLabel(
      [](compiler::Label label, const auto& block, DefinitionSites<TypeOf<A>> sites) {
        for (const auto& m : block.middles)
          if (const auto* quit = std::get_if<QuitExpr<D, Tree<A>>>(&m))
            single_assignment_detail::addAssignments(sites, label, quit->tree);
        return sites;
      },
      DefinitionSites<TypeOf<A>>{}, cfg);
}

// --- Phi placement and insertion -------------------------------------------------------

// The operands of a phi: the version that flows in from each predecessor.
using PhiOperands = std::map<compiler::Label, VarIdentSSA>;
// The variables that get a phi in each block, their operands still empty.
using PhiPlacement = std::map<compiler::Label, VarIdentMap<PhiOperands>>;
// The phis of each block after renaming, by target.
using PhiDefinitions = std::map<compiler::Label, VarIdentSSAMap<PhiOperands>>;

namespace single_assignment_detail {
void placeVariable(const std::map<compiler::Label, std::set<compiler::Label>>& frontier, VarIdent v,
                   const std::set<compiler::Label>& sites, PhiPlacement& placement);
} // namespace single_assignment_detail

// Every variable gets a phi in each block of the iterated dominance
// frontier of the blocks that assign it.
template <typename Ty>
PhiPlacement placePhis(const std::map<compiler::Label, std::set<compiler::Label>>& frontier,
                       const DefinitionSites<Ty>& sites) {
  PhiPlacement placement;
  for (auto it = sites.rbegin(); it != sites.rend(); ++it)
    single_assignment_detail::placeVariable(frontier, it->first, it->second.first, placement);
  return placement;
}

// Each block with phi definitions opens its middle statements with one Phi
// per target, the highest target first; a label without a block is the
// internal error "sa insert".
template <typename D, typename V, typename T>
BlockMap<Node<D, V, T>> insertPhis(BlockMap<Node<D, V, T>> blocks,
                                   const PhiDefinitions& definitions) {
  for (const auto& [label, phis] : definitions) {
    const auto it = blocks.find(label);
    if (it == blocks.end())
      single_assignment_detail::noRenamedBlock();
    std::vector<MiddleNode<D, V, T>> middles;
    for (auto phi = phis.rbegin(); phi != phis.rend(); ++phi)
      middles.push_back(Phi{phi->first, phi->second});
    middles.insert(middles.end(), it->second.middles.begin(), it->second.middles.end());
    it->second.middles = std::move(middles);
  }
  return blocks;
}

} // namespace vornale::translator::compiler::il
