#include "linker/nut/module_limits.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>

namespace vornale::translator::linker {

namespace {

constexpr std::uint16_t firstXrom = 1;
constexpr std::uint16_t lastXrom = 31;
constexpr std::size_t functionsPerPage = 64;

// The entries of the table from word 2 up to the pair of zeros that ends
// it, or up to the end of the image.
std::size_t fatEntries(const file::nut::PageImage& words) {
  std::size_t count = 0;
  for (std::size_t at = 2; at + 1 < words.size() && (words[at] != 0 || words[at + 1] != 0); at += 2)
    ++count;
  return count;
}

} // namespace

std::vector<std::string> moduleLimitWarnings(const file::nut::ModFile& description,
                                             const file::nut::MemoryImages& images) {
  std::vector<std::string> warnings;
  for (const file::nut::Page& page : description.pages) {
    const auto image = images.find(page.pageName);
    if (!page.fat || image == images.end() || image->second.second.empty())
      continue;
    const file::nut::PageImage& words = image->second.second;
    if (words[0] < firstXrom || words[0] > lastXrom)
      warnings.push_back(fmt::format("warning: page '{}' has XROM number {}, outside {}-{}",
                                     file::nut::shownText(page.pageName), words[0], firstXrom,
                                     lastXrom));
    if (const std::size_t entries = fatEntries(words); entries > functionsPerPage)
      warnings.push_back(fmt::format("warning: page '{}' has {} functions, more than the {} that "
                                     "XROM numbers reach",
                                     file::nut::shownText(page.pageName), entries,
                                     functionsPerPage));
  }
  return warnings;
}

} // namespace vornale::translator::linker
