#pragma once
// Alignments: to which multiple a placed quantity must be rounded. 0 and 1
// both ask for nothing; any other value is a modulus, a power of two or not.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace vornale::translator {

struct Alignment {
  std::uint64_t alignTo;
  auto operator<=>(const Alignment&) const = default;
};

inline constexpr Alignment noAlign{1};

// What to add to the value to reach the next multiple of the alignment.
std::uint64_t padding(std::uint64_t value, Alignment alignment);
std::uint64_t padUp(std::uint64_t value, Alignment alignment);
std::uint64_t padDown(std::uint64_t value, Alignment alignment);

// The least common multiple of the alignments (0 counting as 1); noAlign for
// none.
Alignment combinedAlignment(const std::vector<Alignment>& alignments);

void showsPrec(std::string& out, int prec, const Alignment& v);

} // namespace vornale::translator
