// The call stack of code without call-frame information, unwound through
// the processor's return stack: only the program's real callers are frames.
// A run started again (`run` once more, `kill` then `run`, MI `-exec-run`
// again) starts with the return stack of a new session; a word on the
// stack that follows no call in the program's code (a pushed data word, an
// address past the code or in no code) ends the stack; a call that no
// label names is a frame without a function, on its line, and the callers
// above it follow; a call on no line (a unit without lines) or on a line of
// data (a call written as data words) is read as the processor runs it; a
// return address that the active bank holds no call before is read in the
// page's other banks. Each row is run in the console (`bt`) and in the
// machine interface (`-stack-info-depth`, `-stack-list-frames`), on the
// demo of examples/tavrel, on a program whose middle call stands in an
// unnamed section, on the banked-page fixture's calls through bank-switch
// stubs and on the mixed-lines fixture. A variable object of a caller's
// frame on the return stack is in scope as that frame is listed, also when
// a full stack pushes the oldest caller off; a caller's $pc is its level of
// the stack. The MI lines go in one go, those after a run awaiting its
// stop, as an IDE sends them.

#include "run_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace vornale::e2e {
namespace return_stack_frames_test {
namespace {

// One expected frame: its address as tavrel writes it, its function (none
// for a call no label names), its file and line (none for a call on no
// row of the line table).
struct ExpectedFrame {
  std::string address;
  std::optional<std::string> function;
  std::string file;
  int line;
  // The machine interface's form of the address, where it differs.
  std::string miAddress = {};
};

struct Row {
  std::string what;
  std::string program;
  // Console commands; the machine interface runs their MI forms.
  std::vector<std::string> commands;
  std::vector<ExpectedFrame> frames;
};

// The console's backtrace of the frames.
std::string backtrace(const std::vector<ExpectedFrame>& frames) {
  std::string text;
  for (std::size_t level = 0; level < frames.size(); ++level) {
    const ExpectedFrame& frame = frames[level];
    text += "#" + std::to_string(level) + " " + frame.address;
    if (frame.function)
      text += " in " + *frame.function + "()";
    if (!frame.file.empty())
      text += " at " + frame.file + ":" + std::to_string(frame.line);
    text += "\n";
  }
  return text;
}

// The machine interface's stack of the frames, the sources in `directory`.
std::string miStack(const std::vector<ExpectedFrame>& frames,
                    const std::filesystem::path& directory) {
  std::string text = "stack=[";
  for (std::size_t level = 0; level < frames.size(); ++level) {
    const ExpectedFrame& frame = frames[level];
    text += level == 0 ? "" : ",";
    const std::string& address = frame.miAddress.empty() ? frame.address : frame.miAddress;
    text += "frame={level=\"" + std::to_string(level) + "\",addr=\"" + address + "\"";
    // The function wherever the symbols name one, as the backtrace names
    // it; a frame without a line has nothing more.
    if (frame.function)
      text += ",func=\"" + *frame.function + "\"";
    if (!frame.file.empty())
      text += ",args=[],file=\"" + frame.file + "\",fullname=\"" +
              (directory / frame.file).string() + "\",line=\"" + std::to_string(frame.line) + "\"";
    text += "}";
  }
  return text + "]";
}

// The MI form of a console command of the rows; the line after a run
// awaits its stop.
std::string miForm(const std::string& command) {
  if (command.starts_with("break "))
    return "-break-insert " + command.substr(6);
  if (command == "run")
    return "-exec-run";
  if (command == "continue")
    return "-exec-continue";
  if (command.starts_with("print "))
    return "-data-evaluate-expression " + command.substr(6);
  return "-interpreter-exec console " + command;
}

// The result record of the line with the token, without the token.
std::string resultOf(const std::string& out, int token) {
  const std::string own = std::to_string(token) + "^";
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with(own))
      return line.substr(own.size() - 1);
  return "(no answer to " + std::to_string(token) + ")";
}

// The backtrace lines that an MI session's console commands streamed,
// unquoted.
std::string streamedBacktrace(const std::string& out) {
  std::string text;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("~\"#") || !line.ends_with("\""))
      continue;
    std::string body = line.substr(2, line.size() - 3);
    for (std::size_t at = body.find("\\n"); at != std::string::npos; at = body.find("\\n"))
      body.replace(at, 2, "\n");
    text += body;
  }
  return text;
}

