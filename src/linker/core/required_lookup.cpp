#include "linker/core/required_lookup.hpp"

namespace vornale::translator::linker {

void requiredLookupFailed(std::string_view what, const std::source_location& where) {
  // The path from the source tree's root, whichever directory it was built in.
  std::string_view file = where.file_name();
  if (const auto root = file.rfind("src/"); root != std::string_view::npos)
    file.remove_prefix(root + 4);
  common::internalError("lookup of " + std::string(what) + " failed at " + std::string(file) + ":" +
                        std::to_string(where.line()) + ":" + std::to_string(where.column()));
}

} // namespace vornale::translator::linker
