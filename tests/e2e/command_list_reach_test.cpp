// A `commands N` line reaches every breakpoint that tavrel has, however it
// was made (an MI line, a console line in either front end, through
// `interpreter-exec` or plain, `tbreak`, a script's console command), on
// the demo's program: the list is kept, at the console as in an MI
// session, where the lines are written in one go as clients write them.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::e2e {
namespace command_list_reach_test {
namespace {

class CommandListReach : public ::testing::Test {
protected:
  void SetUp() override {
    program_ = buildDemoProgram(home_.home());
    home_.home().write("bp.lua", "local db = require \"db\"\n"
                                 "db:consoleCommand('break bump')\n");
  }

  Outcome run(std::vector<std::string> args, const std::string& input) const {
    args.push_back(program_);
    return home_.run(tavrelRun(std::move(args), input));
  }

  TavrelHome home_;
  std::string program_;
};

// Each way of making breakpoint 1 at `bump` (and, where a second line
// follows, breakpoint 2 at LOOP), in the session's own line form.
struct Making {
  std::string what;
  std::vector<std::string> lines;
};

TEST_F(CommandListReach, AnMISessionsCommandsFindsEveryBreakpointTheKernelHas) {
  const std::vector<Making> makings = {
      {"-break-insert", {"-break-insert bump", "-break-insert LOOP"}},
      {"a console break through interpreter-exec",
       {"-interpreter-exec console \"break bump\"", "-interpreter-exec console \"break LOOP\""}},
      {"a plain console break", {"break bump", "break LOOP"}},
      {"a console tbreak through interpreter-exec",
       {"-interpreter-exec console \"tbreak bump\"", "-interpreter-exec console \"tbreak LOOP\""}},
      {"a plain console tbreak", {"tbreak bump", "tbreak LOOP"}},
      {"-break-insert -t", {"-break-insert -t bump", "-break-insert -t LOOP"}},
      {"a script's break", {"-interpreter-exec console \"source bp.lua\"", "break LOOP"}},
  };
  for (const Making& making : makings) {
    // The list for the first breakpoint, then for the second.
    for (const std::string& number : {std::string("1"), std::string("2")}) {
      SCOPED_TRACE(making.what + ", commands " + number);
      std::string input;
      for (const std::string& line : making.lines)
        input += line + "\n";
      input += "7-interpreter-exec console \"commands " + number + "\"\necho X\\n\nend\n" +
               "8-break-list\n9-gdb-exit\n";
      const Outcome outcome = run({"-i", "mi", "--nx", "--disable-web-server", "--silent"}, input);
      EXPECT_EQ(outcome.out.find("undefined breakpoint"), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("7^done"), std::string::npos) << outcome.out;
      EXPECT_NE(outcome.out.find("=breakpoint-modified,bkpt={number=\"" + number + "\""),
                std::string::npos)
          << outcome.out;
      // Told once as it is modified, shown once by the listing.
      EXPECT_EQ(occurrences(outcome.out, "script=[\"echo X\\\\n\"]"), 2u) << outcome.out;
      EXPECT_NE(outcome.out.find("9^exit"), std::string::npos) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
  }
}

TEST_F(CommandListReach, TheConsolesCommandsFindsEveryBreakpointTheKernelHas) {
  const std::vector<Making> makings = {
      {"break", {"break bump", "break LOOP"}},
      {"tbreak", {"tbreak bump", "tbreak LOOP"}},
      {"an MI line", {"interpreter-exec mi \"-break-insert bump\"", "tbreak LOOP"}},
      {"a script's break", {"source bp.lua", "break LOOP"}},
  };
  for (const Making& making : makings)
    for (const std::string& number : {std::string("1"), std::string("2")}) {
      SCOPED_TRACE(making.what + ", commands " + number);
      std::string input;
      for (const std::string& line : making.lines)
        input += line + "\n";
      input += "commands " + number + "\necho X\\n\nend\ninfo breakpoints\nquit\n";
      const Outcome outcome = run({"--nx", "--disable-web-server"}, input);
      EXPECT_EQ(outcome.err, "") << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, "\n         echo X\\n"), 1u) << outcome.out;
      EXPECT_EQ(outcome.status, 0) << outcome.err;
    }
}

} // namespace
} // namespace command_list_reach_test
} // namespace vornale::e2e
