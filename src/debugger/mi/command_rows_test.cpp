// The rows of the MI command table that read arguments: the command each
// line decodes to, with the contexts its options give the token, or the
// line's error text.

#include "common/overloaded.hpp"
#include "common/show.hpp"
#include "debugger/kernel/interaction/command_test_support.hpp"
#include "debugger/mi/decoder_test_support.hpp"
#include "debugger/target/description.hpp"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::command_rows_test {
namespace {

// An empty target and no console commands.
const console::ConsoleCommandTree noConsoleCommands{};

std::string decoded(std::string_view line) {
  return test::decodedLine(test::plainDecoder(), noConsoleCommands, line);
}

void expectRows(const std::vector<test::DecodedRow>& rows) {
  test::expectDecoded(test::plainDecoder(), noConsoleCommands, rows);
}

// What every line of a command that admits no extra option expects after
// its arguments.
const std::string commonOptionsOrEnd =
    "\"--frame\", \"--thread\", \"--thread-group\" or end of input";

// A low frame read at the end of the line, and no high frame.
const std::string highFrameMissing =
    "unexpected end of input, expecting decimal integer or the rest of decimal integer";

TEST(MIExecutionRows, DecodeCountsFlagsAndProgramArguments) {
  expectRows({
      {"exec-run --thread-group i1 --all", "Run \"\" [] True | inferior i1"},
      {"exec-run --all --thread-group i1", "Run \"\" [] True | inferior i1"},
      {"exec-run", "Run \"\" [] False"},
      {"exec-run prog", "error: unexpected 'p', expecting \"--all\", " + commonOptionsOrEnd},
      {"exec-step", "Step 1"},
      {"exec-step 3", "Step 3"},
      {"exec-next 0", "Next 0"},
      {"exec-step-instruction 0x10", "StepInstruction 16"},
      {"exec-next-instruction", "NextInstruction 1"},
      {"exec-step 3 --thread 2", "Step 3 | thread id 2"},
      {"exec-step --thread 2 3", "Step 3 | thread id 2"},
      {"exec-step --all",
       "error: unexpected '-', expecting \"--frame\", \"--thread\", \"--thread-group\", '0', "
       "end of input or integer"},
      {"exec-step 1 2", "error: unexpected '2', expecting " + commonOptionsOrEnd},
      {"exec-continue --all", "Continue True"},
      {"exec-interrupt", "Interrupt False"},
      {"exec-arguments", "ProgramArguments []"},
      {"exec-arguments -v \"a b\" x", "ProgramArguments [\"-v\",\"a b\",\"x\"]"},
      // Words after the first argument are arguments, options included.
      {"exec-arguments a --thread 1", "ProgramArguments [\"a\",\"--thread\",\"1\"]"},
      {"exec-arguments --thread 1 a", "ProgramArguments [\"a\"] | thread id 1"},
      {"exec-arguments \"ab\"cd", "ProgramArguments [\"ab\",\"cd\"]"},
      {"exec-arguments a\"b", "ProgramArguments [\"a\\\"b\"]"},
      {"exec-arguments \"ab", "error: unexpected end of input, expecting '\"' or '\\'"},
      {"exec-arguments --frame x", "error: unexpected 'x', expecting decimal integer"},
      {"exec-abort x", "error: unexpected 'x', expecting " + commonOptionsOrEnd},
  });
}

TEST(MIBreakpointNumberRows, DecodeListsInOrderAndTwoNumbersForBreakAfter) {
  expectRows({
      {"break-enable 3 1 3", "BreakEnable True [3,1,3] refusing"},
      {"break-disable 2", "BreakEnable False [2] refusing"},
      {"break-enable", "BreakEnable True [] refusing"},
      {"break-delete", "BreakDelete [] refusing"},
      {"break-delete 1,2", "error: unexpected ',', expecting \"--frame\", \"--thread\", "
                           "\"--thread-group\", breakpoint number or end of input"},
      {"break-delete 4 --thread 1", "BreakDelete [4] refusing | thread id 1"},
      {"break-delete --thread 1 4 5", "BreakDelete [4,5] refusing | thread id 1"},
      {"break-after 2 0", "Ignore 2 0"},
      {"break-after 2",
       "error: unexpected end of input, expecting '0', integer or the rest of breakpoint number"},
      {"break-after 2 5 7", "error: unexpected '7', expecting " + commonOptionsOrEnd},
      {"break-list 1", "error: unexpected '1', expecting " + commonOptionsOrEnd},
      {"break-list --all", "error: unexpected '-', expecting " + commonOptionsOrEnd},
  });
}

TEST(MIThreadRows, DecodeThreadNumbersAndGroups) {
  expectRows({
      {"thread-select 2 ", "ThreadSelect 2"},
      // Thread, group, frame and register numbers are decimal, as GDB reads
      // them: a leading 0 is no octal, a 0x no hexadecimal.
      {"thread-select 010", "ThreadSelect 10"},
      {"thread-select 0x2", "error: invalid number \"0x2\""},
      {"thread-info 010", "ThreadInfo (Just 10)"},
      {"list-thread-groups 010", "ListThreadGroups False Nothing [10]"},
      {"thread-select --thread 2 3", "ThreadSelect 3 | thread id 2"},
      {"thread-select -1", "error: unexpected '-', expecting \"--frame\", \"--thread\", "
                           "\"--thread-group\" or thread number"},
      {"thread-info", "ThreadInfo Nothing"},
      {"thread-info 3", "ThreadInfo (Just 3)"},
      {"thread-info x",
       "error: unexpected 'x', expecting \"--frame\", \"--thread\", \"--thread-group\", end of "
       "input or thread number"},
      {"list-thread-groups", "ListThreadGroups False Nothing []"},
      {"list-thread-groups --available --recurse 1 1 2", "ListThreadGroups True (Just 1) [1,2]"},
      {"list-thread-groups i1",
       "error: unexpected 'i', expecting \"--available\", \"--frame\", \"--recurse\", "
       "\"--thread\", \"--thread-group\", decimal integer or end of input"},
  });
}

TEST(MIStackRows, DecodeDepthsFrameRangesAndPrintValues) {
  expectRows({
      {"stack-info-depth 10", "StackInfoDepth (Just 10)"},
      {"stack-info-depth", "StackInfoDepth Nothing"},
      {"stack-info-frame", "StackInfoFrame Nothing Nothing"},
      {"stack-info-frame x", "error: unexpected 'x', expecting " + commonOptionsOrEnd},
      {"stack-list-frames 0 5", "StackListFrames False (Just (0,5))"},
      {"stack-list-frames 0 010", "StackListFrames False (Just (0,10))"},
      {"stack-list-frames 0 0x5", "error: invalid number \"0x5\""},
      {"stack-list-frames", "StackListFrames False Nothing"},
      {"stack-list-arguments", "StackListArguments SimpleValues False Nothing"},
      {"stack-list-arguments --skip-unavailable --no-values 5 7",
       "StackListArguments NoValues True (Just (5,7))"},
      // The options stand before the print values.
      {"stack-list-arguments --no-values --skip-unavailable 5 7",
       "error: unexpected '5', expecting \"--frame\", \"--no-frame-filters\", "
       "\"--skip-unavailable\", \"--thread\", \"--thread-group\" or end of input"},
      {"stack-list-arguments 1", "StackListArguments AllValues False Nothing"},
      {"stack-list-arguments 1 5 7", "StackListArguments AllValues False (Just (5,7))"},
      {"stack-list-arguments --no-frame-filters 1 5 7",
       "StackListArguments AllValues False (Just (5,7))"},
      // The print-values number stands once, before the range: a number
      // after it is the low frame.
      {"stack-list-arguments 1 0 3", "StackListArguments AllValues False (Just (0,3))"},
      {"stack-list-arguments 0 0 5", "StackListArguments NoValues False (Just (0,5))"},
      {"stack-list-arguments 1 2 5 7",
       "error: unexpected '7', expecting \"--frame\", \"--no-frame-filters\", "
       "\"--skip-unavailable\", \"--thread\", \"--thread-group\" or end of input"},
      {"stack-list-arguments 01 5 7", "StackListArguments AllValues False (Just (5,7))"},
      {"stack-list-arguments 1 9 3", "StackListArguments AllValues False (Just (9,3))"},
      // The print-values entries take a bare 0, 1 or 2 before the range.
      {"stack-list-arguments 2 5", "error: " + highFrameMissing},
      {"stack-list-arguments 0x10 5",
       "error: unexpected 'x', expecting \"--frame\", \"--no-frame-filters\", "
       "\"--skip-unavailable\", \"--thread\", \"--thread-group\", decimal integer, end of input "
       "or the rest of print-values"},
      {"stack-list-arguments -1 5",
       "error: unexpected '-', expecting \"--frame\", \"--no-frame-filters\", "
       "\"--skip-unavailable\", \"--thread\", \"--thread-group\", decimal integer, end of input "
       "or print-values"},
      // Options after the range reach the token only; the print values
      // stand before it.
      {"stack-list-arguments 5 7 --skip-unavailable",
       "StackListArguments SimpleValues False (Just (5,7))"},
      {"stack-list-arguments 5 7 --thread 2",
       "StackListArguments SimpleValues False (Just (5,7)) | thread id 2"},
      // After the range no number is read.
      {"stack-list-arguments 5 7 9",
       "error: unexpected '9', expecting \"--frame\", \"--no-frame-filters\", "
       "\"--skip-unavailable\", \"--thread\", \"--thread-group\" or end of input"},
      {"stack-list-arguments 5 7 1",
       "error: unexpected '1', expecting \"--frame\", \"--no-frame-filters\", "
       "\"--skip-unavailable\", \"--thread\", \"--thread-group\" or end of input"},
      {"stack-list-locals", "StackListVariables False SimpleValues False"},
      {"stack-list-locals 1", "StackListVariables False AllValues False"},
      {"stack-list-locals 5 7", "error: unexpected '5', expecting end of input"},
      {"stack-list-variables --all-values --skip-unavailable",
       "StackListVariables True AllValues True"},
  });
}

// Three failure texts worked out by hand from the rules of choices, hints
// and labels.
TEST(MIRowFailures, NameWhatWasExpectedWhereTheArgumentsEnded) {
  // The breakpoint number fails at the end without consuming: its label
  // replaces decint's expected items. The leading options, which read
  // nothing, leave their three words as hints.
  EXPECT_EQ(decoded("break-after"),
            "error: unexpected end of input, expecting \"--frame\", \"--thread\", "
            "\"--thread-group\" or breakpoint number");
  // The same for the thread number of thread-select.
  EXPECT_EQ(decoded("thread-select"),
            "error: unexpected end of input, expecting \"--frame\", \"--thread\", "
            "\"--thread-group\" or thread number");
  // The low frame has been read, so the range fails after consuming input.
  // The high frame's decint fails at the end, expecting '0' or an integer,
  // and the low frame, with no blank after it, leaves the hint that its
  // integer could go on.
  EXPECT_EQ(decoded("stack-list-frames 3"), "error: " + highFrameMissing);
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi::command_rows_test
