/*
 * Each table is laid out in two passes: the first collects the cell texts to settle the column
 * widths, the second appends the rows, padded to those widths. A name column is as wide as its
 * heading or its widest cell, whichever is larger, plus a separating blank. Columns of numbers are
 * sized from the printer's text for 0 instead of from their cells, so they line up only while the
 * printer keeps to one width. Helpers such as alignmentText serve both passes, which keeps the
 * measured text and the printed text the same.
 */
#include "linker/description/memory_description_tables.hpp"

#include "common/show.hpp"
#include "common/util.hpp"

#include <algorithm>
#include <string_view>

namespace vornale::translator::linker {

using common::pretty::Doc;
using common::pretty::fill;
using common::pretty::hardline;
using common::pretty::text;
using common::pretty::textWidth;

namespace {

// The widest of the texts, at least `least`.
int widest(int least, const std::vector<std::string>& texts) {
  // Starting from the heading's width keeps a column of short cells, or of none, from being
  // narrower than its heading.
  int width = least;
  for (const std::string& t : texts)
    width = std::max(width, textWidth(t));
  return width;
}

// The count must not be negative, because the cast would turn it into an enormous length.
Doc hyphens(int count) {
  return text(std::string(static_cast<std::size_t>(count), '-')) + hardline();
}

// With a four-digit printer a start of 0x100 reads "0100", and the bounds 0x10 and 0x20 read
// "0010-0020".
std::string rangeText(const common::pretty::AddressPrinter& number, const Range& range) {
  if (const auto* start = std::get_if<StartVal>(&range))
    return number(start->start);
  const auto& [first, last] = std::get<RangeVal>(range).bounds();
  return number(first) + "-" + number(last);
}

Doc sectionDescLine(const common::pretty::AddressPrinter& number, std::string_view prefix,
                    const SectionDesc& entry) {
  std::vector<std::string> names;
  names.reserve(entry.names.size());
  for (const Bytes& name : entry.names)
    names.push_back(sectionNameText(name));
  const std::string joined = common::intercalateCommaAnd(names);
  // Parentheses mark an entry that sets an address: ".near" at 0x100 gives "(.near 0100)", while
  // an entry without a range shows its bare names.
  if (!entry.range)
    return text(prefix) + text(joined) + hardline();
  return text(prefix) + text("(") + text(joined) + text(" ") +
         text(rangeText(number, *entry.range)) + text(")") + hardline();
}

std::uint64_t shownBlockSize(const BlockSizeOverrides& overrides, const Block& block) {
  const auto overridden = [&](const std::optional<std::uint64_t>& size) {
    // An override of 0 counts as given and is shown; only an absent one falls back to the block's
    // own size.
    return size.value_or(block.b_size);
  };
  // The names are compared exactly, so a block called "Stack" keeps its own size.
  if (block.b_name == "cstack")
    return overridden(overrides.cstack);
  if (block.b_name == "heap")
    return overridden(overrides.heap);
  if (block.b_name == "sstack")
    return overridden(overrides.sstack);
  if (block.b_name == "stack")
    return overridden(overrides.stack);
  return block.b_size;
}

// Alignments 0 and 1 rule out no address, so both read "no"; from 2 upwards the number is shown.
std::string alignmentText(const Block& block) {
  return block.b_align.alignTo <= 1 ? "no" : std::to_string(block.b_align.alignTo);
}

} // namespace

// Both parts may be missing, and the text is then empty.
std::string placementKeyText(const PlacementKey& key) {
  std::vector<std::string> words;
  if (key.qualifier)
    words.push_back(common::show(*key.qualifier));
  for (const SectionType kind : key.kinds)
    words.push_back(common::show(kind));
  return common::intercalateCommaAnd(words);
}

Doc memoriesTable(const common::pretty::AddressPrinter& number,
                  const std::vector<MemoryTableRow>& memories) {
  if (memories.empty())
    return {};
  std::vector<std::string> names;
  for (const MemoryTableRow& memory : memories) {
    names.push_back(memory.name);
    // A group's name is indented by two blanks under its memory.
    for (const Placement& group : memory.placementGroups)
      names.push_back("  " + group.key.name);
  }
  const int nameWidth = widest(4, names) + 1;
  // The heading takes 13 columns. The 2 added covers the hyphen and one blank: eight-digit numbers
  // give 18 columns for 17 characters, four-digit ones leave the heading in charge at 15.
  const int rangeWidth = std::max(13, 2 * textWidth(number(0))) + 2;
  Doc table = fill(nameWidth, text("Name")) + fill(rangeWidth, text("Address range")) +
              text("Key") + hardline() + hyphens(70);
  for (const MemoryTableRow& memory : memories) {
    // Built once per memory and reused for its groups, which therefore show the range of the whole
    // memory. A missing range is still padded, so the key stays in its column.
    const Doc range = fill(rangeWidth, memory.range ? text(number(memory.range->first) + "-" +
                                                           number(memory.range->second))
                                                    : Doc{});
    table = table + fill(nameWidth, text(memory.name)) + range +
            text(placementKeyText(memory.placementKey)) + hardline();
    for (const SectionDesc& entry : memory.sectionNames)
      table = table + sectionDescLine(number, "  > ", entry);
    for (const Placement& group : memory.placementGroups) {
      table = table + fill(nameWidth, text("  " + group.key.name)) + range +
              text(placementKeyText(group.placementKey)) + hardline();
      for (const SectionDesc& entry : group.sections)
        table = table + sectionDescLine(number, "    > ", entry);
    }
  }
  return table + hardline();
}

Doc blocksTable(const BlockSizeOverrides& overrides, const common::pretty::AddressPrinter& number,
                const std::vector<Block>& blocks) {
  if (blocks.empty())
    return {};
  std::vector<std::string> names;
  std::vector<std::string> alignments;
  for (const Block& block : blocks) {
    names.push_back(block.b_name);
    alignments.push_back(alignmentText(block));
  }
  const int nameWidth = widest(4, names) + 1;
  const int sizeWidth = std::max(4, textWidth(number(0))) + 1;
  // The last column is not padded, so this width only lengthens the rule: names up to "stack" with
  // four-digit sizes give 6 + 5 + 6 = 17 hyphens.
  const int alignWidth = widest(5, alignments) + 1;
  Doc table = fill(nameWidth, text("Name")) + fill(sizeWidth, text("Size")) + text("Align") +
              hardline() + hyphens(nameWidth + sizeWidth + alignWidth);
  for (const Block& block : blocks)
    table = table + fill(nameWidth, text(block.b_name)) +
            fill(sizeWidth, text(number(shownBlockSize(overrides, block)))) +
            text(alignmentText(block)) + hardline();
  return table + hardline();
}

Doc basesTable(const common::pretty::AddressPrinter& number,
               const std::vector<BaseAddress>& bases) {
  if (bases.empty())
    return {};
  std::vector<std::string> names;
  std::vector<std::string> memories;
  for (const BaseAddress& base : bases) {
    names.push_back(base.baseAddressName);
    memories.push_back(base.baseMemory);
  }
  const int nameWidth = widest(4, names) + 1;
  const int memoryWidth = widest(6, memories) + 1;
  // As the last column, this too counts only for the rule: "rom_base" in "rom" gives 9 + 7 + 7 =
  // 23 hyphens.
  const int offsetWidth = std::max(6, textWidth(number(0))) + 1;
  Doc table = fill(nameWidth, text("Name")) + fill(memoryWidth, text("Memory")) + text("Offset") +
              hardline() + hyphens(nameWidth + memoryWidth + offsetWidth);
  for (const BaseAddress& base : bases)
    table = table + fill(nameWidth, text(base.baseAddressName)) +
            fill(memoryWidth, text(base.baseMemory)) + text(number(base.baseOffset)) + hardline();
  return table + hardline();
}

} // namespace vornale::translator::linker
