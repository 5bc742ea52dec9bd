/*
 * Gives the stack queries their shared pieces: the byte size of several kinds of slots, the
 * turning of an offset into an expression, and the internal errors raised when a region, block or
 * register cannot be found.
 */
#include "translator/compiler/cg/stack.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <string>

namespace vornale::translator::compiler::cg::stack_detail {

common::StorageSize slotsSize(const AutoSlots& slots) { return slots.size; }

common::StorageSize slotsSize(const Slots& slots) { return slots.slotPointer; }

// Starts from 0, so slots without parts have size 0, and the sum wraps: parts of 2^64 - 1 and 3
// give 2.
common::StorageSize slotsSize(const DynamicSlots& slots) {
  common::StorageSize total{0};
  for (const Dynamic& part : slots.parts)
    total = total + dynamicSize(part);
  return total;
}

common::StorageSize slotsSize(const SomeSpace& slots) { return slots.size; }

// The cast to signed makes an offset of 2^63 or more a negative value.
expr::Expr offsetValue(std::uint64_t offset) {
  return expr::Value{static_cast<std::int64_t>(offset)};
}

void notInRegionOrder(StackRegionIdent region) {
  common::internalError("offsetTo: " + common::show(region) +
                        " is not in the region order of its stack");
}

void noBlock(std::string_view operation, StackRegionIdent region) {
  common::internalError(std::string(operation) + ": no block of " + common::show(region) +
                        " in its stack");
}

void notSaved(const std::string& reg, StackRegionIdent region) {
  common::internalError("offsetToSaveRegister: " + reg + " is not saved in the block of " +
                        common::show(region));
}

void noBlocksToMerge() { common::internalError("maximizeStackBlocks no blocks"); }

} // namespace vornale::translator::compiler::cg::stack_detail
