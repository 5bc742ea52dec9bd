#pragma once
// The parts of the register-variable back-off. When the allocator cannot
// colour a function, the back-off gives up register variables; these are
// its small operations and the measures by which it chooses:
// - the register variables a graph node stands for, the check that
//   identities are register variables, and the step of the back-off record
//   that moves given-up variables on to their next option;
// - the function's parameter pairs, the failure results with their list
//   text, the list helpers and the generation step;
// - for one candidate node: which nodes compete with its class, the
//   register variables behind them, how many conflict, each competitor's
//   score, how many competitors to give up and which.
//
// Identities are the integer keys of SSA variables, which are also the
// keys of the allocator's nodes. Nothing here prints or changes its inputs.

#include "common/lazy.hpp"
#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_variable.hpp"
#include "translator/compiler/cg/register_variable_selection.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/il/variable/var_ident_ssa.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/keyed_access.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg {

using Identities = std::vector<std::int64_t>;
// An identity with its back-off score.
using ScoredIdentity = std::pair<std::int64_t, std::int64_t>;

// A back-off that gave something up: the new record and the identities
// given up, in ascending order.
template <typename O> struct BackOffSuccess {
  RegVarLocations<O> locations;
  Identities backedOff;
  friend bool operator==(const BackOffSuccess&, const BackOffSuccess&) = default;
};

// A success, or the text that says why nothing could be given up.
template <typename O> using BackOffResult = std::expected<BackOffSuccess<O>, std::string>;

namespace backoff_detail {

[[noreturn]] void nodeLookupFailure();
[[noreturn]] void entryNotEnter();
[[noreturn]] void cannotFindRegVar(std::int64_t key, const std::string& mapText);

// "[4,12,7]": the list as given, no blanks.
std::string identityListText(const Identities& identities);

} // namespace backoff_detail

// --- Failure texts and the generation step ---------------------------------------

// "nothing more to back off [..]": what was given up had no option left.
template <typename O> BackOffResult<O> noMoreToBackOff(const Identities& candidates) {
  return std::unexpected("nothing more to back off " +
                         backoff_detail::identityListText(candidates));
}

// "nothing backed off [..]": nothing was found to give up.
template <typename O> BackOffResult<O> nothingBackedOff(const Identities& candidates) {
  return std::unexpected("nothing backed off " + backoff_detail::identityListText(candidates));
}

// The success of a run: one generation more, the rest unchanged.
template <typename O> BackOffSuccess<O> nextGeneration(BackOffSuccess<O> success) {
  ++success.locations._boGeneration;
  return success;
}

// --- List helpers ----------------------------------------------------------------

// The order of a stable sort that puts the larger score first.
inline std::strong_ordering compareScoreDescending(const ScoredIdentity& a,
                                                   const ScoredIdentity& b) {
  return b.second <=> a.second;
}

// The identities of the first `count` pairs, or of all when there are
// fewer.
Identities takeChosen(const std::vector<ScoredIdentity>& scored, std::int64_t count);

// `list` with the first occurrence of each chosen identity struck, in the
// order of `chosen`.
Identities removeChosen(const Identities& chosen, Identities list);

// The option list without the option in use.
template <typename O> std::vector<O> dropFirstOption(std::int64_t, std::vector<O> options) {
  if (!options.empty())
    options.erase(options.begin());
  return options;
}

// --- Register variables of nodes, verification and the record's step -------------

// "cannot find regvar 7 in fromList [(varIdentSSA #3,r1),...]" as an
// internal error, the registers printed by `print`.
template <typename V, typename Print>
[[noreturn]] void regVarNotFound(const Print& print, const RegisterVariables<V>& registerVariables,
                                 std::int64_t key) {
  std::string text = "fromList [";
  bool first = true;
  for (const auto& [k, v] : registerVariables) {
    text += first ? "(" : ",(";
    first = false;
    text += common::show(il::VarIdentSSA{k});
    text += ',';
    text += print(v);
    text += ')';
  }
  text += ']';
  backoff_detail::cannotFindRegVar(key, text);
}

