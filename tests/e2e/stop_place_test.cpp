// Every view of a stop reads the place where the program is once something
// has moved the program or named its place anew: a breakpoint's Lua
// function that writes the pc while it judges a hit (at a step's arrival
// and at a run's hit), and a program loaded at the stop whose symbols name
// the place otherwise. Each by `-e` lines and by the machine interface, on
// the demo of examples/tavrel (LOOP at 0x0009, its `goto LOOP` at 0x000b on
// line 29, bump at 0x000c, its `data=c` at 0x0011).

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace stop_place_test {
namespace {

using Strings = std::vector<std::string>;

// A script whose breakpoint on `data=c` in bump writes the pc to the word
// of `goto LOOP` and says whether the hit stops.
std::string pcWriter(bool stops) {
  return "local db = require \"db\"\n"
         "db:breakInsert(\"*0x11\", function (db, bp)\n"
         "  db:evaluateExpression(\"$pc = 0xb\")\n"
         "  return " +
         std::string(stops ? "true" : "false") + "\nend)\n";
}

class StopPlace : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP();
    program_ = buildDemoProgram(dir_);
    dir_.write("goes-on.lua", pcWriter(false));
    dir_.write("stops.lua", pcWriter(true));
  }

  // The answer of each command; fails the test when a command has none.
  Strings answers(const Strings& commands) const {
    const Strings answered = batchAnswers(dir_, program_, commands);
    EXPECT_EQ(answered.size(), commands.size());
    return answered;
  }

  std::string miSessionOf(const std::vector<InputLine>& lines) const {
    const Outcome outcome =
        runPaced({dir_, {"-i", "mi", "--nx", "--disable-web-server", "--silent", program_}, lines});
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    return outcome.out;
  }

  // The MI frame of a place of demo.s.
  std::string frame(int level, const char* address, const char* function, int line) const {
    return "frame={level=\"" + std::to_string(level) + "\",addr=\"" + address + "\",func=\"" +
           function + "\",args=[],file=\"demo.s\",fullname=\"" + (dir_ / "demo.s").string() +
           "\",line=\"" + std::to_string(line) + "\"}";
  }

  ScratchDirectory dir_{"stop-place-"};
  std::string program_;
};

const std::string atGoto = "0x000b in LOOP() at demo.s:29\n";

// The function writes the pc at the last step's arrival and lets the
// program go on: the step ends at the written place, where every view
// reads it, and the next step runs from there. A function that stops the
// run's hit stops it at the written place too.
TEST_F(StopPlace, APcThatABreakpointsFunctionWritesMovesEveryViewOfTheStop) {
  const struct {
    const char* name;
    std::string script;
    std::string mover;
    std::string told;
  } rows[] = {
      {"a step's arrival", "goes-on.lua", "stepi 4", ""},
      {"a run's hit", "stops.lua", "continue", "program hit breakpoint 2\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const Strings commands{"break bump", "run",       "source " + row.script,
                           "delete 1",   row.mover,   "info threads",
                           "bt",         "print $pc", "stepi"};
    const Strings answered = answers(commands);
    ASSERT_EQ(answered.size(), commands.size());
    EXPECT_TRUE(answered[4].ends_with(atGoto)) << answered[4];
    EXPECT_NE(answered[4].find(row.told), std::string::npos) << answered[4];
    EXPECT_EQ(answered[5], "* 1 " + atGoto);
    EXPECT_TRUE(answered[6].starts_with("#0 " + atGoto)) << answered[6];
    EXPECT_EQ(answered[7], "(void*) $1 = 0x000b\n");
    EXPECT_TRUE(answered[8].ends_with("0x0009 in LOOP() at demo.s:28\n")) << answered[8];
  }
}

