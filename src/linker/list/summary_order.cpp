/*
 * Holds the non-template part of what the summaries share: comparing memory sort keys and
 * measuring archive names.
 */
#include "linker/list/summary_order.hpp"

#include "linker/list/list_file_phrases.hpp"

namespace vornale::translator::linker {

// The defaulted comparison follows the declaration order of the key's fields, so reordering them
// reorders the summaries.
std::strong_ordering compareMemorySortKeys(const MemorySortKey& a, const MemorySortKey& b) {
  return a <=> b;
}

int archiveNameWidth(const XRefObject& object) {
  return object.xo_archive ? objectNameWidth(*object.xo_archive) : 0;
}

} // namespace vornale::translator::linker
