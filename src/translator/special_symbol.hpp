#pragma once
// The names that the tools generate and no source can write: the special
// symbols, made of the prefix 0x5F 0x4F 0x03 followed by a text.

#include "common/symbol.hpp"

#include <string>
#include <string_view>

namespace vornale::translator {

inline constexpr std::string_view specialSymbolPrefix = "_O\x03";

// The interned name of the prefix followed by the text.
inline common::Symbol mkSpecialSymbol(std::string_view text) {
  std::string name(specialSymbolPrefix);
  name += text;
  return common::intern(name);
}

// Whether a name, as bytes, begins with the special-symbol prefix.
inline bool isSpecialSymbol(std::string_view name) { return name.starts_with(specialSymbolPrefix); }

} // namespace vornale::translator
