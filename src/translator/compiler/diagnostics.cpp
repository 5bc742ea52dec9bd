/*
 * Turns a diagnostic value into its warning text, looking the variable up in the table only when
 * the text is wanted.
 */
#include "translator/compiler/diagnostics.hpp"

namespace vornale::translator::compiler {

std::string showDiagnostic(const il::VariableTable& variables, const Diagnostic& diagnostic) {
  // std::get throws std::bad_variant_access if the diagnostic holds another alternative.
  const auto& [var] = std::get<VarReadBeforeWrite>(diagnostic);
  return "warning: reading uninitialized variable '" + il::lookupVariable(var, variables).varName +
         "'";
}

} // namespace vornale::translator::compiler
