/*
 * Collects warnings about a linked module, first page by page from the raw image words and then
 * for names shared across the whole module. The page loop also records how many table entries each
 * XROM number really has, and the later step uses those counts to drop false functions before it
 * compares names. Nothing here stops the link: a module that cannot be classified merely goes
 * without the name warnings.
 */
#include "linker/nut/module_limits.hpp"

#include "file/nut/nut_exception.hpp"
#include "linker/nut/xrom_layout.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <variant>

namespace vornale::translator::linker {

namespace {

constexpr std::uint16_t firstXrom = 1;
constexpr std::uint16_t lastXrom = 31;
constexpr std::size_t functionsPerPage = 64;

// The entries of the table from word 2 up to the pair of zeros that ends
// it, or up to the end of the image.
std::size_t fatEntries(const file::nut::PageImage& words) {
  std::size_t count = 0;
  // Both words must be zero to end the table, so an entry with a single zero word still counts.
  // The bound at + 1 keeps the pair inside the image and ignores an odd last word: an image of 7
  // words without a zero pair has 2 entries.
  for (std::size_t at = 2; at + 1 < words.size() && (words[at] != 0 || words[at + 1] != 0); at += 2)
    ++count;
  return count;
}

} // namespace

std::optional<file::nut::Plugin> linkedPlugin(const file::nut::ModFile& description,
                                              const file::nut::MemoryImages& images) {
  // Only a NutException becomes an empty result; other exceptions reach the caller.
  try {
    auto plugin = file::nut::classifyModule(file::nut::populatePages(description, images).module);
    if (!plugin)
      return std::nullopt;
    return std::move(*plugin);
  } catch (const file::nut::NutException&) {
    return std::nullopt;
  }
}

std::vector<std::string> moduleLimitWarnings(const file::nut::ModFile& description,
                                             const file::nut::MemoryImages& images,
                                             bool noSecondaries) {
  std::vector<std::string> warnings;
  // The entries each XROM number's table holds up to its pair of zeros.
  std::map<std::uint16_t, std::size_t> placedEntries;
  for (const file::nut::Page& page : description.pages) {
    const auto image = images.find(page.pageName);
    // The check for an empty image is what makes reading words[0] below valid.
    if (!page.fat || image == images.end() || image->second.second.empty())
      continue;
    const file::nut::PageImage& words = image->second.second;
    if (words[0] < firstXrom || words[0] > lastXrom)
      warnings.push_back(fmt::format("warning: page '{}' has XROM number {}, outside {}-{}",
                                     file::nut::shownText(page.pageName), words[0], firstXrom,
                                     lastXrom));
    const std::size_t entries = fatEntries(words);
    // Pages with the same XROM number add up their entries. This must happen for every page before
    // the functions are filtered below.
    placedEntries[words[0]] += entries;
    if (entries > functionsPerPage)
      warnings.push_back(fmt::format("warning: page '{}' has {} functions, more than the {} that "
                                     "XROM numbers reach",
                                     file::nut::shownText(page.pageName), entries,
                                     functionsPerPage));
    // An image of one word has no header count to compare with.
    if (words.size() > 1 && words[1] != entries)
      warnings.push_back(fmt::format("warning: page '{}' has {} functions in its table, but its "
                                     "header counts {}",
                                     file::nut::shownText(page.pageName), entries, words[1]));
  }
  if (const std::optional<file::nut::Plugin> plugin = linkedPlugin(description, images))
    if (auto functions = xromFunctions(noSecondaries, *plugin)) {
      // Words that a count past the table reads as entries are no functions
      // the source placed; the count's warning stands for them.
      std::erase_if(functions->listed, [&](const XROMFunction& function) {
        const auto* primary = std::get_if<target::nut::rpn::PrimaryXROM>(&function.second.second);
        // With 3 entries placed, 0 to 2 stay and 3 onwards are erased. A number without a counted
        // page reads as 0 here, so its primary functions are all erased.
        return primary && primary->j >= placedEntries[primary->i];
      });
      const std::vector<std::string> shared = sharedNameWarnings(*functions);
      warnings.insert(warnings.end(), shared.begin(), shared.end());
    }
  return warnings;
}

} // namespace vornale::translator::linker
