/*
 * Picks a strategy in steps that the caller joins: the width of the case range, the cheapest
 * strategy for it, and the replacement of a jump table that cannot be built. Widths and weighted
 * costs are held in 128 bits because both can pass the 64-bit range.
 */
#include "translator/compiler/switch/switch.hpp"

#include <algorithm>
#include <limits>
#include <vector>

namespace vornale::translator::compiler::switch_detail {

using common::options::SwitchStrategy;

__int128 caseSpan(const std::optional<std::pair<std::int64_t, std::int64_t>>& range) {
  if (!range)
    return 0;
  // Widened before subtracting: the lowest to the highest 64-bit value gives 2^64, which no 64-bit
  // type holds.
  return static_cast<__int128>(range->second) - range->first + 1;
}

SwitchStrategy buildable(SwitchStrategy strategy, __int128 span, std::uint64_t bound) {
  if (strategy == SwitchStrategy::JumpTableSwitch &&
      (span == 0 || span > static_cast<__int128>(bound)))
    return SwitchStrategy::ValueTableSwitch;
  return strategy;
}

SwitchStrategy cheapest(const SwitchCost& cost, common::BitSize valueSize, std::int64_t count,
                        __int128 span) {
  struct Candidate {
    SwitchStrategy strategy;
    // Ten times the weighted cost, so that the weights are whole numbers.
    __int128 cost;
  };
  std::vector<Candidate> candidates;
  candidates.push_back({SwitchStrategy::IfElseSwitch,
                        __int128{15} * cost(SwitchStrategy::IfElseSwitch, valueSize, count)});
  // Guards the cast below, which would otherwise cut the span.
  if (span <= std::numeric_limits<std::int64_t>::max())
    candidates.push_back({SwitchStrategy::JumpTableSwitch,
                          __int128{10} * cost(SwitchStrategy::JumpTableSwitch, valueSize,
                                              static_cast<std::int64_t>(span))});
  candidates.push_back({SwitchStrategy::ValueTableSwitch,
                        __int128{12} * cost(SwitchStrategy::ValueTableSwitch, valueSize, count)});
  // The sort has to be stable, since the order of the pushes above settles ties.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.cost < b.cost; });
  return candidates.front().strategy;
}

} // namespace vornale::translator::compiler::switch_detail
