#include "linker/output/output_symbols.hpp"

namespace vornale::translator::linker {

SymbolType placedSymbolType(const LinkSectionHeader& header) {
  if (header.sh_type == file::elf::ELFSectionType::SHT_PROGBITS &&
      file::elf::hasFlag(header.sh_flags, file::elf::SectionAttributeFlags::SHF_EXECINSTR))
    return SymFunc{};
  return SymObject{};
}

OutputSymbolEntry
placedOutputSymbol(const PackAddress& packAddress, const AddressPrefix& prefix,
                   std::uint64_t sectionStart, const LinkSectionHeader& header,
                   const file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>& symbol) {
  return file::elf::SymbolEntry<Bytes, file::elf::SectionIndex>{
      symbol.st_name,
      packAddress(PlacedAddress{prefix, symbol.st_value + sectionStart}),
      symbol.st_size,
      symbol.st_bind,
      placedSymbolType(header),
      file::elf::absoluteSI,
      symbol.st_filepath};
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
