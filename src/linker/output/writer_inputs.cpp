/*
 * Ends the link with a fatal error that names the memory whose start is not the program's entry
 * address.
 */
#include "linker/output/writer_inputs.hpp"

#include "common/exception.hpp"

namespace vornale::translator::linker {

void entryPointError(const std::string& memoryName) {
  common::fatalError(std::nullopt,
                     "program entry point needs to be at the first address in its memory '" +
                         memoryName + "'");
}

} // namespace vornale::translator::linker
