#pragma once
// The register choice for one node of the select phase, and the small
// functions that the choice, the spill records and the result share.
//
// The choice starts from the registers of the node's class, keeps those that
// every placed neighbour permits, and picks the first of them, or, when the
// node has siblings (values living in one half of the other's register), the
// register that most siblings propose. A node that is a part of a split
// value, or a split value itself, must also agree with the parts of that
// value placed before it, so that the registers of the parts make the
// value's register: a part whose whole value is placed may take only the
// register that the target's split selection derives from the value's
// register, and a whole value only a register from which the selection
// derives the register of each placed part. That register must pass the
// neighbours like any other; when it does not, the node gets none, and the
// attempt fails and spills the value. So every node prefers the registers
// that leave such a register free: for its own unplaced split partners, and
// for each unplaced neighbour whose split partners are placed.
//
// Values that several tests of one choice share (the node's own
// spill-parameter group, each neighbour's node and group) are computed on
// first use and at most once: a value that no test reaches is never
// computed, so a lookup behind it cannot fail.

#include "translator/compiler/cg/register_allocator.hpp"
#include "translator/compiler/cg/register_info.hpp"
#include "translator/compiler/cg/spill.hpp"
#include "translator/compiler/int_map.hpp"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

[[noreturn]] void choiceNeighborMissing(std::int64_t identity);
[[noreturn]] void absorbingNodeMissing(std::int64_t sibling);
[[noreturn]] void ambiguousSiblingMatch(std::int64_t sibling);
[[noreturn]] void noMajorityCandidate();

} // namespace ra_detail

// The registers a colour holds: its register, or its scratch registers.
template <typename R> std::vector<R> heldRegisters(const Color<R>& color) {
  if (const auto* one = std::get_if<Colored<R>>(&color))
    return {one->reg};
  if (const auto* scratch = std::get_if<ColorScratch<R>>(&color))
    return scratch->regs;
  return {};
}

// ---------------------------------------------------------------------------
// Split parts

// Where a part of a split value belongs: the whole value's class before the
// split, the whole value's identity and the part's place among its parts,
// counted from 1.
template <RegClassKey K> struct SplitPart {
  K splitClass;
  std::int64_t whole;
  std::int64_t position;
};

// Every part of every split value, the whole values taken in ascending
// order; a part listed under two wholes keeps the entry of the larger one.
template <RegClassKey K> IntMap<SplitPart<K>> splitPartTable(const IntMap<SplitInfo<K>>& friends) {
  IntMap<SplitPart<K>> table;
  for (const auto& [whole, info] : friends) {
    std::int64_t position = 0;
    for (const auto& part : info.splits)
      table = table.insert(part.second, {info.splitRegClass, whole, ++position});
  }
  return table;
}

// The split values both ways: where each part belongs, and the parts of
// each split value.
template <RegClassKey K> struct SplitTable {
  IntMap<SplitPart<K>> parts;
  IntMap<SplitInfo<K>> wholes;
};

template <RegClassKey K> SplitTable<K> splitTable(const IntMap<SplitInfo<K>>& friends) {
  return {splitPartTable(friends), friends};
}

// ---------------------------------------------------------------------------
// Register lists

namespace ra_detail {

// `x` reduced by the shorter `v`: when as many registers of x (counted with
// repetition) equal some register of v as v has entries, the first
// occurrence in x of each register of v is removed.
template <typename R> std::vector<R> reducedBy(const std::vector<R>& v, std::vector<R> x) {
  if (v.size() >= x.size())
    return x;
  const auto matches = std::count_if(
      x.begin(), x.end(), [&v](const R& r) { return std::find(v.begin(), v.end(), r) != v.end(); });
  if (static_cast<std::size_t>(matches) != v.size())
    return x;
  for (const R& r : v)
    if (const auto at = std::find(x.begin(), x.end(), r); at != x.end())
      x.erase(at);
  return x;
}

} // namespace ra_detail

