#include "tools/loxwen/allocation.hpp"

#include "common/exception.hpp"

#include <algorithm>
#include <string>

namespace vornale::tools::loxwen {

using file::nut::Hardware;
using file::nut::PageMetaData;
using translator::target::nut::ravivo::moduleName;

namespace {

bool isHepax(const PageMetaData& metaData) { return metaData.pageHardware == Hardware::HW_HEPAX; }

// The board page of an image: the one that holds it already, else the next
// free one.
std::uint16_t boardPageOf(const RavivoModule& board, const ImageKey& key,
                          VariantAllocation& state) {
  if (const auto found = state.imageMap.find(key); found != state.imageMap.end())
    return found->second;
  const auto page = static_cast<std::uint16_t>(state.imageMap.size());
  if (page >= board.pageCount)
    common::fatalError(std::nullopt, "trying to load too many module pages, " + moduleName(board) +
                                         " supports up to " + std::to_string(board.pageCount) +
                                         " ROM pages");
  state.imageMap.emplace(key, page);
  state.newPages.push_back({page, key});
  return page;
}

// Bank 1 stands for the whole page: a page without banks shows its image in
// every bank, and the higher banks of a banked page, which come later,
// replace their own entries.
std::vector<MappingKey> mappingKeys(std::int64_t page, std::int64_t bank) {
  if (bank == simulator::defaultBank)
    return {{page, 1}, {page, 2}, {page, 3}, {page, 4}};
  return {{page, bank}};
}

} // namespace

const AllocContext& hepaxPass() {
  static const AllocContext context{isHepax, false};
  return context;
}

const AllocContext& mappedPass() {
  static const AllocContext context{[](const PageMetaData& m) { return !isHepax(m); }, true};
  return context;
}

std::uint16_t mappingValue(const RavivoModule& board, std::uint16_t boardPage) {
  return static_cast<std::uint16_t>(board.lowerBitsAddress(boardPage) >> 8);
}

VariantAllocation allocateVariant(const RavivoModule& board, const AllocContext& context,
                                  const simulator::ROM& variant, const ImageMap& images) {
  VariantAllocation state{{}, images, {}};
  for (const simulator::PluginMapping& plugin : simulator::pluginMappings(variant))
    for (const simulator::PageMapping& page : plugin.pages) {
      auto banks = page.banks;
      std::ranges::stable_sort(banks, {}, &simulator::BankMapping::bank);
      for (const simulator::BankMapping& entry : banks) {
        if (!context.pageFilter(entry.metaData))
          continue;
        const std::uint16_t boardPage =
            boardPageOf(board, ImageKey(entry.image.begin(), entry.image.end()), state);
        for (const MappingKey& key : mappingKeys(page.page, entry.bank))
          state.pageMap[key] = mappingValue(board, boardPage);
      }
    }
  return state;
}

RunAllocation allocateRun(const RavivoModule& board, const std::vector<simulator::ROM>& variants) {
  RunAllocation run{{}, 0};
  ImageMap images;
  // The mapping of each variant's HEPAX pages, which its mapping source
  // holds beside the other pages': the board shows every page it reports.
  std::vector<PageMap> hepaxMaps;
  for (const AllocContext* context : {&hepaxPass(), &mappedPass()})
    for (std::size_t k = 0; k < variants.size(); ++k) {
      VariantAllocation allocation = allocateVariant(board, *context, variants[k], images);
      images = std::move(allocation.imageMap);
      if (context->writesMapping)
        allocation.pageMap.merge(hepaxMaps[k]);
      else
        hepaxMaps.push_back(allocation.pageMap);
      run.steps.push_back({context->writesMapping, k + 1, std::move(allocation.pageMap),
                           std::move(allocation.newPages)});
    }
  run.pagesInUse = images.size();
  return run;
}

} // namespace vornale::tools::loxwen
