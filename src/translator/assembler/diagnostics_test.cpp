/*
 * Checks the exact bytes of printed diagnostics, the limit and the removal of repeats for errors,
 * and the sort order. The `diag` helper fills in text, column and file, so a test names just what
 * matters to it.
 */
#include "translator/assembler/diagnostics.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vornale::translator::assembler {
namespace {

Diagnostic diag(std::int64_t line, std::string message, std::string text = "\tnop",
                std::int64_t column = 1, std::string file = "prog.s") {
  return {{{std::move(file), line, column}, std::move(text)}, std::move(message)};
}

TEST(AssemblerDiagnostics, ShowPositionMessageAndSourceLine) {
  EXPECT_EQ(reportAsmDiag("", diag(12, "abc", "\tfoo 1")), "prog.s:12: abc\n\tfoo 1\n");
  EXPECT_EQ(reportAsmDiag("Warning: ", diag(12, "abc", "")), "prog.s:12: Warning: abc\n\n");
  // The lone byte FF is not valid UTF-8 and comes out as the three bytes of U+FFFD.
  EXPECT_EQ(reportAsmDiag("", diag(1, "bad", "a\xFF")), "prog.s:1: bad\na\xEF\xBF\xBD\n");
}

TEST(AssemblerDiagnostics, PrintEachErrorOnceAtItsFirstPlace) {
  // The last entry differs from the first in its column alone. The column is not printed, so the
  // output shows the same text twice although the two are distinct errors.
  const std::vector<Diagnostic> errors = {diag(1, "a"), diag(1, "a"), diag(2, "b"), diag(1, "a"),
                                          diag(1, "a", "\tnop", 5)};
  std::ostringstream out;
  EXPECT_EQ(reportErrors(out, errors), 3u);
  EXPECT_EQ(out.str(), "prog.s:1: a\n\tnop\n\nprog.s:2: b\n\tnop\n\nprog.s:1: a\n\tnop\n\n");
}

TEST(AssemblerDiagnostics, PrintAtMostFiftyErrors) {
  std::vector<Diagnostic> errors;
  for (std::int64_t line = 1; line <= 60; ++line)
    errors.push_back(diag(line, "e"));
  std::ostringstream out;
  EXPECT_EQ(reportErrors(out, errors), 50u);
  EXPECT_NE(out.str().find("prog.s:50: e\n"), std::string::npos);
  EXPECT_EQ(out.str().find("prog.s:51: e\n"), std::string::npos);
}

TEST(AssemblerDiagnostics, PrintEveryWarningRepeatsIncluded) {
  std::ostringstream out;
  // The same list given to `reportErrors` would print one entry.
  reportWarnings(out, {diag(3, "w"), diag(3, "w")});
  EXPECT_EQ(out.str(), "prog.s:3: Warning: w\n\tnop\n\nprog.s:3: Warning: w\n\tnop\n\n");
}

TEST(AssemblerDiagnostics, SortByFileLineAndColumnKeepingTiesInOrder) {
  const std::vector<Diagnostic> sorted = sortedByPosition(
      {diag(10, "x"), diag(2, "y", "", 4), diag(2, "z", "", 4), diag(2, "w", "", 1),
       diag(1, "v", "", 1, "z.s"), diag(99, "u", "", 1, "a.s")});
  std::vector<std::string> messages;
  for (const Diagnostic& d : sorted)
    messages.push_back(d.second);
  EXPECT_EQ(messages, (std::vector<std::string>{"u", "w", "y", "z", "x", "v"}));
}

} // namespace
} // namespace vornale::translator::assembler