class ReturnStackFrames : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    for (const char* name : {"demo.s", "demo.scm", "demo.moddesc"})
      std::filesystem::copy_file(checkoutPath(std::string("examples/tavrel/") + name), dir_ / name);
    std::filesystem::copy_file(checkoutPath("examples/tavrel/demo.moddesc"), dir_ / "m.moddesc");
    for (const char* name : {"unnamed_call/m.s", "unnamed_call/m.scm"})
      std::filesystem::copy_file(fixturePath(name), dir_ / std::filesystem::path(name).filename());
    for (const char* name : {"m.s", "ks.s", "ks.scm", "kr.s", "kr.scm", "k.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("banked_page/") + name),
                                 dir_ / (std::string("banked_") + name));
    for (const char* name : {"a.s", "b.s", "acon.s"})
      std::filesystem::copy_file(fixturePath(std::string("mixed_lines/") + name), dir_ / name);
    std::filesystem::copy_file(fixturePath("call_chain/chain.s"), dir_ / "chain.s");
    for (const char* name : {"e.s", "e.scm"})
      std::filesystem::copy_file(fixturePath(std::string("end_label/") + name), dir_ / name);
    // A module of its own at page 8.
    for (const char* name : {"rdw.s", "twice.rpn", "page.scm", "page.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("read_words/") + name), dir_ / name);
    for (const auto& [tool, arguments] :
         {std::pair<std::string, std::vector<std::string>>{"gorvel", {"rdw.s"}},
          {"quenlo", {"twice.rpn"}},
          {"morkin", {"-o", "rdw.elf", "rdw.o", "twice.o", "page.scm", "page.moddesc"}}}) {
      const Outcome built = dir_.run(tool, arguments);
      ASSERT_EQ(built.status, 0) << built.err;
    }
    for (const char* source : {"demo.s", "m.s", "banked_m.s", "banked_ks.s", "banked_kr.s", "b.s",
                               "acon.s", "chain.s", "e.s"}) {
      const Outcome assembled = dir_.run("gorvel", {"-g", source});
      ASSERT_EQ(assembled.status, 0) << assembled.err;
    }
    // A unit without lines, the demo and the banked-page stubs without them.
    for (const std::vector<std::string>& bare :
         {std::vector<std::string>{"a.s"}, std::vector<std::string>{"-o", "bare.o", "demo.s"},
          std::vector<std::string>{"-o", "banked_m_bare.o", "banked_m.s"},
          std::vector<std::string>{"-o", "banked_ks_bare.o", "banked_ks.s"},
          std::vector<std::string>{"-o", "end_bare.o", "e.s"}}) {
      const Outcome assembled = dir_.run("gorvel", bare);
      ASSERT_EQ(assembled.status, 0) << assembled.err;
    }
    const std::vector<std::vector<std::string>> links = {
        {"-g", "demo.o", checkoutPath("examples/tavrel/count.o"), "demo.scm", "demo.moddesc"},
        {"-g", "m.o", "m.scm", "m.moddesc"},
        {"-g", "-o", "banked.elf", "banked_m.o", "banked_ks.o", "banked_ks.scm",
         "banked_k.moddesc"},
        {"-g", "-o", "kr.elf", "banked_m.o", "banked_kr.o", "banked_kr.scm", "banked_k.moddesc"},
        {"-g", "-o", "mix.elf", "a.o", "b.o", "demo.scm", "demo.moddesc"},
        {"-g", "-o", "acon.elf", "acon.o", "b.o", "demo.scm", "demo.moddesc"},
        {"-g", "-o", "chain.elf", "chain.o", "demo.scm", "demo.moddesc"},
        {"-o", "bare.elf", "bare.o", "demo.scm", "demo.moddesc"},
        {"-o", "banked_bare.elf", "banked_m_bare.o", "banked_ks_bare.o", "banked_ks.scm",
         "banked_k.moddesc"},
        {"-g", "-o", "end.elf", "e.o", "e.scm", "demo.moddesc"},
        {"-o", "end_bare.elf", "end_bare.o", "e.scm", "demo.moddesc"}};
    for (const auto& link : links) {
      const Outcome linked = dir_.run("morkin", link);
      ASSERT_EQ(linked.status, 0) << linked.err;
    }
  }

  std::string program(const std::string& name) const { return (dir_ / name).string(); }

  // The answer of the row's closing `bt` in a console session.
  std::string consoleBacktrace(const Row& row) const {
    const ScratchDirectory home("return-stack-console-home");
    std::vector<std::string> commands = row.commands;
    commands.push_back("bt");
    const Outcome session = batchSession(home, program(row.program), commands);
    EXPECT_EQ(session.status, 0) << session.err;
    std::vector<std::string> echoed = commands;
    echoed.push_back("quit");
    return answersByCommand(session.out, echoed)[row.commands.size()];
  }

  // The answers to the depth (token 1) and the frames (token 2) after the
  // row's commands in an MI session, and the session's output.
  std::tuple<std::string, std::string, std::string> miFrames(const Row& row) const {
    const ScratchDirectory home("return-stack-mi-home");
    std::vector<InputLine> lines;
    bool afterRun = false;
    for (const std::string& command : row.commands) {
      lines.push_back({miForm(command), afterRun ? "*stopped" : ""});
      afterRun = command == "run" || command == "continue";
    }
    lines.push_back({"1-stack-info-depth", afterRun ? "*stopped" : ""});
    lines.push_back({"2-stack-list-frames"});
    lines.push_back({"-gdb-exit"});
    const Outcome outcome =
        runPaced({home,
                  {"-i", "mi", "--nx", "--disable-web-server", "--silent", program(row.program)},
                  lines});
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    return {resultOf(outcome.out, 1), resultOf(outcome.out, 2), outcome.out};
  }

  const ScratchDirectory dir_{"return-stack-frames-"};
};

TEST_F(ReturnStackFrames, OnlyTheProgramsCallersAreFrames) {
  const ExpectedFrame bump{"0x000c", "bump", "demo.s", 32};
  const ExpectedFrame loop{"0x000b", "LOOP", "demo.s", 28};
  const ExpectedFrame atLoop{"0x0009", "LOOP", "demo.s", 28};
  // A word pushed on the stack moves bump's return address beneath it.
  const auto pushed = [](const std::string& word) {
    return std::vector<std::string>{"break bump", "run", "print $stk[1]=$stk[0]",
                                    "print $stk[0]=" + word};
  };
  const std::vector<Row> rows = {
      {"a first run to bump", "demo.elf", {"break bump", "run"}, {bump, loop}},
      {"a restart at bump", "demo.elf", {"break bump", "run", "run", "run"}, {bump, loop}},
      {"kill, then a run to bump", "demo.elf", {"break bump", "run", "kill", "run"}, {bump, loop}},
      {"a restart at LOOP", "demo.elf", {"break bump", "run", "break LOOP", "run"}, {atLoop}},
      {"a restart at bump past LOOP's breakpoint",
       "demo.elf",
       {"break LOOP", "break bump", "run", "continue", "run", "continue"},
       {bump, loop}},
      // 0x0008 follows c=0 w in main.
      {"a pushed word into code", "demo.elf", pushed("0x0008"), {bump}},
      // The page is filled with zeros (nop) after the code.
      {"a pushed word past the code", "demo.elf", pushed("0x0040"), {bump}},
      {"an address in no module",
       "demo.elf",
       {"break bump", "run", "print $stk[0]=0x1000"},
       {bump}},
      // outer calls the unnamed section at 0x0100, which calls inner.
      {"a call without a label",
       "m.elf",
       {"break inner", "run"},
       {{"0x000a", "inner", "m.s", 8},
        {"0x0102", std::nullopt, "m.s", 11},
        {"0x0009", "outer", "m.s", 6},
        {"0x0006", "main", "m.s", 4}}},
      // HI switches to bank 2, whose unnamed words call LO.
      {"a call through an unnamed bank-switch stub",
       "banked.elf",
       {"break LO", "run"},
       {{"2:0x9004", "LO", "banked_ks.s", 17, "0x29004"},
        {"2:0x9009", std::nullopt, "banked_ks.s", 20, "0x29009"},
        {"0x0007", "main", "banked_m.s", 6}}},
      // Without lines LO's label still names only LO's own section, not
      // the stub's words after it.
      {"an unnamed bank-switch stub without lines",
       "banked_bare.elf",
       {"break LO", "run"},
       {{"2:0x9004", "LO", "", 0, "0x29004"},
        {"2:0x9009", std::nullopt, "", 0, "0x29009"},
        {"0x0007", "main", "", 0}}},
      // main and A are assembled without lines; their calls are read as
      // the processor runs them.
      {"callers in a unit without lines",
       "mix.elf",
       {"break B", "run"},
       {{"0x000d", "B", "b.s", 3}, {"0x000c", "A", "", 0}, {"0x0007", "main", "", 0}}},
      // The symbols alone name the frames of the demo built without -g.
      {"the demo without lines",
       "bare.elf",
       {"break bump", "run"},
       {{"0x000c", "bump", "", 0}, {"0x000b", "LOOP", "", 0}}},
      {"a call written as its two data words",
       "acon.elf",
       {"break B", "run"},
       {{"0x000d", "B", "b.s", 3}, {"0x000c", "A", "acon.s", 14}, {"0x0007", "main", "acon.s", 9}}},
      // HI in bank 1 reaches bank 2 through a stub: its return address is
      // held while bank 2 is active.
      {"a return into bank 1 at a stop in bank 2",
       "kr.elf",
       {"break LO2", "run"},
       {{"2:0x9004", "LO2", "banked_kr.s", 21, "0x29004"},
        {"1:0x9006", "HI", "banked_kr.s", 9, "0x19006"},
        {"0x0007", "main", "banked_m.s", 6}}},
      {"a caller in bank 2 above one in bank 1",
       "kr.elf",
       {"break SUB2", "run"},
       {{"2:0x9009", "SUB2", "banked_kr.s", 24, "0x29009"},
        {"2:0x9007", "LO2", "banked_kr.s", 22, "0x29007"},
        {"1:0x9006", "HI", "banked_kr.s", 9, "0x19006"},
        {"0x0007", "main", "banked_m.s", 6}}},
  };
  const std::filesystem::path sources = std::filesystem::canonical(dir_.path());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(consoleBacktrace(row), backtrace(row.frames));
    const auto [depth, frames, out] = miFrames(row);
    EXPECT_EQ(depth, "^done,depth=\"" + std::to_string(row.frames.size()) + "\"") << out;
    EXPECT_EQ(frames, "^done," + miStack(row.frames, sources)) << out;
  }
}

