#pragma once
// A supply of fresh numbers (allocator identities, SSA identifiers, labels):
// the listed numbers in their order, then, when a start is given, every
// number from the start upward. Taking a number leaves the supply it came
// from as it was and gives the rest as a new supply, so a copy of a supply
// hands out the same numbers again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator::compiler {

class Supply {
public:
  explicit Supply(std::vector<std::int64_t> listed,
                  std::optional<std::int64_t> start = std::nullopt);

  // Every number from `start` upward.
  static Supply from(std::int64_t start);

  // The first number and the rest. A supply with no number left (its list
  // taken and no start, or past the largest 64-bit number) raises the
  // internal error `exhausted`, the text the caller gives.
  std::pair<std::int64_t, Supply> take(std::string_view exhausted) const;

private:
  // The listed numbers are shared by every supply taken from this one.
  std::shared_ptr<const std::vector<std::int64_t>> listed_;
  std::size_t nextListed_ = 0;
  // The next number of the upward part; none without a start and once the
  // largest number has been taken.
  std::optional<std::int64_t> next_;
};

} // namespace vornale::translator::compiler
