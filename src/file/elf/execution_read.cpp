#include "file/elf/execution_read.hpp"

#include "common/io_failure.hpp"

#include <algorithm>
#include <utility>
#include <variant>

namespace vornale::file::elf {

namespace {

const std::vector<std::pair<std::int64_t, NamedSectionHeader>>&
sectionsOfType(const SectionsByType& sections, ELFSectionType type) {
  static const std::vector<std::pair<std::int64_t, NamedSectionHeader>> none;
  const auto it = sections.find(elfSectionTypeCode(type));
  return it == sections.end() ? none : it->second;
}

std::map<std::string, std::vector<NamedSectionHeader>>
debugSections(const SectionsByType& sections) {
  std::map<std::string, std::vector<NamedSectionHeader>> out;
  for (const auto& [number, header] : sectionsOfType(sections, ELFSectionType::SHT_PROGBITS))
    if (header.sh_name.starts_with(".debug"))
      out[header.sh_name].push_back(header);
  for (const auto& [number, header] :
       sectionsOfType(sections, ELFSectionType::SHT_VENDOR_CONFIG_INFO))
    out[header.sh_name].push_back(header);
  return out;
}

// Functions, data objects and labels name addresses; a label is an untyped
// symbol defined in a section of the file, so that absolute values (also
// untyped) stay apart from it.
bool namesAnAddress(const ReadSymbol<SectionIndex>& symbol) {
  if (!symbol.st_type)
    return relocSectionIndex(symbol.st_shndx);
  return std::holds_alternative<translator::SymFunc>(*symbol.st_type) ||
         std::holds_alternative<translator::SymObject>(*symbol.st_type);
}

ProgramImage image(ELFContents<SectionIndex> contents) {
  ProgramImage out{contents.ec_header,
                   {},
                   std::move(contents.ec_strfun),
                   debugSections(contents.ec_sectionsByType),
                   {},
                   {}};
  for (auto& segment : contents.ec_segments)
    out.segmentMap[segment.p_type].push_back(std::move(segment));
  const auto add = [&out](const ReadSymbol<SectionIndex>& symbol) {
    if (namesAnAddress(symbol)) {
      out.symbolTable.emplace(symbol.st_name,
                              TypedSymbol{symbol.st_value, symbol.st_bind, symbol.st_type});
      if (symbol.st_type && std::holds_alternative<translator::SymFunc>(*symbol.st_type)) {
        std::uint64_t& size = out.functionSizes[symbol.st_value];
        size = std::max<std::uint64_t>(size, symbol.st_size);
      }
    } else
      out.absSymbolTable.emplace(symbol.st_name, static_cast<std::int64_t>(symbol.st_value));
  };
  for (const auto& [name, symbol] : contents.ec_defs)
    add(symbol);
  for (const auto& symbol : contents.ec_sameNamedDefs)
    add(symbol);
  return out;
}

} // namespace

std::expected<ProgramImage, std::string>
readProgramImage(translator::clang::Arch arch, std::optional<translator::RelID> shadowRelID,
                 const std::string& path) {
  try {
    auto contents = readELFFile(arch, shadowRelID, path);
    if (!contents)
      return std::unexpected(std::move(contents.error()));
    return image(std::move(*contents));
  } catch (const common::IOFailure& e) {
    return std::unexpected(std::string(e.what()));
  }
}

} // namespace vornale::file::elf
