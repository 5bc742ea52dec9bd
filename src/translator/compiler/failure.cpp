/*
 * Builds each message by appending to a copy of the location and passes it to
 * common::internalError, which must not return, because both functions are declared [[noreturn]].
 */
#include "translator/compiler/failure.hpp"

#include "common/exception.hpp"

#include <string>
#include <utility>

namespace vornale::translator::compiler {

void nonExhaustive(std::string_view location, std::string_view construct) {
  std::string message(location);
  message += ": Non-exhaustive patterns in ";
  message += construct;
  common::internalError(std::move(message));
}

void patternFailure(std::string_view location, std::string_view pattern) {
  std::string message(location);
  message += ": Irrefutable pattern failed for pattern ";
  message += pattern;
  common::internalError(std::move(message));
}

} // namespace vornale::translator::compiler
