/*
 * Emits the object code of `verifyAllocation` and `verifyOutcome` for two targets, which the
 * header's extern declarations keep including files from instantiating.
 */
#include "translator/compiler/cg/allocation_verifier_test_support.hpp"

#include "translator/compiler/cg/test_targets.hpp"

VORNALE_ALLOCATION_VERIFIER_INSTANCE(, ::vornale::translator::compiler::cg::test_targets::PairClass,
                                     ::vornale::translator::compiler::cg::test_targets::PairReg);
// Each extern line in the header needs its match here, or tests calling these checks fail to link.
VORNALE_ALLOCATION_VERIFIER_INSTANCE(,
                                     ::vornale::translator::compiler::cg::test_targets::SplitClass,
                                     ::vornale::translator::compiler::cg::test_targets::SplitReg);
