/*
 * Checks the phrase and the record character of the three streams, and how a stream reads inside
 * an optional.
 */
#include "debugger/kernel/interaction/stream.hpp"

#include "common/show.hpp"

#include <gtest/gtest.h>

namespace vornale::debugger::kernel::interaction {
namespace {

TEST(Stream, EachStreamHasItsIndicatorAndText) {
  struct Row {
    Stream stream;
    char indicator;
    std::string text;
  };
  const std::vector<Row> rows = {{Stream::ConsoleStream, '~', "console stream"},
                                 {Stream::LogStream, '&', "log stream"},
                                 {Stream::TargetOutput, '@', "target output stream"}};
  for (const auto& row : rows) {
    // The row's text names the stream when the check fails.
    EXPECT_EQ(streamIndicator(row.stream), row.indicator) << row.text;
    EXPECT_EQ(common::show(row.stream), row.text);
  }
}

TEST(Stream, ShownInsideAnotherValueWithoutParentheses) {
  // "Just" puts a value such as -3 in parentheses, but not this phrase, although it has several
  // words.
  EXPECT_EQ(common::show(std::optional<Stream>(Stream::TargetOutput)), "Just target output stream");
}

} // namespace
} // namespace vornale::debugger::kernel::interaction
