/*
 * Each function here ends the elimination with an internal error when the header's templates find
 * a precondition broken.
 */
#include "translator/compiler/il/single_assignment_phi_elimination.hpp"

#include "common/exception.hpp"

namespace vornale::translator::compiler::il::single_assignment_detail {

void unknownPhiVariable() {
  common::internalError("sa phi elimination: a phi target without a variable");
}
void noCopyForm() { common::internalError("sa store insert"); }
void noPredecessorBlock() {
  common::internalError("sa phi elimination: a predecessor without a block");
}
// Reached when the block has no middle statements or its last one is no such call.
void noValueSwitchCall() {
  common::internalError("sa phi elimination: a value-table switch without its _ValueSwitch call");
}

} // namespace vornale::translator::compiler::il::single_assignment_detail
