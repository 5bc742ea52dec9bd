#pragma once
// A value that may have failed to form: the value, or the text of why it
// could not be formed. Reading a failed one raises an internal error with
// that text, so one broken value leaves the record holding it usable.

#include "common/exception.hpp"

#include <expected>
#include <string>
#include <utility>

namespace vornale::translator::compiler {

template <typename T> class Fallible {
public:
  Fallible(T value) : value_(std::move(value)) {}
  Fallible(std::expected<T, std::string> value) : value_(std::move(value)) {}

  static Fallible failure(std::string text) { return Fallible(std::unexpected(std::move(text))); }

  // The value; a failure raises "internal error: " and its text.
  const T& get() const {
    if (!value_)
      common::internalError(value_.error());
    return *value_;
  }

private:
  std::expected<T, std::string> value_;
};

} // namespace vornale::translator::compiler
