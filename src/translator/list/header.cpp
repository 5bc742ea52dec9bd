/*
 * Turns a Header variant into the bytes of one list-file heading. textHeader dispatches on the
 * alternative: the banner and the title boxes are put together from framedLine and framedBox,
 * while the memory line and the bare line feed bypass the frame. summarizeSizes writes the size
 * title box, reduces a size map to rows, measures the columns over all rows and then pads and
 * prints them. Framed lines are padded by byte count, whereas word wrapping and table cells count
 * decoded characters. Apart from the title boxes, nothing is kept between calls.
 */
#include "translator/list/header.hpp"

#include "common/overloaded.hpp"
#include "common/utf8.hpp"
#include "common/util.hpp"
#include "common/version.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace vornale::translator::list {

using common::ByteBuilder;

namespace {

constexpr std::int64_t bannerWidth = 79;
constexpr std::int64_t frameWidth = 4; // "# " and " #"
// 79 - 4 leaves 75 bytes between the frames; taking off the 14-byte label and one more gives the
// word budget of 60 below.
constexpr std::int64_t bannerContentWidth = bannerWidth - frameWidth;
constexpr std::string_view commandLineLabel = "Command line: ";
// Every word of a command-line line pays for one space out of this budget.
constexpr std::int64_t commandLineBudget =
    bannerContentWidth - static_cast<std::int64_t>(commandLineLabel.size()) - 1;
constexpr std::string_view memoryLinePrefix = "# Memory: ";

std::int64_t byteLength(std::string_view text) { return static_cast<std::int64_t>(text.size()); }

// Counts decoded characters: an accented letter stored in two bytes is 1 here but 2 in byteLength.
std::int64_t characterLength(std::string_view text) {
  return static_cast<std::int64_t>(common::decodeUtf8(text).size());
}

ByteBuilder withNewline(ByteBuilder line) {
  common::newline(line);
  return line;
}

// The sign test must precede the cast, because a negative n converted to size_t would ask for a
// huge string. Callers do pass negative differences, such as 75 - 76 for content one byte too
// wide.
ByteBuilder repeated(char c, std::int64_t n) {
  return ByteBuilder(std::string(n > 0 ? static_cast<std::size_t>(n) : 0, c));
}

// `text` and `filler` in the order the alignment asks for.
ByteBuilder aligned(Alignment alignment, const ByteBuilder& filler, std::string_view text) {
  ByteBuilder out;
  if (alignment == Alignment::AlignRight)
    out.append(filler);
  out.append(text);
  if (alignment == Alignment::AlignLeft)
    out.append(filler);
  return out;
}

// The command-line arguments as lines of words; see commandLineLines.
std::vector<std::vector<std::string>> wrapWords(const std::vector<std::string>& words) {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string> current;
  // What is left for the line held in `current`. It equals the full budget exactly when `current`
  // is empty, so the second branch below never emits an empty line.
  std::int64_t room = commandLineBudget;
  for (const std::string& word : words) {
    const std::int64_t cost = characterLength(word) + 1;
    if (cost <= room) {
      current.push_back(word);
      room -= cost;
    } else if (cost <= commandLineBudget) {
      // Emits the finished line and starts the next one with this word, which is charged at once:
      // after a nine-character word 50 of the 60 remain.
      lines.push_back(std::exchange(current, {word}));
      room = commandLineBudget - cost;
    } else {
      // Too long for any line: it stands alone, after the current line even
      // when that is empty.
      lines.push_back(std::exchange(current, {}));
      lines.push_back({word});
      // `current` is empty again, so the next word opens a fresh line instead of joining the
      // overlong one.
      room = commandLineBudget;
    }
  }
  // Without this test an empty argument list, or one that ends in an overlong word, would produce
  // an extra blank line.
  if (!current.empty())
    lines.push_back(std::move(current));
  return lines;
}

ByteBuilder mainBanner(const MainHeader& header) {
  std::string titleLine = header.headerTitle;
  // The gap brings title and version to exactly 75 bytes, so framedLine adds no filler of its own:
  // 41 bytes of title and 12 of version get 22 spaces.
  titleLine += spacesFiller(bannerContentWidth - byteLength(header.headerTitle) -
                            byteLength(header.versionText))
                   .bytes();
  titleLine += header.versionText;
  ByteBuilder body = framedLine(Alignment::AlignLeft, bannerWidth, titleLine);
  body.append(framedLine(Alignment::AlignRight, bannerWidth, header.datetime));
  body.append(commandLineLines(header.headerOptions));
  return framedBox(bannerWidth, body);
}

ByteBuilder memoryLine(const MemoryHeader& header) {
  return withNewline(ByteBuilder(memoryLinePrefix).append(header.memoryName));
}

// A title framed by a box exactly as wide as its framed line.
ByteBuilder titleBox(std::string_view title) {
  const std::int64_t width = byteLength(title) + frameWidth;
  return framedBox(width, framedLine(Alignment::AlignLeft, width, title));
}

// The overload is picked by the empty tag type alone; sharedTitleBox compiles only for types that
// have one.
constexpr std::string_view titleOf(SizeHeader) { return "Memory sizes (decimal)"; }
constexpr std::string_view titleOf(MemoriesHeader) { return "Memories summary"; }
constexpr std::string_view titleOf(SectionsHeader) { return "Sections summary"; }
constexpr std::string_view titleOf(XROMHeader) { return "XROM allocation summary"; }
constexpr std::string_view titleOf(XRefObjectsHeader) { return "Object files"; }
constexpr std::string_view titleOf(XRefSectionHeader) { return "Cross reference"; }
constexpr std::string_view titleOf(XRefTopLevelHeader) { return "Placement rules"; }

// Each title box is built on its first use and shared for the rest of the run.
template <typename Titled> const ByteBuilder& sharedTitleBox() {
  // Each instantiation has its own static, hence one box per tag type, and the language makes its
  // first initialisation thread-safe.
  static const ByteBuilder box = titleBox(titleOf(Titled{}));
  return box;
}

// The four cells of a summary line: kind, qualifier, note and size.
using SummaryRow = std::array<std::string, 4>;

std::vector<SummaryRow> summaryRows(const assembler::Supported<assembler::AddressMap>& pmToExtPM,
                                    const SizeMap& sizes) {
  // Sizes are added up before any are dropped or converted, so keys that normalise alike share one
  // row. The sum is unsigned and wraps around on overflow.
  SizeMap merged;
  for (const auto& [key, size] : sizes)
    merged[normalizeSizeKey(key)] += size;
  std::vector<SummaryRow> rows;
  for (const auto& [key, size] : merged) {
    // Tests the sum before conversion: a nonzero executable size that converts to 0 still gets its
    // row.
    if (size == 0)
      continue;
    const auto [kind, qualifier] = key;
    // The conversion is looked up only for a TEXT row. On a target that has none the lookup
    // throws, so moving it out of this branch would break summaries without executable sizes.
    const std::uint64_t shown =
        kind == common::SectionType::TEXT ? assembler::supported(pmToExtPM)(size) : size;
    rows.push_back({std::string(sectionKindLabel(kind)),
                    qualifier ? std::string(common::options::showQualifier(*qualifier)) : "",
                    std::string(sectionKindNote(kind)), std::to_string(shown)});
  }
  return rows;
}

// Each column is one wider than its widest text, or empty when all of its
// texts are.
std::array<std::int64_t, 4> columnWidths(const std::vector<SummaryRow>& rows) {
  // Starts at zero, so a column without any text takes no room at all. The 1 added below is the
  // gap to the neighbouring column: "Zero initialized" has 16 characters and gives 17.
  std::array<std::int64_t, 4> widths{};
  for (const SummaryRow& row : rows)
    for (std::size_t column = 0; column < row.size(); ++column)
      if (!row[column].empty())
        widths[column] = std::max(widths[column], characterLength(row[column]) + 1);
  return widths;
}

} // namespace

