#pragma once
// What the back end's analyses find wrong in the program being compiled,
// kept as values for their caller to print.

#include "translator/compiler/il/variable.hpp"
#include "translator/compiler/il/variable/var_ident.hpp"

#include <string>
#include <variant>

namespace vornale::translator::compiler {

// The variable is read before any write to it.
struct VarReadBeforeWrite {
  il::VarIdent var;
  friend bool operator==(const VarReadBeforeWrite&, const VarReadBeforeWrite&) = default;
};

// Equal when they name the same variable; there is no order.
using Diagnostic = std::variant<VarReadBeforeWrite>;

// The message, without position or line end: "warning: reading
// uninitialized variable '" + the variable's name as it is + "'". A
// variable missing from `variables` fails as lookupVariable does.
std::string showDiagnostic(const il::VariableTable& variables, const Diagnostic& diagnostic);

} // namespace vornale::translator::compiler
