/*
 * Builds the text of a section fragment and of a memory's free room as pretty-printer documents,
 * so the page width decides about soft breaks only at rendering. A fragment's entry joins its
 * name, extent, alignment note and shadow tree, and the tree calls itself for each shadow, so its
 * depth follows the nesting of the shadows. Numbers go through the caller's formatter and names
 * through one escaping step, which keeps measured and printed names alike.
 */
#include "linker/placement/placement_report_entries.hpp"

#include "common/integer.hpp"
#include "linker/core/placement_texts.hpp"

#include <string>

namespace vornale::translator::linker {

using common::pretty::Doc;
using common::pretty::text;

namespace {

// The blank in front separates the note from the extent, since no break is put between them.
constexpr std::string_view alignmentOpenText = " (alignment";
constexpr std::string_view alignmentCloseText = ") ";
constexpr std::string_view sizeText = "size";
constexpr std::string_view shadowedByText = "shadowed by";
constexpr std::string_view relativeOffsetText = "at relative offset";

Doc fragmentName(int nameWidth, const Section& section) {
  return common::pretty::fill(nameWidth, text(fragmentNameText(section)));
}

Doc fragmentExtent(bool placed, const AddressFormatter& formatAddress, int extentWidth,
                   const Section& section) {
  // The end is inclusive, so a placed fragment of size 0 at 0x100 gives {0x100, 0xff}, which
  // pprange prints as 0100 alone. At location 0 the end wraps to the top and still counts as
  // empty.
  const Doc extent =
      placed
          ? pprange(formatAddress, {section.s_location, section.s_location + section.s_size - 1})
          : text(sizeText) + common::pretty::softline() + formattedValue(formatAddress, section.s_size);
  return common::pretty::fill(extentWidth, extent);
}

Doc alignmentNote(const AddressFormatter& formatAddress, const Section& section) {
  // In ELF both 0 and 1 mean no alignment constraint, so neither gets a note.
  const std::uint64_t alignment = section.s_header.sh_addralign.alignTo;
  if (alignment <= 1)
    return {};
  return text(alignmentOpenText) + common::pretty::softline() +
         formattedValue(formatAddress, alignment) + text(alignmentCloseText);
}

// A hard break, then "shadowed by" and one line per shadow, the shadows one
// indent further in than the heading; a shadow that is shadowed itself
// carries its own tree one level deeper.
Doc shadowBlock(const AddressFormatter& formatAddress, int indent, int nameWidth,
                const Section& section) {
  if (section.s_shadows.empty())
    return {};
  std::vector<Doc> entries;
  entries.reserve(section.s_shadows.size());
  for (const auto& [shadow, offset] : section.s_shadows)
    entries.push_back(fragmentName(nameWidth, shadow) + common::pretty::softline() +
                      text(relativeOffsetText) + common::pretty::softline() +
                      formattedValue(formatAddress, offset) +
                      shadowBlock(formatAddress, indent, nameWidth, shadow));
  // The align step takes the column after the hard break as its base, so nest moves only the
  // shadows and not the heading. With an indent of 4 the first heading stands at column 4 and its
  // shadows at 8.
  return common::pretty::hardline() + common::pretty::align(common::pretty::nest(
                                          indent, stackLines(text(shadowedByText), entries)));
}

} // namespace

Doc formattedValue(const AddressFormatter& formatAddress, std::uint64_t value) {
  return text(formatAddress(value));
}

Doc pprange(const AddressFormatter& formatAddress, const AddressRange& range) {
  const auto [first, last] = range;
  if (last + 1 == first)
    return formattedValue(formatAddress, first);
  return formattedValue(formatAddress, first) + text("-") + formattedValue(formatAddress, last);
}

Doc ppLargest(const AddressFormatter& formatAddress, std::uint64_t total,
              const std::vector<AddressRange>& freeList) {
  if (freeList.empty())
    return {};
  const auto [largest, start] = largestRange(freeList);
  const std::uint64_t size = common::lowUint64(largest);
  // The total is the caller's and is not summed from the list, so a total of 0 beside a free block
  // of 0x100 still names that block.
  if (size == total)
    return {};
  return text(", largest block ") + formattedValue(formatAddress, size) + text(" starting at ") +
         formattedValue(formatAddress, start);
}

Doc stackLines(const Doc& first, const std::vector<Doc>& further) {
  Doc lines = first;
  for (const Doc& line : further)
    lines = lines + common::pretty::line() + line;
  return lines;
}

Doc sectionFragmentLine(bool placed, const AddressFormatter& formatAddress, int indent,
                        int nameWidth, int extentWidth, const Section& section) {
  // Filling pads but never cuts, so a name longer than the column pushes the extent to the right.
  return fragmentName(nameWidth, section) + common::pretty::softline() +
         fragmentExtent(placed, formatAddress, extentWidth, section) +
         alignmentNote(formatAddress, section) +
         common::pretty::nest(indent, shadowBlock(formatAddress, indent, nameWidth, section));
}

std::string fragmentNameText(const Section& section) {
  return escapeObjectName(sectionName(section));
}

} // namespace vornale::translator::linker
