/*
 * Expands the register-info instance macro with an empty first argument for two key types, Acb and
 * FarKey, each over the register type Unit.
 */
#include "translator/compiler/cg/register_info_test_support.hpp"

#include "translator/compiler/cg/register_info.hpp"

VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::register_info_test::Acb,
                               vornale::translator::compiler::cg::register_info_test::Unit);
VORNALE_REGISTER_INFO_INSTANCE(, vornale::translator::compiler::cg::register_info_test::FarKey,
                               vornale::translator::compiler::cg::register_info_test::Unit);
