// The function HELLO of README.md's first module, run on the simulated
// calculator as the README shows it without the operating system: stop
// after the first instruction, move the program counter to HELLO and run
// it to its return. The display then reads HELLO, as a Lua script reads it
// (the text the calculator front end is sent too).

#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace first_module_display_test {
namespace {

// The line of the example's `rtn`, so that the breakpoint follows the
// source.
int returnLine(const std::string& source) {
  std::ifstream in(source);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number)
    if (line.find(" rtn") != std::string::npos && line.find(';') == std::string::npos)
      return number;
  return 0;
}

TEST(FirstModuleDisplay, HelloShowsHelloInTheDisplay) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("first-module-display-");
  const std::string source = checkoutPath("examples/morkin/hello.s");
  const int rtn = returnLine(source);
  ASSERT_GT(rtn, 0) << source;
  ASSERT_EQ(home.run("gorvel", {"-g", source}).status, 0);
  ASSERT_EQ(home.run("quenlo", {checkoutPath("examples/quenlo/hypot.rpn")}).status, 0);
  const Outcome linked =
      home.run("morkin", {"-g", "hello.o", "hypot.o", checkoutPath("examples/morkin/hello.scm"),
                          checkoutPath("examples/morkin/hello.moddesc")});
  ASSERT_EQ(linked.status, 0) << linked.err;
  home.write("display.lua",
             "local lcd = (require \"db\"):readLCD()\n"
             "print(\"display \" .. tostring(lcd.on) .. \" [\" .. (lcd.ascii or \"\") "
             ".. \"]\")\n");

  const std::vector<std::string> commands{
      "break *1",          "run",
      "print $pc = HELLO", "break hello.s:" + std::to_string(rtn),
      "continue",          "source display.lua"};
  const Outcome session = batchSession(home, (home / "hello.elf").string(), commands);
  ASSERT_EQ(session.status, 0) << session.err;
  const std::vector<std::string> answers = answersByCommand(session.out, commands);
  ASSERT_EQ(answers.size(), commands.size()) << session.out;
  EXPECT_NE(answers[4].find("hello.s:" + std::to_string(rtn)), std::string::npos)
      << "stopped at the return: " << answers[4];
  EXPECT_EQ(answers[5].rfind("display true [HELLO       ]\n", 0), 0u)
      << "the display on, HELLO at its left end: " << session.out;
}

} // namespace
} // namespace first_module_display_test
} // namespace vornale::e2e
