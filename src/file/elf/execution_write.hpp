#pragma once
// The linked ELF32 executable: the file header, the program header table,
// the segments' bytes, the section header table and the sections' bytes,
// one after the other with no padding. Sections 1 and 2 are always the one
// string table `.strtab` (section and symbol names alike) and the symbol
// table `.symtab`, laid out as every symbol table we write (the null entry,
// the local symbols, then the others); the caller's sections
// follow in the caller's order. Every offset is computed from the declared
// sizes before a byte is produced, and a declared size that the bytes do
// not match is refused instead of producing a file whose offsets are wrong.

#include "common/bytes.hpp"
#include "common/clang/arch.hpp"
#include "common/clang/endian.hpp"
#include "common/file_io.hpp"
#include "common/options/record.hpp"
#include "file/elf/data.hpp"
#include "file/elf/encode.hpp"
#include "file/elf/put.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vornale::file::elf {

// The names of every section and symbol of the file, in ascending byte
// order.
using ExecutableNames = std::set<common::Bytes>;
// A linked symbol is absolute: its section is a plain index, of no object.
using ExecutableSymbolTableEntry = SymbolTableEntry<common::Bytes, SectionIndex>;
// The linker's symbols by name; the key decides a symbol's position in
// `.symtab`, its st_name the string written for it.
using ExecutableSymbolMap = std::map<common::Bytes, ExecutableSymbolTableEntry>;
// A symbol as `.symtab` holds it: its name is a string-table offset.
using ExecutableSymbol = SymbolEntry<std::uint32_t, SectionIndex>;
// A section handed in by the caller, with its bytes.
using CallerSection = SectionHeader<common::Bytes, common::Bytes>;
// Appends one piece of the file when the file's bytes are produced.
using ContentWriter = std::function<void(common::Bytes&)>;
// A section about to be written: its payload is the writer of its bytes.
using PlacedSection = SectionHeader<common::Bytes, ContentWriter>;

// What the writer reads of the architecture, the options and the target
// configuration.
struct ExecutableTarget {
  translator::clang::Arch arch;
  translator::clang::Endian endian;
  // The name of the program start symbol.
  std::string programStart;
  bool weakSymbols;
};

template <typename Core, typename Config>
ExecutableTarget executableTarget(translator::clang::Arch arch,
                                  const common::options::Options<Core>& options,
                                  const Config& config) {
  return {arch, config.endian, options._optProgramStart, options._optWeakSymbols};
}

// --- The string and symbol tables ------------------------------------------------

// The table of the names united with ".strtab" and ".symtab".
StringTable executableStringTable(const ExecutableNames& names);

// The symbol entries in key order, section operators left out, each name
// turned into its offset (the lookup's internal error for a name not in the
// table).
std::vector<ExecutableSymbol> executableSymbols(const ExecutableSymbolMap& symbols,
                                                const NameLookup& lookup);

PlacedSection stringTableSection(const StringTable& table);

// `.symtab` (linked to section 1), 16 bytes per entry: the null entry, the
// local symbols, then the others, each in key order; sh_info is the index of
// the first symbol that is not local.
PlacedSection symbolTableSection(bool weakSymbols, const PutRecord& put,
                                 const ExecutableSymbolMap& symbols, const NameLookup& lookup);

// --- Placement in the file -------------------------------------------------------

// The segments with their contents at consecutive offsets from `start`. A
// segment whose bytes are not p_filesz long is an internal error.
std::vector<Segment> placeSegments(std::uint64_t start, std::vector<Segment> segments);

// The sections' contents at consecutive offsets from `start`, and the
// offset after the last one. A no-bits section takes no file bytes: it gets
// the offset of the section after it.
std::pair<std::uint64_t, std::vector<PlacedSection>>
placeSections(std::uint64_t start, std::vector<PlacedSection> sections);

// `.strtab`, `.symtab`, then the caller's sections in their order, placed
// from `start`. A caller section other than a no-bits one whose bytes are
// not sh_size long is an internal error.
std::vector<PlacedSection> executableSectionList(PlacedSection strtab, PlacedSection symtab,
                                                 const std::vector<CallerSection>& sections,
                                                 std::uint64_t start);

// --- The file --------------------------------------------------------------------

// The value of the symbol named `programStart`; none when the map has no
// such symbol or holds a section operator under that name.
std::optional<std::uint64_t> programStartAddress(const std::string& programStart,
                                                 const ExecutableSymbolMap& symbols);

// Every byte of the executable. Each caller section's name and each
// symbol's name must be in `names`.
common::Bytes executableBytes(const ExecutableTarget& target, const ExecutableNames& names,
                              const ExecutableSymbolMap& symbols,
                              const std::vector<Segment>& segments,
                              const std::vector<CallerSection>& sections);

// Stages the executable for `path` in the run's outputs; it reaches its
// place when the outputs are committed. A failure stages nothing.
template <typename Core, typename Config>
void writeExecutable(common::StagedFiles& outputs, translator::clang::Arch arch,
                     const common::options::Options<Core>& options, const Config& config,
                     const ExecutableNames& names, const ExecutableSymbolMap& symbols,
                     const std::vector<Segment>& segments,
                     const std::vector<CallerSection>& sections, const std::string& path) {
  outputs.stage(path, executableBytes(executableTarget(arch, options, config), names, symbols,
                                      segments, sections));
}

} // namespace vornale::file::elf
