/*
 * Lays out the object files table as a pretty-printer document. The column widths are measured
 * over all objects first, because the head, the rule and each row are padded with the same
 * numbers. The rows are then appended in table order, an object's choices line and section lines
 * directly under it. Unit numbers pass through shownUnit both when measured and when printed,
 * while the sections are looked up by the object's own index.
 */
#include "linker/list/object_files_table.hpp"

#include "linker/core/placement_texts.hpp"
#include "linker/list/attribute_choice_texts.hpp"
#include "linker/list/list_file_data.hpp"
#include "linker/list/list_file_phrases.hpp"

#include <algorithm>
#include <string>

namespace vornale::translator::linker {

namespace pretty = common::pretty;

namespace {

// Used for the name column of a table without objects.
constexpr int emptyNameColumnWidth = 17;
// The least width of the archive column, and its whole width when there are no objects.
constexpr int archiveHeadWidth = static_cast<int>(archiveHead.size());

// The unit number right-aligned in `digits` columns; a longer one stands whole.
pretty::Doc unitCell(const ObjectTableWidths& widths, const UnitNumbers& units,
                     const XRefObject& object) {
  const std::string number = std::to_string(shownUnit(units, object.xo_tuIndex));
  // The clamp matters: a number longer than the column would give a negative count, which the cast
  // to size_t turns into a huge one. With 3 digits, unit 0 gets two blanks in front.
  const int pad = std::max(0, widths.digits - static_cast<int>(number.size()));
  return pretty::fill(widths.unit,
                      pretty::text(std::string(static_cast<std::size_t>(pad), ' ') + number));
}

// One line per section of the object: its name in the object's own key
// column and the total size of its fragments.
pretty::Doc sectionLines(const SectionsByName& sections, const pretty::AddressPrinter& ppadr) {
  if (sections.empty())
    return pretty::empty();
  // Measured over this object's sections alone, so the sizes line up within one object but not
  // across objects.
  const int keyWidth = maxWidthPlusOne(0, keyWidths(sections, {}));
  pretty::Doc lines;
  for (const auto& [name, fragments] : sections) {
    // The predicate accepts each fragment, so this is the full total: fragments of 2 and 3 bytes
    // give 5.
    const std::uint64_t size = sectionsSizeWhere(fragments, 0, [](const Section&) { return true; });
    lines = lines + pretty::text(objectSectionPrefix) +
            pretty::fill(keyWidth, pretty::text(escapeObjectName(name))) +
            pretty::text(ppadr(size)) + pretty::hardline();
  }
  return lines;
}

pretty::Doc objectRows(const ObjectTableWidths& widths, const ObjectSections& sections,
                       const UnitNumbers& units, const pretty::AddressPrinter& ppadr,
                       const XRefObject& object) {
  // The choice depends on whether an archive is present, not on its text: an archive with an empty
  // name leaves the cell empty instead of showing the dash. As the last cell it is not padded.
  const pretty::Doc archive = pretty::text(object.xo_archive ? escapeObjectName(*object.xo_archive)
                                                             : std::string(dashText));
  pretty::Doc rows = unitCell(widths, units, object) +
                     pretty::fill(widths.name, pretty::text(escapeObjectName(object.xo_filepath))) +
                     archive + pretty::hardline();
  // A list that is present but empty still gets its line.
  if (object.xo_attributeChoices)
    rows = rows + attributeChoicesLine(*object.xo_attributeChoices) + pretty::hardline();
  return rows + sectionLines(sections(object.xo_tuIndex), ppadr);
}

} // namespace

// Takes maxima over the objects, so their order does not matter and the unsorted list will do.
ObjectTableWidths objectTableWidths(const std::vector<XRefObject>& objects,
                                    const UnitNumbers& units) {
  std::vector<std::int64_t> shown;
  shown.reserve(objects.size());
  // The shown numbers are measured, not the indexes, as these can differ in length.
  for (const XRefObject& object : objects)
    shown.push_back(shownUnit(units, object.xo_tuIndex));
  const int digits = objectUnitDigitsWidth(shown);
  // The digits come from the empty list here, so that the unit column keeps its usual minimum; the
  // other two widths are fixed.
  if (objects.empty())
    return {digits, objectUnitColumnWidth(digits), emptyNameColumnWidth, archiveHeadWidth};
  int path = static_cast<int>(filenameHead.size());
  int archive = archiveHeadWidth;
  for (const XRefObject& object : objects) {
    // Objects without an archive need no measuring, since the head already outdoes their dash.
    path = std::max(path, objectPathWidth(object));
    if (object.xo_archive)
      archive = std::max(archive, objectNameWidth(*object.xo_archive));
  }
  // The path gets one column more for the blank before the archive; the archive ends the line and
  // needs none. Paths of 7 and 8 characters under "Filename" give 8 + 1 = 9.
  return {digits, objectUnitColumnWidth(digits), path + 1, archive};
}

pretty::Doc objectFilesTable(const std::vector<XRefObject>& objects, const ObjectSections& sections,
                             const UnitNumbers& units, const pretty::AddressPrinter& ppadr) {
  const ObjectTableWidths widths = objectTableWidths(objects, units);
  pretty::Doc table = pretty::fill(widths.unit, pretty::text(unitHead)) +
                      pretty::fill(widths.name, pretty::text(filenameHead)) +
                      pretty::text(archiveHead) + pretty::hardline() +
                      dashRule(widths.unit + widths.name + widths.archive) + pretty::hardline();
  for (const XRefObject& object : objectTableOrder(objects))
    table = table + objectRows(widths, sections, units, ppadr, object);
  // The last row or the rule has already ended its line, so this break makes the empty line.
  return table + pretty::hardline();
}

} // namespace vornale::translator::linker
