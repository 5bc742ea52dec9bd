#pragma once
// The source languages of a translation unit.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vornale::common {

enum class Language : std::uint8_t { Assembly, C, CPP, RPN };

// "asm", "C", "C++"; RPN has no shown text.
std::optional<std::string_view> languageText(Language language);

// The names by which a language can be chosen.
inline constexpr std::array<std::pair<std::string_view, Language>, 3> languages = {
    std::pair{std::string_view{"asm"}, Language::Assembly},
    std::pair{std::string_view{"c"}, Language::C},
    std::pair{std::string_view{"c++"}, Language::CPP}};

} // namespace vornale::common

template <> struct vornale::common::EnumInfo<vornale::common::Language> {
  static constexpr std::string_view typeName = "Language";
  static constexpr std::array<std::string_view, 4> names = {"Assembly", "C", "CPP", "RPN"};
  static constexpr bool textForm = false;
};
