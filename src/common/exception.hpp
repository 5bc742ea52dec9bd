#pragma once
// The failure the toolchain's own code raises when it cannot go on: an
// internal error (a broken invariant of the toolchain), a fatal error (an
// unrecoverable problem with the input or the run, perhaps at a source
// position), or a message of its own. The batch programs' start-up catches
// it, prints its text form and "Terminating due to errors", and fails.

#include "common/loc.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vornale::common {

struct InternalError {
  std::string message;
};

struct FatalError {
  std::optional<Pos<>> position;
  std::string message;
};

struct BursThrow {
  std::string message;
};

class MyException : public std::exception {
public:
  using Alternative = std::variant<InternalError, FatalError, BursThrow>;

  explicit MyException(Alternative alternative);

  const Alternative& alternative() const noexcept { return state_->alternative; }

  // The text form.
  const char* what() const noexcept override { return state_->text.c_str(); }

private:
  // Shared so that copying the exception cannot fail.
  struct State {
    Alternative alternative;
    std::string text;
  };
  std::shared_ptr<const State> state_;
};

// Raise InternalError with the message.
[[noreturn]] void internalError(std::string message);

// Raise InternalError "No match in record selector FIELD": a read of a
// record's field on an alternative of its choice that has no such field.
[[noreturn]] void noMatchInRecordSelector(std::string_view field);

// Raise FatalError with the optional position and the message.
[[noreturn]] void fatalError(std::optional<Pos<>> position, std::string message);

// "internal error: m"; "fatal error: m", or with a position "file:line:  fatal
// error: m"; a BursThrow's message alone. Never parenthesised.
void showsPrec(std::string& out, int prec, const MyException& e);

} // namespace vornale::common
