#pragma once
// The source language of a translation unit.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::common {

enum class Language : std::uint8_t { Assembly, C, CPP, RPN };

template <> struct EnumInfo<Language> {
  static constexpr std::string_view typeName = "Language";
  static constexpr std::array<std::string_view, 4> names = {"Assembly", "C", "CPP", "RPN"};
};

} // namespace vornale::common
