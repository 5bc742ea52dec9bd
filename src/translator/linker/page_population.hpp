#pragma once
// Filling the 4K pages of a module description from the memories of a link:
// every page takes the image of the memory it names, every page that cannot
// be filled gives one message, and the memories no page names come back.
//
// Interim interface: the module-file records are not part of the linker, so
// population asks of them only what it reads and writes, a module with a
// list of `pages` and pages with a `pageName` and a `pageImage` of 16-bit
// words. The module-file records meet it as they are; the module writer and
// the Nut linker instantiate these templates with them. Everything here is
// header-only so that the module-file area can use it without linking the
// linker.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace vornale::translator::linker {

// The words of one page, each holding a 10-bit ROM word.
using PageWords = std::vector<std::uint16_t>;

// A complete page image: 4K words, no more and no fewer.
inline constexpr std::size_t pageLength = 0x1000;

// A linked memory as pages see it: its relocation index, which orders the
// pages, and its words.
struct MemoryImage {
  std::int64_t relocIndex;
  PageWords image;
  bool operator==(const MemoryImage&) const = default;
};

// The memories offered to the pages, by name (case-sensitive, exact).
using MemoryImages = std::map<std::string, MemoryImage>;

template <typename P>
concept PopulatedPage = requires(P& page, const PageWords& words) {
  { page.pageName } -> std::convertible_to<const std::string&>;
  page.pageImage = words;
};

template <typename M>
concept PagedModule = requires(M& module) {
  requires std::ranges::random_access_range<decltype(module.pages)>;
  requires PopulatedPage<std::ranges::range_value_t<decltype(module.pages)>>;
};

inline std::string missingMemoryMessage(const std::string& pageName) {
  return "could not find memory \"" + pageName + "\"";
}

inline std::string pageLengthMessage(std::size_t words, const std::string& pageName) {
  return fmt::format("incorrect 4K page length ({}), page {}", words, pageName);
}

template <PagedModule Module> struct PagePopulation {
  // The module with its pages filled where they could be.
  Module module;
  // One message per page that could not be filled, in page order.
  std::vector<std::string> messages;
  // The memories that no page named.
  MemoryImages unclaimed;
};

// Fills each page with the image of the memory it names. The first page
// that names a memory consumes it, whether or not its length is right; a
// page left unfilled keeps its old image.
template <PagedModule Module>
PagePopulation<Module> populatePages(Module module, MemoryImages memories) {
  std::vector<std::string> messages;
  for (auto& page : module.pages) {
    const std::string& name = page.pageName;
    auto found = memories.extract(name);
    if (found.empty()) {
      messages.push_back(missingMemoryMessage(name));
      continue;
    }
    PageWords& image = found.mapped().image;
    if (image.size() != pageLength) {
      messages.push_back(pageLengthMessage(image.size(), name));
      continue;
    }
    page.pageImage = std::move(image);
  }
  return PagePopulation<Module>{std::move(module), std::move(messages), std::move(memories)};
}

// The module with its pages in the order of their memories' relocation
// indices: pages that name no memory first, pages of equal index in their
// order of the description.
template <PagedModule Module>
Module orderPagesByMemory(Module module, const MemoryImages& memories) {
  const auto sortKey = [&](const auto& page) -> std::optional<std::int64_t> {
    const auto found = memories.find(page.pageName);
    if (found == memories.end())
      return std::nullopt;
    return found->second.relocIndex;
  };
  std::ranges::stable_sort(module.pages, {}, sortKey);
  return module;
}

// The images of linked memories by name; `wordsOf` gives a memory's words.
// Two memories of one name are an error naming both, never one silently
// replacing the other.
template <typename Memories, typename WordsOf>
std::expected<MemoryImages, std::vector<std::string>> memoryImagesOf(const Memories& memories,
                                                                     WordsOf wordsOf) {
  MemoryImages images;
  std::vector<std::string> errors;
  for (const auto& memory : memories) {
    const std::string& name = memory.m_key.name;
    const std::int64_t index = memory.m_relocIndex.unMemoryRelocIndex;
    const auto [earlier, fresh] = images.try_emplace(name, MemoryImage{index, {}});
    if (!fresh) {
      errors.push_back(fmt::format("duplicate memory name \"{}\": memory entries {} and {}", name,
                                   earlier->second.relocIndex, index));
      continue;
    }
    earlier->second.image = wordsOf(memory);
  }
  if (!errors.empty())
    return std::unexpected(std::move(errors));
  return images;
}

} // namespace vornale::translator::linker
