#pragma once
// The memories of a link as the module writer's pages take them: each
// linked memory's relocation index and words, by memory name; the address
// ranges that a page's memory may have, and the pages and banks at which
// the description may put a memory that is not position independent.

#include "file/nut/mod_file.hpp"

#include <algorithm>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vornale::translator::linker {

// The images of linked memories by name; `wordsOf` gives a memory's words.
// Two memories of one name are an error naming both, never one silently
// replacing the other.
template <typename Memories, typename WordsOf>
std::expected<file::nut::MemoryImages, std::vector<std::string>>
memoryImagesOf(const Memories& memories, WordsOf wordsOf) {
  file::nut::MemoryImages images;
  std::vector<std::string> errors;
  for (const auto& memory : memories) {
    const std::string& name = memory.m_key.name;
    const std::int64_t index = memory.m_relocIndex.unMemoryRelocIndex;
    const auto [earlier, fresh] = images.try_emplace(name, index, file::nut::PageImage{});
    if (!fresh) {
      errors.push_back(fmt::format("duplicate memory name \"{}\": memory entries {} and {}", name,
                                   earlier->second.first, index));
      continue;
    }
    earlier->second.second = wordsOf(memory);
  }
  if (!errors.empty())
    return std::unexpected(std::move(errors));
  return images;
}

// The memories that pages of the description take (by name) and that no
// page can hold, one error each naming the memory and its range: a page's
// image starts at a multiple of 0x1000 (the FAT entries and the checksum
// count from there) and ends within those 4096 words, all within the
// calculator's 16-bit addresses, so at 0xF000 at the latest.
template <typename Memories>
std::vector<std::string> modulePageRangeErrors(const file::nut::ModFile& description,
                                               const Memories& memories) {
  constexpr std::uint64_t pageWords = 0x1000;
  constexpr std::uint64_t lastPageStart = 0xF000;
  std::vector<std::string> errors;
  for (const auto& memory : memories) {
    const bool isPage = std::any_of(
        description.pages.begin(), description.pages.end(),
        [&](const file::nut::Page& page) { return page.pageName == memory.m_key.name; });
    if (!isPage || !memory.m_range)
      continue;
    const auto [start, end] = *memory.m_range;
    if (start % pageWords != 0 || start > lastPageStart || end < start || end - start >= pageWords)
      errors.push_back(fmt::format("memory '{}' at {:04x}-{:04x} cannot hold a module page: a "
                                   "page starts at a multiple of 0x1000 from 0 to 0xf000 and "
                                   "ends within its 4096 words",
                                   memory.m_key.name, start, end));
  }
  return errors;
}

// What the description's page `number` (1-based), `page`, does with a
// memory `name` at `range` (a page's range) that is not position
// independent, whose addresses carry `bank` (none: 0): its code runs only at
// the page of its addresses and in their bank (a page without banks is its
// one bank, 1). An error where the description puts it at another page or
// bank (`pageBanks`: the banks of the description's banked pages), a
// warning where a position code leaves the page to the module's reader,
// nothing where the two agree.
struct PagePlaceMessage {
  bool refused;
  std::string text;
};
std::optional<PagePlaceMessage>
absolutePagePlace(const std::string& descriptionPath, std::size_t number,
                  const file::nut::Page& page, const std::map<std::string, std::int64_t>& pageBanks,
                  const std::string& name, std::pair<std::uint64_t, std::uint64_t> range,
                  std::optional<std::int64_t> bank);

// The errors and the warnings of absolutePagePlace for each page of the
// description at `descriptionPath` that a memory of the same name with an
// address range and without (position independent) fills, in the pages'
// order; the ranges are those that modulePageRangeErrors takes.
template <typename Memories>
std::pair<std::vector<std::string>, std::vector<std::string>>
absolutePagePlaces(const std::string& descriptionPath, const file::nut::ModFile& description,
                   const Memories& memories) {
  const std::map<std::string, std::int64_t> pageBanks = file::nut::bankedPageBanks(description);
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < description.pages.size(); ++i) {
    const file::nut::Page& page = description.pages[i];
    const auto memory = std::find_if(memories.begin(), memories.end(),
                                     [&](const auto& m) { return m.m_key.name == page.pageName; });
    if (memory == memories.end() || !memory->m_range || memory->m_prefix.adrLoadReloc)
      continue;
    if (auto message =
            absolutePagePlace(descriptionPath, i + 1, page, pageBanks, memory->m_key.name,
                              *memory->m_range, memory->m_prefix.adrBank))
      (message->refused ? errors : warnings).push_back(std::move(message->text));
  }
  return {std::move(errors), std::move(warnings)};
}

} // namespace vornale::translator::linker
