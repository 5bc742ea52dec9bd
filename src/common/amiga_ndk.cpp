#include "common/amiga_ndk.hpp"

#include "common/configuration.hpp"

namespace vornale::common {

std::string amigaNDK(std::string_view installRoot) {
  return joinPath(joinPath(installRoot, "contrib"), "Amiga-NDK");
}

} // namespace vornale::common
