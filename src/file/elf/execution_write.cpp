#include "file/elf/execution_write.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "file/elf/names.hpp"
#include "file/elf/symbol_table_layout.hpp"

#include <iterator>
#include <memory>
#include <variant>

namespace vornale::file::elf {

namespace {

// The bytes a section takes in the file.
std::uint64_t fileSize(const PlacedSection& section) {
  return section.sh_type == ELFSectionType::SHT_NOBITS ? 0 : section.sh_size;
}

// The caller's header with a writer of its bytes.
PlacedSection sectionWithWriter(const CallerSection& section) {
  const bool noBits = section.sh_type == ELFSectionType::SHT_NOBITS;
  if (!noBits && section.sh_data.size() != section.sh_size)
    common::internalError("ELF executable: section " + common::show(section.sh_name) + " has " +
                          std::to_string(section.sh_data.size()) + " bytes for a size of " +
                          std::to_string(section.sh_size));
  ContentWriter writer = [](common::Bytes&) {};
  if (!noBits)
    writer = [bytes = std::make_shared<const common::Bytes>(section.sh_data)](common::Bytes& out) {
      out += *bytes;
    };
  return {section.sh_name,      section.sh_type,    section.sh_flags, section.sh_addr,
          section.sh_offset,    section.sh_size,    section.sh_link,  section.sh_info,
          section.sh_addralign, section.sh_entsize, std::move(writer)};
}

void putProgramHeader(const PutRecord& put, common::Bytes& out, const Segment& segment) {
  put.putWord(out, segment.p_type);
  put.putWord(out, static_cast<std::uint32_t>(segment.p_offset));
  put.putWord(out, static_cast<std::uint32_t>(segment.p_vaddr));
  put.putWord(out, static_cast<std::uint32_t>(segment.p_paddr));
  put.putWord(out, segment.p_filesz);
  put.putWord(out, segment.p_memsz);
  put.putWord(out, segment.p_flags);
  put.putWord(out, segment.p_align);
}

Header executableHeader(translator::clang::Arch arch, std::size_t phnum, std::uint64_t shoff,
                        std::size_t shnum, std::optional<std::uint64_t> start) {
  const std::uint64_t entry = start.value_or(0);
  return Header{ET_TYPE::ET_EXEC,
                machine(arch),
                elfVersion,
                entry,
                szHeader,
                shoff,
                static_cast<std::uint32_t>(entry),
                static_cast<std::uint16_t>(szHeader),
                static_cast<std::uint16_t>(szProgHeader),
                static_cast<std::uint16_t>(phnum),
                static_cast<std::uint16_t>(szSecHeader),
                static_cast<std::uint16_t>(shnum),
                1};
}

} // namespace

StringTable executableStringTable(const ExecutableNames& names) {
  ExecutableNames united = names;
  united.insert(common::Bytes(strtabName));
  united.insert(common::Bytes(symtabName));
  return makeStringTable({united.begin(), united.end()});
}

std::vector<ExecutableSymbol> executableSymbols(const ExecutableSymbolMap& symbols,
                                                const NameLookup& lookup) {
  std::vector<ExecutableSymbol> list;
  for (const auto& [key, entry] : symbols)
    if (const auto* symbol = std::get_if<SymbolEntry<common::Bytes, SectionIndex>>(&entry))
      list.push_back({lookup(symbol->st_name), symbol->st_value, symbol->st_size, symbol->st_bind,
                      symbol->st_type, symbol->st_shndx, symbol->st_filepath});
  return list;
}

PlacedSection stringTableSection(const StringTable& table) {
  std::vector<common::Bytes> names;
  names.reserve(table.entries.size());
  for (const auto& [name, offset] : table.entries)
    names.push_back(name);
  return strTabSection(common::Bytes(strtabName), table.size,
                       ContentWriter([names = std::move(names)](common::Bytes& out) {
                         out += putStringTable(names);
                       }));
}

PlacedSection symbolTableSection(bool weakSymbols, const PutRecord& put,
                                 const ExecutableSymbolMap& symbols, const NameLookup& lookup) {
  SymbolTableLayout layout = symbolTableLayout(executableSymbols(symbols, lookup));
  std::vector<ObjectSymbolTableEntry> entries(std::make_move_iterator(layout.entries.begin()),
                                              std::make_move_iterator(layout.entries.end()));
  const std::uint64_t size = szSymbolTableEntry * entries.size();
  PlacedSection section = symTabSection(
      common::Bytes(symtabName), 1, size,
      ContentWriter([weakSymbols, put, entries = std::move(entries)](common::Bytes& out) {
        out += putSymbolTable(weakSymbols, put, entries);
      }));
  section.sh_info = layout.firstGlobal;
  return section;
}

std::vector<Segment> placeSegments(std::uint64_t start, std::vector<Segment> segments) {
  std::uint64_t offset = start;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    Segment& segment = segments[i];
    if (segment.p_contents.size() != segment.p_filesz)
      common::internalError("ELF executable: segment " + std::to_string(i) + " has " +
                            std::to_string(segment.p_contents.size()) +
                            " bytes for a file size of " + std::to_string(segment.p_filesz));
    segment.p_offset = offset;
    offset += segment.p_filesz;
  }
  return segments;
}

