#pragma once
// Base addresses against which a relocation may be computed, the symbol
// that stands for each, and the table from kind to value that relocation
// contexts carry. (The linker's named base-address entries of its rules file
// are a different thing.)

#include "common/enum.hpp"
#include "common/symbol.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

namespace vornale::translator {

enum class BaseAddress : std::uint8_t { NearBaseAddress, DirectPageStart };

// "_" followed by the kind's name, interned.
common::Symbol baseAddressSymbol(BaseAddress kind);

template <typename Value> using BaseAddresses = std::map<BaseAddress, Value>;

template <typename Value> inline const BaseAddresses<Value> emptyBaseAddresses{};

} // namespace vornale::translator

template <> struct vornale::common::EnumInfo<vornale::translator::BaseAddress> {
  static constexpr std::string_view typeName = "BaseAddress";
  static constexpr std::array<std::string_view, 2> names = {"NearBaseAddress", "DirectPageStart"};
};
