// A breakpoint on a source line follows the program that is loaded: the
// demo of examples/tavrel linked as it is (bump at 0x000c, on line 32) and
// rebuilt with a nop on the empty line 30 (bump at 0x000d, still line 32),
// each from its own demo.s, and a program without demo.s. Every load
// resolves the line again in the program just loaded; a pending breakpoint
// is planted there and the machine interface tells it with
// =breakpoint-modified, one that no longer resolves is disabled.

#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace line_breakpoint_reload_test {
namespace {

std::string demoSource() {
  std::ifstream in(checkoutPath("examples/tavrel/demo.s"));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The source with `line` (1-based) replaced by `text`.
std::string withLine(const std::string& source, int line, const std::string& text) {
  std::size_t start = 0;
  for (int number = 1; number < line; ++number)
    start = source.find('\n', start) + 1;
  const std::size_t end = source.find('\n', start);
  return source.substr(0, start) + text + source.substr(end);
}

class LineBreakpointReload : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    const std::string source = demoSource();
    ASSERT_EQ(withLine(source, 30, ""), source) << "line 30 of demo.s is no longer empty";
    first_ = linkDemoLayoutProgram(firstDir_, "demo", source);
    rebuilt_ = linkDemoLayoutProgram(rebuiltDir_, "demo", withLine(source, 30, "        nop"));
    other_ = linkDemoLayoutProgram(otherDir_, "other",
                                   "        .section FAT\n"
                                   "        .con    0, 0, 0, 0\n"
                                   "        .section code\n"
                                   "main:   goto    main\n");
  }

  // The record of breakpoint 1 on line 32 of the rebuilt program.
  std::string rebuiltRecord(const std::string& enabled = "y") const {
    return "bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"" + enabled +
           "\",addr=\"0x000d\",func=\"bump\",file=\"demo.s\",fullname=\"" +
           (rebuiltDir_ / "demo.s").string() +
           "\",line=\"32\",times=\"0\",original-location=\"demo.s:32\"}";
  }

  std::string rebuiltStop() const {
    return "*stopped,reason=\"breakpoint-hit\",bkptno=\"1\",frame={level=\"0\",addr=\"0x000d\","
           "func=\"bump\",args=[],file=\"demo.s\",fullname=\"" +
           (rebuiltDir_ / "demo.s").string() + "\",line=\"32\"}";
  }

  const ScratchDirectory home_{"line-breakpoint-home"};
  const ScratchDirectory firstDir_{"line-breakpoint-first"};
  const ScratchDirectory rebuiltDir_{"line-breakpoint-rebuilt"};
  const ScratchDirectory otherDir_{"line-breakpoint-other"};
  std::string first_;
  std::string rebuilt_;
  std::string other_;
};

TEST_F(LineBreakpointReload, APendingLineBreakpointIsPlantedByTheLoadAndStopsThere) {
  struct Row {
    const char* name;
    // The program on the command line, none when empty.
    std::string program;
    std::string load;
  };
  const Row rows[] = {
      {"before -file-exec-and-symbols", "", "-file-exec-and-symbols " + rebuilt_},
      {"before console file", "", "-interpreter-exec console \"file " + rebuilt_ + "\""},
      {"another program loaded first", other_, "-file-exec-and-symbols " + rebuilt_},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Outcome session = miSession(
        home_, row.program,
        {{"-break-insert -f demo.s:32"}, {row.load}, {"-exec-run"}, {"-gdb-exit", "*stopped"}});
    ASSERT_EQ(session.status, 0) << session.err;
    const std::vector<std::string> records = answersByPrompt(session.out);
    ASSERT_GE(records.size(), 3u) << session.out;
    EXPECT_NE(records[0].find("addr=\"<PENDING>\",times=\"0\",original-location=\"demo.s:32\""),
              std::string::npos)
        << records[0];
    EXPECT_EQ(session.out.find("disabling breakpoint"), std::string::npos) << session.out;
    EXPECT_NE(session.out.find("=breakpoint-modified," + rebuiltRecord() + "\n"), std::string::npos)
        << session.out;
    EXPECT_NE(session.out.find(rebuiltStop()), std::string::npos) << session.out;
  }
}

// Loaded again, the line breakpoint moves to the line's new address;
// loaded where the file is not, it is disabled, as it is told, and its row
// shows no place; the load that has the line again places it, still
// disabled, as GDB keeps a breakpoint that a load disabled.
TEST_F(LineBreakpointReload, ALineBreakpointFollowsEachLoad) {
  const Outcome session = miSession(home_, first_,
                                    {{"-break-insert demo.s:32"},
                                     {"-file-exec-and-symbols " + other_},
                                     {"-break-list"},
                                     {"-file-exec-and-symbols " + rebuilt_},
                                     {"-break-list"},
                                     {"-gdb-exit"}});
  ASSERT_EQ(session.status, 0) << session.err;
  const std::vector<std::string> records = answersByPrompt(session.out);
  ASSERT_GE(records.size(), 5u) << session.out;
  EXPECT_NE(records[0].find("addr=\"0x000c\",func=\"bump\""), std::string::npos) << records[0];
  const std::string pending = "bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"n\","
                              "addr=\"<PENDING>\",times=\"0\",original-location=\"demo.s:32\"}";
  EXPECT_NE(session.out.find(
                "~\"disabling breakpoint 1: no such file in debugging information: demo.s\\n\""),
            std::string::npos)
      << session.out;
  EXPECT_NE(session.out.find("=breakpoint-modified," + pending + "\n"), std::string::npos)
      << session.out;
  EXPECT_NE(records[2].find("body=[" + pending + "]"), std::string::npos) << records[2];
  EXPECT_NE(records[4].find("body=[" + rebuiltRecord("n") + "]"), std::string::npos) << records[4];
}

