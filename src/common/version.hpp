#pragma once
// The version number of the toolchain.

#include <string_view>

namespace vornale::common {

inline constexpr std::string_view version = "5.16";

} // namespace vornale::common