// In a caller's frame, $pc is the frame's return address: a write stores
// the return stack's level that holds it, and the answer is what the level
// then holds; frame 0's pc stays. 0x0004 follows the FAT's data words, no
// call, so that LOOP's frame is gone.
TEST_F(ReturnStackFrames, ACallersPcIsItsReturnAddressOnTheReturnStack) {
  const ScratchDirectory home("return-stack-pc-home");
  const std::vector<std::string> commands = {
      "break bump",    "run",     "frame 1",   "print $pc = 0x0004",
      "print $stk[0]", "frame 0", "print $pc", "bt"};
  const Outcome session = batchSession(home, program("demo.elf"), commands);
  EXPECT_EQ(session.status, 0) << session.err;
  std::vector<std::string> echoed = commands;
  echoed.push_back("quit");
  const std::vector<std::string> told = answersByCommand(session.out, echoed);
  ASSERT_EQ(told.size(), echoed.size()) << session.out;
  EXPECT_EQ(told[3], "(void*) $1 = 0x0004\n") << session.out;
  EXPECT_EQ(told[4], "(register unsigned long long) $2 = 4\n") << session.out;
  EXPECT_EQ(told[6], "(void*) $3 = 0x000c\n") << session.out;
  EXPECT_EQ(told[7], "#0 0x000c in bump() at demo.s:32\n") << session.out;

  const Outcome outcome =
      runPaced({home,
                {"-i", "mi", "--nx", "--disable-web-server", "--silent", program("demo.elf")},
                {{"-break-insert bump"},
                 {"-exec-run"},
                 {"1-data-evaluate-expression --thread 1 --frame 1 \"$pc = 4\"", "*stopped"},
                 {"2-data-evaluate-expression --thread 1 --frame 0 $pc"},
                 {"3-data-evaluate-expression $stk[0]"},
                 {"4-stack-info-depth"},
                 {"-gdb-exit"}}});
  EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  EXPECT_EQ(resultOf(outcome.out, 1), "^done,value=\"0x0004\"") << outcome.out;
  EXPECT_EQ(resultOf(outcome.out, 2), "^done,value=\"0x000c\"") << outcome.out;
  EXPECT_EQ(resultOf(outcome.out, 3), "^done,value=\"4\"") << outcome.out;
  EXPECT_EQ(resultOf(outcome.out, 4), "^done,depth=\"1\"") << outcome.out;
}

