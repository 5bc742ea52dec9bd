/*
 * Measures, pads and joins the text of the list file's tables. Names are escaped before they are
 * measured, so a control byte counts with the width it has in print. The unit column is sized in
 * two steps: objectUnitDigitsWidth takes the widest number, and objectUnitColumnWidth sets it
 * against the head.
 */
#include "linker/list/list_file_phrases.hpp"

#include "linker/core/placement_texts.hpp"
#include "translator/list/header.hpp"

#include <fmt/format.h>

namespace vornale::translator::linker {

namespace pretty = common::pretty;

int decimalWidth(std::int64_t n) { return static_cast<int>(fmt::formatted_size("{}", n)); }

int objectNameWidth(std::string_view name) { return pretty::textWidth(escapeObjectName(name)); }

int objectPathWidth(const XRefObject& object) { return objectNameWidth(object.xo_filepath); }

int columnWidth(int start, const std::vector<int>& widths) {
  int widest = start;
  for (int width : widths)
    widest = std::max(widest, width);
  return std::max(widest, 3);
}

int maxWidthPlusOne(int first, const std::vector<int>& rest) {
  int widest = first;
  for (int width : rest)
    widest = std::max(widest, width);
  return widest + 1;
}

pretty::Doc dashRule(int n) { return n > 0 ? pretty::text(dashes(n)) : pretty::empty(); }

// The clamp comes before the cast, since a negative count turned into size_t would ask for a huge
// string.
std::string dashes(int n) { return std::string(static_cast<std::size_t>(std::max(n, 0)), '-'); }

// A text of 5 characters such as "50.0%" gets one blank in front.
pretty::Doc rightJustify6(std::string_view text) {
  const int pad = 6 - pretty::textWidth(text);
  if (pad <= 0)
    return pretty::text(text);
  return pretty::text(std::string(static_cast<std::size_t>(pad), ' ') + std::string(text));
}

pretty::Doc lineSeparatedDocs(const pretty::Doc& first, const std::vector<pretty::Doc>& rest) {
  pretty::Doc joined = first;
  for (const pretty::Doc& doc : rest)
    joined = joined + pretty::line() + doc;
  return joined;
}

pretty::Doc emptyDocument() { return pretty::empty(); }

void putXRefSectionHeader(std::ostream& out) {
  out << list::textHeader(list::XRefSectionHeader{}).bytes();
}

int objectUnitDigitsWidth(const std::vector<std::int64_t>& units) {
  std::vector<int> widths;
  widths.reserve(units.size());
  for (const std::int64_t unit : units)
    widths.push_back(decimalWidth(unit));
  return columnWidth(0, widths);
}

// The head has 4 characters, so digit widths 3 and 4 both give 5, and a width of 6 gives 7.
int objectUnitColumnWidth(int digitsWidth) {
  return 1 + std::max(static_cast<int>(unitHead.size()), digitsWidth);
}

} // namespace vornale::translator::linker
