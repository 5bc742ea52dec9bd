#pragma once
// Which automatic variables of a function in single assignment form live in
// a register class for their whole life, and which stay in memory; and,
// in the same step, where each parameter arrives: its debug location, and
// the stack position of a parameter passed on the stack. Beside it, the
// storage class of one variable, which a caller can hand to the selection
// as its classifier.
//
// Both read three hooks of the compiler configuration `Config`
// (CompilerConfig), by these names and calls:
//   typeSizeGrammar(label, qualType)          the size of a type; the label
//                                             is always "rvsel";
//   registerVariableClasses(hint, size, type) the classes, most preferred
//                                             first, in which a variable
//                                             may live; empty for none. The
//                                             hint is an optional (register,
//                                             use count);
//   byReference(qualType, std::nullopt)       the PassStyle of a parameter
//                                             of that type;
// and the selection also `regInfo` (riSingleRegclass). The selection is a
// pure function of its inputs; its results are computed when first read,
// so that each failure is raised only where a value that needs it is used.

#include "common/lazy.hpp"
#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/cg/calling_convention_data.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_variable.hpp"
#include "translator/compiler/debug_context.hpp"
#include "translator/compiler/function.hpp"
#include "translator/compiler/graph.hpp"
#include "translator/compiler/il/control_flow.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/int_map.hpp"
#include "translator/compiler/type_derive.hpp"
#include "translator/compiler/type_desugar.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg {

namespace register_variable_detail {

[[noreturn]] void entryNotEnter();
[[noreturn]] void noSingleRegisterClass();
[[noreturn]] void candidateWithoutVariable();
[[noreturn]] void noSSAIdRecord();
[[noreturn]] void locationOfVoid();

// The word with which the selection asks for a type's size.
inline constexpr std::string_view sizeLabel = "rvsel";

// The parameter pairs of the Enter statement that opens the entry block, as
// keys; null when the entry block opens with another statement.
template <typename D, typename T>
std::optional<std::vector<std::pair<std::int64_t, std::int64_t>>>
entryPairs(const GenCFG<il::Node<D, il::VarIdentSSA, T>>& cfg) {
  const auto* enter = std::get_if<il::Enter<D, il::VarIdentSSA>>(&enterBlock(cfg));
  if (enter == nullptr)
    return std::nullopt;
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  pairs.reserve(enter->pairs.size());
  for (const auto& [first, second] : enter->pairs)
    pairs.emplace_back(first.ssaKey, second.ssaKey);
  return pairs;
}

// The classes the target offers a variable of `type` (typedefs kept),
// with the hint of a parameter. The size is asked only here, so only of
// the variables that reach the hook.
template <typename Config, typename Hint>
auto offeredClasses(const Config& config, const Hint& hint, const QualType& type) {
  return config.registerVariableClasses(hint, config.typeSizeGrammar(sizeLabel, type),
                                        typePart(type));
}

// A parameter of `type` passed by reference is seen as the pointer through
// which it is passed.
template <typename Config> QualType asPassed(const Config& config, const QualType& type) {
  if (config.byReference(type, std::nullopt) != PassStyle::ByReference)
    return type;
  return QualType{{}, Pointer<NoAnnotation>{type}, NoAnnotation{}};
}

} // namespace register_variable_detail

// The debug location of a value allocated to `allocation`; a void
// allocation has none, an internal error.
template <TargetRegister R> Location<R> location(const cc::Allocation<R>& allocation) {
  if (const auto* in = std::get_if<cc::AllocReg<R>>(&allocation))
    return LocationReg<R>{in->reg};
  if (std::holds_alternative<cc::AllocStack>(allocation))
    return LocationStack{};
  register_variable_detail::locationOfVoid();
}

// --- Classification ------------------------------------------------------------

