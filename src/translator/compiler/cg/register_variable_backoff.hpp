#pragma once
// The register-variable back-off: when the allocator cannot colour a
// function, give up some register variables, so that the next selection
// keeps them in memory or in their next class.
//
// An attempt walks a list of candidate identities. At each one that has a
// node in the allocator's graph it gives up as many of the register
// variables that compete for the node's class as the quota asks, the
// highest scores first, and strikes them from the rest of the list. At the
// end every identity given up moves on to its next option in the back-off
// record. A run chooses a chain of two or three attempts, by the target's
// tuning hook or, in the first generation, by the protected parameters, and
// returns the first success with the generation raised by one, or the last
// failure. Nothing is printed or traced; failures are results.

#include "common/lazy.hpp"
#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_variable.hpp"
#include "translator/compiler/cg/register_variable_backoff_measures.hpp"
#include "translator/compiler/int_map.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vornale::translator::compiler::cg {

// What every attempt of one run reads: the measures' context, the record
// the run was given, the equality of options and the run's candidate list,
// which both failure texts show.
template <RegClassKey K, typename R, typename V, typename O> struct BackOffRun {
  BackOffContext<K, R, V> context;
  const RegVarLocations<O>& record;
  std::function<bool(const O&, const O&)> optionEqual;
  Identities candidates;
};

namespace backoff_detail {

// The same identities with option lists of equal length and equal options.
template <typename O, typename Equal>
bool sameOptions(const IntMap<std::vector<O>>& a, const IntMap<std::vector<O>>& b,
                 const Equal& equal) {
  if (a.size() != b.size())
    return false;
  for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
    if (x->first != y->first || x->second.size() != y->second.size())
      return false;
    for (std::size_t i = 0; i < x->second.size(); ++i)
      if (!equal(x->second[i], y->second[i]))
        return false;
  }
  return true;
}

// The end of an attempt that gathered `gathered`.
template <RegClassKey K, typename R, typename V, typename O>
BackOffResult<O> finishBackOff(const BackOffRun<K, R, V, O>& run, const IntSet& gathered) {
  if (gathered.empty())
    return nothingBackedOff<O>(run.candidates);
  Identities ids =
      verifiedRegisterVariables(run.context.printRegister, run.context.registerVariables, gathered);
  IntMap<std::vector<O>> state = advanceBackOffState(run.record._boState, ids);
  if (sameOptions(state, run.record._boState, run.optionEqual))
    return noMoreToBackOff<O>(run.candidates);
  return BackOffSuccess<O>{{std::move(state), run.record._boGeneration}, std::move(ids)};
}

} // namespace backoff_detail

// The rest of an attempt: the candidates of `remaining` in order, with
// `gathered` chosen so far. A loop, so its depth does not grow with the
// list; what is chosen stays chosen.
template <RegClassKey K, typename R, typename V, typename O>
BackOffResult<O> backOffStep(const BackOffRun<K, R, V, O>& run, const NeighbourFilter& filter,
                             IntSet gathered, Identities remaining) {
  std::size_t next = 0;
  while (next < remaining.size()) {
    const ra::Node<K, R>* candidate = run.context.nodes.find(remaining[next++]);
    if (candidate == nullptr)
      continue;
    const CandidateMeasures measures(run.context, *candidate, filter);
    const Identities competitors = measures.competitors();
    const Identities chosen =
        chooseBackOffs(competitors, backOffQuota(competitors, measures.classLength(), gathered),
                       [&measures](std::int64_t x) { return measures.scoredRegVar(x); });
    if (chosen.empty())
      continue;
    remaining = removeChosen(
        chosen, Identities(remaining.begin() + static_cast<std::ptrdiff_t>(next), remaining.end()));
    next = 0;
    for (const std::int64_t c : chosen)
      gathered = gathered.insert(c);
  }
  return backoff_detail::finishBackOff(run, gathered);
}

