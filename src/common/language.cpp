/*
 * Maps a language to its shown text, with an empty optional for one that has none.
 */
#include "common/language.hpp"

namespace vornale::common {

std::optional<std::string_view> languageText(Language language) {
  switch (language) {
  case Language::Assembly: return "asm";
  case Language::C: return "C";
  case Language::CPP: return "C++";
  case Language::RPN: return std::nullopt;
  }
  return std::nullopt;
}

} // namespace vornale::common
