#pragma once
// The C type that a type name of a cast or of `sizeof` denotes: basic words
// in any order, a typedef name or a struct, union or enum tag of the loaded
// program or the target's own size_t and ptrdiff_t, the qualifiers written
// with them, and one pointer level for each "*". A type name that names nothing gives the one
// message "invalid type name " and the quoted text of the type name.

#include "debugger/expression/data.hpp"

#include <expected>
#include <string>
#include <vector>

namespace vornale::debugger::expression {

class TreeBuilderEnv;

// The type the specifiers and declarators denote. Typedef names and tags
// are looked up in the run's debug information from the run's scope, and
// only for a type name without basic words; size_t and ptrdiff_t that the
// program does not define are the type system's; int and unsigned take the
// width of the run's int. Every other basic type has the fixed width of its
// table row: long is 32 bits and long double 64 bits on every target. A
// basic type of a number carries the words as written, qualifiers left out,
// as its own name. The qualifiers and each pointer level go through the
// memory qualifier check.
std::expected<DQT, std::string> resolveTypeName(const TreeBuilderEnv& env,
                                                const std::vector<SpecifierQualifier>& specifiers,
                                                const std::vector<AbstractDeclarator>& declarators);

// The base type wrapped once for each declarator, the first nearest the
// base: each level a pointer made by the debugger with the declarator's
// qualifiers, after their memory qualifier check.
std::expected<DQT, std::string>
applyPointerDeclarators(const std::vector<AbstractDeclarator>& declarators, DQT base);

} // namespace vornale::debugger::expression
