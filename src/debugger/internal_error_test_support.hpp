#pragma once
// For tests: the message of the internal error that an action raises.

#include "common/exception.hpp"

#include <optional>
#include <string>
#include <variant>

namespace vornale::debugger {

// The message of the internal error that `action` raises; nothing when it
// raises none. Any other failure passes.
template <typename F> std::optional<std::string> internalErrorOf(F&& action) {
  try {
    action();
  } catch (const common::MyException& e) {
    if (const auto* internal = std::get_if<common::InternalError>(&e.alternative()))
      return internal->message;
    throw;
  }
  return std::nullopt;
}

} // namespace vornale::debugger
