#include "translator/compiler/cg/register_allocator_finish.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"
#include "translator/compiler/failure.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra {

namespace ra_detail {

void notOneRegister() { nonExhaustive(std::string(location) + ":1450:17-45", "function unColor"); }

void splitClassMissing() { failsAt("1446:17-75", "Just SplitRegClass {..}"); }

void severalReorderSpillsInFill() {
  nonExhaustive(std::string(location) + ":(1553,18)-(1554,82)", "multi-way if");
}

} // namespace ra_detail

void preResourcesFailure(const IntSet& firstOutputs) {
  std::string message = "ra pre resources: ";
  common::showList(message, firstOutputs);
  common::internalError(std::move(message));
}

} // namespace vornale::translator::compiler::cg::ra
