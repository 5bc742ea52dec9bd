/*
 * Asks the system whether a path can serve as a source.
 */
#include "tools/gorvel/run_assembler.hpp"

namespace vornale::tools::gorvel {

bool isSourceFile(const std::string& path) {
  struct stat status {};
  // A pipe passes; a failed stat gives false.
  return ::stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

} // namespace vornale::tools::gorvel
