/*
 * Hands out the listed numbers by index, then counts up from the start, changing only a copy that
 * shares the list.
 */
#include "translator/compiler/supply.hpp"

#include "common/exception.hpp"

#include <limits>
#include <string>

namespace vornale::translator::compiler {

Supply::Supply(std::vector<std::int64_t> listed, std::optional<std::int64_t> start)
    : listed_(std::make_shared<const std::vector<std::int64_t>>(std::move(listed))), next_(start) {}

Supply Supply::from(std::int64_t start) { return Supply({}, start); }

std::pair<std::int64_t, Supply> Supply::take(std::string_view exhausted) const {
  Supply rest = *this;
  if (nextListed_ < listed_->size()) {
    ++rest.nextListed_;
    return {(*listed_)[nextListed_], std::move(rest)};
  }
  if (!next_)
    common::internalError(std::string(exhausted));
  // Adding one to the largest number would overflow, so an empty next_ marks the end; this
  // supply's own next_ still holds the number returned.
  if (*next_ == std::numeric_limits<std::int64_t>::max())
    rest.next_.reset();
  else
    ++*rest.next_;
  return {*next_, std::move(rest)};
}

} // namespace vornale::translator::compiler
