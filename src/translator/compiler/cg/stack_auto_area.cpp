#include "translator/compiler/cg/stack_auto_area.hpp"

#include "translator/compiler/failure.hpp"

#include <algorithm>
#include <ranges>

namespace vornale::translator::compiler::cg {

namespace {

constexpr std::uint64_t largestSmall = 8;

bool small(const VarPlus& v) { return v.varSize.unStorageSize <= largestSmall; }

// The members of the slot group that the first of `remaining` leads.
std::vector<const VarPlus*> slotGroup(const std::vector<const VarPlus*>& remaining,
                                      const analysis::SharablesQuery<il::VarIdentSSA>& sharables) {
  const VarPlus& leader = *remaining.front();
  const auto rest = remaining | std::views::drop(1);
  if (leader.varAddressTaken) {
    std::vector<const VarPlus*> group{&leader};
    // The other versions of the same variable, whatever else they are.
    for (const VarPlus* v : rest)
      if (v->varIdent == leader.varIdent)
        group.push_back(v);
    return group;
  }
  std::vector<const VarPlus*> candidates{&leader};
  for (const VarPlus* v : rest)
    if (!v->varAddressTaken && v->varSize.unStorageSize <= leader.varSize.unStorageSize)
      candidates.push_back(v);
  // Each member joins as the first candidate left, the leader first; the
  // others stay only while it may share storage with them too.
  std::vector<const VarPlus*> group;
  while (!candidates.empty()) {
    const VarPlus& member = *candidates.front();
    group.push_back(&member);
    candidates.erase(candidates.begin());
    if (candidates.empty())
      break;
    std::vector<il::VarIdentSSA> asked;
    for (const VarPlus* v : candidates)
      asked.push_back(v->ssaIdentity);
    const il::VarIdentSSASet sharing = sharables(member.ssaIdentity, asked);
    std::erase_if(candidates, [&](const VarPlus* v) { return !sharing.contains(v->ssaIdentity); });
  }
  return group;
}

} // namespace

std::vector<VarPlus> autoAreaOrder(std::vector<VarPlus> candidates) {
  std::ranges::stable_sort(candidates, [](const VarPlus& a, const VarPlus& b) {
    return std::pair{!small(a), a.varUseCount} < std::pair{!small(b), b.varUseCount};
  });
  return candidates;
}

AutoAreaPlacement placeAutoVariables(const std::vector<VarPlus>& order,
                                     const analysis::SharablesQuery<il::VarIdentSSA>& sharables) {
  AutoAreaPlacement laidOut{{}, {0}};
  std::vector<const VarPlus*> remaining;
  for (const VarPlus& v : order)
    remaining.push_back(&v);
  while (!remaining.empty()) {
    const std::vector<const VarPlus*> group = slotGroup(remaining, sharables);
    std::vector<Alignment> alignments;
    for (const VarPlus* v : group)
      alignments.push_back(v->varAlign);
    const std::uint64_t offset = padUp(laidOut.end.unStorageSize, combinedAlignment(alignments));
    for (const VarPlus* v : group)
      laidOut.placement.emplace(
          v->ssaIdentity, std::pair{stack_detail::offsetValue(offset), StackRegionIdent::AutoArea});
    laidOut.end = {offset + group.front()->varSize.unStorageSize};
    std::erase_if(remaining,
                  [&](const VarPlus* v) { return std::ranges::find(group, v) != group.end(); });
  }
  return laidOut;
}

namespace stack_detail {
void candidateWithoutEntry() { nonExhaustive("Translator/Compiler/CG/Stack", "case"); }
} // namespace stack_detail

} // namespace vornale::translator::compiler::cg