std::pair<std::uint64_t, std::vector<PlacedSection>>
placeSections(std::uint64_t start, std::vector<PlacedSection> sections) {
  std::uint64_t offset = start;
  for (PlacedSection& section : sections) {
    section.sh_offset = offset;
    offset += fileSize(section);
  }
  return {offset, std::move(sections)};
}

std::vector<PlacedSection> executableSectionList(PlacedSection strtab, PlacedSection symtab,
                                                 const std::vector<CallerSection>& sections,
                                                 std::uint64_t start) {
  std::vector<PlacedSection> list;
  list.reserve(sections.size() + 2);
  list.push_back(std::move(strtab));
  list.push_back(std::move(symtab));
  for (const CallerSection& section : sections)
    list.push_back(sectionWithWriter(section));
  return placeSections(start, std::move(list)).second;
}

std::optional<std::uint64_t> programStartAddress(const std::string& programStart,
                                                 const ExecutableSymbolMap& symbols) {
  const auto found = symbols.find(programStart);
  if (found == symbols.end())
    return std::nullopt;
  if (const auto* symbol = std::get_if<SymbolEntry<common::Bytes, SectionIndex>>(&found->second))
    return symbol->st_value;
  return std::nullopt;
}

common::Bytes executableBytes(const ExecutableTarget& target, const ExecutableNames& names,
                              const ExecutableSymbolMap& symbols,
                              const std::vector<Segment>& segments,
                              const std::vector<CallerSection>& sections) {
  const PutRecord& put = putRecord(target.endian);
  const StringTable strings = executableStringTable(names);
  PlacedSection strtab = stringTableSection(strings);
  PlacedSection symtab = symbolTableSection(target.weakSymbols, put, symbols, strings.lookup);

  const std::uint64_t contentsStart = szHeader + szProgHeader * segments.size();
  const std::vector<Segment> placedSegments = placeSegments(contentsStart, segments);
  std::uint64_t segmentBytes = 0;
  for (const Segment& segment : placedSegments)
    segmentBytes += segment.p_filesz;
  const std::uint64_t shoff = (contentsStart + segmentBytes) & 0xFFFFFFFFU;
  const std::size_t shnum = sections.size() + 3;
  std::vector<PlacedSection> placed = executableSectionList(std::move(strtab), std::move(symtab),
                                                            sections, shoff + szSecHeader * shnum);
  placed.insert(placed.begin(), section0(ContentWriter([](common::Bytes&) {})));

  const Header header = executableHeader(target.arch, placedSegments.size(), shoff, shnum,
                                         programStartAddress(target.programStart, symbols));
  common::Bytes out = encodeHeader(target.endian, header);
  for (const Segment& segment : placedSegments)
    putProgramHeader(put, out, segment);
  for (const Segment& segment : placedSegments)
    out += segment.p_contents;
  for (const PlacedSection& section : placed)
    out += encodeSectionHeader(target.endian, strings.lookup, section);
  for (const PlacedSection& section : placed)
    section.sh_data(out);
  return out;
}

} // namespace vornale::file::elf
