#pragma once
// Section operators: the start address, the end address or the size of a
// section, as expressions and symbol tables hold them. The designation of
// the section is a type parameter: the expression language fills in a
// section name, its operator tables an empty placeholder.

#include "common/enum.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace vornale::translator {

enum class SectionOperatorKind : std::uint8_t { SectionStart, SectionEnd, SectionSize };

// Every operator has the same single field, so one record with the form as
// a tag serves where three variant alternatives would only repeat it.
template <typename Section> struct SectionOperator {
  SectionOperatorKind kind;
  Section section;
  bool operator==(const SectionOperator&) const = default;
};

// The keyword of an operator; the designation is not looked at.
constexpr std::string_view sectionOperatorName(SectionOperatorKind kind) {
  switch (kind) {
  case SectionOperatorKind::SectionStart: return ".sectionStart";
  case SectionOperatorKind::SectionEnd: return ".sectionEnd";
  case SectionOperatorKind::SectionSize: return ".sectionSize";
  }
  return {};
}
template <typename Section>
constexpr std::string_view sectionOperatorName(const SectionOperator<Section>& op) {
  return sectionOperatorName(op.kind);
}

template <typename Section>
constexpr const Section& sectionInOperator(const SectionOperator<Section>& op) {
  return op.section;
}

// Interrupt-vector sections are named with this prefix followed by
// hexadecimal digits.
inline constexpr std::string_view vectorSectionPrefix = "$$interruptVector_";

} // namespace vornale::translator

template <> struct vornale::common::EnumInfo<vornale::translator::SectionOperatorKind> {
  static constexpr std::string_view typeName = "SectionOperatorKind";
  static constexpr std::array<std::string_view, 3> names = {"SectionStart", "SectionEnd",
                                                            "SectionSize"};
};
