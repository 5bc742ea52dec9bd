#pragma once
// A Nut link address as the executable writes it in its 32-bit addresses
// (the symbols' values and every address of the debugging sections), which
// the linker packs and the debugger unpacks:
//
//   bits 28-31  the relocatable page index, its low four bits
//   bits 24-27  the bank (0: none)
//   bits 20-23  the relocatable page index, its high four bits
//   bits  0-19  the address as linked (16 bits; the end of a range may
//               carry into bit 16, which no other field takes)
//
// The relocatable page index is the memory's entry in the rules, for a
// position-independent memory (0: absolute, never moved). Eight bits hold
// the 255 pages a module file has, and an index below 16 packs as it did
// when it had bits 28 up alone.

#include <cstdint>
#include <optional>

namespace vornale::translator::target::nut {

inline constexpr std::int64_t highestPackedIndex = 0xFF;
inline constexpr std::int64_t highestPackedBank = 0xF;
inline constexpr std::uint64_t highestPackedLinked = 0xFFFFF;

// The packed address, or nothing when a field does not fit its bits.
constexpr std::optional<std::uint32_t> packLinkAddress(std::int64_t index, std::int64_t bank,
                                                       std::uint64_t linked) {
  if (index < 0 || index > highestPackedIndex || bank < 0 || bank > highestPackedBank ||
      linked > highestPackedLinked)
    return std::nullopt;
  const auto i = static_cast<std::uint32_t>(index);
  return static_cast<std::uint32_t>((i & 0xF) << 28 | static_cast<std::uint32_t>(bank) << 24 |
                                    (i >> 4) << 20 | linked);
}

constexpr std::int64_t packedIndex(std::uint64_t packed) {
  return static_cast<std::int64_t>((packed >> 28 & 0xF) | (packed >> 20 & 0xF) << 4);
}
constexpr std::int64_t packedBank(std::uint64_t packed) {
  return static_cast<std::int64_t>(packed >> 24 & 0xF);
}
// The 16-bit address as linked.
constexpr std::uint64_t packedLinked(std::uint64_t packed) { return packed & 0xFFFF; }

} // namespace vornale::translator::target::nut
