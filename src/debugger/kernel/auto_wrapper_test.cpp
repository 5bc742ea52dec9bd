/*
 * Checks that an automatic setting shows as "auto" yet still yields its value, that an explicit
 * one shows as that value, and that lists of settings use the same texts.
 */
#include "debugger/kernel/auto_wrapper.hpp"

#include "common/clang/endian.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::kernel {
namespace auto_wrapper_test {
namespace {

using translator::clang::Endian;

TEST(AutoWrapper, AutoShowsAutoAndKeepsItsValue) {
  const AutoWrapper<std::int64_t> negative = Auto<std::int64_t>{-5};
  EXPECT_EQ(common::showPrec(11, negative), "auto");
  EXPECT_EQ(wrapperValue(negative), -5);
  const AutoWrapper<std::string> text = Auto<std::string>{"x"};
  EXPECT_EQ(common::show(text), "auto");
  EXPECT_EQ(wrapperValue(text), "x");
}

TEST(AutoWrapper, ExplicitShowsAsItsValue) {
  const AutoWrapper<std::int64_t> negative = Explicit<std::int64_t>{-5};
  // At precedence 11 a bare negative number would normally be parenthesised; the wrapper shows its
  // value at precedence 0, so the result is "-5" and not "(-5)".
  EXPECT_EQ(common::showPrec(11, negative), "-5");
  EXPECT_EQ(wrapperValue(negative), -5);
  // The embedded quote shows that the text goes through the value's own display, with whatever
  // quoting that applies, and is not appended raw.
  const AutoWrapper<std::string> text = Explicit<std::string>{"a\"b"};
  EXPECT_EQ(common::show(text), common::show(std::string("a\"b")));
  const AutoWrapper<Endian> endian = Explicit<Endian>{Endian::BigEndian};
  EXPECT_EQ(common::show(endian), common::show(Endian::BigEndian));
}

TEST(AutoWrapper, ListsShowTheirElements) {
  const std::vector<AutoWrapper<std::int64_t>> settings = {Auto<std::int64_t>{1},
                                                           Explicit<std::int64_t>{-2}};
  EXPECT_EQ(common::show(settings), "[auto,-2]");
}

} // namespace
} // namespace auto_wrapper_test
} // namespace vornale::debugger::kernel
