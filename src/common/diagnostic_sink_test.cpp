/*
 * Checks that nested scopes redirect lines and hand back the earlier sink, and that with no scope
 * alive a line reaches standard error with a newline added.
 */
#include "common/diagnostic_sink.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::common {
namespace {

TEST(DiagnosticSink, ALineGoesToTheSinkInPlaceAndTheEarlierSinkComesBack) {
  std::vector<std::string> outer;
  std::vector<std::string> inner;
  {
    const ScopedDiagnosticSink first([&](std::string_view line) { outer.emplace_back(line); });
    reportDiagnostic("one");
    {
      const ScopedDiagnosticSink second([&](std::string_view line) { inner.emplace_back(line); });
      reportDiagnostic("two");
    }
    // The inner scope has ended, so the first sink is current again: outer gets "three" but never
    // "two".
    reportDiagnostic("three");
  }
  EXPECT_EQ(outer, (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(inner, std::vector<std::string>{"two"});
}

TEST(DiagnosticSink, StandardErrorWithoutASinkOfItsOwn) {
  ::testing::internal::CaptureStderr();
  reportDiagnostic("bad DWARF: x");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "bad DWARF: x\n");
}

} // namespace
} // namespace vornale::common
