#pragma once
// An independent check of a colouring, for the allocator's tests: it reads
// the target's class definitions, the interference graph and the spill
// conflicts, and decides overlap on elementary register parts (`regParts`)
// alone, sharing no other code with the allocator.
//
// A node that the select phase placed holds a register of its class that
// shares no part with a register that a placed interfering node holds,
// unless the allocation spills the node's value around that neighbour (a
// spill record of the node at the neighbour's spill position, and a fill
// entry for that spill position at the neighbour's fill position); every
// stacked node that was not placed is reported uncoloured.

#include "common/show.hpp"
#include "translator/compiler/cg/register.hpp"
#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <cstdint>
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

} // namespace vornale::translator::compiler::cg::allocation_verifier
