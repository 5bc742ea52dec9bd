#pragma once
// The names that the tools generate and no source can write: the special
// symbols, made of the prefix 0x5F 0x4F 0x03 followed by a text.

#include "common/bytes.hpp"
#include "common/symbol.hpp"
#include "object/section_operator.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vornale::translator {

inline constexpr std::string_view specialSymbolPrefix = "_O\x03";

// The interned name of the prefix followed by the text.
inline common::Symbol mkSpecialSymbol(std::string_view text) {
  std::string name(specialSymbolPrefix);
  name += text;
  return common::intern(name);
}

// A name that the tools generate for their own use.
inline bool isSpecialSymbol(std::string_view name) { return name.starts_with(specialSymbolPrefix); }

// The anchor of relocations: the name that the object reader gives every
// symbol without a name. It is special, so no source symbol can pass for it.
inline constexpr std::string_view relocSpecialSymbol = "_O\x03.relocSymbol";
inline constexpr std::string_view relocEmptySymbol = "";

inline bool isLocalSymbol(std::string_view name) { return name == relocSpecialSymbol; }

// The name that stands for a section operator applied to a section: the
// prefix, the operator's keyword, "_" and the section name.
inline common::Bytes mkSectionSpecialSymbol(const SectionOperator<common::Bytes>& op) {
  common::Bytes name(specialSymbolPrefix);
  name += sectionOperatorName(op);
  name += '_';
  name += op.section;
  return name;
}

// The directive and its argument that a special name carries: the bytes
// after the prefix up to the first "_", and those after it. Nothing for a
// name without the prefix, without "_" after it or with nothing after the
// first "_".
inline std::optional<std::pair<common::Bytes, common::Bytes>>
directiveSymbol(std::string_view name) {
  if (!isSpecialSymbol(name))
    return std::nullopt;
  const std::string_view rest = name.substr(specialSymbolPrefix.size());
  const std::size_t separator = rest.find('_');
  if (separator == std::string_view::npos || separator + 1 == rest.size())
    return std::nullopt;
  return std::pair{common::Bytes(rest.substr(0, separator)),
                   common::Bytes(rest.substr(separator + 1))};
}

} // namespace vornale::translator