// A variable object made in LOOP's frame while bump runs (frame 1, on the
// return stack) is in scope while LOOP's return address is a caller's; a
// data word pushed above it ends the stack at bump, so the object is out of
// scope and no object can be made in frame 1; with the return address on
// top again (the stack then holds it twice, and zeros in its emptied
// levels), LOOP's frame is back as frame 2 and so is the object, read there.
TEST_F(ReturnStackFrames, AVariableObjectOfACallerIsInScopeOnlyWhileItsFrameIsOnTheStack) {
  const ScratchDirectory home("return-stack-var-home");
  const Outcome outcome =
      runPaced({home,
                {"-i", "mi", "--nx", "--disable-web-server", "--silent", program("demo.elf")},
                {{"-break-insert bump"},
                 {"-exec-run"},
                 {"1-var-create --thread 1 --frame 1 g * $pc", "*stopped"},
                 {"2-var-update --all-values g"},
                 {"-data-evaluate-expression $stk[1]=$stk[0]"},
                 // 0x0008 follows c=0 w in main, no call.
                 {"-data-evaluate-expression $stk[0]=0x0008"},
                 {"3-var-update --all-values g"},
                 {"4-var-create --thread 1 --frame 1 h * $pc"},
                 {"-data-evaluate-expression $stk[0]=$stk[1]"},
                 {"5-var-update --all-values g"},
                 {"-gdb-exit"}}});
  EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const std::string& out = outcome.out;
  EXPECT_EQ(resultOf(out, 1), "^done,name=\"g\",numchild=\"0\",value=\"0x000b\",type=\"void*\","
                              "thread-id=\"1\",has_more=\"0\"")
      << out;
  EXPECT_EQ(resultOf(out, 2), "^done,changelist=[]") << out;
  EXPECT_EQ(resultOf(out, 3), "^done,changelist=[{name=\"g\",in_scope=\"false\",type_changed="
                              "\"false\",has_more=\"0\"}]")
      << out;
  EXPECT_EQ(resultOf(out, 4), "^error,msg=\"no such frame: 1\"") << out;
  EXPECT_EQ(resultOf(out, 5), "^done,changelist=[{name=\"g\",value=\"0x000b\",in_scope=\"true\","
                              "type_changed=\"false\",has_more=\"0\"}]")
      << out;
}