// What a load changes of a breakpoint is told before the load's own
// answer, so that a client reading the answer has its breakpoint list up
// to date: with each line sent once the one before is answered, and with
// every line sent at once. Run repeatedly, as the order once depended on
// which of two threads came first.
TEST_F(LineBreakpointReload, TheLoadsBreakpointChangeComesBeforeTheLoadsAnswer) {
  const std::string modified = "=breakpoint-modified," + rebuiltRecord() + "\n";
  for (const bool burst : {false, true})
    for (int round = 0; round < 8; ++round) {
      SCOPED_TRACE((burst ? "burst, round " : "paced, round ") + std::to_string(round));
      // An empty awaited text sends the line at once.
      const std::string paced = burst ? "" : "(gdb) \n";
      const std::vector<InputLine> lines{{"1-break-insert -f demo.s:32", "(gdb) \n"},
                                         {"2-file-exec-and-symbols " + rebuilt_, paced},
                                         {"3-gdb-show version", paced},
                                         {"4-gdb-exit", paced}};
      const Outcome session = runPaced({home_,
                                        {"-i", "mi", "--disable-web-server", "--silent", first_},
                                        lines,
                                        std::chrono::seconds(30),
                                        true});
      ASSERT_EQ(session.status, 0) << session.err;
      const std::size_t change = session.out.find(modified);
      const std::size_t answer = session.out.find("2^done\n");
      ASSERT_NE(change, std::string::npos) << session.out;
      ASSERT_NE(answer, std::string::npos) << session.out;
      EXPECT_LT(change, answer) << session.out;
    }
}

// Two loads written at once behind a pending breakpoint, without a program
// at the start: every record comes after the answers of the lines before
// it, so the pending answer of the breakpoint comes before the change that
// each load makes to it, and each change before its own load's answer.
// Repeated beside busy threads, under which the changes once overtook the
// answers before them.
TEST_F(LineBreakpointReload, EachLoadsChangeComesBetweenTheAnswersAroundIt) {
  const std::string pending = "1^done,bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\","
                              "enabled=\"y\",addr=\"<PENDING>\",times=\"0\","
                              "original-location=\"demo.s:32\"}\n";
  const std::string firstChange =
      "=breakpoint-modified,bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\","
      "enabled=\"y\",addr=\"0x000c\",func=\"bump\",file=\"demo.s\",fullname=\"" +
      (firstDir_ / "demo.s").string() +
      "\",line=\"32\",times=\"0\",original-location=\"demo.s:32\"}\n";
  const std::string secondChange = "=breakpoint-modified," + rebuiltRecord() + "\n";
  const BusyThreads busy(3);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::vector<InputLine> lines{{"1-break-insert -f demo.s:32", "(gdb) \n"},
                                       {"2-file-exec-and-symbols " + first_},
                                       {"3-file-exec-and-symbols " + rebuilt_},
                                       {"4-gdb-show version"},
                                       {"5-gdb-exit"}};
    // An empty awaited text sends the line at once: the last four go in one
    // write after the start-up prompt.
    for (std::size_t i = 1; i < lines.size(); ++i)
      ASSERT_TRUE(lines[i].awaited.empty());
    const Outcome session = runPaced({home_,
                                      {"-i", "mi", "--nx", "--disable-web-server", "--silent"},
                                      lines,
                                      std::chrono::seconds(60),
                                      true});
    ASSERT_EQ(session.status, 0) << session.err;
    const std::vector<std::string> inOrder = {pending,      firstChange, "2^done\n",
                                              secondChange, "3^done\n",  "5^exit\n"};
    std::size_t from = 0;
    for (const std::string& record : inOrder) {
      const std::size_t at = session.out.find(record, from);
      ASSERT_NE(at, std::string::npos) << "missing in its place: " << record << session.out;
      from = at + record.size();
    }
  }
}

TEST_F(LineBreakpointReload, TheConsoleStopsAtTheLineInTheRebuiltProgram) {
  const std::vector<std::string> commands = {"break demo.s:32", "file " + rebuilt_,
                                             "info breakpoints", "run", "quit"};
  const Outcome session = batchSession(home_, first_, commands);
  ASSERT_EQ(session.status, 0) << session.err;
  const std::vector<std::string> answers = answersByCommand(session.out, commands);
  ASSERT_EQ(answers.size(), commands.size());
  EXPECT_EQ(answers[2],
            "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n"
            "1        breakpoint      keep  y    no            0x000d      demo.s:32\n");
  EXPECT_NE(answers[3].find("bump() at demo.s:32\n"), std::string::npos) << answers[3];
}

} // namespace
} // namespace line_breakpoint_reload_test
} // namespace vornale::e2e
