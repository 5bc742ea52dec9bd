/*
 * Raises the internal errors of the attribute table and instantiates its RefDIE form, the
 * definition that the header's extern declaration leaves to be linked in.
 */
#include "file/dwarf/die_table.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <string>

namespace vornale::file::dwarf::die_detail {

// The location stands between fixed texts: 975:39-77 gives File/DWARF/DIE:975:39-77:
// Non-exhaustive patterns in lambda.
void nonExhaustive(const char* location) {
  common::internalError(std::string("File/DWARF/DIE:") + location +
                        ": Non-exhaustive patterns in lambda");
}

void nonExhaustiveLocation() {
  common::internalError("File/DWARF/DIE:(1095,9)-(1096,77): Non-exhaustive patterns in function b");
}

void noAccessors(const DW_Tag& tag) {
  common::internalError("no accessors for DWARF tag: " + common::show(tag));
}

void noDIESupport(const DW_Tag& tag) {
  common::internalError("no DIE support for DWARF tag: " + common::show(tag));
}

} // namespace vornale::file::dwarf::die_detail

namespace vornale::file::dwarf {

// The writer's tables (the reader's are in die_table_read.cpp).
template const std::map<DW_Tag, die_detail::Table<RefDIE>>& die_detail::allTables<RefDIE>();

} // namespace vornale::file::dwarf
