/*
 * Drops repeated attributes by searching the list built so far, so first-seen order survives:
 * Root, NoInit, NoInit, Reorder becomes Root, NoInit, Reorder.
 */
#include "linker/placement/scatter_groups.hpp"

namespace vornale::translator::linker {

std::vector<assembler::FragmentAttribute>
distinctAttributes(const std::vector<assembler::FragmentAttribute>& attributes) {
  std::vector<assembler::FragmentAttribute> distinct;
  for (const assembler::FragmentAttribute attribute : attributes)
    if (std::ranges::find(distinct, attribute) == distinct.end())
      distinct.push_back(attribute);
  return distinct;
}

} // namespace vornale::translator::linker