// The register variables outside `excluded` that `node` stands for: itself,
// then the identities coalesced into it in ascending order; followed by
// `rest`. A node the graph does not hold is an internal error.
template <RegClassKey K, typename R, typename V>
Identities nodeRegisterVariables(const ra::Graph<K, R>& nodes, const IntSet& excluded,
                                 const RegisterVariables<V>& registerVariables, std::int64_t node,
                                 const Identities& rest) {
  const auto kept = [&](std::int64_t k) {
    return isRegisterVariable(k, registerVariables) && !excluded.contains(k);
  };
  const ra::Node<K, R>* found = nodes.find(node);
  if (found == nullptr)
    backoff_detail::nodeLookupFailure();
  Identities out;
  if (kept(node))
    out.push_back(node);
  for (const std::int64_t c : found->nCoalescedWith)
    if (kept(c))
      out.push_back(c);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The identities of `set` in ascending order, each checked to be a register
// variable; the smallest that is not is named in the internal error.
template <typename V, typename Print>
Identities verifiedRegisterVariables(const Print& print,
                                     const RegisterVariables<V>& registerVariables,
                                     const IntSet& set) {
  Identities out;
  for (const std::int64_t x : set) {
    if (!isRegisterVariable(x, registerVariables))
      regVarNotFound(print, registerVariables, x);
    out.push_back(x);
  }
  return out;
}

// The state with every listed identity moved on to its next option, once
// per occurrence. Identities without an entry change nothing; no entry is
// added or removed.
template <typename O>
IntMap<std::vector<O>> advanceBackOffState(IntMap<std::vector<O>> state, const Identities& ids) {
  for (const std::int64_t id : ids)
    state = ElementAccess(state, id).over(
        [id](const std::vector<O>& options) { return dropFirstOption(id, options); });
  return state;
}

// Each parameter's second identity to its first, from the Enter statement
// that opens the entry block; of two pairs with one second identity the
// later wins. Another first statement is an internal error.
template <typename D, typename T, typename L, typename LR, typename FR>
IntMap<std::int64_t> entryParameterMap(const Function<GenCFG<il::Node<D, il::VarIdentSSA, T>>,
                                                      il::VariablesSSA, L, LR, FR>& function) {
  const auto pairs = register_variable_detail::entryPairs(function._funCFG);
  if (!pairs)
    backoff_detail::entryNotEnter();
  IntMap<std::int64_t> map;
  for (const auto& [first, second] : *pairs)
    map = map.insert(second, first);
  return map;
}

// --- The measures of one candidate -------------------------------------------------

// The set of identities a candidate's neighbours are narrowed to: all of
// them, or all but a protected set.
using NeighbourFilter = std::function<IntSet(const IntSet&)>;

// What the measures of every candidate of one back-off run read.
template <RegClassKey K, typename R, typename V> struct BackOffContext {
  const ra::Graph<K, R>& nodes;
  std::function<const RegClass<K, R>&(const K&)> classLookup;
  const RegisterVariables<V>& registerVariables;
  std::function<std::string(const V&)> printRegister;
  const IntSet& excluded;
  // Each parameter identity's partner; built when first needed.
  common::Lazy<IntMap<std::int64_t>> parameters;
  // The uses of each variable; a variable without an entry has none.
  const std::map<il::VarIdentSSA, std::int64_t>& weights;
};

// The measures of the candidate `candidate` under `filter`, relative to its
// class. The conflict count is computed once, when first needed.
template <RegClassKey K, typename R, typename V> class CandidateMeasures {
public:
  CandidateMeasures(const BackOffContext<K, R, V>& context, const ra::Node<K, R>& candidate,
                    NeighbourFilter filter)
      : context_(context), candidate_(candidate), filter_(std::move(filter)),
        candidateClass_(context.classLookup(candidate.nRegClass)) {}

  std::int64_t classLength() const { return candidateClass_.rcLength; }

  // Whether `m` is a node whose class shares a register part with the
  // candidate's.
  bool classConflict(std::int64_t m) const {
    const ra::Node<K, R>* node = context_.nodes.find(m);
    if (node == nullptr)
      return false;
    return !intersection(candidateClass_.rcAliasParts.get(),
                         context_.classLookup(node->nRegClass).rcAliasParts.get())
                .empty();
  }

  // The register variables of the conflicting neighbours, neighbour by
  // neighbour in ascending order; repetitions stay.
  Identities conflictList() const {
    Identities out;
    for (const std::int64_t m : filter_(candidate_.nNeighbors))
      if (classConflict(m)) {
        const Identities group = nodeRegisterVariables(context_.nodes, context_.excluded,
                                                       context_.registerVariables, m, {});
        out.insert(out.end(), group.begin(), group.end());
      }
    return out;
  }

  // The competitors: the candidate's own group when its class has a part,
  // then the conflict list.
  Identities competitors() const {
    return classConflict(candidate_.nIdentity)
               ? nodeRegisterVariables(context_.nodes, context_.excluded,
                                       context_.registerVariables, candidate_.nIdentity,
                                       conflictList())
               : conflictList();
  }

  // How many neighbours conflict, register variables or not.
  std::int64_t conflictCount() const {
    if (!conflictCount_) {
      std::int64_t n = 0;
      for (const std::int64_t m : filter_(candidate_.nNeighbors))
        n += classConflict(m) ? 1 : 0;
      conflictCount_ = n;
    }
    return *conflictCount_;
  }

  // 2 x conflicts - uses - 1 for a parameter whose excluded partner
  // conflicts. `x` must be a register variable.
  std::int64_t backOffScore(std::int64_t x) const {
    if (!isRegisterVariable(x, context_.registerVariables))
      regVarNotFound(context_.printRegister, context_.registerVariables, x);
    const auto uses = context_.weights.find(il::VarIdentSSA{x});
    const std::int64_t weight = uses == context_.weights.end() ? 0 : uses->second;
    const std::int64_t* partner = context_.parameters.get().find(x);
    const bool bonus =
        partner != nullptr && context_.excluded.contains(*partner) && classConflict(*partner);
    return 2 * conflictCount() - weight - (bonus ? 1 : 0);
  }

  ScoredIdentity scoredRegVar(std::int64_t x) const { return {x, backOffScore(x)}; }

private:
  const BackOffContext<K, R, V>& context_;
  const ra::Node<K, R>& candidate_;
  NeighbourFilter filter_;
  const RegClass<K, R>& candidateClass_;
  mutable std::optional<std::int64_t> conflictCount_;
};

// --- How many to give up, and which ------------------------------------------------

// The identities of a competitor list, each once.
IntSet competitorSet(const Identities& competitors);

// How many competitors to give up at a candidate whose class has
// `classLength` registers: the excess of competitors over registers, at
// least 1, less one for each identity already given up elsewhere; never
// below 0.
std::int64_t backOffQuota(const Identities& competitors, std::int64_t classLength,
                          const IntSet& gathered);

// The `quota` competitors of the highest scores, equal scores in list order.
// A score is computed only when the sort compares it, and at most once per
// competitor.
Identities chooseBackOffs(const Identities& competitors, std::int64_t quota,
                          const std::function<ScoredIdentity(std::int64_t)>& scoredRegVar);

} // namespace vornale::translator::compiler::cg
