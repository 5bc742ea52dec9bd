#include "translator/compiler/failure.hpp"

#include "common/exception.hpp"

#include <string>
#include <utility>

namespace vornale::translator::compiler {

namespace {

std::string nonExhaustiveText(std::string_view location, std::string_view construct) {
  std::string message(location);
  message += ": Non-exhaustive patterns in ";
  message += construct;
  return message;
}

} // namespace

void nonExhaustive(std::string_view location, std::string_view construct) {
  common::internalError(nonExhaustiveText(location, construct) + '\n');
}

void nonExhaustiveNoLineBreak(std::string_view location, std::string_view construct) {
  common::internalError(nonExhaustiveText(location, construct));
}

void patternFailure(std::string_view location, std::string_view pattern) {
  std::string message(location);
  message += ": Irrefutable pattern failed for pattern ";
  message += pattern;
  common::internalError(std::move(message));
}

} // namespace vornale::translator::compiler
