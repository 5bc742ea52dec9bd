// A console command that resumes the program, run through the machine
// interface, answers its token once: `-interpreter-exec console`, a bare
// console line and one nested in `-interpreter-exec mi`, from code without
// line rows (jx's XL, where a line step says that it runs to the function's
// return), from a line row (jx's F) and in the demo's bump; a breakpoint's
// list that steps answers no token of its own; a script's console line of
// the MI gives the line's one record. The text of a line step without
// line rows comes once, as console output ahead of the one `^running`, as
// GDB 13 gives it.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace mi_one_answer_test {
namespace {

using std::chrono::milliseconds;

// The result records of the output under the token (none: those without
// a token), in order.
std::vector<std::string> resultsUnder(const std::string& out, std::optional<int> token) {
  const std::string digits = token ? std::to_string(*token) : "";
  std::vector<std::string> results;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.starts_with(digits + "^"))
      results.push_back(line.substr(digits.size()));
  return results;
}

const std::string steppingUntilExit = "~\"Single stepping until exit from function XL,\\nwhich "
                                      "has no line number information.\\n\"";

class MIOneAnswer : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    demo_ = buildDemoProgram(dir_);
    for (const char* name : {"ja.s", "jb.s"})
      std::filesystem::copy_file(fixturePath(std::string("line_jump/") + name), dir_ / name);
    for (const std::vector<std::string>& step :
         {std::vector<std::string>{"gorvel", "ja.s"},
          {"gorvel", "-g", "jb.s"},
          {"morkin", "-g", "-o", "jx.elf", "ja.o", "jb.o", "demo.scm", "demo.moddesc"}}) {
      const Outcome done =
          dir_.run(step[0], std::vector<std::string>(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
    jx_ = (dir_ / "jx.elf").string();
  }

  Outcome session(const std::string& program, const std::vector<InputLine>& lines) const {
    const ScratchDirectory home("mi-one-answer-home");
    return runPaced({.home = home,
                     .args = {"-i", "mi", "--nx", "--disable-web-server", "--silent", program},
                     .input = lines,
                     .limit = std::chrono::seconds(20)});
  }

  const ScratchDirectory dir_{"mi-one-answer-"};
  std::string demo_;
  std::string jx_;
};

// Where the command starts: the breakpoints that stop the run there, and
// that end the command's own run, and whether a line step from there says
// that it runs to XL's return.
struct Place {
  std::string what;
  std::string program;
  std::string breakpoints;
  bool withoutRows;
};

TEST_F(MIOneAnswer, EachConsoleLineThatResumesGetsOneResultRecord) {
  const std::vector<Place> places = {
      {"code without line rows", jx_, "1-break-insert XL", true},
      {"a line row", jx_, "1-break-insert F\n2-break-insert XL", false},
      {"the demo's bump", demo_, "1-break-insert bump", false},
  };
  for (const Place& place : places)
    for (const std::string command :
         {"next", "step", "stepi", "nexti", "next 2", "step 2", "continue"})
      for (const bool nested : {false, true})
        for (const bool bare : {false, true}) {
          if (nested && bare)
            continue;
          const std::string line =
              nested
                  ? "50-interpreter-exec mi \"-interpreter-exec console \\\"" + command + "\\\"\""
              : bare ? "50" + command
                     : "50-interpreter-exec console \"" + command + "\"";
          SCOPED_TRACE(place.what + ": " + line);
          const Outcome outcome =
              session(place.program, {{place.breakpoints + "\n3-exec-run"},
                                      {line, "*stopped"},
                                      {.line = "60-data-evaluate-expression 6*7\n99-gdb-exit",
                                       .awaited = "*stopped",
                                       .awaitedTimes = 2}});
          ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
          const std::string& out = outcome.out;
          // The nested MI line answers without a token, its line under it.
          EXPECT_EQ(resultsUnder(out, 50), std::vector<std::string>{nested ? "^done" : "^running"})
              << out;
          EXPECT_EQ(resultsUnder(out, std::nullopt),
                    nested ? std::vector<std::string>{"^running"} : std::vector<std::string>{})
              << out;
          EXPECT_EQ(occurrences(out, "\n60^done,value=\"42\"\n"), 1u) << out;
          const bool says = place.withoutRows && !command.starts_with("stepi") &&
                            !command.starts_with("nexti") && command != "continue";
          EXPECT_EQ(occurrences(out, steppingUntilExit), says ? 1u : 0u) << out;
          if (says) {
            EXPECT_LT(out.find(steppingUntilExit), out.find(nested ? "\n^running" : "\n50^running"))
                << out;
          }
        }
}

// A breakpoint's list that steps, at its temporary breakpoint in XL or F:
// the list answers no token, the commands' line and the client's next line
// one each, and the step's text comes once. The step from XL runs on in XL's
// loop until the interrupt.
TEST_F(MIOneAnswer, AListsStepAnswersNoToken) {
  for (const std::string place : {"XL", "F"})
    for (const std::string step : {"next", "step", "stepi"}) {
      SCOPED_TRACE(place + ", " + step);
      const bool says = place == "XL" && step != "stepi";
      const Outcome outcome = session(
          jx_, {{"1-break-insert -t " + place + "\n2-interpreter-exec console \"commands 1\"\n" +
                 step + "\nend\n3-exec-run"},
                {.line = "4-exec-interrupt",
                 .awaited = "*running",
                 .pause = milliseconds(300),
                 .awaitedTimes = 2},
                {.line = "60-data-evaluate-expression 6*7\n99-gdb-exit", .awaited = "4^"}});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      const std::string& out = outcome.out;
      for (const int token : {1, 2, 3, 4, 60})
        EXPECT_EQ(resultsUnder(out, token).size(), 1u) << token << "\n" << out;
      EXPECT_EQ(resultsUnder(out, std::nullopt), std::vector<std::string>{}) << out;
      EXPECT_EQ(occurrences(out, steppingUntilExit), says ? 1u : 0u) << out;
      EXPECT_EQ(occurrences(out, "\n*running"), 2u) << out;
    }
}

// A script's MI line that runs a line step through the console, in an MI
// session and in a console one: one record, `running`, whatever the step
// says first.
TEST_F(MIOneAnswer, AScriptsConsoleLineOfTheMIGivesItsOneRecord) {
  for (const std::string step : {"next", "step", "stepi"}) {
    const std::string name = step + ".lua";
    dir_.write(name, "local db = require \"db\"\n"
                     "local record = db.miCommand('-interpreter-exec console \"" +
                         step + "\"')\nprint(\"record \" .. record.class)\n");
    const std::string source = "source " + (dir_ / name).string();
    for (const bool mi : {true, false}) {
      SCOPED_TRACE(step + (mi ? " in an MI session" : " at the console"));
      const ScratchDirectory home("mi-one-answer-home");
      const Outcome outcome =
          mi ? session(jx_, {{"1-break-insert XL\n2-exec-run"},
                             {"3-interpreter-exec console \"" + source + "\"", "*stopped"},
                             {"99-gdb-exit", "3^"}})
             : runPaced({.home = home,
                         .args = {"--nx", "--disable-web-server", jx_},
                         .input = {{"break XL\nrun"},
                                   {source, "program hit breakpoint 1"},
                                   {"quit", "record "}},
                         .limit = std::chrono::seconds(20)});
      ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
      EXPECT_EQ(occurrences(outcome.out, "record running"), 1u) << outcome.out;
      EXPECT_EQ(occurrences(outcome.out, "record "), 1u) << outcome.out;
    }
  }
}

} // namespace
} // namespace mi_one_answer_test
} // namespace vornale::e2e
