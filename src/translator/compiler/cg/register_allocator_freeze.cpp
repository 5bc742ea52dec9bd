/*
 * Builds the trace line for a freeze; the partners pass through a vector so that common::show
 * prints them as [2,3,5].
 */
#include "common/show.hpp"
#include "translator/compiler/cg/register_allocator.hpp"

#include <string>
#include <vector>

namespace vornale::translator::compiler::cg::ra {

std::string giveUpText(std::int64_t identity, const IntSet& partners) {
  return "Give up coalesce " + std::to_string(identity) + " with " +
         common::show(std::vector<std::int64_t>(partners.begin(), partners.end()));
}

} // namespace vornale::translator::compiler::cg::ra
