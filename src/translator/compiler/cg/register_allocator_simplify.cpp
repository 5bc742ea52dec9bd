/*
 * Turns a node identity or class key into the text of an internal error, for two lookups that must
 * succeed when stacked neighbours give back squeeze.
 */
#include "common/exception.hpp"
#include "translator/compiler/cg/register_allocator.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra::ra_detail {

void releasedNeighborMissing(std::int64_t identity) {
  common::internalError("dropStackedNeighbors: the batch has no node " + std::to_string(identity));
}

void releasePathMissing(const std::string& key) {
  common::internalError("releaseSqueeze: no vertex path for the class " + key);
}

} // namespace vornale::translator::compiler::cg::ra::ra_detail
