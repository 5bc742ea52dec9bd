#pragma once
// The failures that the compiler's back end raises where its own code meets
// a case it has no branch for. Their texts name the place in the code's
// original layout, as every positional failure of the toolchain does.

#include <string_view>

namespace vornale::translator::compiler {

// Raise the internal error "LOCATION: Non-exhaustive patterns in CONSTRUCT",
// as for a case analysis (a function, a lambda, a case expression) that
// found no matching case.
[[noreturn]] void nonExhaustive(std::string_view location, std::string_view construct);

// Raise the internal error "LOCATION: Irrefutable pattern failed for pattern
// PATTERN", as for a binding whose value does not have the one shape the
// code expects (a lookup that must find something, a list that must not be
// empty).
[[noreturn]] void patternFailure(std::string_view location, std::string_view pattern);

} // namespace vornale::translator::compiler