// Variable objects made at C in its frame, B's and main's: a step over C's
// call of D, which calls E, fills the four levels and pushes main's return
// address off. C's and B's frames still stand, their objects in scope (C's
// pc moved to its return); only main's frame left the stack.
TEST_F(ReturnStackFrames, AFrameStandsWhenAFullStackPushesTheOldestCallerOff) {
  const ScratchDirectory home("return-stack-full-home");
  const Outcome outcome =
      runPaced({home,
                {"-i", "mi", "--nx", "--disable-web-server", "--silent", program("chain.elf")},
                {{"-break-insert C"},
                 {"-exec-run"},
                 {"1-var-create v0 * $pc", "*stopped"},
                 {"2-var-create --thread 1 --frame 1 v1 * $pc"},
                 {"3-var-create --thread 1 --frame 3 v3 * $pc"},
                 {"-exec-next"},
                 {"-exec-next", "*stopped"},
                 {"4-var-update --all-values *", "*stopped"},
                 {"5-stack-info-depth"},
                 {"-gdb-exit"}}});
  EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const std::string& out = outcome.out;
  EXPECT_NE(resultOf(out, 1).find("value=\"0x0011\""), std::string::npos) << out;
  EXPECT_NE(resultOf(out, 2).find("value=\"0x0010\""), std::string::npos) << out;
  EXPECT_NE(resultOf(out, 3).find("value=\"0x0007\""), std::string::npos) << out;
  EXPECT_EQ(resultOf(out, 4),
            "^done,changelist=[{name=\"v0\",value=\"0x0014\",in_scope=\"true\",type_changed="
            "\"false\",has_more=\"0\"},{name=\"v3\",in_scope=\"false\",type_changed=\"false\","
            "has_more=\"0\"}]")
      << out;
  EXPECT_EQ(resultOf(out, 5), "^done,depth=\"3\"") << out;
}

// The frames of chain.elf at D, whose call of E is on line 21 (0x0016).
const ExpectedFrame chainD{"0x0015", "D", "chain.s", 20};
const ExpectedFrame chainC{"0x0014", "C", "chain.s", 18};
const ExpectedFrame chainB{"0x0010", "B", "chain.s", 15};
const ExpectedFrame chainA{"0x000c", "A", "chain.s", 12};
const ExpectedFrame chainMain{"0x0007", "main", "chain.s", 8};

// The change list entry of an object whose frame no longer stands.
std::string outOfScope(const std::string& name) {
  return "{name=\"" + name + "\",in_scope=\"false\",type_changed=\"false\",has_more=\"0\"}";
}

// A register written at D through a variable object (as the IDE's
// Registers view writes one: -var-create of the register in the frame,
// then -var-assign) moves the stack as the same write through
// -data-evaluate-expression does: the listing and the backtrace that follow
// unwind the written state. Objects of $pc made before in frames 0 to 4
// stay in scope while their frames stand: a write neither calls nor
// returns, so a frame stands at its level while its function there is the
// same; only the object of the frame whose function changed (a caller's pc
// written into another function) and those of the frames that left the
// stack (behind a word that follows no call) go out of scope. D's frame
// stands after every write, and its object can still be assigned.
TEST_F(ReturnStackFrames, ARegisterWrittenThroughAVariableObjectMovesTheStack) {
  struct WriteRow {
    std::string what;
    int frame;
    std::string reg;
    std::string value;
    std::vector<ExpectedFrame> frames;
    // The entries of the change list after the write.
    std::string changes;
  };
  const std::vector<WriteRow> rows = {
      {"frame 0's pc",
       0,
       "$pc",
       "0x0016",
       {{"0x0016", "D", "chain.s", 21}, chainC, chainB, chainA, chainMain},
       "{name=\"v0\",value=\"0x0016\",in_scope=\"true\",type_changed=\"false\",has_more="
       "\"0\"}"},
      {"frame 1's pc",
       1,
       "$pc",
       "0x0010",
       {chainD, {"0x0010", "B", "chain.s", 15}, chainB, chainA, chainMain},
       outOfScope("v1")},
      // 0x000c follows A's call of B.
      {"frame 2's pc",
       2,
       "$pc",
       "0x000c",
       {chainD, chainC, {"0x000c", "A", "chain.s", 12}, chainA, chainMain},
       outOfScope("v2")},
      {"frame 3's pc",
       3,
       "$pc",
       "0x0010",
       {chainD, chainC, chainB, {"0x0010", "B", "chain.s", 15}, chainMain},
       outOfScope("v3")},
      {"the return stack's top",
       0,
       "$stk[0]",
       "0x000c",
       {chainD, {"0x000c", "A", "chain.s", 12}, chainB, chainA, chainMain},
       outOfScope("v1")},
      // 0x0123 is page 0's fill past the code: no call, so main's frame
      // leaves the stack.
      {"the return stack's bottom to a word after no call",
       0,
       "$stk[3]",
       "0x0123",
       {chainD, chainC, chainB, chainA},
       outOfScope("v4")},
      // 0x0008 follows main's a=c w, no call: only D's frame is left.
      {"the return stack's top to a word after no call",
       0,
       "$stk[0]",
       "0x0008",
       {chainD},
       outOfScope("v1") + "," + outOfScope("v2") + "," + outOfScope("v3") + "," + outOfScope("v4")},
      {"register A", 0, "$a", "5", {chainD, chainC, chainB, chainA, chainMain}, ""},
  };
  const std::filesystem::path sources = std::filesystem::canonical(dir_.path());
  for (const WriteRow& row : rows) {
    const std::string frame = std::to_string(row.frame);
    const std::vector<std::vector<InputLine>> writes = {
        {{"2-var-create --thread 1 --frame " + frame + " w * " + row.reg},
         {"3-var-assign w " + row.value},
         {"-var-delete w"}},
        {{"3-data-evaluate-expression --thread 1 --frame " + frame + " \"" + row.reg + " = " +
          row.value + "\""}}};
    for (std::size_t way = 0; way < writes.size(); ++way) {
      SCOPED_TRACE(row.what + (way == 0 ? ", by -var-assign" : ", by -data-evaluate-expression"));
      const ScratchDirectory home("return-stack-write-home");
      std::vector<InputLine> lines = {
          {"-break-insert D"}, {"-exec-run"}, {"1-var-create v0 * $pc", "*stopped"}};
      for (int level = 1; level <= 4; ++level)
        lines.push_back({"1" + std::to_string(level) + "-var-create --thread 1 --frame " +
                         std::to_string(level) + " v" + std::to_string(level) + " * $pc"});
      lines.insert(lines.end(), writes[way].begin(), writes[way].end());
      lines.insert(lines.end(), {{"4-stack-list-frames"},
                                 {"5-interpreter-exec console bt"},
                                 {"6-var-update --all-values *"},
                                 {"7-var-assign v0 0x0015"},
                                 {"-gdb-exit"}});
      const Outcome outcome =
          runPaced({home,
                    {"-i", "mi", "--nx", "--disable-web-server", "--silent", program("chain.elf")},
                    lines});
      EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
      EXPECT_TRUE(resultOf(outcome.out, 3).starts_with("^done,value=")) << outcome.out;
      EXPECT_EQ(resultOf(outcome.out, 4), "^done," + miStack(row.frames, sources)) << outcome.out;
      EXPECT_EQ(streamedBacktrace(outcome.out), backtrace(row.frames)) << outcome.out;
      EXPECT_EQ(resultOf(outcome.out, 6), "^done,changelist=[" + row.changes + "]") << outcome.out;
      EXPECT_EQ(resultOf(outcome.out, 7), "^done,value=\"0x0015\"") << outcome.out;
    }
  }
}

