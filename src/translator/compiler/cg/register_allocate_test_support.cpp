/*
 * Defines, for the pair and split targets, the template instances that the header's extern
 * declarations suppress elsewhere.
 */
#include "translator/compiler/cg/register_allocate_test_support.hpp"

#include "translator/compiler/cg/test_targets.hpp"

VORNALE_ALLOCATE_TEST_INSTANCE(, ::vornale::translator::compiler::cg::test_targets::PairTarget);
VORNALE_ALLOCATE_TEST_INSTANCE(, ::vornale::translator::compiler::cg::test_targets::SplitTarget);
