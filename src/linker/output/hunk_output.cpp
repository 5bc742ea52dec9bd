/*
 * Holds the parts of the hunk output that do not depend on the relocation type, so the header's
 * templates can call them as plain functions. They classify a memory by its sections, size a bss
 * hunk and find the memories that must come first.
 */
#include "linker/output/hunk_output.hpp"

#include <algorithm>
#include <variant>

namespace vornale::translator::linker {

file::hunk::HunkKind contentsHunkKind(const std::vector<Section>& sections) {
  // With no sections nothing matches, so the result is a data hunk.
  return std::ranges::any_of(sections, execSection) ? file::hunk::HunkKind::HunkCode
                                                    : file::hunk::HunkKind::HunkData;
}

bool holdsBssSection(const std::vector<Section>& sections) {
  return std::ranges::any_of(sections, bssSection);
}

file::hunk::HunkByteCount bssHunkByteCount(const std::vector<Section>& sections,
                                           std::uint64_t start) {
  // Tracks the last occupied address, inclusive. Sections at 0x1000 of 0x10 bytes and at 0x1020 of
  // 8 end at 0x100F and 0x1027, giving 0x28 with the gap counted.
  std::uint64_t end = 0;
  for (const Section& section : sections)
    end = std::max(end, section.s_location + section.s_size - 1);
  return static_cast<file::hunk::HunkByteCount>(end - start + 1);
}

std::optional<file::elf::SectionIndexPlus> programStartSection(const std::string& programStart,
                                                               const HunkSymbolTable& symbols) {
  const auto it = symbols.find(programStart);
  if (it == symbols.end())
    return std::nullopt;
  // The name may belong to another kind of entry, which counts as no start section.
  if (const auto* symbol =
          std::get_if<file::elf::SymbolEntry<Bytes, file::elf::SectionIndexPlus>>(&it->second))
    return symbol->st_shndx;
  return std::nullopt;
}

bool holdsSection(const std::vector<Section>& sections, const file::elf::SectionIndexPlus& index) {
  return std::ranges::any_of(sections,
                             [&](const Section& section) { return section.s_index == index; });
}

} // namespace vornale::translator::linker
