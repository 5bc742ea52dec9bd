/*
 * Words the internal errors for two broken scatter links: a section that copies a memory not among
 * the placed ones, and a memory copied into itself.
 */
#include "translator/linker/section_fragment_index.hpp"

namespace vornale::translator::linker::fragment_index_detail {

void missingScatterMemory(const std::string& memory, const Section& section) {
  common::internalError("scatter section " + sectionName(section) + " copies memory '" + memory +
                        "', which is not among the placed memories");
}

void cyclicScatterMemory(const std::string& memory) {
  common::internalError("scatter memory '" + memory + "' is copied into itself");
}

} // namespace vornale::translator::linker::fragment_index_detail
