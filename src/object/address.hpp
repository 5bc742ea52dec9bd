#pragma once
// Target addresses as the translators handle them: placed in a memory (with
// its bank and load-time relocation, where they apply) or not placed yet.

#include "common/show.hpp"

#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vornale::translator {

// The number of a memory's load-time relocation.
struct MemoryRelocIndex {
  std::int64_t unMemoryRelocIndex;
  auto operator<=>(const MemoryRelocIndex&) const = default;
};

// Where an address number lies. The field order is that of comparison and of
// the text form. The empty prefix has all three fields empty.
struct AddressPrefix {
  std::optional<MemoryRelocIndex> adrLoadReloc;
  std::optional<std::int64_t> adrBank;
  std::string adrMemory;
  auto operator<=>(const AddressPrefix&) const = default;
};

// The placed alternative of an address; its text form calls it "Address".
struct PlacedAddress {
  AddressPrefix prefix;
  std::uint64_t number;
  auto operator<=>(const PlacedAddress&) const = default;
};

struct Unplaced {
  auto operator<=>(const Unplaced&) const = default;
};

// Every placed address orders before Unplaced; placed addresses order by
// prefix, then by number.
using Address = std::variant<PlacedAddress, Unplaced>;

// How a target writes a placed address as one number in its files, or why
// that address cannot be written so.
using PackAddress = std::function<std::expected<std::uint64_t, std::string>(const Address&)>;

// The address number with the same 64 bits as the value.
constexpr std::uint64_t valToAddr(std::int64_t value) { return static_cast<std::uint64_t>(value); }

void showsPrec(std::string& out, int prec, const MemoryRelocIndex& v);
void showsPrec(std::string& out, int prec, const AddressPrefix& v);
void showsPrec(std::string& out, int prec, const Address& v);

} // namespace vornale::translator
