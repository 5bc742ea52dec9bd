#pragma once
// The in-memory model of ELF32 files that every tool shares: the file header,
// section headers with their payload, segments, relocations, symbol-table
// entries, section indices and the enumerations of ELF codes. Addresses,
// offsets and sizes are kept 64 bits wide; the encoders write their low 32
// bits.

#include "common/base_types.hpp"
#include "common/enum.hpp"
#include "object/alignment.hpp"
#include "object/rel_id.hpp"
#include "object/section_operator.hpp"
#include "object/symbol.hpp"

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vornale::file::elf {

// --- Codes -----------------------------------------------------------------------

// Section types. Their codes are those of the gABI, and two of the
// toolchain's own for the vendor information sections; values compare by
// declaration.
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

// Section flags; their bits in an encoded sh_flags word are 1, 2 and 4.
enum class SectionAttributeFlags : std::uint8_t { SHF_WRITE, SHF_ALLOC, SHF_EXECINSTR };

// The codes of these equal their positions.
enum class ET_TYPE : std::uint8_t { ET_NONE, ET_REL, ET_EXEC, ET_DYN, ET_CORE };
enum class ProgramType : std::uint8_t {
  PT_NULL,
  PT_LOAD,
  PT_DYNAMIC,
  PT_INTERP,
  PT_NOTE,
  PT_SHLIB,
  PT_PHDR
};
enum class EI_CLASS : std::uint8_t { ELFCLASSNONE, ELFCLASS32, ELFCLASS64 };
enum class EI_DATA : std::uint8_t { ELFDATANONE, ELFDATA2LSB, ELFDATA2MSB };

inline constexpr std::uint32_t elfVersion = 1;
inline constexpr std::uint32_t pf_x = 1;
inline constexpr std::uint32_t pf_w = 2;
inline constexpr std::uint32_t pf_r = 4;
inline constexpr std::uint32_t ptLoProc = 0x70000000;
inline constexpr std::int64_t szRela = 12;

// The code of a section type; 0 for SHT_NULL.
std::uint32_t elfSectionTypeCode(ELFSectionType type);
// The type of a code; SHT_NULL for a code that names no type (never fails).
ELFSectionType elfSectionTypeFromCode(std::uint32_t code);
// The type whose code is one higher or lower; SHT_NULL when none is.
ELFSectionType succELFSectionType(ELFSectionType type);
ELFSectionType predELFSectionType(ELFSectionType type);

// --- Records -----------------------------------------------------------------

// The file header without its identification bytes.
struct Header {
  ET_TYPE e_type;
  std::uint16_t e_machine;
  std::uint32_t e_version;
  std::uint64_t e_entry;
  std::uint64_t e_phoff;
  std::uint64_t e_shoff;
  std::uint32_t e_flags;
  std::uint16_t e_ehsize;
  std::uint16_t e_phentsize;
  std::uint16_t e_phnum;
  std::uint16_t e_shentsize;
  std::uint16_t e_shnum;
  std::uint16_t e_shstrndx;
  bool operator==(const Header&) const = default;
};

// A section header with its payload, generic over the name and the payload.
template <typename Name, typename Data> struct SectionHeader {
  Name sh_name;
  ELFSectionType sh_type;
  // Each flag at most once; their order carries no meaning.
  std::vector<SectionAttributeFlags> sh_flags;
  std::uint64_t sh_addr;
  std::uint64_t sh_offset;
  std::uint64_t sh_size;
  std::uint32_t sh_link;
  std::uint32_t sh_info;
  translator::Alignment sh_addralign;
  std::uint64_t sh_entsize;
  Data sh_data;
  bool operator==(const SectionHeader&) const = default;
};

// A program header with the bytes of the segment.
struct Segment {
  std::uint32_t p_type;
  std::uint64_t p_offset;
  std::uint64_t p_vaddr;
  std::uint64_t p_paddr;
  std::uint32_t p_filesz;
  std::uint32_t p_memsz;
  std::uint32_t p_flags;
  std::uint32_t p_align;
  std::string p_contents;
  bool operator==(const Segment&) const = default;
};

// One relocation with explicit addend, generic over the symbol reference.
template <typename Symbol> struct Relocation {
  std::uint64_t r_offset;
  Symbol r_symtab_index;
  translator::RelID r_reloc_type;
  std::int32_t r_addend;
  bool operator==(const Relocation&) const = default;
};

// A symbol's number within its group. ELF puts the local symbols first.
struct SymbolLocal {
  std::uint32_t number;
  bool operator==(const SymbolLocal&) const = default;
};
struct SymbolGlobal {
  std::uint32_t number;
  bool operator==(const SymbolGlobal&) const = default;
};
using SymbolIdent = std::variant<SymbolLocal, SymbolGlobal>;

// The symbol-table index of a symbol when `locals` entries precede the
// globals (32-bit wrap-around).
std::uint32_t unSymbolIdent(std::uint32_t locals, const SymbolIdent& ident);

// Section n of the file, or a reserved index.
struct SectionIndexNumber {
  std::uint16_t number;
  auto operator<=>(const SectionIndexNumber&) const = default;
};
// Number n of the linker's own initializer sections; it never names a
// section of a file.
struct SectionIndexInitializer {
  std::uint16_t number;
  auto operator<=>(const SectionIndexInitializer&) const = default;
};
// Every plain index sorts before every initializer index.
using SectionIndex = std::variant<SectionIndexNumber, SectionIndexInitializer>;

inline constexpr SectionIndex undefSI = SectionIndexNumber{0};
inline constexpr SectionIndex absoluteSI = SectionIndexNumber{0xFFF1};
inline constexpr SectionIndex commonSI = SectionIndexNumber{0xFFF2};
inline constexpr std::uint16_t initializerSectionNumber = 0xFFF3;

// The encoded number: a plain index's own, 0xFFF3 for an initializer index.
std::uint16_t unSectionIndex(const SectionIndex& index);
// Whether the index names a real section of the file.
bool relocSectionIndex(const SectionIndex& index);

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

// Range operations, so that tables can be indexed by section. They accept
// plain section indices only; an initializer index is an internal error.
// The index of i is i - lo in 16-bit arithmetic, with no bounds check: the
// indexed table checks the position against its size.
std::vector<SectionIndex> indexRange(const SectionIndex& lo, const SectionIndex& hi);
std::int64_t rangeIndex(const SectionIndex& lo, const SectionIndex& hi, const SectionIndex& i);
bool inRange(const SectionIndex& lo, const SectionIndex& hi, const SectionIndex& i);

std::vector<TUIndex> indexRange(TUIndex lo, TUIndex hi);
std::int64_t rangeIndex(TUIndex lo, TUIndex hi, TUIndex i);
bool inRange(TUIndex lo, TUIndex hi, TUIndex i);

// Component-wise, translation units outermost (row-major order).
std::vector<SectionIndexPlus> indexRange(const SectionIndexPlus& lo, const SectionIndexPlus& hi);
std::int64_t rangeIndex(const SectionIndexPlus& lo, const SectionIndexPlus& hi,
                        const SectionIndexPlus& i);
bool inRange(const SectionIndexPlus& lo, const SectionIndexPlus& hi, const SectionIndexPlus& i);

// A symbol-table entry, generic over the name and the section reference.
template <typename Name, typename Section> struct SymbolEntry {
  Name st_name;
  std::uint64_t st_value;
  std::uint32_t st_size;
  translator::SymbolBinding st_bind;
  std::optional<translator::SymbolType> st_type;
  Section st_shndx;
  // The file the entry comes from; kept in memory only, never encoded.
  std::string st_filepath;
  bool operator==(const SymbolEntry&) const = default;
};

// The start, end or size of a named section, looked up like a symbol; it
// cannot be encoded into a file.
template <typename Name> struct SectionOperatorEntry {
  translator::SectionOperator<Name> sectionOperator;
  bool operator==(const SectionOperatorEntry&) const = default;
};

template <typename Name, typename Section>
using SymbolTableEntry = std::variant<SymbolEntry<Name, Section>, SectionOperatorEntry<Name>>;

// The section kind of an ELF section, from its type and flags alone.
std::optional<common::SectionType> sectionType(ELFSectionType type,
                                               const std::vector<SectionAttributeFlags>& flags);
template <typename Name, typename Data>
std::optional<common::SectionType> sectionType(const SectionHeader<Name, Data>& header) {
  return sectionType(header.sh_type, header.sh_flags);
}

inline bool hasFlag(const std::vector<SectionAttributeFlags>& flags, SectionAttributeFlags flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// Text forms: "SectionIndex 3", "SectionIndexInitializer 2" (parenthesised
// as an argument), "TUIndex {unTUIndex = 1}" and
// "SectionIndexPlus {sip_tuIndex = ..., sip_index = ...}".
void showsPrec(std::string& out, int prec, const SectionIndexNumber& v);
void showsPrec(std::string& out, int prec, const SectionIndexInitializer& v);
void showsPrec(std::string& out, int prec, const SectionIndex& v);
void showsPrec(std::string& out, int prec, const TUIndex& v);
void showsPrec(std::string& out, int prec, const SectionIndexPlus& v);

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

template <> struct vornale::common::EnumInfo<vornale::file::elf::ET_TYPE> {
  static constexpr std::string_view typeName = "ET_TYPE";
  static constexpr std::array<std::string_view, 5> names = {"ET_NONE", "ET_REL", "ET_EXEC",
                                                            "ET_DYN", "ET_CORE"};
};

template <> struct vornale::common::EnumInfo<vornale::file::elf::ProgramType> {
  static constexpr std::string_view typeName = "ProgramType";
  static constexpr std::array<std::string_view, 7> names = {
      "PT_NULL", "PT_LOAD", "PT_DYNAMIC", "PT_INTERP", "PT_NOTE", "PT_SHLIB", "PT_PHDR"};
  static constexpr bool textForm = false;
};

template <> struct vornale::common::EnumInfo<vornale::file::elf::EI_CLASS> {
  static constexpr std::string_view typeName = "EI_CLASS";
  static constexpr std::array<std::string_view, 3> names = {"ELFCLASSNONE", "ELFCLASS32",
                                                            "ELFCLASS64"};
  static constexpr bool textForm = false;
};

template <> struct vornale::common::EnumInfo<vornale::file::elf::EI_DATA> {
  static constexpr std::string_view typeName = "EI_DATA";
  static constexpr std::array<std::string_view, 3> names = {"ELFDATANONE", "ELFDATA2LSB",
                                                            "ELFDATA2MSB"};
  static constexpr bool textForm = false;
};