// One attempt over `list`: from its first identity that has a node, the
// step with nothing gathered; `nothingBackedOff` when none has one.
template <RegClassKey K, typename R, typename V, typename O>
BackOffResult<O> backOffAttempt(const BackOffRun<K, R, V, O>& run, const Identities& list,
                                const NeighbourFilter& filter) {
  for (std::size_t at = 0; at < list.size(); ++at)
    if (run.context.nodes.contains(list[at]))
      return backOffStep(run, filter, {},
                         Identities(list.begin() + static_cast<std::ptrdiff_t>(at), list.end()));
  return nothingBackedOff<O>(run.candidates);
}

// --- Protected parameters ------------------------------------------------------

// What the protected-parameter test reads. The second field of an incoming
// entry is a class key.
template <RegClassKey K, typename R, typename In, typename V, typename ClassKeyEqual>
struct ProtectedParameterInputs {
  ClassKeyEqual classKeyEqual;
  const ra::Graph<K, R>& nodes;
  const IntMap<In>& incoming;
  const IntSet& excluded;
  const RegisterVariables<V>& registerVariables;
  const common::Lazy<IntMap<std::int64_t>>& parameters;
};

// Whether `k` is a register variable outside the excluded set, a parameter,
// with a node whose class equals the incoming class of its partner. The
// tests run in that order and the first that fails decides.
template <RegClassKey K, typename R, typename In, typename V, typename ClassKeyEqual>
bool isProtectedParameter(const ProtectedParameterInputs<K, R, In, V, ClassKeyEqual>& in,
                          std::int64_t k) {
  if (!isRegisterVariable(k, in.registerVariables) || in.excluded.contains(k))
    return false;
  const std::int64_t* partner = in.parameters.get().find(k);
  if (partner == nullptr)
    return false;
  const ra::Node<K, R>* node = in.nodes.find(k);
  if (node == nullptr)
    return false;
  const In* entry = in.incoming.find(*partner);
  return entry != nullptr && in.classKeyEqual(node->nRegClass, std::get<1>(*entry));
}

// The candidates split into the protected ones and the others, each list
// in candidate order with its repetitions.
template <RegClassKey K, typename R, typename In, typename V, typename ClassKeyEqual>
std::pair<Identities, Identities>
splitProtectedParameters(const ProtectedParameterInputs<K, R, In, V, ClassKeyEqual>& in,
                         const Identities& candidates) {
  std::pair<Identities, Identities> split;
  for (const std::int64_t k : candidates)
    (isProtectedParameter(in, k) ? split.first : split.second).push_back(k);
  return split;
}

// --- The run ---------------------------------------------------------------------

// The data of one back-off run, in the order the caller hands them over.
// `configuration` is read only for its optional `regvarBackoffTuning` hook:
// called with the (identity, class) pairs of the tunable candidates' nodes
// and the generation, it answers nothing or a pair of lists of pairs whose
// first components are identities. Only `usageCount` of the weight source
// is read; `related` gives the identities that the widest attempt adds.
template <typename Config, RegClassKey K, typename R, typename In, typename Fn, typename V,
          typename O>
struct BackOffInput {
  std::shared_ptr<const Config> configuration;
  RegVarLocations<O> record;
  Identities candidates;
  ra::Graph<K, R> nodes;
  IntMap<In> incoming;
  analysis::VariablesInfo<il::VarIdentSSA> weightSource;
  Fn function;
  std::function<const RegClass<K, R>&(const K&)> classLookup;
  std::function<IntSet(std::int64_t)> related;
  IntSet excluded;
  RegisterVariables<V> registerVariables;
};

namespace backoff_detail {

// The attempts of a chain, in order, each with its list and filter.
using Chain = std::vector<std::pair<std::function<Identities()>, NeighbourFilter>>;

inline IntSet unfiltered(const IntSet& s) { return s; }

inline NeighbourFilter removing(IntSet protectedSet) {
  return [protectedSet = std::move(protectedSet)](const IntSet& s) {
    return difference(s, protectedSet);
  };
}

template <typename Answer> Identities answerIdentities(const Answer& pairs) {
  Identities ids;
  for (const auto& pair : pairs)
    ids.push_back(pair.first);
  return ids;
}

} // namespace backoff_detail

