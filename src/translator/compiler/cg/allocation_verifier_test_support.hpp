#pragma once
// An independent check of a colouring, for the allocator's tests: it reads
// the target's class definitions, the interference graph and the spill
// conflicts, and decides overlap on elementary register parts (`regParts`)
// alone, sharing no other code with the allocator.
//
// Two checks: one of the select phase alone, one of a whole allocation.
//
// Of the select phase: a node that the select phase placed holds a register of its class that
// shares no part with a register that a placed interfering node holds,
// unless the allocation spills the node's value around that neighbour (a
// spill record of the node at the neighbour's spill position, and a fill
// entry for that spill position at the neighbour's fill position); every
// stacked node that was not placed is reported uncoloured.

#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/cg/test_targets.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::allocation_verifier {

template <TargetRegister R> std::set<R> elementaryParts(const std::vector<R>& regs) {
  std::set<R> parts;
  for (const R& r : regs) {
    const std::vector<R> own = regParts(r);
    parts.insert(own.begin(), own.end());
  }
  return parts;
}

template <typename R> std::vector<R> registersHeld(const ra::Color<R>& c) {
  if (const auto* one = std::get_if<ra::Colored<R>>(&c))
    return {one->reg};
  if (const auto* scratch = std::get_if<ra::ColorScratch<R>>(&c))
    return scratch->regs;
  return {};
}

// What a select phase produced, with what it was given.
template <RegClassKey K, TargetRegister R, typename S> struct SelectOutcome {
  const std::vector<RegClassDef<K, R>>& classDefs;
  // The interference graph the select phase started from, and its stack.
  const ra::Graph<K, R>& graph;
  const std::vector<ra::Node<K, R>>& stack;
  const IntMap<SpillConflicts>& spillConflicts;
  // The select phase's node map, allocation and uncoloured nodes.
  const ra::Graph<K, R>& nodeMap;
  const ra::Allocation<R, S>& allocation;
  const std::vector<ra::Node<K, R>>& uncolored;
};

// Whether the allocation spills the value of `node` around its neighbour
// `k`, by one of the spill-conflict records of the node's identities.
template <RegClassKey K, TargetRegister R, typename S>
bool spilledAround(const SelectOutcome<K, R, S>& o, const ra::Node<K, R>& node, std::int64_t k) {
  std::vector<std::int64_t> members{node.nIdentity};
  members.insert(members.end(), node.nCoalescedWith.begin(), node.nCoalescedWith.end());
  for (const std::int64_t m : members) {
    const SpillConflicts* record = o.spillConflicts.find(m);
    if (record == nullptr)
      continue;
    const std::int64_t* spill = record->spillPos.find(k);
    const std::int64_t* fill = record->fillPos.find(k);
    if (spill == nullptr || fill == nullptr)
      continue;
    const auto* spills = o.allocation.spills.find(*spill);
    const auto* fills = o.allocation.fills.find(*fill);
    if (spills != nullptr && fills != nullptr && fills->contains(*spill) &&
        std::any_of(spills->begin(), spills->end(),
                    [&](const S& s) { return s.spilledIdentity == node.nIdentity; }))
      return true;
  }
  return false;
}

// The faults of the outcome, one text each; none when it holds.
template <RegClassKey K, TargetRegister R, typename S>
std::vector<std::string> verifySelect(const SelectOutcome<K, R, S>& o) {
  std::vector<std::string> faults;
  std::set<std::int64_t> uncolored;
  for (const auto& n : o.uncolored)
    uncolored.insert(n.nIdentity);
  for (const ra::Node<K, R>& stacked : o.stack) {
    if (!std::holds_alternative<ra::NotColored>(stacked.nColor) &&
        !std::holds_alternative<ra::Spilled>(stacked.nColor))
      continue;
    const std::string id = std::to_string(stacked.nIdentity);
    const ra::Node<K, R>* placed = o.nodeMap.find(stacked.nIdentity);
    const auto* reg = placed ? std::get_if<ra::Colored<R>>(&placed->nColor) : nullptr;
    if (reg == nullptr) {
      if (!uncolored.contains(stacked.nIdentity))
        faults.push_back(id + " got no register and is not uncoloured");
      continue;
    }
    const auto def = std::find_if(o.classDefs.begin(), o.classDefs.end(),
                                  [&](const auto& d) { return d.first == stacked.nRegClass; });
    if (def == o.classDefs.end() ||
        std::find(def->second.begin(), def->second.end(), reg->reg) == def->second.end())
      faults.push_back(id + " holds " + common::show(reg->reg) + " outside its class");
    const std::set<R> mine = elementaryParts(std::vector<R>{reg->reg});
    for (const std::int64_t k : stacked.nNeighbors) {
      const ra::Node<K, R>* other = o.nodeMap.find(k);
      if (other == nullptr)
        continue;
      const std::set<R> theirs = elementaryParts(registersHeld(other->nColor));
      const bool overlap =
          std::any_of(theirs.begin(), theirs.end(), [&](const R& p) { return mine.contains(p); });
      if (overlap && !spilledAround(o, stacked, k) && !spilledAround(o, *other, stacked.nIdentity))
        faults.push_back(id + " on " + common::show(reg->reg) + " overlaps its neighbour " +
                         std::to_string(k));
    }
  }
  return faults;
}

