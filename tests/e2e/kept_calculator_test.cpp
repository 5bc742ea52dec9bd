// `run` starts the processor at address 0 as the calculator wakes from off,
// with no key down: a calculator whose memory is kept starts off and waits
// for ON, in a restart of the session and in a new session on the state
// file. The program stands in for the calculator's operating system at its
// wake-up (tests/fixtures/kept_calculator/os.s): a new calculator marks its
// memory and turns the display on (`on`), a kept one without a key down
// powers off again (`off`), and one woken with ON down turns the display on.

#include "run_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace kept_calculator_test {
namespace {

// Whether the answer of a run is its stop at the label.
bool stopsAt(const std::string& answer, const std::string& label) {
  return answer.find("program hit breakpoint") != std::string::npos &&
         answer.find(" in " + label + "() at ") != std::string::npos;
}

TEST(KeptCalculator, ARunStartsWithoutAKeyAndAKeptCalculatorWaitsForOn) {
  if (!tavrelRunsSessions())
    GTEST_SKIP() << "tavrel runs no sessions yet";
  const ScratchDirectory home("kept-calculator-");
  const Outcome assembled = home.run("gorvel", {"-g", fixturePath("kept_calculator/os.s")});
  ASSERT_EQ(assembled.status, 0) << assembled.err;
  const Outcome linked =
      home.run("morkin", {"-g", "-o", "os.elf", "os.o", checkoutPath("examples/tavrel/demo.scm"),
                          checkoutPath("examples/tavrel/demo.moddesc")});
  ASSERT_EQ(linked.status, 0) << linked.err;
  const std::string program = (home / "os.elf").string();
  // ON pressed on a calculator that is off turns it on: the script goes on
  // from the stop at `off`, waits for the power-off (which leaves the pc at
  // 0, read once the calculator sleeps: the registers of one that runs
  // toward it are refused; a key pressed while the debugger holds the
  // calculator is dropped) and presses ON.
  home.write("on.lua", "local db = require \"db\"\n"
                       "db:consoleCommand(\"continue\")\n"
                       "for i = 1, 200 do\n"
                       "  local read, pc = pcall(db.consoleCommand, db, \"output $pc\")\n"
                       "  if read and pc == \"0x0000\" then break end\n"
                       "  os.execute(\"sleep 0.05\")\n"
                       "end\n"
                       "db:keyPress(24)\n"
                       "local on = false\n"
                       "for i = 1, 200 do\n"
                       "  on = db:readLCD().on\n"
                       "  if on then break end\n"
                       "  os.execute(\"sleep 0.05\")\n"
                       "end\n"
                       "print(\"after ON on=\" .. tostring(on))\n");

  // A new calculator, then a restart in the same session.
  const std::vector<std::string> first = batchAnswers(
      home, program, {"break on", "break off", "run", "run", "delete", "source on.lua"});
  ASSERT_EQ(first.size(), 6u);
  EXPECT_TRUE(stopsAt(first[2], "on")) << first[2];
  EXPECT_TRUE(stopsAt(first[3], "off")) << first[3];
  EXPECT_EQ(first[5], "after ON on=true\n");

  // A new session on the state that the first one saved.
  const std::vector<std::string> second =
      batchAnswers(home, program, {"break off", "run", "delete", "source on.lua"});
  ASSERT_EQ(second.size(), 4u);
  EXPECT_TRUE(stopsAt(second[1], "off")) << second[1];
  EXPECT_EQ(second[3], "after ON on=true\n");
}

} // namespace
} // namespace kept_calculator_test
} // namespace vornale::e2e