TEST_F(StopPlace, APcThatABreakpointsFunctionWritesMovesEveryMIView) {
  const struct {
    const char* name;
    std::string script;
    std::string mover;
    std::string reason;
  } rows[] = {
      {"a step's arrival", "goes-on.lua", "-exec-step-instruction 4", "end-stepping-range"},
      {"a run's hit", "stops.lua", "-exec-continue", "breakpoint-hit"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string out = miSessionOf({
        {"-break-insert bump"},
        {"-exec-run"},
        {"-interpreter-exec console \"source " + row.script + "\"", "*stopped"},
        {"-break-delete 1"},
        {row.mover},
        {"1-thread-info", "*stopped"},
        {"2-stack-list-frames"},
        {"3-data-evaluate-expression $pc"},
        {"4-interpreter-exec console \"info threads\""},
        {"-gdb-exit"},
    });
    const std::string there = frame(0, "0x000b", "LOOP", 29);
    const std::size_t stop = out.rfind("*stopped,reason=\"" + row.reason + "\"");
    ASSERT_NE(stop, std::string::npos) << out;
    EXPECT_NE(out.find(there, stop), std::string::npos) << out;
    EXPECT_NE(out.find("\n1^done,threads=[{id=\"1\",target-id=\"process 1\",state=\"stopped\","
                       "core=\"0\"," +
                       there + "}],current-thread-id=\"1\"\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\n2^done,stack=[" + there + ","), std::string::npos) << out;
    EXPECT_NE(out.find("\n3^done,value=\"0x000b\"\n"), std::string::npos) << out;
    EXPECT_NE(out.find("~\"* 1 " + atGoto.substr(0, atGoto.size() - 1) + "\\n\"\n4^done\n"),
              std::string::npos)
        << out;
  }
}

// tests/fixtures/end_label's e.s, and the same code with its label done
// renamed spin: loaded at a stop at done's word, the new program names the
// place at once in bt, the thread listings and the frame, as GDB names it
// from the symbols it has just read.
TEST_F(StopPlace, AProgramLoadedAtAStopNamesThePlaceAtOnce) {
  std::ifstream in(fixturePath("end_label/e.s"));
  std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::filesystem::copy_file(fixturePath("end_label/e.scm"), dir_ / "e.scm");
  const std::string moddesc = checkoutPath("examples/tavrel/demo.moddesc");
  dir_.write("e.s", source);
  for (std::size_t at = source.find("done"); at != std::string::npos; at = source.find("done"))
    source.replace(at, 4, "spin");
  dir_.write("r.s", source);
  for (const char* name : {"e", "r"}) {
    ASSERT_EQ(dir_.run("gorvel", {std::string(name) + ".s"}).status, 0);
    ASSERT_EQ(dir_.run("morkin", {"-o", std::string(name) + ".elf", std::string(name) + ".o",
                                  "e.scm", moddesc})
                  .status,
              0);
  }
  const std::string e = (dir_ / "e.elf").string();
  const Strings commands{"break *0x0005", "run", "bt", "file r.elf", "bt", "info threads"};
  const Strings answered = batchAnswers(dir_, e, commands);
  ASSERT_EQ(answered.size(), commands.size());
  EXPECT_EQ(answered[2], "#0 0x0005 in done()\n");
  EXPECT_EQ(answered[4], "#0 0x0005 in spin()\n");
  EXPECT_EQ(answered[5], "* 1 0x0005 in spin()\n");

  const Outcome outcome = runPaced({dir_,
                                    {"-i", "mi", "--nx", "--disable-web-server", "--silent", e},
                                    {{"-break-insert *0x0005"},
                                     {"-exec-run"},
                                     {"1-file-exec-and-symbols r.elf", "*stopped"},
                                     {"2-stack-list-frames"},
                                     {"3-thread-info"},
                                     {"4-stack-info-frame"},
                                     {"-gdb-exit"}}});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const std::string spin = "frame={level=\"0\",addr=\"0x0005\",func=\"spin\"}";
  for (const std::string& answer :
       {std::string("\n1^done\n"), "\n2^done,stack=[" + spin + "]\n",
        "\n3^done,threads=[{id=\"1\",target-id=\"process 1\",state=\"stopped\",core=\"0\"," + spin +
            "}],current-thread-id=\"1\"\n",
        "\n4^done," + spin + "\n"})
    EXPECT_NE(outcome.out.find(answer), std::string::npos) << answer << outcome.out;
}

// The demo with its labels renamed (LOOP AGAIN, bump incr), loaded while
// frame 1 is selected at bump: the frames are named by it, and frame 1
// stays selected, as after a register write.
TEST_F(StopPlace, AProgramLoadedAtAStopKeepsTheSelectedFrame) {
  std::ifstream in(dir_ / "demo.s");
  std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"LOOP", "AGAIN"},
                                 std::pair<std::string, std::string>{"bump", "incr"}})
    for (std::size_t at = source.find(from); at != std::string::npos; at = source.find(from))
      source.replace(at, from.size(), to);
  dir_.write("renamed.s", source);
  ASSERT_EQ(dir_.run("gorvel", {"-g", "renamed.s"}).status, 0);
  ASSERT_EQ(dir_.run("morkin", {"-g", "-o", "renamed.elf", "renamed.o", "count.o", "demo.scm",
                                "demo.moddesc"})
                .status,
            0);
  const Strings commands{"break bump", "run", "up", "file renamed.elf", "up 0", "print $pc", "bt"};
  const Strings answered = answers(commands);
  ASSERT_EQ(answered.size(), commands.size());
  EXPECT_EQ(answered[4], "#1 0x000b in AGAIN() at renamed.s:28\n");
  EXPECT_EQ(answered[5], "(void*) $1 = 0x000b\n");
  EXPECT_EQ(answered[6], "#0 0x000c in incr() at renamed.s:32\n"
                         "#1 0x000b in AGAIN() at renamed.s:28\n");
}

} // namespace
} // namespace stop_place_test
} // namespace vornale::e2e
