/*
 * Finishes a conversion: repeated diagnostics are dropped, and the record's identifiers become the
 * renamed function's variable table.
 */
#include "translator/compiler/il/single_assignment_form.hpp"

#include <algorithm>

namespace vornale::translator::compiler::il::single_assignment_detail {

// Order is kept, and both position and message must match for an entry to count as a repeat.
PositionedDiagnostics withoutRepeats(const PositionedDiagnostics& diagnostics) {
  PositionedDiagnostics out;
  for (const auto& d : diagnostics)
    if (std::find(out.begin(), out.end(), d) == out.end())
      out.push_back(d);
  return out;
}

VariablesSSA ssaVariablesOf(const VariableTable& variables, const SSAIdRecord& record) {
  VarIdentSSAMap<VarIdent> versions;
  for (const auto& [ident, version] : record.mappingSSA)
    versions.emplace(ident, version.first);
  return newVariablesSSA(variables, versions);
}

} // namespace vornale::translator::compiler::il::single_assignment_detail
