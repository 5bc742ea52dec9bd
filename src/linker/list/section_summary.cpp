/*
 * Lays out the head line of the section summary, with every column but the last padded to its
 * width, and under it a rule as long as that line.
 */
#include "linker/list/section_summary.hpp"

namespace vornale::translator::linker {

namespace pretty = common::pretty;

pretty::Doc sectionSummaryHead(const SectionSummaryWidths& widths) {
  // Widths 11, 11, 8 and 7 plus the 9 characters of "Fragments" give 46 dashes.
  const int ruleWidth = widths.name + widths.range + widths.size + widths.memory +
                        static_cast<int>(fragmentsHead.size());
  return pretty::fill(widths.name, pretty::text(nameHead)) +
         pretty::fill(widths.range, pretty::text(rangeHead)) +
         pretty::fill(widths.size, pretty::text(sizeHead)) +
         pretty::fill(widths.memory, pretty::text(memoryHead)) + pretty::text(fragmentsHead) +
         pretty::hardline() + dashRule(ruleWidth) + pretty::hardline();
}

} // namespace vornale::translator::linker
