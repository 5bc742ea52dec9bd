#pragma once
// Identifiers owned by the assembler's sections and by the compiler's
// intermediate trees that expression trees hold.

#include "object/assembler/section.hpp"
#include "object/il/variable/var_ident_ssa.hpp"

namespace vornale::translator::expr {

// Sections and fragments are the assembler's; expression trees name them by
// its identifiers.
using assembler::FragmentID;
using assembler::SectionID;

// Values of the compiler's variables in single-assignment form.
using compiler::il::VarIdentSSA;

} // namespace vornale::translator::expr
