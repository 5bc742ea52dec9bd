#pragma once
// Identifiers owned by the assembler's sections and by the compiler's
// intermediate trees that expression trees hold. Only what the expression
// language needs of the compiler's is here; its owning module takes it over.

#include "object/assembler/section.hpp"

#include <cstdint>
#include <string>

namespace vornale::translator::expr {

// Sections and fragments are the assembler's; expression trees name them by
// its identifiers.
using assembler::FragmentID;
using assembler::SectionID;

// The identity of a variable in static single assignment form.
struct VarIdentSSA {
  std::int64_t number;
};

void showsPrec(std::string& out, int prec, const VarIdentSSA& v);

} // namespace vornale::translator::expr
