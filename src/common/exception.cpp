/*
 * Builds MyException and the functions that raise it. The text form is composed once, at
 * construction, so what() and showsPrec only read a stored string.
 */
#include "common/exception.hpp"

#include "common/overloaded.hpp"

namespace vornale::common {

namespace {

std::string textOf(const MyException::Alternative& alternative) {
  return std::visit(overloaded{
                        [](const InternalError& e) { return "internal error: " + e.message; },
                        [](const FatalError& e) {
                          if (!e.position)
                            return "fatal error: " + e.message;
                          // The position's own text ends in a space, which together with the one
                          // here gives the two spaces of "a:3:  fatal error: m".
                          return showDiagPosition(*e.position) + " fatal error: " + e.message;
                        },
                        [](const BursThrow& e) { return e.message; },
                    },
                    alternative);
}

} // namespace

MyException::MyException(Alternative alternative) {
  // Must come before the next line, which moves the strings out of the alternative.
  std::string text = textOf(alternative);
  state_ = std::make_shared<const State>(State{std::move(alternative), std::move(text)});
}

void internalError(std::string message) { throw MyException(InternalError{std::move(message)}); }

void noMatchInRecordSelector(std::string_view field) {
  internalError("No match in record selector " + std::string(field));
}

void fatalError(std::optional<Pos<>> position, std::string message) {
  throw MyException(FatalError{std::move(position), std::move(message)});
}

// The precedence is ignored, so the text is the same inside any context.
void showsPrec(std::string& out, int, const MyException& e) { out += e.what(); }

} // namespace vornale::common
