#pragma once
// The values that pass between the register allocator and a target's spill
// code: where a spilled value is held, the transfer rule of a node's output,
// the outputs and resources of a node, the spill decision for one value and
// the spill and fill conflicts, with their text forms (the allocator's trace
// texts) and equalities; and the spill of a register made of several parts
// through a spill step that handles one part at a time.

#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg {

namespace spill_detail {

[[noreturn]] void locationNotSplit();

} // namespace spill_detail

// ---------------------------------------------------------------------------
// Transfer rules

// No transfer.
struct NoTransfer {
  friend bool operator==(const NoTransfer&, const NoTransfer&) = default;
};
// A transfer with its flag; shown as "RegisterTransfer True" or "... False"
// (the alternative is named like its type, which C++ cannot express).
struct Transfer {
  bool flag;
  friend bool operator==(const Transfer&, const Transfer&) = default;
};
// Alternatives of different kinds are unequal without their flags being
// read.
using RegisterTransfer = std::variant<NoTransfer, Transfer>;

void showsPrec(std::string& out, int prec, const RegisterTransfer& t);

// ---------------------------------------------------------------------------
// Node outputs and spill parameters

// The outputs and resources of a node and the rule by which its register
// output is transferred. It has a text form but no equality.
struct NodeOutput {
  IntSet firstOutputs;
  IntSet allOutputResources;
  IntSet allInputResources;
  RegisterTransfer registerOutputRule;
};

// The node output with no outputs, no resources and no transfer.
inline const NodeOutput noNodeOutput{};

void showsPrec(std::string& out, int prec, const NodeOutput& o);

struct SpillParam {
  bool boolSpillParam;
  friend bool operator==(const SpillParam&, const SpillParam&) = default;
};

void showsPrec(std::string& out, int prec, const SpillParam& p);

// ---------------------------------------------------------------------------
// Spill locations over a target's register type R

// The value is held on the stack.
struct SpillStack {
  friend bool operator==(const SpillStack&, const SpillStack&) = default;
};
// The value is held in the register `reg`.
template <typename R> struct SpillReg {
  R reg;
  friend bool operator==(const SpillReg& a, const SpillReg& b) { return a.reg == b.reg; }
};
// The value is materialised again where it is needed.
struct SpillMaterialize {
  friend bool operator==(const SpillMaterialize&, const SpillMaterialize&) = default;
};
// The spill is handled by reordering.
struct SpillByReorder {
  friend bool operator==(const SpillByReorder&, const SpillByReorder&) = default;
};

// Locations of different kinds are unequal without R's equality being
// called; two registers are compared by R's equality.
template <typename R>
using SpillLocation = std::variant<SpillStack, SpillReg<R>, SpillMaterialize, SpillByReorder>;

inline void showsPrec(std::string& out, int, const SpillStack&) { out += "SpillStack"; }
inline void showsPrec(std::string& out, int, const SpillMaterialize&) { out += "SpillMaterialize"; }
inline void showsPrec(std::string& out, int, const SpillByReorder&) { out += "SpillByReorder"; }
// "SpillReg " and the register at precedence 11, parenthesised as an
// argument of a constructor.
template <typename R> void showsPrec(std::string& out, int prec, const SpillReg<R>& s) {
  common::showConstructor(out, prec, "SpillReg", s.reg);
}
template <typename R> void showsPrec(std::string& out, int prec, const SpillLocation<R>& l) {
  std::visit([&](const auto& alternative) { showsPrec(out, prec, alternative); }, l);
}

// ---------------------------------------------------------------------------
// Spill decisions and conflicts

// The spill decision for one value.
template <typename R> struct SpillInfo {
  std::optional<R> spillReg;
  SpillLocation<R> spillTo;
  SpillParam spillParam;
  RegisterTransfer earlySpilled;

  // Field by field in declaration order, the first unequal field deciding.
  friend bool operator==(const SpillInfo&, const SpillInfo&) = default;
};