// The storage class of the version `variable`. `automaticVariables` and
// `automaticVersions` are the variables and versions the caller keeps in
// the frame. The cheap tests come first; the function type is analysed
// only for a variable that none of them decides.
template <typename Config, typename G, typename L, typename LR, typename FR>
il::ClassifiedVariable classifyVariable(const Config& config,
                                        const il::VarIdentSet& automaticVariables,
                                        const il::VarIdentSSASet& automaticVersions,
                                        const Function<G, il::VariablesSSA, L, LR, FR>& function,
                                        il::VarIdentSSA variable) {
  using il::ClassifiedVariable;
  const auto& [plain, record] = il::lookupSSAVariable(variable, function._functionVariables);
  if (function._funVLAs.contains(plain))
    return ClassifiedVariable::ClassVLA;
  if (record.varSymbol)
    return ClassifiedVariable::ClassStatic;
  if (automaticVariables.contains(plain) || automaticVersions.contains(variable))
    return ClassifiedVariable::ClassAuto;
  const std::vector<il::VarIdent> named =
      splitAtVarargs(function._funDecl._funType, function._funParamVars).first;
  const QualType type = std::ranges::find(named, plain) != named.end()
                            ? register_variable_detail::asPassed(config, record.varType)
                            : record.varType;
  const Type& kind = typePart(type);
  const bool registerKind =
      std::holds_alternative<Signed>(kind) || std::holds_alternative<Unsigned>(kind) ||
      std::holds_alternative<Float>(kind) || std::holds_alternative<Bool>(kind) ||
      std::holds_alternative<Pointer<NoAnnotation>>(kind) ||
      std::holds_alternative<Reference<NoAnnotation>>(kind) ||
      std::holds_alternative<Enum<NoAnnotation>>(kind);
  if (!registerKind)
    return ClassifiedVariable::ClassAuto;
  return register_variable_detail::offeredClasses(config, std::nullopt, type).empty()
             ? ClassifiedVariable::ClassAuto
             : ClassifiedVariable::ClassRegister;
}

// --- Selection -----------------------------------------------------------------

// How the parameters arrive, from the parameters matched with their
// allocations and the use counts of the second keys.
template <TargetRegister R> struct ParameterArrivals {
  // Second key to (register, use count): a register parameter whose second
  // key has a recorded count of at most 1.
  IntMap<std::pair<R, std::int64_t>> parameterHints;
  // Second key to stack position: a stack parameter whose second key has a
  // recorded count of at most 1.
  IntMap<StackLocation> singleUseStackParameters;
};

// The register variables with their classes, the candidates kept in memory
// in ascending order, and the back-off state with the lists proposed in
// this selection added.
template <typename K> struct RegVarSelection {
  RegisterVariables<K> registerVariables;
  std::vector<std::int64_t> memoryVariables;
  RegVarLocations<K> backOffState;
};

// The values that `get` gives live as long as some copy of the field.
template <typename K, TargetRegister R> struct RegVarSelectResult {
  common::Lazy<RegVarSelection<K>> selection;
  // First key to the parameter's debug location, each read on its own.
  common::Lazy<IntMap<common::Lazy<Location<R>>>> parameterLocations;
  common::Lazy<IntMap<StackLocation>> parameterStackSlots;
};

// One parameter (first key, second key) with its allocation.
template <TargetRegister R>
using MatchedParameter = std::pair<std::pair<std::int64_t, std::int64_t>, cc::Allocation<R>>;

namespace register_variable_detail {

// The use count recorded for `key`, if any.
std::optional<std::int64_t> recordedUses(const std::map<il::VarIdentSSA, std::int64_t>& uses,
                                         std::int64_t key);

} // namespace register_variable_detail

template <TargetRegister R>
ParameterArrivals<R> parameterArrivals(const std::vector<MatchedParameter<R>>& parameters,
                                       const std::map<il::VarIdentSSA, std::int64_t>& usageCount) {
  ParameterArrivals<R> arrivals;
  for (const auto& [keys, allocation] : parameters) {
    const auto uses = register_variable_detail::recordedUses(usageCount, keys.second);
    if (!uses || *uses > 1)
      continue;
    if (const auto* in = std::get_if<cc::AllocReg<R>>(&allocation))
      arrivals.parameterHints = arrivals.parameterHints.insert(keys.second, {in->reg, *uses});
    else if (const auto* stack = std::get_if<cc::AllocStack>(&allocation))
      arrivals.singleUseStackParameters =
          arrivals.singleUseStackParameters.insert(keys.second, stack->location);
  }
  return arrivals;
}

