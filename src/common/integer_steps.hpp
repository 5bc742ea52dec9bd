#pragma once
// Stepped ranges of 64-bit integers, for the types that enumerate as
// integers do.

#include <cstdint>
#include <ranges>

namespace vornale::common {

// The integers from, from + step, ... not beyond `to` (step not zero), as
// a lazy view; empty when `to` lies before `from` in the step's direction.
inline auto integerSteps(std::int64_t from, std::int64_t step, std::int64_t to) {
  const bool empty = step > 0 ? to < from : to > from;
  // The distance in unsigned arithmetic: it may exceed the signed range.
  const std::uint64_t distance =
      step > 0 ? static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from)
               : static_cast<std::uint64_t>(from) - static_cast<std::uint64_t>(to);
  const std::uint64_t magnitude =
      step > 0 ? static_cast<std::uint64_t>(step) : 0 - static_cast<std::uint64_t>(step);
  const std::uint64_t count = empty ? 0 : distance / magnitude + 1;
  return std::views::iota(std::uint64_t{0}, count) |
         std::views::transform([from, step](std::uint64_t i) {
           return static_cast<std::int64_t>(static_cast<std::uint64_t>(from) +
                                            i * static_cast<std::uint64_t>(step));
         });
}

} // namespace vornale::common
