/*
 * Attaches plug-in modules to a ROM value, detaches them, reports what they map and checks page
 * checksums. The given ROM is left alone: a change is made on a copy, which is returned.
 * insertModule asks the caller's place function for pages, refuses unusable ones and then builds
 * the page contents, while loadPlugins chains it over a list of files. The _attachedPages recorded
 * there are the shared state: ownerOf, unloadModule and pluginMappings all find a module's pages
 * through them.
 */
#include "simulator/rom.hpp"

#include "common/exception.hpp"
#include "common/overloaded.hpp"
#include "file/nut/nut_exception.hpp"
#include "object/checksum.hpp"

#include <algorithm>

namespace vornale::simulator {

using common::overloaded;
using file::nut::BankedImage;
using file::nut::Image;
using file::nut::PageEntry;
using file::nut::Plugin;
using file::nut::SingleImage;

namespace {

// The module's pages start on bank 1.
RomPages placedPage(const Image& content) {
  return std::visit(overloaded{
                        [](const SingleImage& single) {
                          // A page without banks leaves bankedPages empty but still files its
                          // metadata under bank 1, where pluginMappings looks it up.
                          return RomPages{createPage(single.entry.pageImage),
                                          defaultBank,
                                          {},
                                          {{defaultBank, single.entry.metaData}},
                                          {}};
                        },
                        [](const BankedImage& banked) {
                          // Tested before anything is built, because the lookups of bank 1 after
                          // the loop depend on it. This is an exception, unlike the refusals that
                          // insertModule returns as text.
                          if (!banked.banks.contains(defaultBank))
                            throw file::nut::NutException(file::nut::MissingBank1{});
                          RomPages page;
                          for (const auto& [bank, entry] : banked.banks) {
                            page.bankedPages.emplace(bank, std::make_shared<const RomImage>(
                                                               createPage(entry.pageImage)));
                            page.pageMetaData.emplace(bank, entry.metaData);
                          }
                          page.activePage = defaultBank;
                          // Copies the image of bank 1, so romPage agrees with activePage; the
                          // loop has to fill bankedPages first.
                          page.romPage = *page.bankedPages.at(defaultBank);
                          return page;
                        },
                    },
                    content);
}

// The placements of the module page indices of one placed page, banks in
// ascending order.
void allocate(std::map<std::int64_t, PagePlacement>& allocation, std::int64_t p,
              const Image& content) {
  // The key is the module's own page index, not the ROM page. Indices 3 and 4 as banks 1 and 2 of
  // page 9 become {9, 1} and {9, 2}.
  std::visit(overloaded{
                 [&](const SingleImage& single) {
                   allocation[single.entry.pageIndex] = {p, std::nullopt};
                 },
                 [&](const BankedImage& banked) {
                   for (const auto& [bank, entry] : banked.banks)
                     allocation[entry.pageIndex] = {p, bank};
                 },
             },
             content);
}

// The result points into rom._attachedPlugins, so it lasts no longer than that list. Null means
// that no module holds the page, even if the page was filled in another way.
const AttachedPlugin* ownerOf(const ROM& rom, std::int64_t page) {
  for (const AttachedPlugin& attached : rom._attachedPlugins)
    if (std::ranges::find(attached._attachedPages, page) != attached._attachedPages.end())
      return &attached;
  return nullptr;
}

// A placed page outside the ROM or on a page that another module holds is
// refused: the placement follows requested pages and the module's fixed
// page numbers without checking them.
std::optional<std::string> refusedPage(const Plugin& plugin, const Placement& placement,
                                       const ROM& rom) {
  const auto pages = static_cast<std::int64_t>(rom._rompages.size());
  for (const auto& [p, content] : placement) {
    const std::string where = "cannot load plugin module " + file::nut::pluginText(plugin) +
                              " on page " + std::to_string(p);
    // insertModule later indexes _rompages with p, so a number outside the range has to stop here.
    // With 16 pages, -1 and 16 are both refused.
    if (p < 0 || p >= pages)
      return where + ": the pages are 0 to " + std::to_string(pages - 1);
    if (const AttachedPlugin* owner = ownerOf(rom, p))
      return where + ": the page holds plugin module " +
             file::nut::pluginText(owner->_attachedPlugin);
  }
  return std::nullopt;
}

} // namespace

std::expected<std::pair<AttachedPlugin, ROM>, std::string>
insertModule(const PlacePlugin& place, const Plugin& plugin,
             const std::vector<std::int64_t>& requested, const std::vector<std::int64_t>& extra,
             std::optional<std::int64_t> first, const ROM& rom) {
  Placement placement;
  // An X-memory module extends the register memory and has no ROM pages.
  if (!std::holds_alternative<file::nut::XMemoryModule>(plugin)) {
    // The place function sees the pages of the attached modules first and then the caller's extra
    // ones.
    std::vector<std::int64_t> occupied;
    for (const AttachedPlugin& attached : rom._attachedPlugins)
      occupied.insert(occupied.end(), attached._attachedPages.begin(),
                      attached._attachedPages.end());
    occupied.insert(occupied.end(), extra.begin(), extra.end());
    auto placed = place(plugin, occupied, requested, first);
    if (!placed)
      return std::unexpected(std::move(placed.error()));
    placement = std::move(*placed);
  }
  if (auto refused = refusedPage(plugin, placement, rom))
    return std::unexpected(std::move(*refused));

  // The copy is made after the refusals. It shares the page contents with rom through pointers, so
  // replacing a page below leaves rom as it was.
  ROM out = rom;
  AttachedPlugin attached{plugin, {}, {}};
  for (const auto& [p, content] : placement) {
    out._rompages[static_cast<std::size_t>(p)] =
        std::make_shared<const RomPages>(placedPage(content));
    // A placement may name a page twice: the later contents win above, and the page is still
    // recorded once.
    if (std::ranges::find(attached._attachedPages, p) == attached._attachedPages.end())
      attached._attachedPages.push_back(p);
    allocate(attached._attachedAllocation, p, content);
  }
  // The newest module goes to the front, which is the order pluginMappings reports.
  out._attachedPlugins.insert(out._attachedPlugins.begin(), attached);
  return std::pair{std::move(attached), std::move(out)};
}

std::expected<ROM, std::string>
loadPlugins(const PlacePlugin& place,
            const std::vector<std::pair<std::string, std::vector<std::int64_t>>>& modules,
            const ROM& rom) {
  ROM out = rom;
  for (const auto& [path, pages] : modules) {
    const auto plugin = file::nut::loadModuleFile(path);
    if (!plugin)
      return std::unexpected(plugin.error());
    // Each module is inserted into the ROM left by the one before, so pages taken earlier in the
    // list count as occupied. On a failure the partly loaded copy is dropped and the message alone
    // is returned.
    auto inserted = insertModule(place, *plugin, pages, {}, std::nullopt, out);
    if (!inserted)
      return std::unexpected(std::move(inserted.error()));
    out = std::move(inserted->second);
  }
  return out;
}

ROM unloadModule(std::int64_t page, const ROM& rom) {
  if (!ownerOf(rom, page))
    return rom;
  ROM out = rom;
  // The list is rebuilt from rom: modules that don't hold the page are kept in their order, and
  // one that does is left out with all its pages emptied, not just the one named.
  out._attachedPlugins.clear();
  const auto empty = std::make_shared<const RomPages>(emptyPage());
  for (const AttachedPlugin& attached : rom._attachedPlugins) {
    if (std::ranges::find(attached._attachedPages, page) == attached._attachedPages.end()) {
      out._attachedPlugins.push_back(attached);
      continue;
    }
    for (const std::int64_t p : attached._attachedPages) {
      romPageAt(out, static_cast<std::uint64_t>(p));
      out._rompages[static_cast<std::size_t>(p)] = empty;
    }
  }
  return out;
}

std::vector<PluginMapping> pluginMappings(const ROM& rom) {
  std::vector<PluginMapping> out;
  for (const AttachedPlugin& attached : rom._attachedPlugins) {
    PluginMapping mapping{attached._attachedPlugin, {}};
    for (const std::int64_t p : attached._attachedPages) {
      const RomPages& page = romPageAt(rom, static_cast<std::uint64_t>(p));
      const auto metaData = [&](std::int64_t bank) {
        const auto found = page.pageMetaData.find(bank);
        // Each bank of an attached page must have metadata; a gap is raised as an internal error
        // rather than left out of the listing.
        if (found == page.pageMetaData.end())
          common::internalError("bank " + std::to_string(bank) + " of ROM page " +
                                std::to_string(p) + " has no page metadata");
        return found->second;
      };
      PageMapping pageMapping{p, {}};
      // A page without banks is reported as a single bank 1 holding romPage.
      if (!isBanked(page))
        pageMapping.banks.push_back({defaultBank, page.romPage, metaData(defaultBank)});
      for (const auto& [bank, image] : page.bankedPages)
        pageMapping.banks.push_back({bank, *image, metaData(bank)});
      mapping.pages.push_back(std::move(pageMapping));
    }
    out.push_back(std::move(mapping));
  }
  return out;
}

bool verifyChecksum(std::span<const RomWord> words) {
  // The length is tested first because first() and back() need that many words; an empty span ends
  // here too.
  if (words.size() != pageHigh + 1)
    return false;
  return translator::negSumCarry(words.first(pageHigh)) == words.back();
}

} // namespace vornale::simulator