// The map in which every list has lost the registers of each strictly
// shorter list of the map that it accounts for, pass after pass until a pass
// changes nothing. A pass takes the lists of the map as it was before the
// pass, from the largest key down, and reduces every list of the map as
// reduced so far by each.
template <typename R> IntMap<std::vector<R>> reduceRegisterLists(IntMap<std::vector<R>> m) {
  while (true) {
    IntMap<std::vector<R>> reduced = m;
    m.foldDescending(0, [&reduced](std::int64_t, const std::vector<R>& v, int acc) {
      IntMap<std::vector<R>> next;
      for (const auto& [key, x] : reduced)
        next = next.insert(key, ra_detail::reducedBy(v, x));
      reduced = std::move(next);
      return acc;
    });
    if (reduced == m)
      return m;
    m = std::move(reduced);
  }
}

// Every inner map of the fills reduced by `reduceRegisterLists`.
template <typename R>
IntMap<IntMap<std::vector<R>>>
reduceRegisterListsEach(const IntMap<IntMap<std::vector<R>>>& fills) {
  IntMap<IntMap<std::vector<R>>> out;
  for (const auto& [key, inner] : fills)
    out = out.insert(key, reduceRegisterLists(inner));
  return out;
}

// The longer list orders first; lists of equal length are equivalent.
template <typename T>
std::weak_ordering byDescendingLength(const std::vector<T>& a, const std::vector<T>& b) {
  return b.size() <=> a.size();
}

// The most frequent register of the non-empty `proposals`; among equally
// frequent ones the smallest in the register order. An empty list is an
// internal error.
template <typename R> R majorityRegister(std::vector<R> proposals) {
  if (proposals.empty())
    ra_detail::noMajorityCandidate();
  std::sort(proposals.begin(), proposals.end());
  std::vector<std::vector<R>> runs;
  for (const R& r : proposals) {
    if (runs.empty() || !(runs.back().front() == r))
      runs.emplace_back();
    runs.back().push_back(r);
  }
  std::stable_sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) {
    return byDescendingLength(a, b) == std::weak_ordering::less;
  });
  return runs.front().front();
}

// ---------------------------------------------------------------------------
// Spill-conflict records and result maps

// Whether the flag of the first record and of every further record is true.
bool allSpillConflictParams(const SpillConflicts& first, const std::vector<SpillConflicts>& rest);

// The record's resources in its tree but not at its tips, and the record.
std::pair<IntSet, SpillConflicts> treeOnlyResources(const SpillConflicts& record);

bool sameIdentityPair(const std::pair<std::int64_t, std::int64_t>& a,
                      const std::pair<std::int64_t, std::int64_t>& b);

// The combining rule of a spill map: the new list in front of the old one.
// The key plays no part.
template <typename S>
std::vector<S> prependSpillList(std::int64_t, std::vector<S> newer, const std::vector<S>& older) {
  newer.insert(newer.end(), older.begin(), older.end());
  return newer;
}

// The combining rule of a fill map: the union of both inner maps, where a
// key of both gets the new list in front of the old one. The key plays no
// part.
template <typename R>
IntMap<std::vector<R>> mergeFillMaps(std::int64_t, const IntMap<std::vector<R>>& newer,
                                     const IntMap<std::vector<R>>& older) {
  return uniteWith([](std::vector<R> n,
                      const std::vector<R>& o) { return prependSpillList(0, std::move(n), o); },
                   newer, older);
}

// The records of the list that reordering resolves, and the others, each
// in list order.
template <typename R>
std::pair<std::vector<SpillInfo<R>>, std::vector<SpillInfo<R>>>
partitionReorderSpills(const std::vector<SpillInfo<R>>& records) {
  std::pair<std::vector<SpillInfo<R>>, std::vector<SpillInfo<R>>> parts;
  for (const SpillInfo<R>& r : records)
    (std::holds_alternative<SpillByReorder>(r.spillTo) ? parts.first : parts.second).push_back(r);
  return parts;
}