// A register written in a selected caller's frame (at D: frame 1 is C,
// frame 2 is B) keeps that frame selected, as GDB keeps it, whether the
// console's print, an MI line or a Lua script's console line writes it: so
// a second write of $pc, made where the user still is, writes that frame's
// return address and leaves frame 0's pc at D. 0x0010 follows a call in B,
// so every frame still stands.
TEST_F(ReturnStackFrames, ASelectedCallersFrameStaysSelectedAfterARegisterWrite) {
  const std::vector<std::string> writes = {"$pc = 0x0010", "$a = 2", "$stk[1] = 0x0010"};
  const std::string atD = "#0 0x0015 in D() at chain.s:20\n";
  const std::filesystem::path sources = std::filesystem::canonical(dir_.path());
  for (const std::string level : {"1", "2"})
    for (const std::string& write : writes) {
      SCOPED_TRACE("frame " + level + ", " + write);
      const ScratchDirectory home("return-stack-selected-home");
      const std::filesystem::path script = home / "write.lua";
      home.write("write.lua",
                 "local db = require \"db\"\ndb:consoleCommand('print " + write + "')\n");
      for (const std::string& line : {"print " + write, "source " + script.string()}) {
        SCOPED_TRACE(line);
        const std::vector<std::string> commands = {
            "break D", "run", "frame " + level, line, "frame", "print $pc = 0x0010", "bt 1"};
        const Outcome session = batchSession(home, program("chain.elf"), commands);
        EXPECT_EQ(session.status, 0) << session.err;
        std::vector<std::string> echoed = commands;
        echoed.push_back("quit");
        const std::vector<std::string> told = answersByCommand(session.out, echoed);
        ASSERT_EQ(told.size(), echoed.size()) << session.out;
        EXPECT_TRUE(told[4].starts_with("stack level " + level + "\n")) << session.out;
        EXPECT_TRUE(told[6].starts_with(atD)) << session.out;
      }
      const Outcome outcome =
          runPaced({home,
                    {"-i", "mi", "--nx", "--disable-web-server", "--silent", program("chain.elf")},
                    {{"-break-insert D"},
                     {"-exec-run"},
                     {"-interpreter-exec console \"frame " + level + "\"", "*stopped"},
                     {"1-data-evaluate-expression \"" + write + "\""},
                     {"2-interpreter-exec console frame"},
                     {"3-data-evaluate-expression \"$pc = 0x0010\""},
                     {"4-stack-list-frames 0 0"},
                     {"-gdb-exit"}}});
      EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
      EXPECT_NE(outcome.out.find("~\"stack level " + level + "\\n"), std::string::npos)
          << outcome.out;
      EXPECT_EQ(resultOf(outcome.out, 4), "^done," + miStack({chainD}, sources)) << outcome.out;
    }
}

