#pragma once
// The part of the ELF object model that the linker's data model needs:
// section types and flags, section headers, section indices and relocation
// entries. Their owning modules take them over; fields and alternatives are
// those of the full records, in their order.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "translator/alignment.hpp"
#include "translator/rel_id.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::file::elf {

enum class ELFSectionType : std::uint8_t {
  SHT_NULL,
  SHT_PROGBITS,
  SHT_SYMTAB,
  SHT_STRTAB,
  SHT_RELA,
  SHT_HASH,
  SHT_DYNAMIC,
  SHT_NOTE,
  SHT_NOBITS,
  SHT_REL,
  SHT_SHLIB,
  SHT_DYNSYM,
  SHT_VENDOR_INFO,
  SHT_VENDOR_CONFIG_INFO,
};

enum class SectionAttributeFlags : std::uint8_t { SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR };

// The kind of an ELF section from its type and flags: code, writable data,
// read-only data or zero-initialised data; nothing for any other section.
inline std::optional<common::SectionType>
sectionType(ELFSectionType type, const std::vector<SectionAttributeFlags>& flags) {
  const auto has = [&](SectionAttributeFlags flag) {
    return std::ranges::find(flags, flag) != flags.end();
  };
  if (type == ELFSectionType::SHT_PROGBITS) {
    if (has(SectionAttributeFlags::SHF_EXECINSTR))
      return common::SectionType::TEXT;
    return has(SectionAttributeFlags::SHF_WRITE) ? common::SectionType::DATA
                                                 : common::SectionType::RODATA;
  }
  if (type == ELFSectionType::SHT_NOBITS && has(SectionAttributeFlags::SHF_WRITE))
    return common::SectionType::BSS;
  return std::nullopt;
}

// A section header, generic over the name and the payload.
template <typename Name, typename Data> struct SectionHeader {
  Name sh_name;
  ELFSectionType sh_type;
  std::vector<SectionAttributeFlags> sh_flags;
  std::uint64_t sh_addr;
  std::uint64_t sh_offset;
  std::uint64_t sh_size;
  std::uint32_t sh_link;
  std::uint32_t sh_info;
  translator::Alignment sh_addralign;
  std::uint64_t sh_entsize;
  Data sh_data;
};

// The alternatives of a section index: a section of the file (or a reserved
// index), or a number of the linker's own initializer sections.
struct SectionIndexNumber {
  std::uint16_t number;
  auto operator<=>(const SectionIndexNumber&) const = default;
};
struct SectionIndexInitializer {
  std::uint16_t number;
  auto operator<=>(const SectionIndexInitializer&) const = default;
};
using SectionIndex = std::variant<SectionIndexNumber, SectionIndexInitializer>;

// The position of an input object in a link.
struct TUIndex {
  std::int64_t unTUIndex;
  auto operator<=>(const TUIndex&) const = default;
};

// A section identified across all inputs of a link.
struct SectionIndexPlus {
  TUIndex sip_tuIndex;
  SectionIndex sip_index;
  auto operator<=>(const SectionIndexPlus&) const = default;
};

// One relocation with explicit addend, generic over the symbol reference.
template <typename Symbol> struct Relocation {
  std::uint64_t r_offset;
  Symbol r_symtab_index;
  translator::RelID r_reloc_type;
  std::int32_t r_addend;
};

} // namespace vornale::file::elf

template <> struct vornale::common::EnumInfo<vornale::file::elf::ELFSectionType> {
  static constexpr std::string_view typeName = "ELFSectionType";
  static constexpr std::array<std::string_view, 14> names = {
      "SHT_NULL",        "SHT_PROGBITS",
      "SHT_SYMTAB",      "SHT_STRTAB",
      "SHT_RELA",        "SHT_HASH",
      "SHT_DYNAMIC",     "SHT_NOTE",
      "SHT_NOBITS",      "SHT_REL",
      "SHT_SHLIB",       "SHT_DYNSYM",
      "SHT_VENDOR_INFO", "SHT_VENDOR_CONFIG_INFO"};
};

template <> struct vornale::common::EnumInfo<vornale::file::elf::SectionAttributeFlags> {
  static constexpr std::string_view typeName = "SectionAttributeFlags";
  static constexpr std::array<std::string_view, 3> names = {"SHF_WRITE", "SHF_ALLOC",
                                                            "SHF_EXECINSTR"};
};