// The spill map without the positions whose records are all resolved by
// reordering, and those positions. A position with any other record keeps
// all its records: the spill-to-register pass has put the records there
// that asked for reordering on the stack.
template <typename R>
std::pair<IntMap<std::vector<SpillInfo<R>>>, IntSet>
splitReorderSpills(const IntMap<std::vector<SpillInfo<R>>>& spills) {
  std::pair<IntMap<std::vector<SpillInfo<R>>>, IntSet> out;
  for (const auto& [key, list] : spills) {
    const auto [byReorder, others] = partitionReorderSpills(list);
    if (!byReorder.empty() && others.empty())
      out.second = out.second.insert(key);
    else
      out.first = out.first.insert(key, list);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The choice

// What every choice of one allocation attempt shares: the register model,
// the spill-conflict records by identity, the allocator stack as it stood
// when the select phase began, the split values, and, by each identity,
// the places in the stack of the neighbouring nodes that hold a split value
// or a part of one (`splitNeighborTable`). The referenced values outlive
// the context.
template <RegClassKey K, TargetRegister R, typename RegOp = std::monostate,
          typename TargetRegs = std::monostate>
struct ChoiceContext {
  const RegInfo<K, R, RegOp, TargetRegs>& info;
  const IntMap<SpillConflicts>& spillConflicts;
  const std::vector<Node<K, R>>& stack;
  SplitTable<K> splits;
  IntMap<std::vector<std::size_t>> splitNeighbors = {};
};

// For each identity, the places in `stack` of its neighbours whose node
// holds a split value or a part of one, as its identity or one it absorbed.
template <RegClassKey K, typename R>
IntMap<std::vector<std::size_t>> splitNeighborTable(const std::vector<Node<K, R>>& stack,
                                                    const SplitTable<K>& splits) {
  const auto isSplit = [&splits](std::int64_t m) {
    return splits.parts.contains(m) || splits.wholes.contains(m);
  };
  IntMap<std::vector<std::size_t>> table;
  for (std::size_t at = 0; at < stack.size(); ++at) {
    const Node<K, R>& x = stack[at];
    if (!isSplit(x.nIdentity) &&
        std::none_of(x.nCoalescedWith.begin(), x.nCoalescedWith.end(), isSplit))
      continue;
    for (const std::int64_t n : x.nNeighbors) {
      std::vector<std::size_t> places;
      if (const std::vector<std::size_t>* known = table.find(n))
        places = *known;
      places.push_back(at);
      table = table.insert(n, std::move(places));
    }
  }
  return table;
}

// Whether the spill-conflict records of the identity and of its coalesced
// identities (ascending) include one, and all have their flag set.
inline bool spillParamGroup(const IntMap<SpillConflicts>& records, std::int64_t identity,
                            const IntSet& coalesced) {
  bool found = false;
  const auto member = [&](std::int64_t k) {
    const SpillConflicts* r = records.find(k);
    if (r == nullptr)
      return true;
    found = true;
    return r->spillConflictParam.boolSpillParam;
  };
  if (!member(identity))
    return false;
  for (const std::int64_t k : coalesced)
    if (!member(k))
      return false;
  return found;
}

// The identities a node stands for: its own and those it absorbed.
inline IntSet identitiesOfNode(std::int64_t identity, const IntSet& coalesced) {
  return coalesced.insert(identity);
}

// Whether the record of every identity of `members` names every identity
// of `others` with a spill and a fill position: where the value of each
// member is saved and loaded again around each of them.
inline bool recordsNameAll(const IntMap<SpillConflicts>& records, const IntSet& members,
                           const IntSet& others) {
  return std::all_of(members.begin(), members.end(), [&](std::int64_t m) {
    const SpillConflicts* r = records.find(m);
    return r != nullptr && std::all_of(others.begin(), others.end(), [&](std::int64_t k) {
             return r->spillPos.contains(k) && r->fillPos.contains(k);
           });
  });
}

// The proposal of one sibling for a node with the `candidates` (non-empty,
// in class order) of class `own`: the `part` half of the sibling's register
// when it is a candidate; else, by the sizes of the two classes, from the
// one register of the sibling's class: the candidate whose `part` half it
// is, when the node's registers are at least as wide, or its `part` half
// when they are narrower. Two candidates with that one register as their
// half are an internal error.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::optional<R> siblingPreference(const RegInfo<K, R, RegOp, TargetRegs>& info,
                                   const std::vector<R>& candidates, const RegClass<K, R>& own,
                                   std::int64_t sibling, const K& siblingClass,
                                   const Color<R>& siblingColor, RegPart part) {
  const auto half = partfunc<R>(part);
  const auto candidate = [&candidates](const std::optional<R>& r) {
    return r && std::find(candidates.begin(), candidates.end(), *r) != candidates.end();
  };
  if (const auto* h = std::get_if<Colored<R>>(&siblingColor)) {
    if (const std::optional<R> q = half(h->reg); candidate(q))
      return q;
  }
  const RegClass<K, R>& theirs = info.rircfun.get()(siblingClass);
  if (theirs.rcRegList.size() != 1)
    return std::nullopt;
  const R& x = theirs.rcRegList.front();
  if (own.rcSize >= theirs.rcSize) {
    std::optional<R> match;
    for (const R& r : candidates) {
      if (half(r) != std::optional<R>(x))
        continue;
      if (match)
        ra_detail::ambiguousSiblingMatch(sibling);
      match = r;
    }
    return match;
  }
  if (const std::optional<R> q = half(x); candidate(q))
    return q;
  return std::nullopt;
}

namespace ra_detail {

// The first node of the stack other than the node `self` that is the
// sibling `k` or absorbed it; none is an internal error.
template <RegClassKey K, typename R>
const Node<K, R>& absorbingNode(const std::vector<Node<K, R>>& stack, std::int64_t self,
                                std::int64_t k) {
  for (const Node<K, R>& x : stack)
    if (x.nIdentity != self && (x.nIdentity == k || x.nCoalescedWith.contains(k)))
      return x;
  absorbingNodeMissing(k);
}

// The `candidates` on which the node agrees with the split values that its
// members (its identity and those it absorbed) belong to, by the target's
// split selection. A member that is a part of a placed split value keeps
// the register the selection derives from the value's register, or none
// when the value got no register. A member that is a split value keeps
// the registers from which the selection derives the register of each of
// its placed parts; a part placed without a register has failed already
// and constrains nothing. Without a split selection nothing is kept out.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::vector<R> agreeingWithSplits(const ChoiceContext<K, R, RegOp, TargetRegs>& ctx,
                                  std::int64_t identity, const IntSet& coalesced,
                                  const Graph<K, R>& nodeMap, std::vector<R> candidates) {
  const SplitSelect<K, R>& select = ctx.info.rcSplitSelect.get();
  if (!select)
    return candidates;
  const auto agree = [&](std::int64_t m) {
    if (const SplitPart<K>* part = ctx.splits.parts.find(m)) {
      if (const Node<K, R>* whole = nodeMap.find(part->whole)) {
        const auto* first = std::get_if<Colored<R>>(&whole->nColor);
        const std::optional<R> required =
            first == nullptr
                ? std::nullopt
                : (*select)(part->splitClass, first->reg, static_cast<int>(part->position));
        std::erase_if(candidates, [&](const R& r) { return required != std::optional<R>(r); });
      }
    }
    if (const SplitInfo<K>* value = ctx.splits.wholes.find(m)) {
      int position = 0;
      for (const auto& split : value->splits) {
        ++position;
        const Node<K, R>* part = nodeMap.find(split.second);
        const auto* held = part == nullptr ? nullptr : std::get_if<Colored<R>>(&part->nColor);
        if (held == nullptr)
          continue;
        std::erase_if(candidates, [&](const R& r) {
          return (*select)(value->splitRegClass, r, position) != std::optional<R>(held->reg);
        });
      }
    }
  };
  agree(identity);
  for (const std::int64_t k : coalesced)
    agree(k);
  return candidates;
}

// Reorders the `candidates`, stably, so that those first come which leave
// each unplaced neighbour that holds a split value or a part of one, while
// some of its split partners are placed, a register that agrees with them:
// the partners fix the register it needs, which no other value may take.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
void leaveSplitNeighborsARegister(const ChoiceContext<K, R, RegOp, TargetRegs>& ctx,
                                  std::int64_t identity, const IntSet& coalesced,
                                  const Graph<K, R>& nodeMap, std::vector<R>& candidates) {
  const RegInfo<K, R, RegOp, TargetRegs>& info = ctx.info;
  std::vector<std::vector<R>> needed;
  const auto neighborsOf = [&](std::int64_t m) {
    const std::vector<std::size_t>* places = ctx.splitNeighbors.find(m);
    if (places == nullptr)
      return;
    for (const std::size_t at : *places) {
      const Node<K, R>& x = ctx.stack[at];
      if (nodeMap.contains(x.nIdentity))
        continue;
      const std::vector<R>& own = info.rircfun.get()(x.nRegClass).rcRegList;
      std::vector<R> agreeing =
          agreeingWithSplits(ctx, x.nIdentity, x.nCoalescedWith, nodeMap, own);
      if (!agreeing.empty() && agreeing.size() < own.size())
        needed.push_back(std::move(agreeing));
    }
  };
  neighborsOf(identity);
  for (const std::int64_t m : coalesced)
    neighborsOf(m);
  if (needed.empty())
    return;
  std::stable_partition(candidates.begin(), candidates.end(), [&](const R& candidate) {
    return std::all_of(needed.begin(), needed.end(), [&](const std::vector<R>& regs) {
      return std::any_of(regs.begin(), regs.end(),
                         [&](const R& r) { return !info.riRegAlias.get()(candidate, r); });
    });
  });
}

// The `candidates` reordered, stably, so that those first come which leave
// the node's split partners not yet placed a register that none of the
// node's placed `neighbors` holds: for a member that is a split value, the
// register the selection derives for each unplaced part; for a member that
// is a part of an unplaced split value, some register of the value's own
// class from which the selection derives the candidate. A part interferes
// with every neighbour of its value, so without this the value would take
// its first register blindly and leave its parts none. Within each of the
// two groups, those come first that leave the split neighbours a register
// (`leaveSplitNeighborsARegister`). All `neighbors` are placed and have been
// looked up already.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::vector<R> leavingSplitPartnersARegister(const ChoiceContext<K, R, RegOp, TargetRegs>& ctx,
                                             std::int64_t identity, const IntSet& coalesced,
                                             const IntSet& neighbors, const Graph<K, R>& nodeMap,
                                             std::vector<R> candidates) {
  const RegInfo<K, R, RegOp, TargetRegs>& info = ctx.info;
  const SplitSelect<K, R>& select = info.rcSplitSelect.get();
  if (!select || candidates.size() < 2)
    return candidates;
  leaveSplitNeighborsARegister(ctx, identity, coalesced, nodeMap, candidates);
  const auto isSplit = [&ctx](std::int64_t m) {
    return ctx.splits.parts.contains(m) || ctx.splits.wholes.contains(m);
  };
  if (!isSplit(identity) && std::none_of(coalesced.begin(), coalesced.end(), isSplit))
    return candidates;
  std::vector<R> held;
  for (const std::int64_t n : neighbors) {
    const std::vector<R> theirs = heldRegisters(nodeMap.find(n)->nColor);
    held.insert(held.end(), theirs.begin(), theirs.end());
  }
  const auto free = [&](const std::optional<R>& r, const K& classKey) {
    if (!r)
      return false;
    const std::vector<R>& regs = info.rircfun.get()(classKey).rcRegList;
    return std::find(regs.begin(), regs.end(), *r) != regs.end() &&
           std::none_of(held.begin(), held.end(),
                        [&](const R& h) { return info.riRegAlias.get()(h, *r); });
  };
  const auto leaves = [&](const R& candidate, std::int64_t m) {
    if (const SplitPart<K>* part = ctx.splits.parts.find(m);
        part && !nodeMap.contains(part->whole)) {
      const SplitRegClass<K, R>* split = info.rcSplitRCs.get().find(keyNumber(part->splitClass));
      if (split == nullptr || split->splitParts.empty())
        return true;
      const K& wholeClass = split->splitParts.front();
      const std::vector<R>& regs = info.rircfun.get()(wholeClass).rcRegList;
      if (std::none_of(regs.begin(), regs.end(), [&](const R& w) {
            return (*select)(part->splitClass, w, static_cast<int>(part->position)) ==
                       std::optional<R>(candidate) &&
                   free(w, wholeClass);
          }))
        return false;
    }
    if (const SplitInfo<K>* value = ctx.splits.wholes.find(m)) {
      int position = 0;
      for (const auto& [partClass, p] : value->splits) {
        ++position;
        if (!nodeMap.contains(p) &&
            !free((*select)(value->splitRegClass, candidate, position), partClass))
          return false;
      }
    }
    return true;
  };
  std::stable_partition(candidates.begin(), candidates.end(), [&](const R& candidate) {
    if (!leaves(candidate, identity))
      return false;
    return std::all_of(coalesced.begin(), coalesced.end(),
                       [&](std::int64_t m) { return leaves(candidate, m); });
  });
  return candidates;
}

} // namespace ra_detail

