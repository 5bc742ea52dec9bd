#pragma once
// The headings of the list files of the assembler, the RPN compiler and the
// linker: the framed banner at the top (tool, version, date and time,
// command line), the memory line, the framed titles of the summary and
// cross-reference sections, and the memory size summary. Every piece is a
// byte builder of UTF-8 text whose lines end with a single line feed; the
// list writers append the pieces in order.

#include "common/base_types.hpp"
#include "common/bytes.hpp"
#include "common/configuration.hpp"
#include "common/options/qualifier.hpp"
#include "common/options/record.hpp"
#include "common/tool.hpp"
#include "object/assembler/as_config.hpp"
#include "object/assembler/section.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vornale::translator::list {

struct MainHeader {
  std::string headerTitle;                // the program's long name
  std::string versionText;                // "version " and the version number
  std::string datetime;                   // local date and time of the run
  std::vector<std::string> headerOptions; // the command-line arguments
};
struct MemoryHeader {
  std::string memoryName;
};
struct NoHeader {};
struct NewLineHeader {};
struct SizeHeader {};
struct MemoriesHeader {};
struct SectionsHeader {};
struct XROMHeader {};
struct XRefObjectsHeader {};
struct XRefSectionHeader {};
struct XRefTopLevelHeader {};

using Header = std::variant<MainHeader, MemoryHeader, NoHeader, NewLineHeader, SizeHeader,
                            MemoriesHeader, SectionsHeader, XROMHeader, XRefObjectsHeader,
                            XRefSectionHeader, XRefTopLevelHeader>;

// The bytes of one heading: the banner, the memory line, a title box,
// nothing (NoHeader) or one line feed (NewLineHeader).
common::ByteBuilder textHeader(const Header& header);

Header memoryHeader(std::string name);

// The banner of a run of the tool with these arguments: its long name, the
// version and the local date and time now.
Header runHeader(const common::ToolArch& toolArch, std::vector<std::string> arguments);

// The banner of this run, or NoHeader (without reading the clock) when the
// list header is suppressed.
template <typename Core>
Header mainHeader(const common::options::Options<Core>& options,
                  const common::Configuration<Core>& configuration) {
  if (options._optNoListHeader)
    return NoHeader{};
  return runHeader(configuration.toolArch, configuration.argv);
}

// The sizes of a unit or a link by section kind and memory qualifier,
// ordered by kind, then qualifier (none first).
using SizeKey = assembler::SectionKind;
using SizeMap = assembler::SectionKindSizes;

// The memory size summary with the unit word of this opcode size and the
// conversion of executable sizes; see summarize.
common::ByteBuilder summarizeSizes(common::BitSize opcodeSize,
                                   const assembler::Supported<assembler::AddressMap>& pmToExtPM,
                                   const SizeMap& sizes);

// The memory size summary: the "Memory sizes (decimal)" title box, then one
// line per kind and qualifier whose size is not zero, after the keys have
// been normalised and their sizes added up. The unit is a byte when the
// target's opcode size is 8 bits and a word otherwise; executable sizes are
// shown after the target's conversion pmToExtPM, which is needed only when
// there are executable sizes to show.
template <typename Register>
common::ByteBuilder summarize(const assembler::AsConfig<Register>& config, const SizeMap& sizes) {
  return summarizeSizes(config.opcodeSize, config.pmToExtPM, sizes);
}

// ---------------------------------------------------------------------------
// The pieces the headings are made of. Widths count bytes of the UTF-8 form
// unless said otherwise; content too wide for its width is written whole and
// makes its line longer.

enum class Alignment : std::uint8_t { AlignLeft, AlignRight };

// n spaces; nothing when n <= 0.
common::ByteBuilder spacesFiller(std::int64_t n);

// "# ", the content with spaces up to `width` on the side the alignment
// leaves free, " #", line feed.
common::ByteBuilder framedLine(Alignment alignment, std::int64_t width, std::string_view content);

// A box of '#' of `width` around the body lines, with a framed empty line
// above and below the body and an empty line after the box.
common::ByteBuilder framedBox(std::int64_t width, const common::ByteBuilder& body);

// The framed command-line lines of the banner: the arguments as words, never
// split, wrapped into lines of at most 59 characters (each word pays for its
// space out of a budget of 60); the first line is labelled "Command line: ",
// the others indented as far. A word too long for any line stands alone on a
// line of its own. No arguments give no lines.
common::ByteBuilder commandLineLines(const std::vector<std::string>& arguments);

// The cell of a summary table: the text with spaces up to `width` characters
// on the side the alignment leaves free.
common::ByteBuilder paddedCell(Alignment alignment, std::int64_t width, std::string_view text);

// The label and the note of a section kind in the size summary.
std::string_view sectionKindLabel(common::SectionType kind);
std::string_view sectionKindNote(common::SectionType kind);

// The key under which the summary counts a size: all executable sizes count
// as one, and sizes qualified Plain or PlainFunction count as unqualified.
SizeKey normalizeSizeKey(const SizeKey& key);

// " byte" for 8-bit units, " word" otherwise; "s" unless the count is "1".
std::string_view unitWord(std::int64_t unitBits);
std::string_view pluralSuffix(std::string_view countText);

} // namespace vornale::translator::list
