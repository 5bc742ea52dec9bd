#pragma once
// The object files table of the linker's list file: one row per linked
// object (its unit number, path and archive), under it the runtime-attribute
// choices that picked it and the total size of its fragments in each
// section it contributes to.

#include "common/pretty.hpp"
#include "linker/list/list_file_data.hpp"
#include "linker/output/cross_reference.hpp"

#include <vector>

namespace vornale::translator::linker {

// The widths of the table's columns, taken from all objects at once. A
// head is never narrower than its column, so that a blank follows it.
struct ObjectTableWidths {
  int digits;  // the widest shown unit number, 3 at least
  int unit;    // the unit column, the digits or "Unit", plus 1
  int name;    // 1 + the widest path or "Filename"; 17 without objects
  int archive; // the widest archive name or "Archive"
};
ObjectTableWidths objectTableWidths(const std::vector<XRefObject>& objects,
                                    const UnitNumbers& units);

// The head, the rule, the objects in ascending unit order (equal units as
// they came) and an empty line. Units are shown by their numbers in
// `units`, sizes written by `ppadr`.
common::pretty::Doc objectFilesTable(const std::vector<XRefObject>& objects,
                                     const ObjectSections& sections, const UnitNumbers& units,
                                     const common::pretty::AddressPrinter& ppadr);

template <typename Kind>
common::pretty::Doc objectFilesTable(const XRef<Kind>& xref, const UnitNumbers& units,
                                     const common::pretty::AddressPrinter& ppadr) {
  return objectFilesTable(xref.xr_objects, xref.xr_objectSections, units, ppadr);
}

} // namespace vornale::translator::linker