// ---------------------------------------------------------------------------
// A whole allocation

// What an allocation was given, as far as the check reads it.
template <RegClassKey K, TargetRegister R> struct AllocationInput {
  const std::vector<RegClassDef<K, R>>& classDefs;
  // Every pseudo register: its class, its interferences and its moves.
  const ra::NodeFacts<K>& pseudoInfo;
  const IntMap<SpillConflicts>& spillConflicts;
  // The identity of the extra node the allocation was asked for, if any.
  std::optional<std::int64_t> extraNode;
  // The scratch values, which hold every register of their class.
  IntSet scratch = {};
};

template <RegClassKey K, TargetRegister R>
const std::vector<R>* classRegisters(const std::vector<RegClassDef<K, R>>& defs, const K& c) {
  const auto def =
      std::find_if(defs.begin(), defs.end(), [&](const auto& d) { return d.first == c; });
  return def == defs.end() ? nullptr : &def->second;
}

// Whether the allocation spills a value around the interference of `a`
// with `k`, by `a`'s spill-conflict record: the record's spill position for
// `k` holds spill decisions, or reordering serves the fill, and the fill
// position for `k` reloads that spill position or is served by reordering.
// A flagged record asks the caller to spill the value itself: reordering
// does not serve it, and a decision at its spill position carries the flag.
template <RegClassKey K, TargetRegister R>
bool spillPairRecorded(const AllocationInput<K, R>& in,
                       const ra::Allocation<R, SpillInfo<R>>& allocation, std::int64_t a,
                       std::int64_t k) {
  const SpillConflicts* record = in.spillConflicts.find(a);
  if (record == nullptr)
    return false;
  const std::int64_t* spill = record->spillPos.find(k);
  const std::int64_t* fill = record->fillPos.find(k);
  if (spill == nullptr || fill == nullptr)
    return false;
  const bool flagged = record->spillConflictParam.boolSpillParam;
  if (!flagged && allocation.spillByReorder.contains(*fill))
    return true;
  const auto* spills = allocation.spills.find(*spill);
  const auto* fills = allocation.fills.find(*fill);
  if (spills == nullptr || spills->empty() || fills == nullptr || !fills->contains(*spill))
    return false;
  return !flagged || std::any_of(spills->begin(), spills->end(), [](const SpillInfo<R>& d) {
    return d.spillParam.boolSpillParam && !std::holds_alternative<SpillByReorder>(d.spillTo);
  });
}

// ---------------------------------------------------------------------------
// Values kept in registers

// A spill decision that keeps its value in a register, with the values it
// may be of: the pseudo registers whose spill-conflict records spill them
// at its spill position. The decision does not name its value; where one
// position spills several values, what the checks below claim of the
// decision holds for each of them.
template <typename R> struct KeptInRegister {
  std::int64_t spillAt;
  R reg;
  IntSet values;
};

// Every decision of the allocation that keeps a value in a register, spill
// positions ascending and each position's decisions in order.
template <RegClassKey K, TargetRegister R>
std::vector<KeptInRegister<R>> keptInRegisters(const AllocationInput<K, R>& in,
                                               const ra::Allocation<R, SpillInfo<R>>& allocation) {
  IntMap<IntSet> spilledAt;
  for (const auto& [id, record] : in.spillConflicts)
    for (const auto& [neighbour, at] : record.spillPos) {
      const IntSet* known = spilledAt.find(at);
      spilledAt = spilledAt.insert(at, (known != nullptr ? *known : IntSet{}).insert(id));
    }
  std::vector<KeptInRegister<R>> kept;
  for (const auto& [at, decisions] : allocation.spills)
    for (const SpillInfo<R>& d : decisions)
      if (const auto* to = std::get_if<SpillReg<R>>(&d.spillTo)) {
        const IntSet* values = spilledAt.find(at);
        kept.push_back({at, to->reg, values != nullptr ? *values : IntSet{}});
      }
  return kept;
}