// A stop in code without lines names the function the symbols give, in
// the console's stop line as in its backtrace, and in the MI stop record
// and frame answers, as GDB names it; the caller on no line too.
TEST_F(ReturnStackFrames, AStopWithoutALineNamesItsFunction) {
  const ScratchDirectory home("return-stack-named-home");
  const std::vector<std::string> commands = {"break bump", "run", "bt"};
  const Outcome session = batchSession(home, program("bare.elf"), commands);
  EXPECT_EQ(session.status, 0) << session.err;
  const std::vector<std::string> told =
      answersByCommand(session.out, {"break bump", "run", "bt", "quit"});
  ASSERT_EQ(told.size(), 4U) << session.out;
  EXPECT_TRUE(told[1].ends_with("\n0x000c in bump()\n")) << session.out;
  EXPECT_EQ(told[2], "#0 0x000c in bump()\n#1 0x000b in LOOP()\n") << session.out;

  const Outcome outcome =
      runPaced({home,
                {"-i", "mi", "--nx", "--disable-web-server", "--silent", program("mix.elf")},
                {{"-break-insert B"},
                 {"-exec-run"},
                 {"2-stack-info-frame --thread 1 --frame 1", "*stopped"},
                 {"-gdb-exit"}}});
  EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  EXPECT_EQ(resultOf(outcome.out, 2), "^done,frame={level=\"1\",addr=\"0x000c\",func=\"A\"}")
      << outcome.out;
  const Outcome bare = runPaced(
      {home,
       {"-i", "mi", "--nx", "--disable-web-server", "--silent", program("bare.elf")},
       {{"-break-insert bump"}, {"-exec-run"}, {"1-stack-info-frame", "*stopped"}, {"-gdb-exit"}}});
  EXPECT_EQ(bare.status, 0) << bare.err << bare.out;
  EXPECT_NE(bare.out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\",frame={level=\"0\","
                          "addr=\"0x000c\",func=\"bump\"},"),
            std::string::npos)
      << bare.out;
  EXPECT_EQ(resultOf(bare.out, 1), "^done,frame={level=\"0\",addr=\"0x000c\",func=\"bump\"}")
      << bare.out;
}

// A place outside the memory that holds the program's code is in no
// function, however near a label below it is: the stop line, the
// backtrace and the MI frames name none there (GDB's `?? ()`), and a line
// step there, where no line row and no function bound it, is refused and
// leaves the program where it stands. Page 8 holds no module at all; page 1
// is past the demo's page 0. A label at the end of its section (end_label's
// fin after the code, last after the stub) names only its own word, with
// and without lines. The write is no call, so the step runs the nop there
// (an empty page reads as nops) and goes on to the next word.
TEST_F(ReturnStackFrames, APlaceOutsideTheProgramsCodeIsInNoFunction) {
  struct PlaceRow {
    std::string what;
    std::string program;
    std::string function;
    // A console command before the write, run at the stop.
    std::string before;
    std::string place;
    std::string next;
    std::vector<ExpectedFrame> callers;
  };
  const std::vector<PlaceRow> rows = {
      {"a page without the program",
       "chain.elf",
       "D",
       "",
       "0x8000",
       "0x8001",
       {chainC, chainB, chainA, chainMain}},
      // rdw.mod's page 8 holds RDW's first word at 0x800b.
      {"another module's page",
       "chain.elf",
       "D",
       "module insert " + program("rdw.mod"),
       "0x800b",
       "0x800c",
       {chainC, chainB, chainA, chainMain}},
      {"the page past page 0",
       "bare.elf",
       "bump",
       "",
       "0x1500",
       "0x1501",
       {{"0x000b", "LOOP", "", 0}}},
      // The demo's code ends at 0x0011; the page's fill follows.
      {"page 0's fill", "bare.elf", "bump", "", "0x0500", "0x0501", {{"0x000b", "LOOP", "", 0}}},
      // fin, at 0x0006, ends the code; the stub is at 0x0100, last at 0x0102.
      {"past a label at its section's end", "end.elf", "main", "", "0x0050", "0x0051", {}},
      {"past a label at its section's end, no lines",
       "end_bare.elf",
       "main",
       "",
       "0x0050",
       "0x0051",
       {}},
      {"past a second section's end label", "end.elf", "main", "", "0x0500", "0x0501", {}},
      {"past a second section's end label, no lines",
       "end_bare.elf",
       "main",
       "",
       "0x0500",
       "0x0501",
       {}},
  };
  const std::filesystem::path sources = std::filesystem::canonical(dir_.path());
  for (const PlaceRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<ExpectedFrame> frames = {{row.next, std::nullopt, "", 0}};
    frames.insert(frames.end(), row.callers.begin(), row.callers.end());
    const ScratchDirectory home("return-stack-place-home");
    const std::vector<std::string> commands = {"break " + row.function,
                                               "run",
                                               row.before.empty() ? "echo" : row.before,
                                               "print $pc = " + row.place,
                                               "stepi",
                                               "bt",
                                               "next",
                                               "print 1"};
    const std::vector<std::string> told = batchAnswers(home, program(row.program), commands);
    ASSERT_EQ(told.size(), commands.size());
    EXPECT_EQ(told[4], row.next + "\n");
    EXPECT_EQ(told[5], backtrace(frames));
    EXPECT_EQ(told[6], "Cannot find bounds of current function\n");
    EXPECT_EQ(told[7], "(int) $2 = 1\n");

    const Outcome outcome = runPaced(
        {home,
         {"-i", "mi", "--nx", "--disable-web-server", "--silent", program(row.program)},
         {{"-break-insert " + row.function},
          {"-exec-run"},
          {"-interpreter-exec console \"" + (row.before.empty() ? "echo" : row.before) + "\"",
           "*stopped"},
          {"1-data-evaluate-expression \"$pc = " + row.place + "\""},
          {"2-exec-step-instruction"},
          {"3-stack-list-frames", "*stopped,reason=\"end-stepping-range\""},
          {"4-exec-next"},
          {"5-data-evaluate-expression 1"},
          {"-gdb-exit"}}});
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    const std::string frame = "frame={level=\"0\",addr=\"" + row.next + "\"}";
    EXPECT_NE(outcome.out.find("*stopped,reason=\"end-stepping-range\"," + frame + ","),
              std::string::npos)
        << outcome.out;
    EXPECT_EQ(resultOf(outcome.out, 3), "^done," + miStack(frames, sources)) << outcome.out;
    EXPECT_EQ(resultOf(outcome.out, 4), "^error,msg=\"Cannot find bounds of current function\"")
        << outcome.out;
    EXPECT_EQ(resultOf(outcome.out, 5), "^done,value=\"1\"") << outcome.out;
  }
}

