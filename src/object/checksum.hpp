#pragma once
// Checksums of memories: the definition a memory of the link description
// carries, the table of checksum functions by name, and the one function
// there is, the HP-41 ROM page checksum. The calculator's ROM model verifies
// pages with the same function, so it lives below the linker.

#include <concepts>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::translator {

// The words of a memory, as the linker hands them to a checksum function.
using ChecksumWords = std::vector<std::int64_t>;
using ChecksumFunction = std::function<std::int64_t(const ChecksumWords&)>;

// Where a memory's checksum is stored (chk_adr, chk_size address units) and
// how it is computed; actualChecksum is filled in once placement computed it.
struct ChecksumDef {
  std::uint64_t chk_adr;
  std::uint64_t chk_size;
  ChecksumFunction chk_fun;
  std::optional<std::int64_t> actualChecksum;
};

// Always "ChecksumDef": the function cannot be shown.
void showsPrec(std::string& out, int prec, const ChecksumDef& v);

// The HP-41 ROM checksum: the ten-bit sum of the words' low ten bits with
// end-around carry, negated. Only the low ten bits of a word count. The
// words are summed from the last to the first.
template <std::ranges::bidirectional_range Words>
requires std::integral<std::ranges::range_value_t<Words>> std::ranges::range_value_t<Words>
negSumCarry(const Words& words) {
  using Word = std::ranges::range_value_t<Words>;
  std::uint32_t accumulator = 0;
  for (auto it = std::ranges::rbegin(words); it != std::ranges::rend(words); ++it) {
    // Negative words convert modulo 2^64, which keeps their low bits.
    const auto low = static_cast<std::uint32_t>(static_cast<std::uint64_t>(*it) & 0x3FF);
    const std::uint32_t sum = low + accumulator;
    accumulator = sum < 0x400 ? sum : (sum + 1) & 0x3FF;
  }
  return static_cast<Word>((0x400 - accumulator) & 0x3FF);
}

// The size and function of the checksum function of that name ("hp41",
// exactly), nothing for an unknown name.
std::optional<std::pair<std::uint64_t, ChecksumFunction>> checksumFunction(std::string_view name);

} // namespace vornale::translator
