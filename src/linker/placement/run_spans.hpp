#pragma once
// The spans that the groups of a fixed-address run take, laid out one after
// another from the run's start address.

#include "linker/core/data.hpp"
#include "linker/intake/section_groups.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vornale::translator::linker {

// Hands each group of `run` that takes room to `visit(group, first, last)`
// in the run's order, laid out from `start`, until `visit` gives a value,
// which is the result; none when no visit gives one, or when a group cannot
// be laid out there. `passed(group, end)` is told of every group laid out,
// with the address just after it.
template <typename Result, typename Visit, typename Passed>
std::optional<Result> walkRunSpans(const std::vector<SectionGroup>& run, std::uint64_t start,
                                   const Visit& visit, const Passed& passed) {
  std::uint64_t address = start;
  for (const SectionGroup& group : run) {
    const auto aligned = alignSectionGroup(group, address);
    if (!aligned)
      return std::nullopt;
    const auto bound = sectionGroupBind(ScatterContext{}, group, *aligned);
    if (!bound)
      return std::nullopt;
    const std::uint64_t end = bound->first;
    if (end != *aligned)
      if (std::optional<Result> result = visit(group, *aligned, end - 1))
        return result;
    passed(group, end);
    address = end;
  }
  return std::nullopt;
}

// The first message that `spanMessage(group, first, last)` gives for a
// group of `run` that takes room when the run is laid out from `start`;
// none when no group gives one, or when a group cannot be laid out there.
template <typename SpanMessage>
std::optional<std::string> firstRunSpanMessage(const std::vector<SectionGroup>& run,
                                               std::uint64_t start,
                                               const SpanMessage& spanMessage) {
  return walkRunSpans<std::string>(run, start, spanMessage,
                                   [](const SectionGroup&, std::uint64_t) {});
}

} // namespace vornale::translator::linker
