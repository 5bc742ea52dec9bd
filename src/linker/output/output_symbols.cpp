/*
 * Turns linked symbols into the absolute form that the writers read, and picks out the local
 * definitions that the symbol map dropped. A placed symbol gets its packed address, a type taken
 * from its section and, for code without a size, a derived one. The dropped locals are found by
 * comparing the definition table with the map, and each is then written under a key built from its
 * name and its index in that list.
 */
#include "linker/output/output_symbols.hpp"

#include "common/exception.hpp"
#include "linker/core/symbol_names.hpp"

#include <limits>
#include <variant>

namespace vornale::translator::linker {

SymbolType placedSymbolType(const LinkSectionHeader& header) {
  if (header.sh_type == file::elf::ELFSectionType::SHT_PROGBITS &&
      file::elf::hasFlag(header.sh_flags, file::elf::SectionAttributeFlags::SHF_EXECINSTR))
    return SymFunc{};
  return SymObject{};
}

std::expected<OutputSymbolEntry, std::string>
placedOutputSymbol(const PackAddress& packAddress, const AddressPrefix& prefix,
                   std::uint64_t sectionStart, const Section& section,
                   const file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>& symbol) {
  const LinkSectionHeader& header = section.s_header;
  const auto packed = packAddress(PlacedAddress{prefix, symbol.st_value + sectionStart});
  if (!packed)
    return std::unexpected("symbol '" + showSymbolName(symbol.st_name) + "' in section '" +
                           sectionNameText(header.sh_name) + "' of " + symbol.st_filepath + ": " +
                           packed.error());
  const SymbolType type = placedSymbolType(header);
  std::uint64_t size = symbol.st_size;
  // A symbol 4 into a section of size 8 gets size 4. One at or past the end keeps 0, as the
  // unsigned subtraction would otherwise wrap.
  if (size == 0 && std::holds_alternative<SymFunc>(type) && symbol.st_value < section.s_size)
    size = section.s_size - symbol.st_value;
  return file::elf::SymbolEntry<Bytes, file::elf::SectionIndex>{
      symbol.st_name,    *packed, static_cast<std::uint32_t>(size),
      symbol.st_bind,    type,    file::elf::absoluteSI,
      symbol.st_filepath};
}

std::vector<LinkSymbolTableEntry> sameNamedLocals(const LinkSymbolMap& symbolMap,
                                                  const SymbolDefinitionTable& definitions) {
  using Definition = file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>;
  std::vector<LinkSymbolTableEntry> locals;
  for (const auto& [name, entries] : definitions) {
    const auto kept = symbolMap.find(name);
    // A name the map lacks is skipped with all its definitions.
    if (kept == symbolMap.end())
      continue;
    for (const LinkSymbolTableEntry& entry : entries) {
      const auto* definition = std::get_if<Definition>(&entry);
      // The whole entry is compared, not the name, so the definition the map holds is not listed a
      // second time.
      if (definition && std::holds_alternative<Local>(definition->st_bind) &&
          !(entry == kept->second))
        locals.push_back(entry);
    }
  }
  return locals;
}

Bytes sameNamedLocalKey(const Bytes& name, std::size_t index) {
  // A larger index would lose its high bits in the four bytes below, and two symbols could then
  // share one key.
  if (index > std::numeric_limits<std::uint32_t>::max())
    common::internalError("same-named local symbol " + std::to_string(index) + " of '" + name +
                          "'");
  Bytes key = name;
  key.push_back('\0');
  // The high byte comes first so that keys sort by index: 0xFF gives 00 00 00 FF, which lies
  // before 0x100 as 00 00 01 00.
  for (int shift = 24; shift >= 0; shift -= 8)
    key.push_back(static_cast<char>((index >> shift) & 0xFF));
  return key;
}

std::set<Bytes> outputNameSet(const LinkSymbolMap& symbolMap,
                              const std::vector<LinkSectionHeader>& infoSectionHeaders) {
  std::set<Bytes> names;
  for (const LinkSectionHeader& header : infoSectionHeaders)
    names.insert(header.sh_name);
  for (const auto& [name, entry] : symbolMap)
    names.insert(name);
  return names;
}

} // namespace vornale::translator::linker
