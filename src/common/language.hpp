#pragma once
// The source language of a translation unit, its shown text and the names
// by which a language is chosen.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vornale::common {

enum class Language : std::uint8_t { Assembly, C, CPP, RPN };

template <> struct EnumInfo<Language> {
  static constexpr std::string_view typeName = "Language";
  static constexpr std::array<std::string_view, 4> names = {"Assembly", "C", "CPP", "RPN"};
};

// "asm", "C" and "C++"; RPN has no shown text.
constexpr std::optional<std::string_view> languageText(Language language) {
  switch (language) {
  case Language::Assembly:
    return "asm";
  case Language::C:
    return "C";
  case Language::CPP:
    return "C++";
  case Language::RPN:
    break;
  }
  return std::nullopt;
}

// The names by which a language is chosen, in this order.
inline constexpr std::array<std::pair<std::string_view, Language>, 3> languages = {
    {{"asm", Language::Assembly}, {"c", Language::C}, {"c++", Language::CPP}}};

} // namespace vornale::common
