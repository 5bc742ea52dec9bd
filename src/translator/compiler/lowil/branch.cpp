/*
 * Reports a negative field width as an internal error, outside the reach-test template that calls
 * it.
 */
#include "translator/compiler/lowil/branch.hpp"

#include "common/exception.hpp"

#include <string>

namespace vornale::translator::compiler::lowil::branch_detail {

void negativeWidth(std::int64_t width) {
  common::internalError("inRange: negative width " + std::to_string(width));
}

} // namespace vornale::translator::compiler::lowil::branch_detail
