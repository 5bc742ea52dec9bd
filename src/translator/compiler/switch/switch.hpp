#pragma once
// How a C switch statement is lowered: as a chain of compares, as a jump
// table indexed by the value, or as a table of values and labels. The
// choice is made once per switch, from its cases and the target's costs,
// unless an option forces a strategy. A jump table is never chosen where
// it cannot be built: for a switch without cases, or for more entries than
// the table builder's bound, the value table stands in.

#include "common/base_types.hpp"
#include "common/options/internal.hpp"
#include "translator/compiler/lowil/switch_support.hpp"
#include "translator/compiler/switch/switch_data.hpp"
#include "translator/compiler/type_qualified.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace vornale::translator::compiler {

namespace switch_detail {

using SwitchCost =
    std::function<std::int64_t(common::options::SwitchStrategy, common::BitSize, std::int64_t)>;

// The number of values from the lowest case value to the highest; 0
// without cases.
__int128 caseSpan(const std::optional<std::pair<std::int64_t, std::int64_t>>& range);

// The strategy, or the value table for a jump table of no entries or of
// more than `bound`.
common::options::SwitchStrategy buildable(common::options::SwitchStrategy strategy, __int128 span,
                                          std::uint64_t bound);

// The strategy of the lowest weighted cost, ties to the compare chain, then
// to the jump table. The costs are weighted 3/2, 1 and 6/5 and compared
// exactly. A span beyond 64 bits leaves the jump table out.
common::options::SwitchStrategy cheapest(const SwitchCost& cost, common::BitSize valueSize,
                                         std::int64_t count, __int128 span);

} // namespace switch_detail

// The strategy of a switch on a value of the type. A forced strategy
// decides, but for a jump table that cannot be built; below 4 cases the
// compare chain is taken; otherwise the target's costs decide, asked for
// the value's size in bits ("selsw") and the number of cases (the compare
// chain and the value table) or the span of the case values (the jump
// table).
template <typename Config, typename Options, typename L>
common::options::SwitchStrategy
selectSwitchTable(const Config& config, const Options& options, const QualType& valueType,
                  const XSwitchData<L>& data, std::uint64_t bound = lowil::defaultJumpTableBound) {
  using common::options::SwitchStrategy;
  const __int128 span = switch_detail::caseSpan(switchRange(data));
  if (const std::optional<SwitchStrategy>& forced = options._optForceSwitchStraregty)
    return switch_detail::buildable(*forced, span, bound);
  const auto count = static_cast<std::int64_t>(data._cases.size());
  if (count < 4)
    return SwitchStrategy::IfElseSwitch;
  const common::BitSize valueSize = config.typeSize("selsw", valueType);
  return switch_detail::buildable(
      switch_detail::cheapest(config.switchStrategyCost.first, valueSize, count, span), span,
      bound);
}

} // namespace vornale::translator::compiler
