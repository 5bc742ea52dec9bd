#pragma once
// The memories of a link as the module writer's pages take them: each
// linked memory's relocation index and words, by memory name.

#include "file/nut/mod_file.hpp"

#include <cstdint>
#include <expected>
#include <string>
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

} // namespace vornale::translator::linker
