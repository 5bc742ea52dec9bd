/*
 * Derives a shift k from the opcode and data sizes and builds both address conversions and the
 * alignment padding from it, so the fields cannot disagree. Equal sizes give identity functions,
 * and sizes that no shift relates give the same error in every field. Reading an address word out
 * of a placed address is separate from this.
 */
#include "translator/assembler/pm_scaling.hpp"

#include "common/bits.hpp"
#include "common/exception.hpp"
#include "common/show.hpp"

#include <functional>

namespace vornale::translator::assembler {

namespace {

ProgramMemoryScale unscaled() {
  return ProgramMemoryScale{0, AddressMap{std::identity{}}, AddressMap{std::identity{}},
                            [](const expr::Expr&) { return std::optional<std::uint64_t>{}; }};
}

ProgramMemoryScale scaled(std::int64_t k) {
  const std::uint64_t s = std::uint64_t{1} << k;
  return ProgramMemoryScale{k, AddressMap{[k](std::uint64_t w) { return w << k; }},
                            AddressMap{[k](std::uint64_t w) { return w >> k; }},
                            [s](const expr::Expr& e) -> std::optional<std::uint64_t> {
                              const expr::Reloc* location = e.get<expr::Reloc>();
                              if (!location)
                                common::internalError("alignScaled: not a relocatable location: " +
                                                      common::show(e));
                              // With k = 2, s is 4: offset 5 leaves r = 1 and needs 3 units,
                              // offset 8 needs none.
                              const std::uint64_t r = location->offset % s;
                              if (r == 0)
                                return std::nullopt;
                              return s - r;
                            }};
}

} // namespace

ProgramMemoryScale programMemoryScale(common::BitSize opcodeSize, common::BitSize dataSize) {
  const std::int64_t o = opcodeSize.unBitSize;
  const std::int64_t d = dataSize.unBitSize;
  if (o == d)
    return unscaled();
  // The smaller shift wins. For 16 and 4, k = 1 gives 8 and fails, k = 2 gives 4.
  for (std::int64_t k = 1; k <= 2; ++k)
    if (common::shiftRightArithmetic(o, k) == d)
      return scaled(k);
  const std::unexpected<std::string> failure("unsupported opcodeSize/dataSize configuration");
  // Returned as a value, so choosing such sizes does not fail by itself.
  return ProgramMemoryScale{failure, failure, failure, failure};
}

std::expected<std::uint64_t, std::string> packAddress(const Address& address) {
  const PlacedAddress* placed = std::get_if<PlacedAddress>(&address);
  if (!placed)
    common::internalError("packAddress: Unplaced");
  return placed->number;
}

} // namespace vornale::translator::assembler
