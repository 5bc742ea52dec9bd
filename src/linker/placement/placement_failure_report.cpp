#include "linker/placement/placement_failure_report.hpp"

#include "common/exception.hpp"
#include "common/util.hpp"
#include "linker/core/placement_tables.hpp"
#include "linker/core/placement_texts.hpp"
#include "linker/placement/placement_name_tables.hpp"

#include <set>
#include <string_view>

namespace vornale::translator::linker {

using common::pretty::Doc;
using common::pretty::hardline;
using common::pretty::text;

namespace {

// Placed and unplaced fragments nest their shadow trees by this step; the
// lists under a memory's headings are indented by it too.
constexpr int reportIndent = 4;

Doc emptyLine() { return hardline() + hardline(); }

// The heading, then each item on a line of its own, indented under it.
Doc headedList(std::string_view heading, const std::vector<Doc>& items) {
  const Doc first = items.empty() ? text(emptyListText) : items.front();
  const std::vector<Doc> further =
      items.empty() ? std::vector<Doc>{} : std::vector<Doc>(items.begin() + 1, items.end());
  return text(heading) +
         common::pretty::nest(reportIndent, common::pretty::line() + stackLines(first, further));
}

Doc memoryLine(const AddressFormatter& formatAddress, const MemoryAllocation& memory) {
  const std::uint64_t free = freeRangesSize(memory.freeList, 0);
  const Doc range = memory.range ? pprange(formatAddress, *memory.range) : Doc{};
  return text(memoryLineText) + text(memory.name) + text(" ") + range + text(" (") +
         formattedValue(formatAddress, free) + text(freeText) +
         ppLargest(formatAddress, free, memory.freeList) + text(")");
}

Doc memoryAllocationBlock(common::options::Verbosity verbosity,
                          const common::pretty::PContext& context, const MemoryAllocation& memory) {
  Doc block = memoryLine(context.ppadr, memory) + hardline();
  if (verbosity == common::options::Verbosity::Verbose) {
    std::vector<Doc> placed;
    placed.reserve(memory.sections.size());
    for (const Section& section : memory.sections)
      placed.push_back(sectionFragmentLine(true, context.ppadr, reportIndent,
                                           context.ppSectionWidth, context.ppAddressRangeWidth,
                                           section));
    block = block + headedList(placedFragmentsText, placed) + emptyLine();
  }
  std::vector<Doc> ranges;
  ranges.reserve(memory.freeList.size());
  for (const AddressRange& range : memory.freeList)
    ranges.push_back(pprange(context.ppadr, range));
  return block + headedList(unallocatedRangesText, ranges);
}

std::vector<std::string> fragmentNames(const std::vector<Section>& sections) {
  std::vector<std::string> names;
  names.reserve(sections.size());
  for (const Section& section : sections)
    names.push_back(fragmentNameText(section));
  return names;
}

// The names of the sections that no memory binds, each once at its first
// place.
std::vector<std::string> unboundSectionNames(const std::vector<std::string>& boundNames,
                                             const std::vector<Section>& sections) {
  const std::set<std::string> bound(boundNames.begin(), boundNames.end());
  std::vector<std::string> unbound;
  std::set<std::string> seen;
  for (const Section& section : sections) {
    std::string name = sectionName(section);
    if (!memberText(name, bound) && seen.insert(name).second)
      unbound.push_back(std::move(name));
  }
  return unbound;
}

Doc unboundForm(const std::vector<std::string>& unbound) {
  std::vector<std::string> quoted;
  quoted.reserve(unbound.size());
  for (const std::string& name : unbound)
    quoted.push_back(common::tickify(escapeObjectName(name)));
  return text(failedToPlaceText) + text(common::intercalateCommaAnd(quoted)) +
         text(unbound.size() == 1 ? notBoundToMemoryText : notBoundToMemoriesText);
}

// Five or more sections are listed by name: the name, the total size of its
// sections and, unless it has one, how many there are.
std::vector<Doc> groupedFragmentListing(const common::pretty::PContext& context,
                                        const std::vector<Section>& sections) {
  std::vector<Doc> lines;
  for (const auto& [name, sizes] : groupByName(sections)) {
    Doc line = common::pretty::fill(context.ppSectionWidth, text(escapeObjectName(name))) +
               formattedValue(context.ppadr, sumSizes(sizes, 0));
    if (sizes.size() != 1)
      line = line + text(" from ") + text(std::to_string(sizes.size())) +
             text(fromSectionFragmentsText);
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<Doc> unplacedFragmentsListing(const common::pretty::PContext& context,
                                          const std::vector<Section>& sections) {
  if (sections.size() >= 5)
    return groupedFragmentListing(context, sections);
  std::vector<Doc> lines;
  for (const Section& section : sections)
    lines.push_back(sectionFragmentLine(false, context.ppadr, reportIndent, context.ppSectionWidth,
                                        context.ppAddressRangeWidth, section));
  return lines;
}

Doc joinedByHardBreaks(const std::vector<Doc>& lines) {
  Doc joined;
  for (std::size_t i = 0; i < lines.size(); ++i)
    joined = i == 0 ? lines[i] : joined + hardline() + lines[i];
  return joined;
}

Doc fullForm(const PlacementFailure& failure) {
  const common::pretty::PContext unplaced =
      common::pretty::pContext(fragmentNames(failure.unplacedSections), failure.formatAddress);
  return text(failedToPlaceText) + text(std::to_string(failure.failedGroupCount)) +
         text(sectionFragmentCountText) + hardline() +
         joinedByHardBreaks(unplacedFragmentsListing(unplaced, failure.unplacedSections)) +
         hardline() + text(totalSizeText) +
         formattedValue(failure.formatAddress, totalSectionSize(failure.unplacedSections, 0)) +
         text(")") + emptyLine() + text(currentAllocationText) + emptyLine() +
         memoryAllocationSummary(failure.verbosity, failure.formatAddress, failure.memories) +
         emptyLine();
}

} // namespace

Doc memoryAllocationSummary(common::options::Verbosity verbosity,
                            const AddressFormatter& formatAddress,
                            const std::vector<MemoryAllocation>& memories) {
  std::vector<std::string> placedNames;
  for (const MemoryAllocation& memory : memories) {
    const std::vector<std::string> names = fragmentNames(memory.sections);
    placedNames.insert(placedNames.end(), names.begin(), names.end());
  }
  const common::pretty::PContext context = common::pretty::pContext(placedNames, formatAddress);
  Doc summary;
  for (std::size_t i = 0; i < memories.size(); ++i) {
    const Doc block = memoryAllocationBlock(verbosity, context, memories[i]);
    summary = i == 0 ? block : summary + emptyLine() + block;
  }
  return summary;
}

Doc placementFailureReport(const PlacementFailure& failure) {
  const std::vector<std::string> unbound =
      unboundSectionNames(failure.boundNames, failure.unplacedSections);
  const Doc report = unbound.empty() ? fullForm(failure) : unboundForm(unbound);
  if (!failure.descriptionTables)
    return report;
  return report + emptyLine() + *failure.descriptionTables;
}

void failPlacement(const PlacementState& state, std::ostream& diagnostics,
                   const PlacementFailure& failure) {
  for (const std::string& line : placementStateLines(state))
    diagnostics << line << '\n';
  diagnostics.flush();
  common::fatalError(std::nullopt, common::pretty::showPretty(placementFailureReport(failure)));
}

} // namespace vornale::translator::linker