// The pseudo registers that interfere with every value of the set: while a
// value of the set waits in its register, they may be live.
template <RegClassKey K>
IntSet neighboursOfAll(const ra::NodeFacts<K>& pseudoInfo, const IntSet& values) {
  std::optional<IntSet> common;
  for (const std::int64_t v : values) {
    const ra::NodeFact<K>* fact = pseudoInfo.find(v);
    const IntSet nbrs = fact != nullptr ? fact->nbrs : IntSet{};
    common = common ? intersection(*common, nbrs) : nbrs;
  }
  return common.value_or(IntSet{});
}

// Whether every value of `a` interferes with every value of `b`.
template <RegClassKey K>
bool allInterfere(const ra::NodeFacts<K>& pseudoInfo, const IntSet& a, const IntSet& b) {
  const IntSet around = neighboursOfAll(pseudoInfo, a);
  return !a.empty() && !b.empty() &&
         std::all_of(b.begin(), b.end(), [&](std::int64_t v) { return around.contains(v); });
}

template <TargetRegister R> bool shareAPart(const std::vector<R>& a, const std::vector<R>& b) {
  const std::set<R> mine = elementaryParts(a);
  const std::set<R> theirs = elementaryParts(b);
  return std::any_of(theirs.begin(), theirs.end(), [&](const R& p) { return mine.contains(p); });
}

// The faults of the values kept in registers:
// - each decision spills a value that a spill-conflict record spills at its
//   position;
// - its register shares no part with the register of a value live while
//   it is held there (a pseudo register interfering with its value);
// - two decisions whose values interfere hold registers sharing no part;
// - the colouring's nodes besides the pseudo registers and the extra node
//   are these values, one for each decision, coloured with its register.
template <RegClassKey K, TargetRegister R>
std::vector<std::string> verifyKeptInRegisters(const AllocationInput<K, R>& in,
                                               const ra::Allocation<R, SpillInfo<R>>& allocation) {
  std::vector<std::string> faults;
  const std::vector<KeptInRegister<R>> kept = keptInRegisters(in, allocation);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const KeptInRegister<R>& d = kept[i];
    const std::string name =
        "the value spilled at " + std::to_string(d.spillAt) + " to " + common::show(d.reg);
    if (d.values.empty()) {
      faults.push_back(name + " is of no spill-conflict record");
      continue;
    }
    for (const std::int64_t k : neighboursOfAll(in.pseudoInfo, d.values))
      if (const ra::Color<R>* other = allocation.coloring.find(k))
        if (shareAPart<R>({d.reg}, registersHeld(*other)))
          faults.push_back(name + " overlaps " + std::to_string(k) + " on " + common::show(*other));
    for (std::size_t j = i + 1; j < kept.size(); ++j)
      if (allInterfere(in.pseudoInfo, d.values, kept[j].values) &&
          shareAPart<R>({d.reg}, {kept[j].reg}))
        faults.push_back(name + " overlaps the interfering value spilled at " +
                         std::to_string(kept[j].spillAt) + " to " + common::show(kept[j].reg));
  }
  std::multiset<R> decided;
  for (const KeptInRegister<R>& d : kept)
    decided.insert(d.reg);
  std::multiset<R> added;
  for (const auto& [id, color] : allocation.coloring) {
    if (in.pseudoInfo.contains(id) || in.extraNode == id)
      continue;
    if (const auto* one = std::get_if<ra::Colored<R>>(&color))
      added.insert(one->reg);
    else
      faults.push_back("the node " + std::to_string(id) + " of a value kept in a register is " +
                       common::show(color));
  }
  if (added != decided)
    faults.push_back("the values kept in registers hold " +
                     common::show(std::vector<R>(decided.begin(), decided.end())) +
                     ", their nodes " + common::show(std::vector<R>(added.begin(), added.end())));
  return faults;
}

