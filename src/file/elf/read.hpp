#pragma once
// The ELF32 file reader shared by the linker (relocatable objects) and the
// debugger (executables): identification, file header, program headers,
// section headers with their names, the sections grouped by type, the
// symbol tables split into definitions and references, and the relocation
// sections by the section they apply to. Every count, offset and length
// read from the file is checked against the file before it is used; a
// malformed file is an error text that starts with the file's path.

#include "common/clang/arch.hpp"
#include "file/elf/data.hpp"
#include "object/rel_id.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vornale::file::elf {

// A section header whose sh_name holds the name's bytes and sh_data the
// section's contents.
using NamedSectionHeader = SectionHeader<std::string, std::string>;

// A symbol as read: its name bytes and its section index in the caller's
// form (a plain SectionIndex, or qualified by the object's unit).
template <typename Index> using ReadSymbol = SymbolEntry<std::string, Index>;
// A relocation that holds the symbol it refers to.
template <typename Index> using ReadRelocation = Relocation<ReadSymbol<Index>>;
// Target section number to its relocations.
template <typename Index>
using RelocationTable = std::map<std::int64_t, std::vector<ReadRelocation<Index>>>;
// Symbol name bytes to symbol, in byte-wise order.
template <typename Index> using SymbolsByName = std::map<std::string, ReadSymbol<Index>>;
// Section-type code to the (section number, header) pairs of that type, in
// file order.
using SectionsByType =
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, NamedSectionHeader>>>;

// The lookup of names in the section-name string table: the bytes from the
// offset up to the first 0 byte or the end of the table; the empty name for
// an offset not inside the table.
struct SectionNameTable {
  std::string bytes;
  std::string operator()(std::uint32_t offset) const;
  bool operator==(const SectionNameTable&) const = default;
};

template <typename Index> struct ELFContents {
  Header ec_header;
  std::vector<Segment> ec_segments;
  SectionNameTable ec_strfun;
  std::string ec_contents;
  SectionsByType ec_sectionsByType;
  RelocationTable<Index> ec_shadows;
  RelocationTable<Index> ec_relocations;
  // The first definition of each name.
  SymbolsByName<Index> ec_defs;
  // The definitions whose name an earlier one already has, in table order:
  // in a linked executable, the objects' own local labels of one name.
  std::vector<ReadSymbol<Index>> ec_sameNamedDefs;
  SymbolsByName<Index> ec_refs;
  std::optional<std::string> ec_origin;
};

// Reads the file's bytes for the architecture. With a shadow relocation
// type, relocations of that type go to ec_shadows and the others to
// ec_relocations. `origin` comes back unchanged. An error is "PATH: " and
// the message.
std::expected<ELFContents<SectionIndex>, std::string>
readELF(translator::clang::Arch arch, std::optional<translator::RelID> shadowRelID,
        std::optional<std::string> origin, const std::string& path, std::string_view bytes);

// The same for the file at the path; a file that cannot be read is the
// platform's input/output failure.
std::expected<ELFContents<SectionIndex>, std::string>
readELFFile(translator::clang::Arch arch, std::optional<translator::RelID> shadowRelID,
            const std::string& path);

// The symbol with its section index converted.
template <typename Index, typename Wrap>
ReadSymbol<Index> wrapSymbol(const Wrap& wrapIndex, ReadSymbol<SectionIndex> s) {
  return {
      std::move(s.st_name),    s.st_value, s.st_size, s.st_bind, s.st_type, wrapIndex(s.st_shndx),
      std::move(s.st_filepath)};
}

// The contents with every symbol's section index converted by wrapIndex.
template <typename Index, typename Wrap>
ELFContents<Index> wrapContents(const Wrap& wrapIndex, ELFContents<SectionIndex> c) {
  const auto relocations = [&](RelocationTable<SectionIndex>& from) {
    RelocationTable<Index> to;
    for (auto& [target, list] : from) {
      auto& out = to[target];
      out.reserve(list.size());
      for (auto& r : list)
        out.push_back({r.r_offset, wrapSymbol<Index>(wrapIndex, std::move(r.r_symtab_index)),
                       r.r_reloc_type, r.r_addend});
    }
    return to;
  };
  const auto symbols = [&](SymbolsByName<SectionIndex>& from) {
    SymbolsByName<Index> to;
    for (auto& [name, s] : from)
      to.emplace_hint(to.end(), name, wrapSymbol<Index>(wrapIndex, std::move(s)));
    return to;
  };
  std::vector<ReadSymbol<Index>> sameNamed;
  sameNamed.reserve(c.ec_sameNamedDefs.size());
  for (auto& s : c.ec_sameNamedDefs)
    sameNamed.push_back(wrapSymbol<Index>(wrapIndex, std::move(s)));
  return {std::move(c.ec_header),         std::move(c.ec_segments),
          std::move(c.ec_strfun),         std::move(c.ec_contents),
          std::move(c.ec_sectionsByType), relocations(c.ec_shadows),
          relocations(c.ec_relocations),  symbols(c.ec_defs),
          std::move(sameNamed),           symbols(c.ec_refs),
          std::move(c.ec_origin)};
}

} // namespace vornale::file::elf
