// Going on from an address that holds a breakpoint first executes the
// instruction there, also when the program was moved there rather than
// stopped by the breakpoint; a start from the beginning stops at it again.

#include "counting_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace resume_at_breakpoint_test {
namespace {

using Strings = std::vector<std::string>;

// Stopped at inc, entered from addtwo's first call (which returns to word
// 0xd, line 14), the program is moved to ZEROX, inc's return, which holds
// breakpoint 2. Each way of going on executes that return: stepi and next
// stop at 0xd in addtwo; continue runs on to addtwo's second call of inc
// and stops at breakpoint 1.
TEST(ResumeAtBreakpoint, EachWayOfGoingOnExecutesTheInstructionUnderTheBreakpoint) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("resume-at-breakpoint-");
  const std::string program = buildCountingProgram(home);
  const struct {
    std::string resume;
    std::string report;
    std::string frame;
  } cases[] = {
      {"stepi", "0x000d in addtwo() at count.s:14\n", "#0 0x000d in addtwo() at count.s:14\n"},
      {"next", "-> 14 ", "#0 0x000d in addtwo() at count.s:14\n"},
      {"continue", "program hit breakpoint 1\n", "#0 0x0010 in inc() at count.s:16\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resume);
    const Strings commands{"break inc", "run", "break ZEROX", "print $pc = ZEROX", c.resume, "bt"};
    const Outcome outcome = batchSession(home, program, commands);
    const Strings answers = answersByCommand(outcome.out, commands);
    ASSERT_EQ(answers.size(), commands.size());
    EXPECT_EQ(answers[4].find("breakpoint 2"), std::string::npos) << outcome.out;
    EXPECT_NE(answers[4].find(c.report), std::string::npos) << outcome.out;
    EXPECT_EQ(answers[5].rfind(c.frame, 0), 0u) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

// A run from the beginning arrives at the first address anew: a breakpoint
// there stops each run, also the one that restarts the program stopped at
// it.
TEST(ResumeAtBreakpoint, ARestartStopsAtABreakpointOnItsFirstAddressAgain) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("restart-at-breakpoint-");
  const std::string program = buildCountingProgram(home);
  const Strings commands{"break *0", "run", "run", "info breakpoints"};
  const Outcome outcome = batchSession(home, program, commands);
  const Strings answers = answersByCommand(outcome.out, commands);
  ASSERT_EQ(answers.size(), commands.size()) << outcome.out;
  for (const std::size_t run : {1, 2})
    EXPECT_NE(answers[run].find("program hit breakpoint 1\n"), std::string::npos) << outcome.out;
  EXPECT_NE(answers[3].find("breakpoint already hit 2 times"), std::string::npos) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

} // namespace
} // namespace resume_at_breakpoint_test
} // namespace vornale::e2e