// First key to the class of its single register: a register parameter whose
// second key is used at all. A register without a class of its own is an
// internal error.
template <typename K, TargetRegister R, typename RegisterClassOf>
RegisterVariables<K> pinnedParameters(const RegisterClassOf& singleRegclass,
                                      const std::vector<MatchedParameter<R>>& parameters,
                                      const std::map<il::VarIdentSSA, std::int64_t>& usageCount) {
  RegisterVariables<K> pinned;
  for (const auto& [keys, allocation] : parameters) {
    const auto* in = std::get_if<cc::AllocReg<R>>(&allocation);
    if (in == nullptr ||
        register_variable_detail::recordedUses(usageCount, keys.second).value_or(0) <= 0)
      continue;
    const std::optional<K> regClass = singleRegclass(in->reg);
    if (!regClass)
      register_variable_detail::noSingleRegisterClass();
    pinned = pinned.insert(keys.first, *regClass);
  }
  return pinned;
}

namespace register_variable_detail {

// The inputs of one selection, kept for its results.
template <typename Config, typename Classifier, typename Fn, typename K, typename R>
struct SelectionInputs {
  std::shared_ptr<const Config> config;
  Classifier classifier;
  Fn function;
  analysis::VariablesInfo<il::VarIdentSSA> variables;
  std::vector<cc::Allocation<R>> allocations;
  RegVarLocations<K> backOffState;
};

// The automatic variables of `allAutos` that are not the parameters' values
// on entry, in ascending order.
template <typename Fn>
std::vector<std::int64_t> candidateVariables(const Fn& function,
                                             const std::set<il::VarIdentSSA>& allAutos) {
  std::vector<std::int64_t> candidates;
  for (const il::VarIdentSSA k : allAutos) {
    const auto found = function._functionVariables.ssaVariables.find(k);
    if (found == function._functionVariables.ssaVariables.end())
      candidateWithoutVariable();
    if (!il::isAuto(found->second.second))
      continue;
    if (!function._funSSAIdRecord)
      noSSAIdRecord();
    if (!function._funSSAIdRecord->parameterVariables.contains(k))
      candidates.push_back(k.ssaKey);
  }
  return candidates;
}

template <typename K, typename R, typename Inputs>
RegVarSelection<K> select(const Inputs& in, const std::vector<MatchedParameter<R>>& parameters) {
  const auto& config = *in.config;
  const auto& function = in.function;
  const ParameterArrivals<R> arrivals = parameterArrivals(parameters, in.variables.usageCount);
  RegVarSelection<K> out{pinnedParameters<K>(config.regInfo.get()->riSingleRegclass.get(),
                                             parameters, in.variables.usageCount),
                         {},
                         in.backOffState};
  const std::vector<std::int64_t> candidates = candidateVariables(function, in.variables.allAutos);
  for (auto k = candidates.rbegin(); k != candidates.rend(); ++k) {
    const std::int64_t key = *k;
    const il::ClassifiedVariable kind = in.classifier(il::VarIdentSSA{key});
    if (kind == il::ClassifiedVariable::ClassVLA)
      continue;
    if (kind != il::ClassifiedVariable::ClassRegister ||
        arrivals.singleUseStackParameters.contains(key)) {
      out.memoryVariables.push_back(key);
      continue;
    }
    if (const auto* recorded = out.backOffState._boState.find(key)) {
      if (recorded->empty())
        out.memoryVariables.push_back(key);
      else
        out.registerVariables = out.registerVariables.insert(key, recorded->front());
      continue;
    }
    const auto& [plain, record] = function._functionVariables.ssaVariables.at(il::VarIdentSSA{key});
    const bool parameter =
        std::ranges::find(function._funParamVars, plain) != function._funParamVars.end();
    const QualType type = parameter ? asPassed(config, record.varType) : record.varType;
    const auto* hint = arrivals.parameterHints.find(key);
    std::vector<K> classes =
        offeredClasses(config, hint ? std::optional(*hint) : std::nullopt, type);
    if (classes.empty()) {
      out.memoryVariables.push_back(key);
      continue;
    }
    out.registerVariables = out.registerVariables.insert(key, classes.front());
    out.backOffState._boState = out.backOffState._boState.insert(key, std::move(classes));
  }
  // The walk ran from the largest key down.
  std::ranges::reverse(out.memoryVariables);
  return out;
}

template <typename R>
IntMap<StackLocation>
stackSlots(const std::vector<MatchedParameter<R>>& parameters,
           const IntMap<StackLocation>& singleUse,
           const std::function<const std::vector<std::int64_t>&()>& memoryVariables) {
  IntMap<StackLocation> firsts;
  bool anyOnStack = false;
  for (const auto& [keys, allocation] : parameters)
    if (const auto* stack = std::get_if<cc::AllocStack>(&allocation)) {
      firsts = firsts.insert(keys.first, stack->location);
      anyOnStack = true;
    }
  IntMap<StackLocation> slots = unite(firsts, singleUse);
  if (!anyOnStack)
    return slots;
  const std::vector<std::int64_t>& memory = memoryVariables();
  const auto inMemory = [&](std::int64_t key) { return std::ranges::binary_search(memory, key); };
  IntMap<StackLocation> kept;
  for (const auto& [keys, allocation] : parameters)
    if (const auto* stack = std::get_if<cc::AllocStack>(&allocation))
      for (const std::int64_t key : {keys.first, keys.second})
        if (inMemory(key))
          kept = kept.insert(key, stack->location);
  return unite(slots, kept);
}

} // namespace register_variable_detail

