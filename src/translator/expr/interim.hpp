#pragma once
// Identifiers owned by the assembler's sections and by the compiler's
// intermediate trees that expression trees hold. Only what the expression
// language needs of them is here; their owning modules take them over.

#include <cstdint>
#include <string>

namespace vornale::translator::expr {

// The identifier of a section.
struct SectionID {
  std::int64_t unSectionID;
  bool operator==(const SectionID&) const = default;
};

// The identifier of a fragment of a section.
struct FragmentID {
  std::int64_t unFragmentID;
  bool operator==(const FragmentID&) const = default;
};

// The identity of a variable in static single assignment form.
struct VarIdentSSA {
  std::int64_t number;
};

void showsPrec(std::string& out, int prec, const VarIdentSSA& v);

} // namespace vornale::translator::expr
