#include "linker/relocation/info_section_relocation.hpp"

#include <algorithm>
#include <iterator>

namespace vornale::translator::linker {

std::vector<Section> keptInfoSections(bool debugInfo, const std::vector<Section>& relocated) {
  if (debugInfo)
    return relocated;
  std::vector<Section> kept;
  std::ranges::copy_if(relocated, std::back_inserter(kept), [](const Section& section) {
    return section.s_header.sh_type == file::elf::ELFSectionType::SHT_VENDOR_CONFIG_INFO;
  });
  return kept;
}

std::vector<LinkSectionHeader> infoSectionHeaders(const std::vector<Section>& kept) {
  std::vector<LinkSectionHeader> headers;
  headers.reserve(kept.size());
  for (const Section& section : kept)
    headers.push_back(section.s_header);
  return headers;
}

} // namespace vornale::translator::linker
