/*
 * Raises the pattern failure for a lookup whose key has no value in the register-variable table.
 */
#include "translator/compiler/cg/register_variable.hpp"

#include "translator/compiler/failure.hpp"

namespace vornale::translator::compiler::cg::register_variable_detail {

void notARegisterVariable() {
  patternFailure("Translator/Compiler/CG/RegisterVariable:77:7-33", "Just r");
}

} // namespace vornale::translator::compiler::cg::register_variable_detail
