/*
 * Raises the internal error for a failed label look-up outside the templates, naming the value
 * that was asked for.
 */
#include "translator/compiler/switch/switch_data.hpp"

#include "common/exception.hpp"

#include <string>

namespace vornale::translator::compiler::switch_data_detail {

void noCaseFor(std::int64_t value) {
  common::internalError("lookupCaseLabel: no case for value " + std::to_string(value));
}

} // namespace vornale::translator::compiler::switch_data_detail
