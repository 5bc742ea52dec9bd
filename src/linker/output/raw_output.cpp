/*
 * Raises an internal error naming the writer unless it was given exactly one memory, so that
 * dumpRawProgram may read the front element.
 */
#include "linker/output/raw_output.hpp"

#include "common/exception.hpp"

#include <string>

namespace vornale::translator::linker {

void requireOneMemory(std::size_t count, std::string_view writer) {
  if (count != 1)
    common::internalError(std::string(writer) + ": expected exactly one memory, given " +
                          std::to_string(count));
}

} // namespace vornale::translator::linker