// One back-off run over `input`, with the caller's register printing
// (register to text), option equality and class-key equality.
template <typename PrintRegister, typename OptionEqual, typename ClassKeyEqual, typename Config,
          RegClassKey K, typename R, typename In, typename Fn, typename V, typename O>
BackOffResult<O> backOffRegVars(const BackOffInput<Config, K, R, In, Fn, V, O>& input) {
  using backoff_detail::Chain;
  const common::Lazy<IntMap<std::int64_t>> parameters(
      [&input] { return entryParameterMap(input.function); });
  const BackOffRun<K, R, V, O> run{{input.nodes, input.classLookup, input.registerVariables,
                                    PrintRegister{}, input.excluded, parameters,
                                    input.weightSource.usageCount},
                                   input.record,
                                   OptionEqual{},
                                   input.candidates};
  const auto tunable = [&input](std::int64_t k) {
    return isRegisterVariable(k, input.registerVariables) && !input.excluded.contains(k);
  };
  const common::Lazy<std::vector<std::pair<std::int64_t, K>>> tuningNodeList([&] {
    const IntSet candidates(input.candidates.begin(), input.candidates.end());
    std::vector<std::pair<std::int64_t, K>> pairs;
    for (const auto& [k, node] : input.nodes)
      if (candidates.contains(k) && tunable(k))
        pairs.emplace_back(node.nIdentity, node.nRegClass);
    return pairs;
  });
  const common::Lazy<Identities> expansionList([&input] {
    IntSet expansion;
    for (const std::int64_t c : input.candidates)
      expansion = unite(expansion, input.related(c));
    return Identities(expansion.begin(), expansion.end());
  });

  const auto whole = [&input] { return input.candidates; };
  const auto widest = [&expansionList] { return expansionList.get(); };
  const auto withProtected = [&](Identities first, IntSet protectedSet) {
    return Chain{{[first = std::move(first)] { return first; },
                  backoff_detail::removing(std::move(protectedSet))},
                 {whole, backoff_detail::unfiltered},
                 {widest, backoff_detail::unfiltered}};
  };
  const auto chosenChain = [&]() -> Chain {
    if (input.configuration->regvarBackoffTuning) {
      const auto answer = (*input.configuration->regvarBackoffTuning)(tuningNodeList.get(),
                                                                      input.record._boGeneration);
      if (answer) {
        Identities first = backoff_detail::answerIdentities(answer->first);
        for (const std::int64_t c : input.candidates)
          if (!tunable(c))
            first.push_back(c);
        const Identities shielded = backoff_detail::answerIdentities(answer->second);
        return withProtected(std::move(first), IntSet(shielded.begin(), shielded.end()));
      }
    }
    if (input.record._boGeneration == 0) {
      const ProtectedParameterInputs<K, R, In, V, ClassKeyEqual> split{
          ClassKeyEqual{},         input.nodes, input.incoming, input.excluded,
          input.registerVariables, parameters};
      auto [shielded, others] = splitProtectedParameters(split, input.candidates);
      if (!shielded.empty() && !others.empty())
        return withProtected(std::move(others), IntSet(shielded.begin(), shielded.end()));
    }
    return Chain{{whole, backoff_detail::unfiltered}, {widest, backoff_detail::unfiltered}};
  };

  // Every chain has attempts, so this value is always replaced.
  BackOffResult<O> result = nothingBackedOff<O>(input.candidates);
  for (const auto& [list, filter] : chosenChain()) {
    result = backOffAttempt(run, list(), filter);
    if (result)
      return nextGeneration(std::move(*result));
  }
  return result;
}

} // namespace vornale::translator::compiler::cg
