/*
 * Rounds values to multiples by remainder, not by bit masks, so that moduli other than powers of
 * two work.
 */
#include "object/alignment.hpp"

#include "common/show.hpp"

#include <numeric>

namespace vornale::translator {

std::uint64_t padding(std::uint64_t value, Alignment alignment) {
  const std::uint64_t a = alignment.alignTo;
  // Also keeps an alignment of 0 out of the division below.
  if (a <= 1)
    return 0;
  const std::uint64_t r = value % a;
  // For 13 and alignment 8 the remainder is 5 and the padding 3; 16 needs none.
  return r == 0 ? 0 : a - r;
}

std::uint64_t padUp(std::uint64_t value, Alignment alignment) {
  return value + padding(value, alignment);
}

std::uint64_t padDown(std::uint64_t value, Alignment alignment) {
  const std::uint64_t a = alignment.alignTo;
  return a <= 1 ? value : value - value % a;
}

namespace {

// Wraps around where the multiple exceeds 64 bits, rather than std::lcm's
// undefined behaviour.
std::uint64_t leastCommonMultiple(std::uint64_t p, std::uint64_t q) {
  // Dividing first keeps the intermediate value small: 4 and 6 give 4 / 2 * 6 = 12.
  return p / std::gcd(p, q) * q;
}

} // namespace

Alignment combinedAlignment(const std::vector<Alignment>& alignments) {
  // 1 is neutral, so an empty list yields noAlign.
  std::uint64_t result = 1;
  for (auto it = alignments.rbegin(); it != alignments.rend(); ++it)
    result = leastCommonMultiple(it->alignTo == 0 ? 1 : it->alignTo, result);
  return Alignment{result};
}

void showsPrec(std::string& out, int prec, const Alignment& v) {
  common::showRecord(out, prec, "Alignment", common::field("alignTo", v.alignTo));
}

} // namespace vornale::translator
