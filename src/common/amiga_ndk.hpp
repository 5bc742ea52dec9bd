#pragma once
// Where the toolchain keeps its copy of the Amiga NDK.

#include <string>
#include <string_view>

namespace vornale::common {

// The install root joined with contrib/Amiga-NDK.
std::string amigaNDK(std::string_view installRoot);

} // namespace vornale::common
