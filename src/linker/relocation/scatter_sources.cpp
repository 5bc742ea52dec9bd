/*
 * Raises the internal errors that end a scatter walk, for a copied memory missing from the link or
 * one already being expanded.
 */
#include "linker/relocation/scatter_sources.hpp"

#include "linker/core/placement_texts.hpp"

namespace vornale::translator::linker {

void missingScatterMemory(const std::string& name, const Section& section) {
  common::internalError("scatter memory '" + name + "' of section '" +
                        escapeObjectName(sectionName(section)) + "' is not a memory of the link");
}

void ScatterExpansion::enter(const std::string& name) {
  // Searched before the push, or the name would find itself.
  if (std::ranges::find(chain_, name) != chain_.end())
    common::internalError("scatter reference cycle through memory '" + name + "'");
  chain_.push_back(name);
}

} // namespace vornale::translator::linker
