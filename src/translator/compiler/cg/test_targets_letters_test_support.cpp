/*
 * Compiles the letter-register descriptions that the header declares extern.
 */
#include "translator/compiler/cg/test_targets.hpp"

#include "translator/compiler/cg/register_info.hpp"

VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::test_targets::NestedClass,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
// One instance serves the unknown-register, empty-class and cyclic targets, as they share these
// key and register types.
VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::test_targets::LetterClass,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