template <typename R> void showsPrec(std::string& out, int prec, const SpillInfo<R>& i) {
  common::showRecord(out, prec, "SpillInfo", common::field("spillReg", i.spillReg),
                     common::field("spillTo", i.spillTo), common::field("spillParam", i.spillParam),
                     common::field("earlySpilled", i.earlySpilled));
}

// Spill and fill positions, spill/fill pairs (in the order they were made,
// duplicates kept) and the conflicting resources. It has a text form but no
// equality.
struct SpillConflicts {
  IntMap<std::int64_t> fillPos;
  IntMap<std::int64_t> spillPos;
  std::vector<std::pair<std::int64_t, std::int64_t>> spillfillPairs;
  IntSet otherTipResources;
  IntSet otherResourceTree;
  SpillParam spillConflictParam;
};

void showsPrec(std::string& out, int prec, const SpillConflicts& c);

// ---------------------------------------------------------------------------
// Spilling by register parts

// The fill of a whole register from the fills of its spilled parts: given a
// destination register and an accumulator, it pairs the part fills with the
// destination's elementary parts from the first on (as many as the shorter
// list has) and runs them from the last pair to the first, each fill taking
// the accumulator that the one after it returned.
template <TargetRegister R, typename Fill> struct PartsFill {
  std::vector<Fill> partFills;

  template <typename Acc> Acc operator()(const R& destination, Acc acc) const {
    const std::vector<R> parts = regParts(destination);
    for (std::size_t i = std::min(partFills.size(), parts.size()); i-- > 0;)
      acc = std::invoke(partFills[i], parts[i], std::move(acc));
    return acc;
  }
};

// What a spill step `step(state, context, part, location)` returns: a pair
// of the part's fill and the part's result.
template <typename Step, typename S, typename Ctx, typename R>
using SpillStepResult = std::remove_cvref_t<
    std::invoke_result_t<Step&, S&, const Ctx&, const R&, const SpillLocation<R>&>>;

// The spill of `reg` to `to` by one step per elementary part: on the stack,
// every part goes to the stack; in a register, the parts go to that
// register's parts in order, as far as both lists reach. The steps run from
// the first part to the last on the one `state`, each with `context`
// unchanged. The result is the fill of a whole register and the parts'
// results in part order. A register without parts runs no step and reads
// no location. A register with parts cannot be materialised or reordered
// part by part: that is an internal error, raised before any step runs.
template <typename S, typename Ctx, TargetRegister R, typename Step>
auto spillParts(S& state, Step step, const Ctx& context, const R& reg,
                const std::type_identity_t<SpillLocation<R>>& to)
    -> std::pair<PartsFill<R, std::tuple_element_t<0, SpillStepResult<Step, S, Ctx, R>>>,
                 std::vector<std::tuple_element_t<1, SpillStepResult<Step, S, Ctx, R>>>> {
  using StepResult = SpillStepResult<Step, S, Ctx, R>;
  PartsFill<R, std::tuple_element_t<0, StepResult>> fill;
  std::vector<std::tuple_element_t<1, StepResult>> results;
  const std::vector<R> parts = regParts(reg);
  if (parts.empty())
    return {std::move(fill), std::move(results)};

  std::vector<SpillLocation<R>> locations;
  if (std::holds_alternative<SpillStack>(to)) {
    locations.assign(parts.size(), SpillStack{});
  } else if (const auto* into = std::get_if<SpillReg<R>>(&to)) {
    for (const R& part : regParts(into->reg))
      locations.emplace_back(SpillReg<R>{part});
  } else {
    spill_detail::locationNotSplit();
  }

  const std::size_t pairs = std::min(parts.size(), locations.size());
  fill.partFills.reserve(pairs);
  results.reserve(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    auto [partFill, partResult] = std::invoke(step, state, context, parts[i], locations[i]);
    fill.partFills.push_back(std::move(partFill));
    results.push_back(std::move(partResult));
  }
  return {std::move(fill), std::move(results)};
}

} // namespace vornale::translator::compiler::cg
