/*
 * Builds the internal errors and the exhausted-supply text that the spill-to-register templates
 * raise, each carrying a fixed position string that the tests compare word for word.
 */
#include "translator/compiler/cg/register_allocator_spill_to_register.hpp"

#include "common/exception.hpp"

#include <string>

namespace vornale::translator::compiler::cg::ra::ra_detail {

void reachedNodeMissing() { failsAt("1489:23-61", "Just nnode"); }

void spilledNodeMissing() { failsAt("1467:13-50", "Just cnode"); }

void coalescedNodeMissing() { failsAt("1510:37-69", "Just node"); }

void heldRegisterMissing(std::int64_t identity) {
  common::internalError("spill to the stack: the spilled value " + std::to_string(identity) +
                        " holds no register");
}

// Returned, not thrown: `spillToReg` passes it to each `take`, even when an identity is left.
std::string spillSupplyExhausted() {
  return std::string(location) +
         ":(1465,7)-(1525,57): Non-exhaustive patterns in function spillToReg";
}

} // namespace vornale::translator::compiler::cg::ra::ra_detail
