#include "tools/loxwen/single_source.hpp"

#include "tools/loxwen/allocation.hpp"
#include "tools/loxwen/mapping.hpp"
#include "tools/loxwen/page_image.hpp"
#include "tools/loxwen/signature.hpp"

namespace vornale::tools::loxwen {

BoardFiles singleSource(const RavivoModule& board, const std::string& path, std::string_view date,
                        const std::vector<simulator::ROM>& variants) {
  const RunAllocation run = allocateRun(board, variants);
  std::string mappings;
  std::string pages;
  for (const AllocationStep& step : run.steps) {
    if (step.writesMapping)
      mappings += mappingBlock(mappingLabels(board, variants.size(), step.variant), step.pageMap);
    for (const BoardPage& page : step.newPages)
      pages += pageImageSource(false, board.upperBitsAddress, board.lowerBitsAddress,
                               page.boardPage, page.words);
  }
  return {{{path, mappings + pages + signatureSource(false, date, variants)}}, run.pagesInUse};
}

} // namespace vornale::tools::loxwen
