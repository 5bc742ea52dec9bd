/*
 * Reads the position out of an algebraic constructor description and throws a ProgramError naming
 * the data type for the integer, float and character alternatives.
 */
#include "translator/target/nut/construction.hpp"

namespace vornale::translator::target::nut {

std::int64_t constrIndex(const Constr& c) {
  if (const auto* algebraic = std::get_if<AlgebraicConstr>(&c.rep))
    return algebraic->index;
  throw common::ProgramError("vornale::translator::target::nut::constrIndex is not supported for " +
                             c.dataTypeName + ", as it is not an algebraic data type.");
}

} // namespace vornale::translator::target::nut
