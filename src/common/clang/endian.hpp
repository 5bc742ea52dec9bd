#pragma once
// The byte orders a target can have. The numbers (declaration order) are
// those of the C front-end library's interface, which takes a byte order as a
// 32-bit signed integer.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator::clang {

enum class Endian : std::uint8_t { UnknownEndian, LittleEndian, BigEndian, PDPEndian };

} // namespace vornale::translator::clang

template <> struct vornale::common::EnumInfo<vornale::translator::clang::Endian> {
  static constexpr std::string_view typeName = "Endian";
  static constexpr std::array<std::string_view, 4> names = {"UnknownEndian", "LittleEndian",
                                                            "BigEndian", "PDPEndian"};
};
