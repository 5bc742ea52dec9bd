/*
 * Checks the text forms of MyException, the alternative that each raising function stores, and
 * that other exceptions are not taken for it. The raising tests go through caughtToolException,
 * which catches by the standard base class and then asks for the dynamic type, as a general
 * handler would.
 */
#include "common/exception.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vornale::common {
namespace {

// What a handler for failures of every kind sees: the tool exception when
// the failure is one, nothing otherwise.
std::optional<MyException> caughtToolException(auto&& raise) {
  try {
    raise();
  } catch (const std::exception& e) {
    // Catching by reference keeps the dynamic type, without which the cast would find nothing. The
    // copy returned outlives the handler.
    if (const auto* tool = dynamic_cast<const MyException*>(&e))
      return *tool;
  }
  return std::nullopt;
}

TEST(Exception, TextForms) {
  struct Case {
    MyException exception;
    std::string text;
  };
  // The checks after the loop pick cases by index (1, 2 and 4), so a new case belongs at the end.
  const Case cases[] = {
      {MyException(InternalError{""}), "internal error: "},
      {MyException(InternalError{"bad state"}), "internal error: bad state"},
      {MyException(FatalError{std::nullopt, "m"}), "fatal error: m"},
      {MyException(FatalError{Pos<>{"a", 3, 9}, "m"}), "a:3:  fatal error: m"},
      {MyException(BursThrow{"just this"}), "just this"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(show(c.exception), c.text);
    EXPECT_EQ(showPrec(11, c.exception), c.text);
    EXPECT_EQ(std::string(c.exception.what()), c.text);
  }
  // Starts with text already in the string to show that shows appends and leaves what was there.
  std::string withRest = "> ";
  shows(withRest, 0, cases[2].exception);
  withRest += "<";
  EXPECT_EQ(withRest, "> fatal error: m<");
  EXPECT_EQ(show(std::vector<MyException>{cases[1].exception, cases[4].exception}),
            "[internal error: bad state,just this]");
}

TEST(Exception, RaisersThrowTheToolException) {
  const auto internal = caughtToolException([] { internalError("x"); });
  ASSERT_TRUE(internal);
  EXPECT_TRUE(std::holds_alternative<InternalError>(internal->alternative()));
  EXPECT_EQ(show(*internal), "internal error: x");

  const auto fatal = caughtToolException([] { fatalError(Pos<>{"f.s", 12, 1}, "cannot go on"); });
  ASSERT_TRUE(fatal);
  // std::get throws if another alternative is held, so this line also checks the kind of failure.
  const auto& alternative = std::get<FatalError>(fatal->alternative());
  EXPECT_EQ(alternative.position, (Pos<>{"f.s", 12, 1}));
  // The stored message has no prefix; "fatal error: " and the position appear only in the text
  // form.
  EXPECT_EQ(alternative.message, "cannot go on");
  EXPECT_EQ(show(*fatal), "f.s:12:  fatal error: cannot go on");

  const auto selector = caughtToolException([] { noMatchInRecordSelector("_cu_name"); });
  ASSERT_TRUE(selector);
  EXPECT_TRUE(std::holds_alternative<InternalError>(selector->alternative()));
  EXPECT_EQ(show(*selector), "internal error: No match in record selector _cu_name");
}

TEST(Exception, OtherFailuresAreNotToolExceptions) {
  EXPECT_FALSE(caughtToolException([] { throw ProgramError("toEnum{X}: tag (9)"); }));
  // The text reads like an internal error, but only the type counts: the cast fails and the result
  // is empty.
  EXPECT_FALSE(caughtToolException([] { throw std::runtime_error("internal error: x"); }));
}

// A function that returns a value can end in a raise without a return.
int valueOrInternalError(bool ok) {
  if (ok)
    return 1;
  // No return follows because internalError is declared [[noreturn]]; without that, the compiler
  // could warn that control reaches the end of a function that returns a value.
  internalError("no value");
}

TEST(Exception, RaisersNeverReturn) {
  EXPECT_EQ(valueOrInternalError(true), 1);
  EXPECT_THROW(valueOrInternalError(false), MyException);
}

} // namespace
} // namespace vornale::common
