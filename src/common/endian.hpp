#pragma once
// The display names of the byte orders, as options name and accept them.

#include "common/clang/endian.hpp"

#include <string_view>

namespace vornale::common {

// "little", "big" or "pdp"; UnknownEndian has none (an internal error).
std::string_view endianName(translator::clang::Endian endian);

} // namespace vornale::common
