/*
 * Compiles the pair and split register descriptions here, with an empty first macro argument where
 * the header passes extern to only declare them.
 */
#include "translator/compiler/cg/test_targets.hpp"

#include "translator/compiler/cg/register_info.hpp"

VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::test_targets::PairClass,
                               vornale::translator::compiler::cg::test_targets::PairReg);
VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::test_targets::SplitClass,
                               vornale::translator::compiler::cg::test_targets::SplitReg);