// A debugger's write of the pc is no call: at D's first word, just called,
// a write of $pc to a nop (page 0's fill) leaves the next instruction a nop
// that runs on to the next word, not the return of a routine just called.
TEST_F(ReturnStackFrames, AWrittenPcIsNoCall) {
  const ScratchDirectory home("return-stack-nocall-home");
  const std::vector<std::string> commands = {"break D", "run", "print $pc = 0x0030", "stepi",
                                             "print $pc"};
  const std::vector<std::string> told = batchAnswers(home, program("chain.elf"), commands);
  ASSERT_EQ(told.size(), commands.size());
  EXPECT_EQ(told[4], "(void*) $2 = 0x0031\n");

  const Outcome outcome =
      runPaced({home,
                {"-i", "mi", "--nx", "--disable-web-server", "--silent", program("chain.elf")},
                {{"-break-insert D"},
                 {"-exec-run"},
                 {"1-var-create w * $pc", "*stopped"},
                 {"2-var-assign w 0x0030"},
                 {"3-exec-step-instruction"},
                 {"4-data-evaluate-expression $pc", "*stopped"},
                 {"-gdb-exit"}}});
  EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  EXPECT_EQ(resultOf(outcome.out, 4), "^done,value=\"0x0031\"") << outcome.out;
}

// The console's `interpreter-exec mi` runs its line as an MI session does:
// the line's --thread and --frame name the frame it works in, whatever
// frame the console has selected, and the selection stays. A write of a
// caller's pc there writes that caller's return address.
TEST_F(ReturnStackFrames, TheConsolesMiLineWorksInTheFrameItNames) {
  const ScratchDirectory home("return-stack-console-mi-home");
  const std::vector<std::string> commands = {
      "break D",
      "run",
      "frame 1",
      "interpreter-exec mi \"-data-evaluate-expression --thread 1 --frame 2 $pc\"",
      "frame 3",
      "interpreter-exec mi \"-stack-info-frame --thread 1 --frame 1\"",
      "frame 0",
      "interpreter-exec mi \"-var-create --thread 1 --frame 4 w * $pc\"",
      "frame 1",
      "interpreter-exec mi \"-data-evaluate-expression --thread 1 --frame 2 \\\"$pc = "
      "0x000c\\\"\"",
      "frame",
      "bt"};
  const std::vector<std::string> told = batchAnswers(home, program("chain.elf"), commands);
  ASSERT_EQ(told.size(), commands.size());
  const std::filesystem::path sources = std::filesystem::canonical(dir_.path());
  EXPECT_EQ(told[3], "^done,value=\"0x0010\"\n");
  EXPECT_EQ(told[5], "^done,frame={level=\"1\",addr=\"0x0014\",func=\"C\",args=[],file=\"chain.s\","
                     "fullname=\"" +
                         (sources / "chain.s").string() + "\",line=\"18\"}\n");
  EXPECT_EQ(told[7], "^done,name=\"w\",numchild=\"0\",value=\"0x0007\",type=\"void*\","
                     "thread-id=\"1\",has_more=\"0\"\n");
  EXPECT_EQ(told[9], "^done,value=\"0x000c\"\n");
  EXPECT_TRUE(told[10].starts_with("stack level 1\n"));
  EXPECT_EQ(told[11],
            backtrace({chainD, chainC, {"0x000c", "A", "chain.s", 12}, chainA, chainMain}));

  // A line step's word of running to the function's return is among the
  // records the console shows, as an MI session shows it.
  const std::vector<std::string> step = {"break bump", "run", "interpreter-exec mi \"-exec-next\""};
  const std::vector<std::string> steppedTold = batchAnswers(home, program("bare.elf"), step);
  ASSERT_EQ(steppedTold.size(), 3U);
  EXPECT_NE(steppedTold[2].find("~\"Single stepping until exit from function bump,\\nwhich has "
                                "no line number information.\\n\"\n"),
            std::string::npos)
      << steppedTold[2];
}

} // namespace
} // namespace return_stack_frames_test
} // namespace vornale::e2e
