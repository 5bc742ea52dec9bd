// The call stack of code without call-frame information, unwound through
// the processor's return stack: only the program's real callers are frames.
// A run started again (`run` once more, `kill` then `run`, MI `-exec-run`
// again) starts with the return stack of a new session; a word on the
// stack that follows no call in the program's code (a pushed data word, an
// address past the code or in no code) ends the stack; a call that no
// label names is a frame without a function, on its line, and the callers
// above it follow. Each row is run in the console (`bt`) and in the
// machine interface (`-stack-info-depth`, `-stack-list-frames`), on the
// demo of examples/tavrel, on a program whose middle call stands in an
// unnamed section and on the banked-page fixture's call through an unnamed
// bank-switch stub. A variable object of a caller's frame on the return
// stack is in scope as that frame is listed. The MI lines go in one go,
// those after a run awaiting its stop, as an IDE sends them.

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
// for a call no label names), its file and line.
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
    text += " at " + frame.file + ":" + std::to_string(frame.line) + "\n";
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
    text += "frame={level=\"" + std::to_string(level) + "\",addr=\"" + address + "\",";
    if (frame.function)
      text += "func=\"" + *frame.function + "\",";
    text += "args=[],file=\"" + frame.file + "\",fullname=\"" + (directory / frame.file).string() +
            "\",line=\"" + std::to_string(frame.line) + "\"}";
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
    for (const char* name : {"m.s", "ks.s", "ks.scm", "k.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("banked_page/") + name),
                                 dir_ / (std::string("banked_") + name));
    for (const char* source : {"demo.s", "m.s", "banked_m.s", "banked_ks.s"}) {
      const Outcome assembled = dir_.run("gorvel", {"-g", source});
      ASSERT_EQ(assembled.status, 0) << assembled.err;
    }
    const std::vector<std::vector<std::string>> links = {
        {"-g", "demo.o", checkoutPath("examples/tavrel/count.o"), "demo.scm", "demo.moddesc"},
        {"-g", "m.o", "m.scm", "m.moddesc"},
        {"-g", "-o", "banked.elf", "banked_m.o", "banked_ks.o", "banked_ks.scm",
         "banked_k.moddesc"}};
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

} // namespace
} // namespace return_stack_frames_test
} // namespace vornale::e2e
