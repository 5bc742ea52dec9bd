// The function named for a stop, in the stop report and in `bt`: the
// nearest function symbol at or before the stop, a local one included (an
// assembler label that is not public, an RPN program's global label).

#include "counting_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace stop_names_test {
namespace {

using Strings = std::vector<std::string>;

// Each stop's report ends with the location line, and `bt` shows the same
// place as frame 0.
void expectStopNamed(const Outcome& outcome, const Strings& commands, const std::string& stop,
                     const std::string& where) {
  const Strings answers = answersByCommand(outcome.out, commands);
  const std::size_t stopAt = std::find(commands.begin(), commands.end(), stop) - commands.begin();
  ASSERT_LT(stopAt + 1, answers.size());
  EXPECT_NE(answers[stopAt].find("\n" + where), std::string::npos) << outcome.out;
  EXPECT_EQ(answers[stopAt + 1].rfind("#0 " + where, 0), 0u) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST(StopNames, AStopIsNamedByTheNearestFunctionSymbolLocalOrPublic) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("stop-names-");
  const std::string program = buildCountingProgram(home);
  const struct {
    const char* name;
    std::string breakpoint;
    std::string where;
  } cases[] = {
      {"the public main", "break main", "0x0002 in main() at count.s:6\n"},
      {"the local label LOOP", "break LOOP", "0x0007 in LOOP() at count.s:10\n"},
      {"inside the local inc", "break *0x13", "0x0013 in inc() at count.s:18\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Strings commands{c.breakpoint, "run", "bt"};
    expectStopNamed(batchSession(home, program, commands), commands, "run", c.where);
  }
}

// The module of tests/fixtures/morkin on page 8: its header takes words 0
// and 1, the entries of FA, HYPOT and SQ words 2 to 7, the table's end
// words 8 and 9, and the RPN section of hypot.o follows at 0x800a with its
// programs' labels HYPOT at offset 2 (0x800c) and SQ at 0x13 (0x801d).
// The public names next below them are the table entries, "FAT entry:
// HYPOT" and "FAT entry: SQ"; a stop in either program is named by its
// label. Each stop is one step from the fourth byte of a label's step,
// the key code 0, which the Nut runs as its no-operation.
TEST(StopNames, AStopInAnRpnProgramIsNamedByItsLabel) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("stop-names-rpn-");
  const std::string fixtures = fixturePath("");
  for (const char* name : {"hdr", "A"})
    ASSERT_EQ(home.run("gorvel", {"-g", fixtures + "morkin_module/" + name + ".s"}).status, 0);
  ASSERT_EQ(home.run("quenlo", {fixtures + "morkin/hypot.rpn"}).status, 0);
  const Outcome linked =
      home.run("morkin", {"-g", "-o", "rpn.elf", "hdr.o", "A.o", "hypot.o",
                          fixtures + "morkin/rules.scm", fixtures + "morkin/mod.moddesc"});
  ASSERT_EQ(linked.status, 0) << linked.err;
  const std::string program = (home / "rpn.elf").string();
  const struct {
    const char* name;
    std::string from;
    std::string where;
  } cases[] = {
      {"in HYPOT", "0x800f", "0x8010 in HYPOT() at "},
      {"in SQ", "0x8020", "0x8021 in SQ() at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Strings commands{"break *1", "run", "print $pc = " + c.from, "stepi", "bt"};
    expectStopNamed(batchSession(home, program, commands), commands, "stepi", c.where);
  }
}

} // namespace
} // namespace stop_names_test
} // namespace vornale::e2e
