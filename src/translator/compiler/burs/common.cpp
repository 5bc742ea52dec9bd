/*
 * Ends a fold or reduction that has no result by throwing, which keeps the exception header out of
 * the template header.
 */
#include "translator/compiler/burs/common.hpp"

#include "common/exception.hpp"

namespace vornale::translator::compiler::burs::pattern_detail {

void constantClassLeafInFold() { common::internalError("foldMatchPattern: constant-class leaf"); }

void emptyStructure(std::string_view reduction) {
  throw common::ProgramError(std::string(reduction) + ": empty structure");
}

} // namespace vornale::translator::compiler::burs::pattern_detail
