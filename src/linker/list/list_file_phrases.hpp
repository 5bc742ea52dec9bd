#pragma once
// The fixed words of the linker's list file and the widths its tables are
// sized by: the heads of the object table and of the summaries, the words
// that name a section fragment and head a cross-reference entry, dash rules,
// right-justified percentages, and the column widths taken from the widest
// entry. Every renderer of the list file takes its words and widths from
// here, so that the same thing always reads the same way.
//
// A leading or trailing blank belongs to its phrase; no phrase holds a line
// break. Widths count characters, not bytes.

#include "common/pretty.hpp"
#include "linker/core/data.hpp"
#include "linker/output/cross_reference.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

namespace vornale::translator::linker {

// --- The object table -------------------------------------------------------------

inline constexpr std::string_view unitHead = "Unit";
inline constexpr std::string_view filenameHead = "Filename";
inline constexpr std::string_view archiveHead = "Archive";
// In the archive column of an object not taken from an archive; also
// between the two addresses of a non-empty range.
inline constexpr std::string_view dashText = "-";
// Ten blanks open the lines under an object's row.
inline constexpr std::string_view attributeChoicesPrefix = "          # picked based on ";
inline constexpr std::string_view objectSectionPrefix = "          >  ";

// --- The cross reference ------------------------------------------------------------

inline constexpr std::string_view definesTitle = "Defines:";
inline constexpr std::string_view referencesTitle = "References:";
inline constexpr std::string_view referencedFromTitle = "Referenced from:";
inline constexpr std::string_view valueSeparator = " = ";
// A section heading opens with "Section " when no symbol names the
// section, else with the symbol's text and " in section ".
inline constexpr std::string_view sectionOpening = "Section ";
inline constexpr std::string_view inSectionText = " in section ";
inline constexpr std::string_view placedAtText = " placed at address ";
inline constexpr std::string_view ofSizeText = " of size ";
inline constexpr std::string_view scatterNoteOpening = " (scatter to ";
// The opening of a scatter note that ends its line.
inline constexpr std::string_view scatterLineOpening = "  (scatter to ";
// Between a symbol and the fragment that defines it, and between the
// address of a scatter copy and the memory that holds it.
inline constexpr std::string_view inText = " in ";

// The identity of a fragment: "(", path, " (from " archive ")", " unit " U,
// then the section part and ")".
inline constexpr std::string_view identityOpening = "(";
inline constexpr std::string_view fromArchiveText = " (from ";
inline constexpr std::string_view unitText = " unit ";
inline constexpr std::string_view sectionIndexPhrase = " section index ";
inline constexpr std::string_view initializerIndexPhrase = " initializer for section index ";
inline constexpr std::string_view closingText = ")";
// The identity of a fragment whose unit is none of the input objects.
inline constexpr std::string_view linkerGeneratedText = "(linker generated)";
// Ends the line that counts the items a shortened list leaves out.
inline constexpr std::string_view moreText = " more";

// --- Runtime-attribute choices --------------------------------------------------------

inline constexpr std::string_view choiceValueSeparator = "=";
inline constexpr std::string_view reasonOpening = " (";

// --- The summaries ---------------------------------------------------------------------

inline constexpr std::string_view nameHead = "Name";
inline constexpr std::string_view rangeHead = "Range";
inline constexpr std::string_view sizeHead = "Size";
inline constexpr std::string_view usedHead = "Used";
// In place of an absent value; its width enters the width of its column.
inline constexpr std::string_view noneText = "none";
inline constexpr std::string_view percentSign = "%";
// The used percentage of a range of size 0.
inline constexpr std::string_view zeroPercent = "0.0%";

// Nested lines (the items of a titled list, the continuation of an entry)
// indent by this many columns.
inline constexpr int listIndentation = 4;

// --- Widths ------------------------------------------------------------------------------

// The characters of n in decimal, a leading "-" counted.
int decimalWidth(std::int64_t n);

// The characters of a name read from an object (a section name, a path,
// an archive name) as the list file prints it: control bytes as "\xNN".
int objectNameWidth(std::string_view name);

int objectPathWidth(const XRefObject& object);

// The largest of start and the widths, 3 at least.
int columnWidth(int start, const std::vector<int>& widths);

// 1 + the largest of first and the rest (signed).
int maxWidthPlusOne(int first, const std::vector<int>& rest);

// The widths of the map's section-name keys in key order, then the tail.
template <typename V>
std::vector<int> keyWidths(const std::map<std::string, V>& map, std::vector<int> tail) {
  std::vector<int> widths;
  widths.reserve(map.size() + tail.size());
  for (const auto& entry : map)
    widths.push_back(objectNameWidth(entry.first));
  widths.insert(widths.end(), tail.begin(), tail.end());
  return widths;
}

// A placed pair holds its memory and section by value or by reference.
template <typename T> const T& unwrapReference(const T& value) { return value; }
template <typename T> T& unwrapReference(std::reference_wrapper<T> value) { return value.get(); }

// The characters of the section name of a group's first (key, section)
// pair; a byte sequence that is not UTF-8 counts as one U+FFFD. The group
// must not be empty.
template <std::ranges::forward_range Group> int firstMemberNameWidth(const Group& group) {
  const Section& section = std::ranges::begin(group)->second;
  return objectNameWidth(sectionName(section));
}

// 1 + the largest of start and the name widths of the memories of the
// groups' first (memory, section) pairs. No group may be empty.
template <std::ranges::input_range Groups> int memoryNameWidth(const Groups& groups, int start) {
  int widest = start;
  for (const auto& group : groups) {
    const auto& memory = std::ranges::begin(group)->first;
    widest = std::max(widest, common::pretty::textWidth(memoryName(unwrapReference(memory))));
  }
  return widest + 1;
}

// --- Documents ------------------------------------------------------------------------------

// n "-"; the empty document when n is 0 or less.
common::pretty::Doc dashRule(int n);
// The text of n "-", n 1 or more.
std::string dashes(int n);

// The text right-justified in 6 columns; a wider text stands whole.
common::pretty::Doc rightJustify6(std::string_view text);

// The documents in order, a line break between neighbours; an empty
// document still gets its line break.
common::pretty::Doc lineSeparatedDocs(const common::pretty::Doc& first,
                                      const std::vector<common::pretty::Doc>& rest);

common::pretty::Doc emptyDocument();

// The heading of the cross-reference section, written straight to the file.
void putXRefSectionHeader(std::ostream& out);

// --- The object table's unit column -----------------------------------------------------------

// The widest of the shown unit numbers, 3 at least (3 without objects).
int objectUnitDigitsWidth(const std::vector<std::int64_t>& units);

// 1 + the larger of the head "Unit" and the digits width.
int objectUnitColumnWidth(int digitsWidth);

} // namespace vornale::translator::linker
