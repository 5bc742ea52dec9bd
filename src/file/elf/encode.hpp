#pragma once
// The byte encoding of ELF32 records: the file header, section headers, the
// symbol table and the string table, and the three fixed section headers.
// Multi-byte fields are written in the target's byte order.

#include "common/bytes.hpp"
#include "common/clang/endian.hpp"
#include "file/elf/data.hpp"
#include "file/elf/put.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::file::elf {

inline constexpr std::uint64_t szHeader = 52;
inline constexpr std::uint64_t szSecHeader = 40;
inline constexpr std::uint64_t szProgHeader = 32;
inline constexpr std::uint64_t szSymbolTableEntry = 16;
inline constexpr std::int64_t szRelocationEntry = szRela;

// The object writer's symbol entries: string-table offsets as names.
using ObjectSymbolEntry = SymbolEntry<std::uint32_t, SectionIndex>;
using ObjectSymbolTableEntry = SymbolTableEntry<std::uint32_t, SectionIndex>;

template <typename Data> SectionHeader<common::Bytes, Data> section0(Data payload) {
  return {{}, ELFSectionType::SHT_NULL, {}, 0, 0, 0, 0, 0, translator::noAlign,
          0,  std::move(payload)};
}

template <typename Data>
SectionHeader<common::Bytes, Data> symTabSection(common::Bytes name, std::uint32_t link,
                                                 std::uint64_t size, Data payload) {
  return {
      std::move(name),    ELFSectionType::SHT_SYMTAB, {}, 0, 0, size, link, 0, translator::noAlign,
      szSymbolTableEntry, std::move(payload)};
}

template <typename Data>
SectionHeader<common::Bytes, Data> strTabSection(common::Bytes name, std::uint64_t size,
                                                 Data payload) {
  return {
      std::move(name),   ELFSectionType::SHT_STRTAB, {}, 0, 0, size, 0, 0, translator::noAlign, 0,
      std::move(payload)};
}

// The 52-byte file header with its identification bytes.
common::Bytes encodeHeader(translator::clang::Endian endian, const Header& header);

// A section name to its offset in the section-name string table.
using NameLookup = std::function<std::uint32_t(const common::Bytes&)>;

// The sum of the flags' bits: SHF_WRITE 1, SHF_ALLOC 2, SHF_EXECINSTR 4.
std::uint32_t encodeSectionFlags(const std::vector<SectionAttributeFlags>& flags);

// The 40-byte section header, its name at `nameOffset` in the section-name
// string table; the payload is not looked at.
template <typename Data>
common::Bytes encodeSectionHeader(translator::clang::Endian endian, std::uint32_t nameOffset,
                                  const SectionHeader<common::Bytes, Data>& h) {
  const PutRecord& put = putRecord(endian);
  common::Bytes out;
  put.putWord(out, nameOffset);
  put.putWord(out, elfSectionTypeCode(h.sh_type));
  put.putWord(out, encodeSectionFlags(h.sh_flags));
  put.putAddr(out, static_cast<std::uint32_t>(h.sh_addr));
  put.putOffset(out, static_cast<std::uint32_t>(h.sh_offset));
  put.putWord(out, static_cast<std::uint32_t>(h.sh_size));
  put.putWord(out, h.sh_link);
  put.putWord(out, h.sh_info);
  put.putWord(out, static_cast<std::uint32_t>(h.sh_addralign.alignTo));
  put.putWord(out, static_cast<std::uint32_t>(h.sh_entsize));
  return out;
}

// The same, its name's offset found by `lookup`.
template <typename Data>
common::Bytes encodeSectionHeader(translator::clang::Endian endian, const NameLookup& lookup,
                                  const SectionHeader<common::Bytes, Data>& h) {
  return encodeSectionHeader(endian, lookup(h.sh_name), h);
}

// The 16 bytes of one entry, appended to `out`. With `weakSymbols`, Public
// symbols are encoded as weak; a binding without an ELF encoding is an
// internal error.
void putSymbol(bool weakSymbols, const PutRecord& put, common::Bytes& out,
               const ObjectSymbolEntry& entry);

// The entries in the given order, 16 bytes each. With `weakSymbols`, Public
// symbols are encoded as weak. A section operator entry, or a binding that
// has no ELF encoding, is an internal error.
common::Bytes putSymbolTable(bool weakSymbols, const PutRecord& put,
                             const std::vector<ObjectSymbolTableEntry>& entries);

// The binding nibble of st_info: 0 local, 1 global, 2 weak.
std::uint8_t encodeBinding(bool weakSymbols, const translator::SymbolBinding& binding);

// A zero byte, then each string followed by a zero byte.
common::Bytes putStringTable(const std::vector<common::Bytes>& strings);

struct StringTable {
  // The offset of a name; 0 for the empty name; an internal error ("missing
  // string in table: " and the quoted name) for a name not in the table.
  std::function<std::uint32_t(const common::Bytes&)> lookup;
  std::map<common::Bytes, std::uint64_t> offsets;
  std::uint64_t size;
  std::vector<std::pair<common::Bytes, std::uint64_t>> entries;
};

// Offsets from 1 in the given order; of a name given twice the later offset
// is found.
StringTable makeStringTable(const std::vector<common::Bytes>& names);

// A string table of the texts sorted bytewise, each written once, and the
// offset of each text in it in the given order (0 for the empty text).
struct SortedStringTable {
  common::Bytes bytes;
  std::vector<std::uint32_t> offsets;
};
SortedStringTable sortedStringTable(std::span<const std::string_view> texts);

} // namespace vornale::file::elf
