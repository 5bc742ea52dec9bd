/*
 * Sets up the state a walk starts from and puts messages at its front.
 */
#include "linker/shake/work_set.hpp"

namespace vornale::translator::linker {

WorkSet initialWorkSet(std::int64_t inputCount, const std::set<file::elf::TUIndex>& ownObjects) {
  WorkSet state;
  state.linkObjects = ownObjects;
  state.nextNumber = file::elf::TUIndex{inputCount};
  return state;
}

void putErrorInFront(WorkSet& state, std::string message) {
  // Of two messages added this way, the later one stands first.
  state.errors.insert(state.errors.begin(), std::move(message));
}

} // namespace vornale::translator::linker