// The faults of a finished allocation, one text each; none when it holds:
// - every pseudo register has a register, or scratch registers, of its
//   class (a split value the register its parts make together);
// - a scratch value holds scratch registers (or, fixed, the one register
//   of its class);
// - no two interfering pseudo registers hold registers that share a part,
//   unless the allocation records a spill and fill between them by the
//   record of either (a value merged with one of them has live ranges of
//   its own, which its record's spills do not cover);
// - the colouring names every pseudo register, the extra node and one node
//   for each value spilled to a register, so no identity was given twice;
// - every spill position that a fill reloads has spill decisions;
// - the values kept in registers collide with nothing live beside them.
template <RegClassKey K, TargetRegister R>
std::vector<std::string> verifyAllocation(const AllocationInput<K, R>& in,
                                          const ra::Allocation<R, SpillInfo<R>>& allocation) {
  std::vector<std::string> faults;
  for (const auto& [id, fact] : in.pseudoInfo) {
    const std::string name = std::to_string(id);
    const ra::Color<R>* color = allocation.coloring.find(id);
    if (color == nullptr) {
      faults.push_back(name + " has no colour");
      continue;
    }
    const std::vector<R>* regs = classRegisters(in.classDefs, fact.rc);
    // Fixed to the one register of its class, a scratch value holds it.
    if (in.scratch.contains(id) && !std::holds_alternative<ra::ColorScratch<R>>(*color) &&
        !(regs != nullptr && regs->size() == 1 && std::holds_alternative<ra::Colored<R>>(*color)))
      faults.push_back("the scratch value " + name + " holds " + common::show(*color));
    const std::vector<R> held = registersHeld(*color);
    if (held.empty() && !std::holds_alternative<ra::ColorScratch<R>>(*color)) {
      faults.push_back(name + " holds no register: " + common::show(*color));
      continue;
    }
    for (const R& r : held)
      if (regs == nullptr || std::find(regs->begin(), regs->end(), r) == regs->end())
        faults.push_back(name + " holds " + common::show(r) + " outside its class " +
                         common::show(fact.rc));
    const std::set<R> mine = elementaryParts(held);
    for (const std::int64_t k : fact.nbrs) {
      const ra::Color<R>* other = allocation.coloring.find(k);
      if (k <= id || other == nullptr)
        continue;
      const std::set<R> theirs = elementaryParts(registersHeld(*other));
      const bool overlap =
          std::any_of(theirs.begin(), theirs.end(), [&](const R& p) { return mine.contains(p); });
      if (overlap && !spillPairRecorded(in, allocation, id, k) &&
          !spillPairRecorded(in, allocation, k, id))
        faults.push_back(name + " on " + common::show(*color) + " overlaps its neighbour " +
                         std::to_string(k) + " on " + common::show(*other));
    }
  }
  std::size_t inRegisters = 0;
  for (const auto& [at, decisions] : allocation.spills)
    for (const SpillInfo<R>& d : decisions)
      if (std::holds_alternative<SpillReg<R>>(d.spillTo))
        ++inRegisters;
  const std::size_t expected = in.pseudoInfo.size() + (in.extraNode ? 1 : 0) + inRegisters;
  if (allocation.coloring.size() != expected)
    faults.push_back("the colouring has " + std::to_string(allocation.coloring.size()) +
                     " entries, not " + std::to_string(expected));
  for (const auto& [fillAt, reloads] : allocation.fills)
    for (const auto& [spillAt, regs] : reloads)
      if (!allocation.spills.contains(spillAt))
        faults.push_back("the fill at " + std::to_string(fillAt) + " reloads the spill at " +
                         std::to_string(spillAt) + ", which has no spill decisions");
  for (std::string& fault : verifyKeptInRegisters(in, allocation))
    faults.push_back(std::move(fault));
  return faults;
}

// The faults of a failed colouring: the values to spill are pseudo
// registers or the extra node (whole values, never a part the allocator
// made), strictly ascending.
template <RegClassKey K, TargetRegister R>
std::vector<std::string> verifyColoringFailed(const AllocationInput<K, R>& in,
                                              const ra::ColoringFailed<K, R>& failed) {
  std::vector<std::string> faults;
  for (const std::int64_t id : failed.identities)
    if (!in.pseudoInfo.contains(id) && in.extraNode != id)
      faults.push_back("the value to spill " + std::to_string(id) + " is no pseudo register");
  if (!std::is_sorted(failed.identities.begin(), failed.identities.end()) ||
      std::adjacent_find(failed.identities.begin(), failed.identities.end()) !=
          failed.identities.end())
    faults.push_back("the values to spill are not strictly ascending: " +
                     common::show(failed.identities));
  return faults;
}