ByteBuilder spacesFiller(std::int64_t n) { return repeated(' ', n); }

ByteBuilder framedLine(Alignment alignment, std::int64_t width, std::string_view content) {
  // A 21-byte date in a line of width 79 gets 79 - 4 - 21 = 54 spaces.
  const ByteBuilder filler = spacesFiller(width - frameWidth - byteLength(content));
  return withNewline(ByteBuilder("# ").append(aligned(alignment, filler, content)).append(" #"));
}

ByteBuilder framedBox(std::int64_t width, const ByteBuilder& body) {
  const ByteBuilder border = withNewline(repeated('#', width));
  const ByteBuilder empty =
      withNewline(ByteBuilder("#").append(spacesFiller(width - 2)).append("#"));
  // The body goes in unchanged, so its lines must already be framed to the same width and end in a
  // line feed.
  return withNewline(border + empty + body + empty + border);
}

ByteBuilder commandLineLines(const std::vector<std::string>& arguments) {
  ByteBuilder out;
  bool first = true;
  for (const std::vector<std::string>& words : wrapWords(arguments)) {
    // The label depends on position, not content: when the first argument is overlong, the first
    // line holds the label and no words.
    std::string text =
        first ? std::string(commandLineLabel) : std::string(commandLineLabel.size(), ' ');
    first = false;
    for (std::size_t i = 0; i < words.size(); ++i)
      text += (i == 0 ? "" : " ") + words[i];
    out.append(framedLine(Alignment::AlignLeft, bannerWidth, text));
  }
  return out;
}

