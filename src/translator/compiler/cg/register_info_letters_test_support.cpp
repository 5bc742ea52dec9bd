/*
 * Compiles the register description over LetterReg for the key types Key8, RevKey and FarKey. With
 * the first macro argument left empty, each line is the definition behind an extern line in the
 * header.
 */
#include "translator/compiler/cg/register_info_test_support.hpp"

#include "translator/compiler/cg/register_info.hpp"

VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::register_info_test::Key8,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::register_info_test::RevKey,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::register_info_test::FarKey,
                               vornale::translator::compiler::cg::test_targets::LetterReg);