// Whether the spilled node `identity` (with the identities `coalesced`) may
// share a register with its placed neighbour `neighbor`, living spilled
// around it: the records of both nodes are all flagged, and those of the
// node say where each of its values is spilled around each of the
// neighbour's. The select phase then records those spills and fills.
template <RegClassKey K, typename R>
bool sharesBySpillParam(const IntMap<SpillConflicts>& records, std::int64_t identity,
                        const IntSet& coalesced, const Node<K, R>& neighbor) {
  return spillParamGroup(records, neighbor.nIdentity, neighbor.nCoalescedWith) &&
         spillParamGroup(records, identity, coalesced) &&
         recordsNameAll(records, identitiesOfNode(identity, coalesced),
                        identitiesOfNode(neighbor.nIdentity, neighbor.nCoalescedWith));
}

// The registers of the class `classKey`, in class order, on which the node
// `identity` agrees with the placed parts of its split values and that
// every one of the `neighbors` (each placed in `nodeMap`) permits. A
// neighbour's register, or one of its scratch registers, rules out every
// register that aliases it, except that a node coloured `Spilled` may share
// it by the spill parameter (`sharesBySpillParam`). Neighbours without a
// register rule out nothing.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::vector<R> candidateRegisters(const ChoiceContext<K, R, RegOp, TargetRegs>& ctx,
                                  std::int64_t identity, const K& classKey, const IntSet& neighbors,
                                  const IntSet& coalesced, const Color<R>& color,
                                  const Graph<K, R>& nodeMap) {
  const RegInfo<K, R, RegOp, TargetRegs>& info = ctx.info;
  std::vector<R> candidates = info.rircfun.get()(classKey).rcRegList;
  if (!candidates.empty())
    candidates =
        ra_detail::agreeingWithSplits(ctx, identity, coalesced, nodeMap, std::move(candidates));

  const bool spilled = std::holds_alternative<Spilled>(color);

  for (const std::int64_t n : neighbors) {
    if (candidates.empty())
      break;
    const Node<K, R>* nnode = nullptr;
    std::optional<bool> neighborGroup;
    const auto permits = [&](const R& x) {
      if (nnode == nullptr) {
        nnode = nodeMap.find(n);
        if (nnode == nullptr)
          ra_detail::choiceNeighborMissing(n);
      }
      if (const auto* scratch = std::get_if<ColorScratch<R>>(&nnode->nColor))
        return std::none_of(scratch->regs.begin(), scratch->regs.end(),
                            [&](const R& h) { return info.riRegAlias.get()(x, h); });
      const auto* held = std::get_if<Colored<R>>(&nnode->nColor);
      if (held == nullptr)
        return true;
      if (spilled) {
        if (!neighborGroup)
          neighborGroup = sharesBySpillParam(ctx.spillConflicts, identity, coalesced, *nnode);
        if (*neighborGroup)
          return true;
      }
      return !info.riRegAlias.get()(held->reg, x);
    };
    std::vector<R> kept;
    for (const R& x : candidates)
      if (permits(x))
        kept.push_back(x);
    candidates = std::move(kept);
  }
  return candidates;
}

