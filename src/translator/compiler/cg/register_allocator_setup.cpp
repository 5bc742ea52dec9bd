/*
 * Gathers the non-template parts of the allocator's set-up: the step function for freeze counts,
 * two helpers for count maps, and the functions that raise or word its internal errors. The two
 * supply functions only return a message, so raising it is left to the caller.
 */
#include "common/exception.hpp"
#include "translator/compiler/cg/register_allocator.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra {

std::int64_t freezeCount(std::size_t i) {
  if (i < 25)
    return 1;
  if (i < 27)
    return 2;
  if (i < 29)
    return 4;
  // Doubles from 8 at i = 29 to 512 at i = 35, where the shift is 6; the bounds around it keep the
  // shift between 0 and 6.
  if (i < 36)
    return std::int64_t{8} << (i - 29);
  return 1024;
}

std::int64_t addCount(std::int64_t, std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // The builtin reports overflow instead of performing undefined signed addition.
  if (__builtin_add_overflow(a, b, &sum))
    common::internalError("addCount: " + std::to_string(a) + " + " + std::to_string(b) +
                          " is beyond 64 bits");
  return sum;
}

std::optional<IntMap<std::int64_t>> dropZeroCounts(std::int64_t,
                                                   const IntMap<std::int64_t>& counts) {
  IntMap<std::int64_t> kept =
      partition(counts, [](std::int64_t, std::int64_t count) { return count != 0; }).first;
  // An empty input and a map of zeros both give nullopt, so a returned map has at least one entry.
  if (kept.empty())
    return std::nullopt;
  return kept;
}

void moveRelationWithItself(std::int64_t identity) {
  common::internalError("register alloc, move relation with itself " + std::to_string(identity));
}

void missingPartRelation() { common::internalError("ra missing part relation"); }

namespace ra_detail {

void splitClassWithoutParts() { failsAt("304:21-48", "rckey' : rckeys"); }

void splitNodeMissing(std::int64_t identity) {
  common::internalError("splitNodes: node " + std::to_string(identity) +
                        " is missing from the facts");
}

void splitFriendMissing() { failsAt("321:15-47", "Just node"); }

// The pattern spans two lines of the code, the second indented by 60 blanks.
void classOfNeighborMissing() {
  failsAt("274:26-68", "Just (rc, _,\n" + std::string(60, ' ') + "_)");
}

std::string splitSupplyExhausted(std::int64_t identity) {
  return "identity supply exhausted while splitting node " + std::to_string(identity);
}

std::string universalSupplyExhausted() {
  return std::string(location) +
         ":291:17-54: Irrefutable pattern failed for pattern ln : nodeIdentities'";
}

} // namespace ra_detail

} // namespace vornale::translator::compiler::cg::ra