ByteBuilder paddedCell(Alignment alignment, std::int64_t width, std::string_view text) {
  return aligned(alignment, spacesFiller(width - characterLength(text)), text);
}

std::string_view sectionKindLabel(common::SectionType kind) {
  switch (kind) {
  case common::SectionType::TEXT: return "Executable";
  case common::SectionType::BSS: return "Zero initialized";
  case common::SectionType::DATA: return "Data";
  case common::SectionType::RODATA: return "Constant";
  case common::SectionType::NOINIT: return "Non-initialized";
  }
  // Reached only by a value that is none of the enumerators. As the switch has no default,
  // compilers can warn when a new kind lacks a label.
  return {};
}

std::string_view sectionKindNote(common::SectionType kind) {
  switch (kind) {
  case common::SectionType::TEXT: return "(Text)";
  case common::SectionType::BSS: return "(BSS)";
  default: return "";
  }
}

// The kind is kept and at most the qualifier is dropped: {TEXT, Near} becomes {TEXT, none} and
// {DATA, Plain} becomes {DATA, none}, while {BSS, Near} stays as it is.
SizeKey normalizeSizeKey(const SizeKey& key) {
  using common::options::Qualifier;
  const auto& [kind, qualifier] = key;
  if (kind == common::SectionType::TEXT ||
      (qualifier && (*qualifier == Qualifier::Plain || *qualifier == Qualifier::PlainFunction)))
    return {kind, std::nullopt};
  return key;
}

std::string_view unitWord(std::int64_t unitBits) { return unitBits == 8 ? " byte" : " word"; }

std::string_view pluralSuffix(std::string_view countText) { return countText == "1" ? "" : "s"; }

ByteBuilder textHeader(const Header& header) {
  // The lambdas with exact types win over the generic one, which takes the title boxes; a new
  // alternative without a titleOf overload fails to compile there. Its deduced return type is a
  // value, so the caller gets a copy of the shared box.
  return std::visit(
      common::overloaded{
          [](const MainHeader& h) { return mainBanner(h); },
          [](const MemoryHeader& h) { return memoryLine(h); },
          [](const NoHeader&) { return ByteBuilder(); },
          [](const NewLineHeader&) { return withNewline(ByteBuilder()); },
          [](const auto& titled) { return sharedTitleBox<std::decay_t<decltype(titled)>>(); },
      },
      header);
}

Header memoryHeader(std::string name) { return MemoryHeader{std::move(name)}; }

Header runHeader(const common::ToolArch& toolArch, std::vector<std::string> arguments) {
  // The clock is read here, so the banner shows the time of this call and not that of a later
  // textHeader.
  return MainHeader{common::toolNameLong(toolArch), "version " + std::string(common::version),
                    common::datetimeText(), std::move(arguments)};
}

ByteBuilder summarizeSizes(common::BitSize opcodeSize,
                           const assembler::Supported<assembler::AddressMap>& pmToExtPM,
                           const SizeMap& sizes) {
  ByteBuilder out = textHeader(SizeHeader{});
  const std::vector<SummaryRow> rows = summaryRows(pmToExtPM, sizes);
  const std::array<std::int64_t, 4> widths = columnWidths(rows);
  for (const auto& [kind, qualifier, note, size] : rows) {
    // The plural follows the number as printed, after conversion: "1" gives "word", "0" gives
    // "words".
    out.append(paddedCell(Alignment::AlignLeft, widths[0], kind))
        .append(paddedCell(Alignment::AlignLeft, widths[1], qualifier))
        .append(paddedCell(Alignment::AlignRight, widths[2], note))
        .append(":")
        .append(paddedCell(Alignment::AlignRight, widths[3], size))
        .append(unitWord(opcodeSize.unBitSize))
        .append(pluralSuffix(size));
    common::newline(out);
  }
  return out;
}

} // namespace vornale::translator::list
