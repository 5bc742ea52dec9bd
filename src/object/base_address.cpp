/*
 * Derives each symbol from the kind's EnumInfo name, so both change together.
 */
#include "object/base_address.hpp"

#include <string>

namespace vornale::translator {

common::Symbol baseAddressSymbol(BaseAddress kind) {
  return common::intern("_" + std::string(common::enumName(kind)));
}

} // namespace vornale::translator
