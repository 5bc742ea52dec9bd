/*
 * Prints the given lines to standard error and flushes once after the last one.
 */
#include "linker/driver/link_completion.hpp"

#include <iostream>

namespace vornale::translator::linker {

void writeErrorLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    std::cerr << line << '\n';
  std::cerr << std::flush;
}

} // namespace vornale::translator::linker
