/*
 * Formats the cells and the head of the memories summary. Absent checksums, free ranges and
 * address ranges print as a fixed word, and an absent range has size 0, so a row keeps its
 * columns. Addresses go through the printers passed in, which lets the caller choose their format.
 */
#include "linker/list/memory_summary.hpp"

#include "common/coercion.hpp"

#include <fmt/format.h>

namespace vornale::translator::linker {

namespace pretty = common::pretty;

int numberColumnWidth(const pretty::PContext& context) {
  // One more than an address keeps neighbouring columns apart: four digits need 5 and get the
  // minimum of 8.
  return std::max(8, 1 + pretty::textWidth(context.ppadr(0)));
}

std::string usedPercentText(std::uint64_t used, std::uint64_t size) {
  // An empty memory has no ratio, and the division below would be by zero.
  if (size == 0)
    return std::string(zeroPercent);
  // In 128 bits, so that no used count wraps the product.
  const auto tenThousandths = static_cast<unsigned __int128>(used) * 10000 / size;
  // Adding 5 rounds half up to a tenth: 16 of 4096 gives 39, then 44 / 10 = 4, printed as 0.4%.
  const auto tenths = static_cast<std::uint64_t>((tenThousandths + 5) / 10);
  return fmt::format("{}.{}{}", tenths / 10, tenths % 10, percentSign);
}

pretty::Doc checksumText(const std::optional<ChecksumDef>& checksum,
                         const pretty::AddressPrinter& listHex) {
  // A checksum that is defined but has no actual value yet prints like no checksum at all.
  if (!checksum || !checksum->actualChecksum)
    return pretty::text(noneText);
  return pretty::text(listHex(common::toUnsigned(*checksum->actualChecksum)));
}

pretty::Doc largestFreeText(const pretty::AddressPrinter& ppadr,
                            const std::vector<AddressRange>& freeList) {
  if (freeList.empty())
    return pretty::text(noneText);
  // Only the start address of the largest free range is shown, not its size.
  return pretty::text(ppadr(common::lowUint64(largestRange(freeList).first)));
}

pretty::Doc shownRangeText(const pretty::AddressPrinter& ppadr,
                           const std::optional<AddressRange>& range) {
  return range ? pprange(ppadr, *range) : pretty::text(noneText);
}

std::uint64_t shownRangeSize(const std::optional<AddressRange>& range) {
  // Both bounds are inclusive, hence the 1: 0x4000 to 0x4FFF is 0x1000.
  return range ? range->second - range->first + 1 : 0;
}

pretty::Doc memorySummaryHead(const MemorySummaryWidths& widths) {
  // The last column is not padded, so its head's own length ends the rule. With widths 5, 10 and
  // 8, a checksum column of 10 and a head of 19, that is 5 + 10 + 16 + 10 + 19 = 60 dashes.
  const int ruleWidth = widths.name + widths.range + 2 * widths.number + checksumColumnWidth +
                        static_cast<int>(largestUnallocatedHead.size());
  return pretty::fill(widths.name, pretty::text(nameHead)) +
         pretty::fill(widths.range, pretty::text(rangeHead)) +
         pretty::fill(widths.number, pretty::text(sizeHead)) +
         pretty::fill(widths.number, pretty::text(usedHead)) +
         pretty::fill(checksumColumnWidth, pretty::text(checksumHead)) +
         pretty::text(largestUnallocatedHead) + pretty::hardline() + dashRule(ruleWidth) +
         pretty::hardline();
}

} // namespace vornale::translator::linker
