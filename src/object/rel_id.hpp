#pragma once
// RelID: the number of a relocation kind. A target numbers its relocation
// kinds by their position in its relocation table; relocation descriptors
// carry the number, and the assembler looks kinds up by it.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <ranges>
#include <string>
#include <vector>

namespace vornale::translator {

struct RelID {
  std::uint8_t unRelID;

  friend bool operator==(const RelID&, const RelID&) = default;
  friend auto operator<=>(const RelID&, const RelID&) = default;
};

// "RelID {unRelID = n}", parenthesised as a constructor argument.
void showsPrec(std::string& out, int prec, const RelID& r);

// Enumeration on the number, which wraps and never fails: the RelID of an
// integer is its low 8 bits (-1 gives 255, 256 gives 0).
inline std::int64_t ordinal(RelID r) { return r.unRelID; }
inline RelID toRelID(std::int64_t n) { return RelID{static_cast<std::uint8_t>(n)}; }
inline RelID succ(RelID r) { return toRelID(ordinal(r) + 1); }
inline RelID pred(RelID r) { return toRelID(ordinal(r) - 1); }

// [r .. s] and [r, q .. s]: formed on the integers, so empty when the end
// lies behind the start in the direction of the step. A zero step with the
// end not behind the start would never end: a program error.
std::vector<RelID> enumFromTo(RelID r, RelID s);
std::vector<RelID> enumFromThenTo(RelID r, RelID q, RelID s);

// [r ..] and [r, q ..]: endless, passing 255 and continuing with 0; take as
// many elements as needed.
inline auto enumFrom(RelID r) {
  return std::views::iota(ordinal(r)) | std::views::transform(toRelID);
}
inline auto enumFromThen(RelID r, RelID q) {
  const std::int64_t step = ordinal(q) - ordinal(r);
  return std::views::iota(std::int64_t{0}) | std::views::transform([r, step](std::int64_t i) {
           return toRelID(ordinal(r) + i * step);
         });
}

} // namespace vornale::translator
