/*
 * Tests which alternative the entry holds, so a fixed address 0 is still returned.
 */
#include "translator/vector.hpp"

namespace vornale::translator {

std::optional<std::uint64_t> vectorAddressOf(const Vector& vector) {
  if (const auto* entry = std::get_if<VectorAddress>(&vector))
    return entry->address;
  return std::nullopt;
}

} // namespace vornale::translator