// The faults of either outcome.
template <RegClassKey K, TargetRegister R>
std::vector<std::string> verifyOutcome(const AllocationInput<K, R>& in,
                                       const ra::RegAllocOutcome<K, R, SpillInfo<R>>& outcome) {
  if (const auto* a = std::get_if<ra::Allocation<R, SpillInfo<R>>>(&outcome))
    return verifyAllocation(in, *a);
  return verifyColoringFailed(in, std::get<ra::ColoringFailed<K, R>>(outcome));
}

// ---------------------------------------------------------------------------
// Colourable functions

// Whether a greedy simplification proves the pseudo registers colourable:
// a value whose neighbours can block fewer registers of its class than the
// class has is set aside, since it finds a register whatever they hold
// (a neighbour blocks at most as many registers of the value's class as
// share a part with one register of its own class); when every value is
// set aside, taking them back in reverse order colours them all.
template <RegClassKey K, TargetRegister R>
bool provablyColourable(const std::vector<RegClassDef<K, R>>& defs,
                        const ra::NodeFacts<K>& pseudoInfo) {
  const auto blocked = [&](const K& own, const K& other) {
    const std::vector<R>* mine = classRegisters(defs, own);
    const std::vector<R>* theirs = classRegisters(defs, other);
    std::size_t worst = 0;
    for (const R& t : *theirs)
      worst =
          std::max<std::size_t>(worst, std::count_if(mine->begin(), mine->end(), [&](const R& m) {
                                  return shareAPart<R>({m}, {t});
                                }));
    return worst;
  };
  std::set<std::int64_t> left;
  for (const auto& [id, fact] : pseudoInfo)
    left.insert(id);
  for (bool progress = true; progress && !left.empty();) {
    progress = false;
    for (auto at = left.begin(); at != left.end();) {
      const ra::NodeFact<K>& fact = *pseudoInfo.find(*at);
      std::size_t squeeze = 0;
      for (const std::int64_t k : fact.nbrs)
        if (left.contains(k))
          squeeze += blocked(fact.rc, pseudoInfo.find(k)->rc);
      if (squeeze < classRegisters(defs, fact.rc)->size()) {
        at = left.erase(at);
        progress = true;
      } else {
        ++at;
      }
    }
  }
  return left.empty();
}

} // namespace vornale::translator::compiler::cg::allocation_verifier

// The check of a whole allocation on a test target's key K and register R:
// instantiated once, for the pair and the split targets, in the test support
// library (allocation_verifier_test_support.cpp), instead of again in each
// test that checks an allocation (EXTERN is `extern` for the declaration,
// empty for the instantiation).
#define VORNALE_ALLOCATION_VERIFIER_INSTANCE(EXTERN, K, R)                                         \
  EXTERN template std::vector<std::string>                                                         \
  vornale::translator::compiler::cg::allocation_verifier::verifyAllocation(                        \
      const ::vornale::translator::compiler::cg::allocation_verifier::AllocationInput<K, R>&,      \
      const ::vornale::translator::compiler::cg::ra::Allocation<                                   \
          R, ::vornale::translator::compiler::cg::SpillInfo<R>>&);                                 \
  EXTERN template std::vector<std::string>                                                         \
  vornale::translator::compiler::cg::allocation_verifier::verifyOutcome(                           \
      const ::vornale::translator::compiler::cg::allocation_verifier::AllocationInput<K, R>&,      \
      const ::vornale::translator::compiler::cg::ra::RegAllocOutcome<                              \
          K, R, ::vornale::translator::compiler::cg::SpillInfo<R>>&)

VORNALE_ALLOCATION_VERIFIER_INSTANCE(extern,
                                     ::vornale::translator::compiler::cg::test_targets::PairClass,
                                     ::vornale::translator::compiler::cg::test_targets::PairReg);
VORNALE_ALLOCATION_VERIFIER_INSTANCE(extern,
                                     ::vornale::translator::compiler::cg::test_targets::SplitClass,
                                     ::vornale::translator::compiler::cg::test_targets::SplitReg);
