/*
 * Orders memory sort keys by their built-in comparison and measures archive names, with width 0
 * for an object without an archive.
 */
#include "translator/linker/summary_order.hpp"

#include "translator/linker/list_file_phrases.hpp"

namespace vornale::translator::linker {

std::strong_ordering compareMemorySortKeys(const MemorySortKey& a, const MemorySortKey& b) {
  return a <=> b;
}

int archiveNameWidth(const XRefObject& object) {
  return object.xo_archive ? objectNameWidth(*object.xo_archive) : 0;
}

} // namespace vornale::translator::linker