// The register for the node `identity` of class `classKey`: the first of its
// candidate registers, those that leave its split partners a register
// first and, among them, those that leave its split neighbours one, or,
// when its siblings propose some of them, the one proposed most often; none
// when no candidate is left. A sibling that is not placed proposes through
// the stack node that absorbed it, when that node's class has one register.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::optional<R> chooseRegister(const ChoiceContext<K, R, RegOp, TargetRegs>& ctx,
                                std::int64_t identity, const K& classKey, const IntSet& neighbors,
                                const IntSet& coalesced, const Color<R>& color,
                                const IntMap<RegPart>& siblings, const Graph<K, R>& nodeMap) {
  const std::vector<R> candidates = ra_detail::leavingSplitPartnersARegister(
      ctx, identity, coalesced, neighbors, nodeMap,
      candidateRegisters(ctx, identity, classKey, neighbors, coalesced, color, nodeMap));
  if (candidates.empty())
    return std::nullopt;
  if (siblings.empty())
    return candidates.front();

  const RegInfo<K, R, RegOp, TargetRegs>& info = ctx.info;
  const RegClass<K, R>& own = info.rircfun.get()(classKey);
  std::vector<R> proposals;
  for (const auto& [k, part] : siblings) {
    std::optional<R> proposal;
    if (const Node<K, R>* s = nodeMap.find(k)) {
      proposal = siblingPreference(info, candidates, own, k, s->nRegClass, s->nColor, part);
    } else {
      const Node<K, R>& x = ra_detail::absorbingNode(ctx.stack, identity, k);
      if (info.rircfun.get()(x.nRegClass).rcRegList.size() == 1)
        proposal = siblingPreference(info, candidates, own, k, x.nRegClass, x.nColor, part);
    }
    if (proposal)
      proposals.push_back(*proposal);
  }
  if (proposals.empty())
    return candidates.front();
  return majorityRegister(std::move(proposals));
}

// The choice for a node whose colour counts as `Spilled`.
template <RegClassKey K, TargetRegister R, typename RegOp, typename TargetRegs>
std::optional<R> chooseRegisterSpilled(const ChoiceContext<K, R, RegOp, TargetRegs>& ctx,
                                       const Graph<K, R>& nodeMap, const IntMap<RegPart>& siblings,
                                       const IntSet& coalesced, const IntSet& neighbors,
                                       const K& classKey, std::int64_t identity) {
  return chooseRegister(ctx, identity, classKey, neighbors, coalesced, Color<R>{Spilled{}},
                        siblings, nodeMap);
}

} // namespace vornale::translator::compiler::cg::ra
