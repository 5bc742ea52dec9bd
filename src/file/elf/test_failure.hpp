#pragma once
// Test helpers: the failure a computation raises.

#include "common/exception.hpp"

#include <optional>
#include <string>

namespace vornale::file::elf::test_failure {

// The message of the internal error the computation raises; nothing when it
// raises none.
template <typename F> std::optional<std::string> internalMessage(F&& computation) {
  try {
    computation();
  } catch (const common::MyException& e) {
    if (const auto* internal = std::get_if<common::InternalError>(&e.alternative()))
      return internal->message;
  }
  return std::nullopt;
}

// The fatal error the computation raises; nothing when it raises none.
template <typename F> std::optional<common::FatalError> fatalError(F&& computation) {
  try {
    computation();
  } catch (const common::MyException& e) {
    if (const auto* fatal = std::get_if<common::FatalError>(&e.alternative()))
      return *fatal;
  }
  return std::nullopt;
}

} // namespace vornale::file::elf::test_failure
