#pragma once
// The fixed names and numbers that the ELF writers and readers share: the
// magic bytes, the names of the sections the toolchain writes and looks for,
// the ELF machine code of each processor family, and the builder of
// two-way code tables.

#include "common/clang/arch.hpp"
#include "object/special_symbol.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::file::elf {

inline constexpr std::string_view magicNumber{"\x7f"
                                              "ELF",
                                              4};

inline constexpr std::string_view symtabName = ".symtab";
inline constexpr std::string_view strtabName = ".strtab";
inline constexpr std::string_view rodataName = ".rodata";
inline constexpr std::string_view relocationsName = ".relocations";
inline constexpr std::string_view vendorInfoName = ".vornale_info";
inline constexpr std::string_view vendorConfigName = ".vornale_config_info";
inline constexpr std::string_view debugLineName = ".debug_line";
inline constexpr std::string_view debugInfoName = ".debug_info";
inline constexpr std::string_view debugAbbrevName = ".debug_abbrev";
inline constexpr std::string_view debugAddrName = ".debug_addr";
inline constexpr std::string_view debugRngListsName = ".debug_rnglists";
inline constexpr std::string_view debugLocListsName = ".debug_loclists";
inline constexpr std::string_view debugFrameName = ".debug_frame";

// The name the reader gives every symbol whose name is empty.
using translator::relocSpecialSymbol;

// The ELF machine code (e_machine) of each family that has one; every code
// occurs once. 0x4158 to 0x415A are the toolchain's own.
inline constexpr std::array<std::pair<translator::clang::Arch, std::uint16_t>, 14> machineList = {{
    {translator::clang::Arch::ArchM68K, 4},
    {translator::clang::Arch::ArchARM, 40},
    {translator::clang::Arch::ArchPDP11, 65},
    {translator::clang::Arch::ArchAVR, 83},
    {translator::clang::Arch::ArchXtensa, 94},
    {translator::clang::Arch::ArchMSP430, 105},
    {translator::clang::Arch::ArchPRU, 144},
    {translator::clang::Arch::ArchPIC18, 204},
    {translator::clang::Arch::ArchZ80, 220},
    {translator::clang::Arch::ArchRISCV, 243},
    {translator::clang::Arch::Arch65816, 257},
    {translator::clang::Arch::Arch6502, 0x4158},
    {translator::clang::Arch::ArchNut, 0x4159},
    {translator::clang::Arch::Arch6809, 0x415A},
}};

// The machine code of a family; an internal error ("ELF needs help with: "
// and the family's display name) for one without a code.
std::uint16_t machine(translator::clang::Arch arch);

template <typename Value> struct TagTables {
  std::map<Value, std::int64_t> toCode;
  std::map<std::int64_t, Value> fromCode;
};

// Both directions of a list of (value, code) pairs; of two pairs with one
// key the later one counts in the table keyed by it.
template <typename Value>
TagTables<Value> tagTables(const std::vector<std::pair<Value, std::int64_t>>& pairs) {
  TagTables<Value> tables;
  for (const auto& [value, code] : pairs) {
    tables.toCode.insert_or_assign(value, code);
    tables.fromCode.insert_or_assign(code, value);
  }
  return tables;
}

} // namespace vornale::file::elf
