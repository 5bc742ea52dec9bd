#pragma once
// The declaration attributes of the C type model: interrupt handlers,
// function kinds, section placement, alignment, format-string functions,
// the calling convention and two target-system descriptors. They are only
// stored, compared, printed and found here; the code that attaches them to
// declarations gives them their meaning.
//
// The order of the alternatives is the order of attributes (alternative
// first, then the fields from left to right), which orders the attribute
// sets of function types: keep it.

#include "common/options/qualifier.hpp"
#include "object/alignment.hpp"
#include "translator/clang/definitions.hpp"

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace vornale::translator::compiler {

// An interrupt handler of the variant, with an optional number.
struct Interrupt {
  clang::IntVariant intVariant;
  std::optional<std::uint64_t> number;
  friend auto operator<=>(const Interrupt&, const Interrupt&) = default;
};
// A compiler intrinsic.
struct Intrinsic {
  friend auto operator<=>(const Intrinsic&, const Intrinsic&) = default;
};
struct Root {
  friend auto operator<=>(const Root&, const Root&) = default;
};
struct SaveDS {
  friend auto operator<=>(const SaveDS&, const SaveDS&) = default;
};
struct AmigaInterrupt {
  friend auto operator<=>(const AmigaInterrupt&, const AmigaInterrupt&) = default;
};
struct KernalInterrupt {
  friend auto operator<=>(const KernalInterrupt&, const KernalInterrupt&) = default;
};
// The function kinds, carried as function qualifiers.
struct NearFunc {
  friend auto operator<=>(const NearFunc&, const NearFunc&) = default;
};
struct FarFunc {
  friend auto operator<=>(const FarFunc&, const FarFunc&) = default;
};
struct NonBanked {
  friend auto operator<=>(const NonBanked&, const NonBanked&) = default;
};
struct Banked {
  friend auto operator<=>(const Banked&, const Banked&) = default;
};
struct Task {
  friend auto operator<=>(const Task&, const Task&) = default;
};
struct AlignAttr {
  Alignment alignment;
  friend auto operator<=>(const AlignAttr&, const AlignAttr&) = default;
};
// The sections into which the declaration, its zero-initialised, initialised,
// read-only-after-relocation and read-only data, and a function's code go.
struct SectionAttr {
  std::string sectionName;
  friend auto operator<=>(const SectionAttr&, const SectionAttr&) = default;
};
struct BSSSectionAttr {
  std::string sectionName;
  friend auto operator<=>(const BSSSectionAttr&, const BSSSectionAttr&) = default;
};
struct DataSectionAttr {
  std::string sectionName;
  friend auto operator<=>(const DataSectionAttr&, const DataSectionAttr&) = default;
};
struct RelroSectionAttr {
  std::string sectionName;
  friend auto operator<=>(const RelroSectionAttr&, const RelroSectionAttr&) = default;
};
struct RodataSectionAttr {
  std::string sectionName;
  friend auto operator<=>(const RodataSectionAttr&, const RodataSectionAttr&) = default;
};
struct TextSectionAttr {
  std::string sectionName;
  friend auto operator<=>(const TextSectionAttr&, const TextSectionAttr&) = default;
};
// A function that takes a format string: its name and two numbers.
struct Format {
  std::string formatName;
  std::int64_t first;
  std::int64_t second;
  friend auto operator<=>(const Format&, const Format&) = default;
};
// The calling convention, named by a qualifier such as CC_Simple.
struct AttrCallingConvention {
  common::options::Qualifier convention;
  friend auto operator<=>(const AttrCallingConvention&, const AttrCallingConvention&) = default;
};
struct AttrIIgs {
  std::uint64_t first;
  std::uint64_t second;
  friend auto operator<=>(const AttrIIgs&, const AttrIIgs&) = default;
};
struct AttrMac {
  std::vector<std::uint64_t> numbers;
  friend auto operator<=>(const AttrMac&, const AttrMac&) = default;
};

using Attribute = std::variant<Interrupt, Intrinsic, Root, SaveDS, AmigaInterrupt, KernalInterrupt,
                               NearFunc, FarFunc, NonBanked, Banked, Task, AlignAttr, SectionAttr,
                               BSSSectionAttr, DataSectionAttr, RelroSectionAttr, RodataSectionAttr,
                               TextSectionAttr, Format, AttrCallingConvention, AttrIIgs, AttrMac>;

// "Interrupt IRQ (Just 5)", "AlignAttr (Alignment {alignTo = 4})",
// "SectionAttr \".text\"", "Banked": the name and each field as an
// argument; parenthesised at precedence 11 and above when there are fields.
void showsPrec(std::string& out, int prec, const Attribute& attribute);

// The first Interrupt, AmigaInterrupt or KernalInterrupt in the sequence.
std::optional<Attribute> findInterruptAttr(std::span<const Attribute> attributes);
// The section name of the first RodataSectionAttr in the sequence.
std::optional<std::string> roDataSectionName(std::span<const Attribute> attributes);

} // namespace vornale::translator::compiler
