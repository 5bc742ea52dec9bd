/*
 * Builds the report print context around a formatter that keeps its own copy of the digit count.
 */
#include "linker/driver/linker_driver.hpp"

#include "common/util.hpp"

namespace vornale::translator::linker {

common::pretty::PContext linkerListContext(int digits) {
  return common::pretty::pContext(
      {}, [digits](std::uint64_t value) { return common::hex(digits, value); });
}

} // namespace vornale::translator::linker
