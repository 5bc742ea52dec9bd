#pragma once
// Whether a function uses variable-length arrays, over a register type R: it
// does, perhaps with the register that keeps the frame addressable while the
// stack grows, or it does not; and the decision for one function.

#include "translator/compiler/analysis/var_interference_data.hpp"
#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <variant>

namespace vornale::translator::compiler::il {

template <typename R> struct UsesVLA { std::optional<R> framePointer; };
struct NotUsingVLA {};

template <typename R> using UsingVLA = std::variant<UsesVLA<R>, NotUsingVLA>;

// A function uses variable-length arrays when it releases some at its exit,
// or when it has some and one of `variables` is among the automatic
// variables of its analysis; the result then carries `framePointer`.
template <typename V, typename R>
UsingVLA<R> newUsingVLA(const VarIdentMap<VLA>& funVLAs, bool funExitVLAs,
                        const analysis::VariablesInfo<V>& facts, const std::set<V>& variables,
                        const std::optional<R>& framePointer) {
  const bool automatic =
      std::ranges::any_of(variables, [&](const V& v) { return facts.allAutos.contains(v); });
  if (funExitVLAs || (!funVLAs.empty() && automatic))
    return UsesVLA<R>{framePointer};
  return NotUsingVLA{};
}

} // namespace vornale::translator::compiler::il
