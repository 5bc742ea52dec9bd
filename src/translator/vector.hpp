#pragma once
// Entries of a vector area: a fixed address or the name of a symbol. The
// linker's placement and the module tool both handle them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vornale::translator {

struct VectorAddress {
  std::uint64_t address;
  bool operator==(const VectorAddress&) const = default;
};
struct VectorName {
  std::string name;
  bool operator==(const VectorName&) const = default;
};
using Vector = std::variant<VectorAddress, VectorName>;

// The address of a fixed-address entry; nothing for a symbol name.
std::optional<std::uint64_t> vectorAddressOf(const Vector& vector);

// The vector function of a target without vector entries: nothing, whatever
// it is asked about.
template <typename T> std::optional<Vector> noVectorEntry(const T&) { return std::nullopt; }

} // namespace vornale::translator