// The selection for `function`, whose graph is in single assignment form.
// `classifier` gives each candidate's storage class; `allocations` are the
// parameters' allocations in parameter order (a parameter and an
// allocation without a partner are ignored); `backOffState` is the record
// of the earlier back-off generations. The inputs are kept with the result.
template <typename Config, typename Classifier, typename K, TargetRegister R, typename D,
          typename T, typename L, typename LR, typename FR>
RegVarSelectResult<K, R> regVarSelect(
    std::shared_ptr<const Config> config, Classifier classifier,
    Function<GenCFG<il::Node<D, il::VarIdentSSA, T>>, il::VariablesSSA, L, LR, FR> function,
    analysis::VariablesInfo<il::VarIdentSSA> variables, std::vector<cc::Allocation<R>> allocations,
    RegVarLocations<K> backOffState) {
  using Fn = decltype(function);
  using Inputs = register_variable_detail::SelectionInputs<Config, Classifier, Fn, K, R>;
  const auto in = std::make_shared<const Inputs>(
      Inputs{std::move(config), std::move(classifier), std::move(function), std::move(variables),
             std::move(allocations), std::move(backOffState)});
  const common::Lazy<std::vector<MatchedParameter<R>>> parameters([in] {
    const auto pairs = register_variable_detail::entryPairs(in->function._funCFG);
    if (!pairs)
      register_variable_detail::entryNotEnter();
    std::vector<MatchedParameter<R>> matched;
    const std::size_t n = std::min(pairs->size(), in->allocations.size());
    for (std::size_t i = 0; i < n; ++i)
      matched.emplace_back((*pairs)[i], in->allocations[i]);
    return matched;
  });
  const common::Lazy<RegVarSelection<K>> selection(
      [in, parameters] { return register_variable_detail::select<K, R>(*in, parameters.get()); });
  common::Lazy<IntMap<common::Lazy<Location<R>>>> locations([parameters] {
    IntMap<common::Lazy<Location<R>>> out;
    for (const auto& [keys, allocation] : parameters.get())
      out = out.insert(keys.first,
                       common::Lazy<Location<R>>([allocation] { return location(allocation); }));
    return out;
  });
  common::Lazy<IntMap<StackLocation>> slots([in, parameters, selection] {
    return register_variable_detail::stackSlots<R>(
        parameters.get(),
        parameterArrivals(parameters.get(), in->variables.usageCount).singleUseStackParameters,
        [&]() -> const std::vector<std::int64_t>& { return selection.get().memoryVariables; });
  });
  return {selection, std::move(locations), std::move(slots)};
}

} // namespace vornale::translator::compiler::cg
