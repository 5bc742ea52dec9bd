/*
 * Raises the internal error for a save offset that is not a constant, naming the register by
 * number because this non-template code has no register type.
 */
#include "translator/compiler/cg/stack_cfi.hpp"

#include "common/exception.hpp"
#include "common/show.hpp"

#include <string>

namespace vornale::translator::compiler::cg::stack_cfi_detail {

void saveOffsetNotConstant(std::int64_t reg, StackRegionIdent region) {
  common::internalError("call-frame information: the offset of register " + std::to_string(reg) +
                        " in " + common::show(region) + " is not a constant");
}

} // namespace vornale::translator::compiler::cg::stack_cfi_detail
