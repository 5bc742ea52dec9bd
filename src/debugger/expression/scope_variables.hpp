#pragma once
// The variables visible at a scope: each name once, for the innermost scope
// that declares it, and within one scope for its first declaration.

#include "common/lazy.hpp"
#include "debugger/expression/scope_context.hpp"
#include "file/dwarf/die.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace vornale::debugger::expression {

// One visible variable: the compile unit that owns it (found on first
// read; absent when no compile-unit scope encloses it), the entry of the
// scope that declares it, and the variable's node and entry.
struct ScopeVariable {
  common::Lazy<std::optional<file::dwarf::XDIE<file::dwarf::RefDIE>>> owner;
  file::dwarf::XDIE<file::dwarf::RefDIE> scope;
  std::pair<file::dwarf::RefDIE, file::dwarf::XDIE<file::dwarf::RefDIE>> variable;
};

// The scope's levels are walked innermost first and up to the first one
// that is no entry's scope (the global names and the other files' are not
// listed). Entries of other kinds, and variables without a name, are
// passed over.
std::vector<ScopeVariable> scopeVariables(const std::vector<ScopeContextLevel>& levels);

} // namespace vornale::debugger::expression
