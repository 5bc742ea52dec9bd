// What an IDE's Variables, Watch, Registers and Memory views ask of the
// machine interface, on the demo of examples/tavrel built as the README
// builds it: every frame of a stop named from the first request after it,
// code words read whole, a variable object in scope only while its frame is
// on the return stack, a register written from the Registers view, and a
// front end's `say` kept to the records of the stream; and what an IDE's
// adapter and a script read in the answers: conditions as written, one
// breakpoint number in a stop, the host character set, a missing
// breakpoint refused, every entry of a result list in Lua.
// The lines go in one go, as an IDE sends them; those after a stop wait for
// the stop's record.

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace mi_views_test {
namespace {

using Clock = std::chrono::steady_clock;

// The demo as the README builds it, and MI sessions on it.
class MIViews : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP();
    const Outcome assembled = dir_.run("gorvel", {"-g", checkoutPath("examples/tavrel/demo.s")});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    const Outcome linked =
        dir_.run("morkin", {"-g", "demo.o", checkoutPath("examples/tavrel/count.o"),
                            checkoutPath("examples/tavrel/demo.scm"),
                            checkoutPath("examples/tavrel/demo.moddesc")});
    ASSERT_EQ(linked.status, 0) << linked.err;
    std::filesystem::copy_file(fixturePath("call_chain/two_calls.s"), dir_ / "two_calls.s");
    ASSERT_EQ(dir_.run("gorvel", {"-g", "two_calls.s"}).status, 0);
    const Outcome chain = dir_.run("morkin", {"-g", "-o", "two_calls.elf", "two_calls.o",
                                              checkoutPath("examples/tavrel/count.o"),
                                              checkoutPath("examples/tavrel/demo.scm"),
                                              checkoutPath("examples/tavrel/demo.moddesc")});
    ASSERT_EQ(chain.status, 0) << chain.err;
  }

  std::string program() const { return (dir_ / "demo.elf").string(); }
  std::vector<std::string> miArguments() const {
    return {"-i", "mi", "--nx", "--disable-web-server", "--silent", program()};
  }

  // A session of two_calls.elf stopped at S, the lines numbered from 1
  // written one by one, the first once the stop is told.
  Outcome chainSession(const std::vector<std::string>& lines) const {
    std::vector<InputLine> input = {{"-break-insert S"}, {"-exec-run"}};
    for (std::size_t k = 0; k < lines.size(); ++k)
      input.push_back({std::to_string(k + 1) + lines[k], k == 0 ? "*stopped" : ""});
    input.push_back({"-gdb-exit"});
    const ScratchDirectory home("tavrel-mi-views-home");
    return runPaced({home,
                     {"-i", "mi", "--nx", "--disable-web-server", "--silent",
                      (dir_ / "two_calls.elf").string()},
                     input});
  }

  // 300 sessions of the input written in one go, a dozen at a time.
  std::vector<Outcome> sessionsInOneGo(const std::string& input) const {
    return runSideBySide(300, 12, [&](int) {
      const TavrelHome home;
      return home.run(tavrelRun(miArguments(), input));
    });
  }

  // The session's output, its lines written as they come: a line with
  // `awaited` once the output shows it, every other at once.
  std::string session(const std::vector<InputLine>& lines) const {
    const ScratchDirectory home("tavrel-mi-views-home");
    const Outcome outcome = runPaced({home, miArguments(), lines});
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    return outcome.out;
  }

  ScratchDirectory dir_{"tavrel-mi-views"};
};

// Each request names the frame as the adapter does; its first answer after
// a stop at LOOP (frame 0 alone) is the one it gets after the stack was
// listed, and a frame that is not there is refused, also as the first
// request after the next stop.
TEST_F(MIViews, EveryFrameOfAStopIsNamedFromTheFirstRequestAfterIt) {
  struct Row {
    std::string request; // FRAME stands for the frame number
    std::string first;
    // The answer after the stack was listed, where it is not the first's.
    std::string again = "";
    // A console line tells its refusal on the log stream first.
    bool console = false;
  };
  const std::string count = "value=\"0\"";
  const Row rows[] = {
      {"-stack-list-variables --thread 1 --frame FRAME --simple-values", "^done,variables=[]\n"},
      {"-data-evaluate-expression --thread 1 --frame FRAME count", "^done," + count + "\n"},
      {"-data-evaluate-expression --frame FRAME count", "^done," + count + "\n"},
      {"-var-create --thread 1 --frame FRAME - * count",
       "^done,name=\"var1\",numchild=\"0\"," + count + ",type=\"unsigned char\",has_more=\"0\"\n",
       "^done,name=\"var2\",numchild=\"0\"," + count + ",type=\"unsigned char\",has_more=\"0\"\n"},
      {"-stack-list-locals --thread 1 --frame FRAME 1", "^done,locals=[]\n"},
      {"-stack-list-arguments --thread 1 --frame FRAME 1",
       "^done,stack-args=[frame={level=\"0\",args=[]}]\n"},
      {"-stack-info-frame --thread 1 --frame FRAME",
       "^done,frame={level=\"0\",addr=\"0x0009\",func=\"LOOP\",args=[],file=\"demo.s\",fullname="
       "\"" +
           checkoutPath("examples/tavrel/demo.s") + "\",line=\"28\"}\n"},
      {"-interpreter-exec --thread 1 --frame FRAME console \"print count\"",
       "~\"(unsigned char) $1 = 0\\n\"\n^done\n", "~\"(unsigned char) $2 = 0\\n\"\n^done\n", true},
  };
  const auto named = [](std::string request, const std::string& frame) {
    return request.replace(request.find("FRAME"), 5, frame);
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.request);
    const std::string out = session({{"-break-insert LOOP"},
                                     {"-exec-run"},
                                     {"1" + named(row.request, "0"), "*stopped"},
                                     {"2-stack-list-frames"},
                                     {"3" + named(row.request, "0")},
                                     {"-exec-continue"},
                                     {"4" + named(row.request, "5"), "*stopped"},
                                     {"-gdb-exit"}});
    EXPECT_EQ(miAnswerOf(out, 1), row.first) << out;
    EXPECT_EQ(miAnswerOf(out, 3), row.again.empty() ? row.first : row.again) << out;
    EXPECT_EQ(miAnswerOf(out, 4), std::string(row.console ? "&\"no such frame: 5\\n\"\n" : "") +
                                      "^error,msg=\"no such frame: 5\"\n")
        << out;
  }
}

// The words of the disassembler's opcodes, each in the four hexadecimal
// digits of its two bytes, one after another.
std::string opcodeWords(const std::string& disassembly) {
  const std::regex opcodes("opcodes=\"([0-9a-f ]*)\"");
  std::string words;
  for (auto match = std::sregex_iterator(disassembly.begin(), disassembly.end(), opcodes);
       match != std::sregex_iterator(); ++match) {
    std::string digits = (*match)[1].str();
    std::erase(digits, ' ');
    // Three digits a 10-bit word.
    for (std::size_t at = 0; at + 3 <= digits.size(); at += 3)
      words += "0" + digits.substr(at, 3);
  }
  return words;
}

// Stopped at bump, whose first words are 130 0c0 270 038 (ldi count, dadd=c,
// c=data): a read of code gives each 10-bit word whole, in two bytes, as
// the disassembler shows it; a read of data gives each register's low byte,
// as print shows the unsigned char count.
TEST_F(MIViews, CodeWordsAreReadWholeAndDataUnitsAsPrintShowsThem) {
  struct Row {
    std::string request;
    std::string answer;
  };
  const Row rows[] = {
      {"-data-read-memory-bytes $pc 4",
       "^done,memory=[{begin=\"0x000c\",end=\"0x0010\",offset=\"0x0\","
       "contents=\"013000c002700038\"}]\n"},
      {"-data-read-memory $pc x 1 1 4",
       "^done,addr=\"0x000c\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x0010\",prev-row="
       "\"0x0008\",next-page=\"0x0010\",prev-page=\"0x0008\",memory=[{addr=\"0x000c\",data=["
       "\"0x130\",\"0xc0\",\"0x270\",\"0x38\"]}]\n"},
      {"-data-read-memory $pc N 1 2 2",
       "^done,addr=\"0x000c\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x000e\",prev-row="
       "\"0x000a\",next-page=\"0x0010\",prev-page=\"0x0008\",memory=[{addr=\"0x000c\",data=["
       "\"0x0130\",\"0x00c0\"]},{addr=\"0x000e\",data=[\"0x0270\",\"0x0038\"]}]\n"},
      // Words of two code words, most significant first as the session's
      // byte order is.
      {"-data-read-memory $pc x 2 1 2",
       "^done,addr=\"0x000c\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x0010\",prev-row="
       "\"0x0008\",next-page=\"0x0010\",prev-page=\"0x0008\",memory=[{addr=\"0x000c\",data=["
       "\"0x13000c0\",\"0x2700038\"]}]\n"},
      {"-data-read-memory $pc d 1 1 1",
       "^done,addr=\"0x000c\",nr-bytes=\"1\",total-bytes=\"1\",next-row=\"0x000d\",prev-row="
       "\"0x000b\",next-page=\"0x000d\",prev-page=\"0x000b\",memory=[{addr=\"0x000c\",data=["
       "\"304\"]}]\n"},
      {"-data-evaluate-expression count=90", "^done,value=\"90\"\n"},
      {"-data-read-memory-bytes 0xc0 1",
       "^done,memory=[{begin=\"0x00c0\",end=\"0x00c1\",offset=\"0x0\",contents=\"5a\"}]\n"},
      {"-data-read-memory-bytes &count 1",
       "^done,memory=[{begin=\"0x00c0\",end=\"0x00c1\",offset=\"0x0\",contents=\"5a\"}]\n"},
      {"-data-read-memory &count d 1 1 1",
       "^done,addr=\"0x00c0\",nr-bytes=\"1\",total-bytes=\"1\",next-row=\"0x00c1\",prev-row="
       "\"0x00bf\",next-page=\"0x00c1\",prev-page=\"0x00bf\",memory=[{addr=\"0x00c0\",data=["
       "\"90\"]}]\n"},
      {"-data-evaluate-expression *(unsigned char*)0xc0", "^done,value=\"90\"\n"},
  };
  std::vector<InputLine> lines{{"-break-insert bump"},
                               {"-exec-run"},
                               {"1-data-disassemble -s 0xc -e 0x10 -- 2", "*stopped"}};
  for (std::size_t k = 0; k < std::size(rows); ++k)
    lines.push_back({std::to_string(10 + k) + rows[k].request});
  lines.push_back({"2-gdb-set endian little"});
  lines.push_back({"3-data-read-memory $pc x 2 1 2"});
  lines.push_back({"-gdb-exit"});
  const std::string out = session(lines);
  ASSERT_EQ(opcodeWords(miAnswerOf(out, 1)), "013000c002700038") << out;
  for (std::size_t k = 0; k < std::size(rows); ++k)
    EXPECT_EQ(miAnswerOf(out, static_cast<int>(10 + k)), rows[k].answer) << rows[k].request;
  // The other byte order joins the same words the other way round.
  EXPECT_EQ(miAnswerOf(out, 2), "^done\n");
  EXPECT_EQ(miAnswerOf(out, 3),
            "^done,addr=\"0x000c\",nr-bytes=\"4\",total-bytes=\"4\",next-row=\"0x0010\",prev-row="
            "\"0x0008\",next-page=\"0x0010\",prev-page=\"0x0008\",memory=[{addr=\"0x000c\",data=["
            "\"0xc00130\",\"0x380270\"]}]\n");
}

// Stopped in bump, called from LOOP (the return stack holds 11): an object
// of $pc made there belongs to bump's frame, the one with an address held
// beneath it. At the stop in LOOP nothing is held, that frame is gone, and
// the object is out of scope without a value; at the next stop in bump it
// is in scope again with bump's $pc, as GDB answers on the C twin. An
// object made in LOOP stays in scope in bump, its frame still beneath
// bump's, as GDB keeps a caller's object, and reads that frame's $pc: the
// return address into LOOP.
TEST_F(MIViews, AVariableObjectIsInScopeOnlyWhileItsFrameIsOnTheStack) {
  const std::string out = session({{"-break-insert bump"},
                                   {"-exec-run"},
                                   {"1-stack-info-depth", "*stopped"},
                                   {"2-var-create f * $pc"},
                                   {"3-data-evaluate-expression $pc"},
                                   {"-break-insert LOOP"},
                                   {"-exec-continue"},
                                   {"4-var-update --all-values *", "*stopped"},
                                   {"5-data-evaluate-expression $pc"},
                                   {"6-var-create g * $pc"},
                                   {"-exec-continue"},
                                   {"7-var-update --all-values f", "*stopped"},
                                   {"8-var-update --all-values g"},
                                   {"9-data-evaluate-expression $pc"},
                                   {"-gdb-exit"}});
  EXPECT_EQ(miAnswerOf(out, 1), "^done,depth=\"2\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 3), "^done,value=\"0x000c\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 2), "^done,name=\"f\",numchild=\"0\",value=\"0x000c\",type=\"void*\","
                                "thread-id=\"1\",has_more=\"0\"\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 5), "^done,value=\"0x0009\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 4), "^done,changelist=[{name=\"f\",in_scope=\"false\",type_changed="
                                "\"false\",has_more=\"0\"}]\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 6), "^done,name=\"g\",numchild=\"0\",value=\"0x0009\",type=\"void*\","
                                "thread-id=\"1\",has_more=\"0\"\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 9), "^done,value=\"0x000c\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 7), "^done,changelist=[{name=\"f\",value=\"0x000c\",in_scope=\"true\","
                                "type_changed=\"false\",has_more=\"0\"}]\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 8), "^done,changelist=[{name=\"g\",value=\"0x000b\",in_scope=\"true\","
                                "type_changed=\"false\",has_more=\"0\"}]\n")
      << out;
}

// Stopped in bump, which has no call-frame information, its caller LOOP is
// frame 1, found on the return stack (11, after LOOP's gosub): in the
// machine interface's stack and depth, a frame's own requests, and the
// console's bt, up and frame. Its pc is the return address, on the line of
// the call, and the disassembly of `$pc` with frame 1 selected starts there,
// at the console, by MI and by a script, as GDB disassembles at the selected
// frame's pc; `--frame 0` names bump's. At LOOP nothing is held: LOOP is
// alone.
TEST_F(MIViews, ACallerWithoutCallFrameInformationIsFoundOnTheReturnStack) {
  const std::string fullname = checkoutPath("examples/tavrel/demo.s");
  const std::string bump =
      "frame={level=\"0\",addr=\"0x000c\",func=\"bump\",args=[],file=\"demo.s\","
      "fullname=\"" +
      fullname + "\",line=\"32\"}";
  const std::string loop =
      "frame={level=\"1\",addr=\"0x000b\",func=\"LOOP\",args=[],file=\"demo.s\","
      "fullname=\"" +
      fullname + "\",line=\"28\"}";
  const std::string script = (dir_ / "disassemble.lua").string();
  dir_.write("disassemble.lua",
             "local db = require \"db\"\n"
             "print(\"LUA \" .. (db:consoleCommand(\"disassemble $pc,+1\"):gsub(\"\\n$\", \"\")))\n"
             "local answer = db.miCommand(\"-data-disassemble -s $pc -e $pc+1 -- 0\")\n"
             "print(\"LUA \" .. answer.value.asm_insns[1].address.formatted)\n");
  const std::string out =
      session({{"-break-insert bump"},
               {"-exec-run"},
               {"1-stack-info-depth", "*stopped"},
               {"2-stack-list-frames"},
               {"3-stack-info-frame --thread 1 --frame 1"},
               {"4-data-evaluate-expression --thread 1 --frame 1 $pc"},
               {"5-interpreter-exec console bt"},
               {"6-interpreter-exec console up"},
               {"7-interpreter-exec console \"frame 1\""},
               {"8-interpreter-exec console \"print $pc\""},
               {"11-interpreter-exec console \"disassemble $pc,+1\""},
               {"12-data-disassemble -s $pc -e $pc+1 -- 0"},
               {"13-data-disassemble --thread 1 --frame 0 -s $pc -e $pc+1 -- 0"},
               {"14-interpreter-exec console \"source " + script + "\""},
               {"15-break-insert $pc"},
               {"-break-delete"},
               {"-break-insert LOOP"},
               {"-exec-continue"},
               {"9-stack-info-depth", "*stopped"},
               {"10-interpreter-exec console bt"},
               {"-gdb-exit"}});
  EXPECT_EQ(miAnswerOf(out, 1), "^done,depth=\"2\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 2), "^done,stack=[" + bump + "," + loop + "]\n") << out;
  EXPECT_EQ(miAnswerOf(out, 3), "^done," + loop + "\n") << out;
  EXPECT_EQ(miAnswerOf(out, 4), "^done,value=\"0x000b\"\n") << out;
  // The demo was assembled by its full path, the name its line table
  // records and the console shows.
  const std::string inLoop = "#1 0x000b in LOOP() at " + fullname + ":28\\n";
  EXPECT_EQ(miAnswerOf(out, 5),
            "~\"#0 0x000c in bump() at " + fullname + ":32\\n" + inLoop + "\"\n^done\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 6), "~\"" + inLoop + "\"\n^done\n") << out;
  EXPECT_EQ(miAnswerOf(out, 7), "~\"" + inLoop + "\"\n^done\n") << out;
  EXPECT_EQ(miAnswerOf(out, 8), "~\"(void*) $1 = 0x000b\\n\"\n^done\n") << out;
  const std::string word = "0x000b              gonc    LOOP";
  EXPECT_EQ(miAnswerOf(out, 11), "~\"" + word + "\\n\"\n^done\n") << out;
  EXPECT_EQ(miAnswerOf(out, 12), "^done,asm_insns=[{address=\"0x000b\",inst=\"gonc    LOOP\"}]\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 13),
            "^done,asm_insns=[{address=\"0x000c\",func-name=\"bump\",offset=\"0\",inst=\"ldi  "
            "   192\"}]\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 14), "~\"LUA " + word + "\\n\"\n~\"LUA 0x000b\\n\"\n^done\n") << out;
  // A breakpoint at `$pc` goes where the selected frame's pc is.
  const std::string atPc = miAnswerOf(out, 15);
  EXPECT_TRUE(atPc.starts_with("^done,bkpt={number=\"2\",type=\"breakpoint\",disp=\"keep\","
                               "enabled=\"y\",addr=\"0x000b\",func=\"LOOP\","))
      << out;
  EXPECT_TRUE(atPc.ends_with(",original-location=\"$pc\"}\n")) << out;
  EXPECT_EQ(miAnswerOf(out, 9), "^done,depth=\"1\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 10), "~\"#0 0x0009 in LOOP() at " + fullname + ":28\\n\"\n^done\n")
      << out;
}

// The Registers view's write: the adapter makes an object of the register
// (with --thread and --frame, or without them), sets it to hexadecimal and
// assigns it; the register keeps what fits its width, and the answer and a
// read of the register give the value it then holds. A register that cannot
// be written refuses, and the object stays as it was.
TEST_F(MIViews, ARegisterObjectIsAssignedAsTheRegisterIsWritten) {
  const std::string out = session({{"-break-insert bump"},
                                   {"-exec-run"},
                                   {"1-var-create --thread 1 --frame 0 - * \"$a\"", "*stopped"},
                                   {"2-var-assign --thread 1 --frame 0 var1 0x5"},
                                   {"3-data-evaluate-expression $a"},
                                   {"4-var-create - * \"$c\""},
                                   {"5-var-set-format var2 hexadecimal"},
                                   {"6-var-assign var2 -1"},
                                   {"7-data-evaluate-expression $c"},
                                   {"8-var-create - * \"$pc\""},
                                   {"9-var-assign var3 0x000e"},
                                   {"10-data-evaluate-expression $pc"},
                                   {"11-var-create - * $cy"},
                                   {"12-var-assign var4 3"},
                                   {"13-data-evaluate-expression $cy"},
                                   {"14-var-create - * $st"},
                                   {"15-var-assign var5 1"},
                                   {"16-var-evaluate-expression var5"},
                                   {"17-var-show-attributes var1"},
                                   {"-gdb-exit"}});
  EXPECT_EQ(miAnswerOf(out, 2), "^done,value=\"5\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 3), "^done,value=\"5\"\n") << out;
  // 56 bits of ones.
  EXPECT_EQ(miAnswerOf(out, 6), "^done,value=\"0xffffffffffffff\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 7), "^done,value=\"72057594037927935\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 9), "^done,value=\"0x000e\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 10), "^done,value=\"0x000e\"\n") << out;
  // A flag keeps bit 0.
  EXPECT_EQ(miAnswerOf(out, 12), "^done,value=\"1\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 13), "^done,value=\"1\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 15), "^error,msg=\"register $st is read-only: the status bits change "
                                 "only through the program's instructions\"\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 16), "^done,value=\"0\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 17), "^done,attr=\"editable\"\n") << out;
}

// A condition is listed as it was written, whatever wrote it: -break-insert
// -c (a C string), -break-condition (the rest of the line), the console's
// condition and break ... if; by the insert's answer, -break-list,
// =breakpoint-modified and info breakpoints.
TEST_F(MIViews, AConditionIsListedAsItWasWritten) {
  const std::string out = session({{"1-break-insert -c \"count  ==  3\" LOOP"},
                                   {"2-break-insert bump"},
                                   {"3-break-condition 2 count  >  2"},
                                   {"4-break-list"},
                                   {"5-interpreter-exec console \"condition 1   count <  9  \""},
                                   {"6-interpreter-exec console \"break bump if count  !=  7\""},
                                   {"7-interpreter-exec console \"info breakpoints\""},
                                   {"8-break-list"},
                                   {"9-interpreter-exec console \"commands 2\""},
                                   {"silent"},
                                   {"end"},
                                   {"-gdb-exit"}});
  const auto conditions = [](const std::string& text) {
    std::vector<std::string> found;
    const std::regex cond("cond=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), cond);
         it != std::sregex_iterator(); ++it)
      found.push_back((*it)[1]);
    return found;
  };
  using Strings = std::vector<std::string>;
  EXPECT_EQ(conditions(miAnswerOf(out, 1)), Strings{"count  ==  3"}) << out;
  EXPECT_EQ(conditions(miAnswerOf(out, 4)), (Strings{"count  ==  3", "count  >  2"})) << out;
  EXPECT_EQ(conditions(miAnswerOf(out, 8)), (Strings{"count <  9", "count  >  2", "count  !=  7"}))
      << out;
  const std::string listed = miAnswerOf(out, 7);
  for (const char* note :
       {"stop only if count <  9", "stop only if count  >  2", "stop only if count  !=  7"})
    EXPECT_NE(listed.find(note), std::string::npos) << note << "\n" << out;
  const std::size_t modified = out.find("=breakpoint-modified,bkpt={number=\"2\"");
  ASSERT_NE(modified, std::string::npos) << out;
  EXPECT_EQ(conditions(out.substr(modified, out.find('\n', modified) - modified)),
            Strings{"count  >  2"})
      << out;
}

// An option's value is one argument, as GDB's machine interface reads it:
// after `-c COND` the location is read as a location, an address too, and
// the conditions hold as written. Only count==2 at LOOP stops the run.
TEST_F(MIViews, AConditionIsOneArgumentAheadOfTheLocation) {
  const std::string out = session({{"1-break-insert -c 0 *0x000b"},
                                   {"2-break-insert -c 1==0 -i 2 *0x000c"},
                                   {"3-break-insert -c count==2 LOOP"},
                                   {"4-break-insert -c \"count == 9\" -t *0x000b"},
                                   {"5-exec-run"},
                                   {"6-data-evaluate-expression count", "*stopped"},
                                   {"-gdb-exit"}});
  const auto inserted = [&](int token, const std::string& disp, const std::string& addr,
                            const std::string& cond) {
    const std::string answer = miAnswerOf(out, token);
    EXPECT_EQ(answer.rfind("^done,bkpt={number=\"" + std::to_string(token) +
                               "\",type=\"breakpoint\",disp=\"" + disp +
                               "\",enabled=\"y\",addr=\"" + addr + "\"",
                           0),
              0U)
        << out;
    EXPECT_NE(answer.find(",cond=\"" + cond + "\","), std::string::npos) << out;
  };
  inserted(1, "keep", "0x000b", "0");
  inserted(2, "keep", "0x000c", "1==0");
  inserted(3, "keep", "0x0009", "count==2");
  inserted(4, "del", "0x000b", "count == 9");
  EXPECT_NE(out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"3\",frame={level=\"0\","
                     "addr=\"0x0009\""),
            std::string::npos)
      << out;
  EXPECT_EQ(miAnswerOf(out, 6), "^done,value=\"2\"\n") << out;
}

// Two breakpoints of one address, as two log points on the lines of bump:
// the stop names one number, the first, as a GDB client reads bkptno.
TEST_F(MIViews, AStopAtTwoBreakpointsNamesTheFirst) {
  const std::string fullname = checkoutPath("examples/tavrel/demo.s");
  const std::string out = session({{"1-break-insert demo.s:31"},
                                   {"2-break-insert demo.s:32"},
                                   {"3-exec-run"},
                                   {"-gdb-exit", "*stopped"}});
  EXPECT_NE(out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"1\",frame={level=\"0\","
                     "addr=\"0x000c\",func=\"bump\",args=[],file=\"demo.s\",fullname=\"" +
                     fullname + "\",line=\"32\"},thread-id=\"1\""),
            std::string::npos)
      << out;
}

// An IDE's adapter learns the host character set from the console's
// sentence in GDB's words.
TEST_F(MIViews, TheHostCharacterSetIsToldInGdbsWords) {
  const std::string out = session({{"1-interpreter-exec console \"show host-charset\""},
                                   {"2-gdb-show host-charset"},
                                   {"-gdb-exit"}});
  EXPECT_EQ(miAnswerOf(out, 1),
            "~\"The host character set is \\\"auto; currently UTF-8\\\".\\n\"\n^done\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 2), "^done,value=\"auto\"\n") << out;
}

// A number that names no breakpoint refuses a client's delete, enable and
// disable, and nothing changes; the console still tells it and goes on.
TEST_F(MIViews, AMissingBreakpointIsRefusedWithNothingChanged) {
  const std::string out = session({{"1-break-insert bump"},
                                   {"2-break-delete 99"},
                                   {"3-break-delete 1 99"},
                                   {"4-break-disable 1 99"},
                                   {"5-break-info 1"},
                                   {"6-break-list"},
                                   {"7-interpreter-exec console \"delete 99\""},
                                   {"-gdb-exit"}});
  const std::string refused = "^error,msg=\"no breakpoint number 99\"\n";
  EXPECT_EQ(miAnswerOf(out, 2), refused) << out;
  EXPECT_EQ(miAnswerOf(out, 3), refused) << out;
  EXPECT_EQ(miAnswerOf(out, 4), refused) << out;
  const std::string list = miAnswerOf(out, 6);
  EXPECT_NE(list.find("nr_rows=\"1\""), std::string::npos) << out;
  EXPECT_NE(list.find("bkpt={number=\"1\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\""),
            std::string::npos)
      << out;
  EXPECT_EQ(miAnswerOf(out, 7), "~\"no breakpoint number 99\\n\"\n^done\n") << out;
}

// A script reads every entry of a result list: two frames of the stack at
// bump, three breakpoints of the table, each entry a table of its own.
TEST_F(MIViews, AScriptReadsEveryEntryOfAResultList) {
  dir_.write("lists.lua",
             "local db = require \"db\"\n"
             "local frames = db.miCommand(\"-stack-list-frames\").value.stack\n"
             "print(#frames, frames[1].frame.level, frames[2].frame.func, frames.frame)\n"
             "local args = db.miCommand(\"-stack-list-arguments 0\").value.stackArgs\n"
             "print(#args, args[1].frame.level, args[2].frame.level)\n"
             "local body = db.miCommand(\"-break-list\").value.BreakpointTable.body\n"
             "print(#body, body[1].bkpt.number, body[2].bkpt.func, body[3].bkpt.number)\n");
  const std::string out =
      session({{"-break-insert bump"},
               {"-exec-run"},
               {"-break-insert LOOP", "*stopped"},
               {"-break-insert bump"},
               {"1-interpreter-exec console \"source " + (dir_ / "lists.lua").string() + "\""},
               {"-gdb-exit"}});
  EXPECT_EQ(miAnswerOf(out, 1), "~\"2\\t0\\tLOOP\\tnil\\n\"\n~\"2\\t0\\t1\\n\"\n"
                                "~\"3\\t1\\tLOOP\\t3\\n\"\n^done\n")
      << out;
}

// Reads what the descriptor gives until `enough` holds of all that arrived;
// false when it ends or the deadline passes first.
bool readUntil(int fd, std::string& arrived, const std::string& enough,
               Clock::time_point deadline) {
  while (arrived.find(enough) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd ready{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&ready, 1, static_cast<int>(left)) <= 0)
      return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0)
      return false;
    arrived.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// The answers of the views (`-thread-info`, `-stack-list-frames`,
// `-stack-info-frame`) that come after a `*running` and before the next
// `*stopped`, which name a stopped thread or give frames; empty when none.
std::string viewsOfARunningThread(const std::string& out) {
  std::istringstream lines(out);
  std::string stale;
  bool running = false;
  const std::regex answer("^[0-9]+\\^done,.*");
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("*running"))
      running = true;
    else if (line.starts_with("*stopped"))
      running = false;
    else if (running && std::regex_match(line, answer) &&
             (line.find("state=\"stopped\"") != std::string::npos ||
              line.find("frame=") != std::string::npos || line.find("stack=") != std::string::npos))
      stale += line + "\n";
  }
  return stale;
}

// The views sent in one go behind a run whose stop at LOOP has a list that
// continues (and a restart behind them, which ends that run untold) read
// the thread as running whenever they come after the list's `*running`:
// state "running" and no frames, 300 sessions a dozen at a time beside busy
// threads.
TEST_F(MIViews, AViewAnsweredAfterAListsRunningReadsRunning) {
  const std::string input = "100-break-insert LOOP\n"
                            "101-break-insert bump\n"
                            "102-interpreter-exec console \"commands 1\"\n"
                            "print 102+1000\n"
                            "continue\n"
                            "print 102+2000\n"
                            "end\n"
                            "103-interpreter-exec mi \"-interpreter-exec console \\\"display "
                            "count\\\"\"\n"
                            "104-exec-run\n"
                            "105-stack-list-frames\n"
                            "106-stack-info-frame --thread 1 --frame 0\n"
                            "107-thread-info\n"
                            "108-exec-run\n"
                            "999-gdb-exit\n";
  const std::vector<Outcome> outcomes = sessionsInOneGo(input);
  int stale = 0;
  for (const Outcome& outcome : outcomes) {
    EXPECT_NE(outcome.out.find("999^exit"), std::string::npos) << outcome.out << outcome.err;
    if (const std::string views = viewsOfARunningThread(outcome.out); !views.empty()) {
      ++stale;
      ADD_FAILURE() << views << "\n" << outcome.out;
    }
  }
  EXPECT_EQ(stale, 0);
}

// Lines in one go behind a run to bump with a display: an MI step, a
// console step, and two breakpoint edits that may come while a step runs
// (the first edit then tells the step's stop before its answer) and the
// exit. Every stop told shows the display once, whatever lines follow, 300
// sessions a dozen at a time beside busy threads.
TEST_F(MIViews, AStopsDisplayIsShownOnceWhenTwoEditsComeDuringItsStep) {
  const std::string input = "100-break-insert bump\n"
                            "101display count\n"
                            "103-exec-run\n"
                            "105-exec-next\n"
                            "107step\n"
                            "112-break-insert LOOP\n"
                            "113-break-delete 2\n"
                            "999-gdb-exit\n";
  const std::vector<Outcome> outcomes = sessionsInOneGo(input);
  int lost = 0;
  for (const Outcome& outcome : outcomes) {
    EXPECT_NE(outcome.out.find("999^exit"), std::string::npos) << outcome.out << outcome.err;
    if (occurrences(outcome.out, "\n*stopped,") != occurrences(outcome.out, "~\"1: count = ")) {
      ++lost;
      ADD_FAILURE() << outcome.out;
    }
  }
  EXPECT_EQ(lost, 0);
}

// A console line in MI that reads a register, each line sent once the one
// before is answered, behind a run to bump whose list steps: its answer
// reads the pc of the stop last told before it, the hit's (0x000c) or the
// step's (bump's first instruction is two words), or it is refused while
// the last record told says running, as GDB refuses the registers of a
// running thread; it never reads those of a stop not yet told nor of a
// moment of the run, and no refusal comes after a stop, 300 sessions a
// dozen at a time beside busy threads.
TEST_F(MIViews, AConsoleLineReadsNoRegistersOfAThreadThatMoves) {
  const std::vector<InputLine> lines = {
      {"1-interpreter-exec console \"break bump\""},
      {"2-interpreter-exec console \"commands 1\"", "1^done"},
      {"stepi", "~\">\""},
      {"echo X\\n", "~\">\""},
      {"end", "~\">\""},
      {"3-exec-run", "2^done"},
      {"4-interpreter-exec console \"echo AFTER\\\\n\"", "3^running"},
      {"5-interpreter-exec console \"print $pc\"", "4^done"},
      {"-gdb-exit", "5^"}};
  const auto read = [](const std::string& pc) {
    return "~\"(void*) $1 = " + pc + "\\n\"\n^done\n";
  };
  const std::string refused =
      "&\"Selected thread is running.\\n\"\n^error,msg=\"Selected thread is running.\"\n";
  const std::vector<Outcome> outcomes = runSideBySide(300, 12, [&](int) {
    const ScratchDirectory home("tavrel-mi-views-home");
    return runPaced({home, miArguments(), lines});
  });
  int wrong = 0;
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    // The records told before the answer: the last is a run or a stop.
    const std::string before = outcome.out.substr(0, outcome.out.find("\n5^"));
    const std::size_t stop = before.rfind("\n*stopped,");
    const std::size_t run = before.rfind("\n*running,");
    const std::string address = "addr=\"";
    const std::size_t at = stop == std::string::npos ? stop : before.find(address, stop);
    const bool stopLastTold = at != std::string::npos && (run == std::string::npos || stop > run);
    const std::string expected =
        stopLastTold ? read(before.substr(at + address.size(), 6)) : refused;
    if (miAnswerOf(outcome.out, 5) != expected) {
      ++wrong;
      ADD_FAILURE() << expected << "\n" << outcome.out;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// The variable objects of a thread that runs keep the values of its last
// stop: an update changes none, as GDB updates no object of a running
// thread, an object's value and a new object over a register are refused,
// and once the interrupt's stop is told the object reads again. What reads
// no register answers meanwhile, as GDB answers it: the register names and
// an object's attributes. A name that no object has is refused as at a stop,
// as GDB refuses it whether the thread runs or not. A breakpoint at `$pc`
// is refused as the registers are, and none is left pending: the next
// breakpoint takes the next number.
TEST_F(MIViews, TheObjectsOfAThreadThatRunsKeepTheirStopsValues) {
  const std::string refused = "^error,msg=\"Selected thread is running.\"\n";
  const std::string out = session({{"-break-insert bump"},
                                   {"-exec-run"},
                                   {"1-var-create v * $pc", "*stopped"},
                                   {"2-var-create c * count"},
                                   {"3-break-delete 1"},
                                   {"4-exec-continue"},
                                   {"5-var-update --all-values *", "4^running"},
                                   {"6-var-evaluate-expression v"},
                                   {"7-var-create w * $pc"},
                                   {"71-data-list-register-names 0 1"},
                                   {"72-var-show-attributes v"},
                                   {"73-var-show-attributes c"},
                                   {"74-var-update nosuch"},
                                   {"75-var-evaluate-expression nosuch"},
                                   {"76-var-assign nosuch 1"},
                                   {"77-var-list-children nosuch"},
                                   {"78-var-update v"},
                                   {"79-break-insert $pc"},
                                   {"80-break-insert -f $pc"},
                                   {"8-exec-interrupt"},
                                   {"9-var-evaluate-expression v", "*stopped"},
                                   {"10-break-insert bump"},
                                   {"-gdb-exit"}});
  EXPECT_EQ(miAnswerOf(out, 1), "^done,name=\"v\",numchild=\"0\",value=\"0x000c\",type=\"void*\","
                                "thread-id=\"1\",has_more=\"0\"\n")
      << out;
  EXPECT_EQ(miAnswerOf(out, 5), "^done,changelist=[]\n") << out;
  EXPECT_EQ(miAnswerOf(out, 6), refused) << out;
  EXPECT_EQ(miAnswerOf(out, 7), refused) << out;
  EXPECT_EQ(miAnswerOf(out, 71), "^done,register-names=[\"pc\",\"cy\"]\n") << out;
  EXPECT_EQ(miAnswerOf(out, 72), "^done,attr=\"editable\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 73), "^done,attr=\"editable\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 74), "^error,msg=\"no such variable: nosuch\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 75), "^error,msg=\"undefined variable: nosuch\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 76), "^error,msg=\"undefined variable: nosuch\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 77), "^error,msg=\"undefined variable: nosuch\"\n") << out;
  EXPECT_EQ(miAnswerOf(out, 78), "^done,changelist=[]\n") << out;
  EXPECT_EQ(miAnswerOf(out, 79), refused) << out;
  EXPECT_EQ(miAnswerOf(out, 80), refused) << out;
  EXPECT_TRUE(miAnswerOf(out, 10).starts_with("^done,bkpt={number=\"2\",")) << out;
  EXPECT_TRUE(miAnswerOf(out, 9).starts_with("^done,value=\"0x00")) << out;
}

// ---- Variable objects as the views use them, by every way in --------------------

// A line of a row: an MI command without its token, STEP (one
// instruction) or CONTINUE, which run the program to its next stop, or
// "CONSOLE " and a console line, run as the way runs one (the MI's
// -interpreter-exec console, the console itself, a script's
// db:consoleCommand); and the short form of the line's answer that the row
// expects, where it checks one.
// The console's `interpreter-exec mi` shows a console line's answer as the
// console's text (`consoleText`) where an MI session shows a record.
struct ObjectLine {
  std::string line;
  std::optional<std::string> answer = std::nullopt;
  std::optional<std::string> consoleText = std::nullopt;
};

// Lines run on a program of the fixture's directory stopped at a
// breakpoint.
struct ObjectRow {
  std::string what;
  std::string program;
  std::string breakpoint;
  std::vector<ObjectLine> lines;
};

// The short form of a result record: a change list as [NAME=VALUE,...],
// with "out" for the value of an object out of scope; a value alone (of an
// evaluation, an assignment, a format) as its text; an error as "error: "
// and its message; any other answer as its class.
std::string shortForm(const std::string& record) {
  const std::string error = "^error,msg=\"";
  if (record.starts_with(error))
    return "error: " + record.substr(error.size(), record.rfind('"') - error.size());
  if (record.starts_with("^done,changelist=[")) {
    static const std::regex entry(R"re(\{name="([^"]*)"(,value="([^"]*)")?,in_scope="([a-z]*)")re");
    std::string listed;
    for (auto it = std::sregex_iterator(record.begin(), record.end(), entry);
         it != std::sregex_iterator(); ++it) {
      const std::smatch& found = *it;
      listed += (listed.empty() ? "" : ",") + found[1].str() + "=" +
                (found[4] == "true" ? found[3].str() : "out");
    }
    return "[" + listed + "]";
  }
  static const std::regex value(R"re(\^done,(format="[^"]*",)?value="([^"]*)")re");
  if (std::smatch found; std::regex_match(record, found, value))
    return found[2];
  return record.substr(1, record.find(',') - 1);
}

// The same short forms, made by a Lua script from db.miCommand's answers.
const std::string luaShortForm =
    "local function short(r)\n"
    "  if r.class == 'error' then return 'error: ' .. r.value.msg end\n"
    "  local v = r.value or {}\n"
    "  if v.changelist then\n"
    "    local listed = {}\n"
    "    for _, c in ipairs(v.changelist) do\n"
    "      local inScope = c.in_scope == true or c.in_scope == 'true'\n"
    "      listed[#listed + 1] = c.name .. '=' .. (inScope and tostring(c.value) or 'out')\n"
    "    end\n"
    "    return '[' .. table.concat(listed, ',') .. ']'\n"
    "  end\n"
    "  local fields = 0\n"
    "  for _ in pairs(v) do fields = fields + 1 end\n"
    "  if v.value ~= nil and (fields == 1 or (fields == 2 and v.format ~= nil)) then\n"
    "    return tostring(v.value)\n"
    "  end\n"
    "  return r.class\n"
    "end\n";

// Each way a line reaches the machine interface: an MI session, the
// console's `interpreter-exec mi`, a Lua script's db.miCommand.
enum class ObjectWay { MI, ConsoleMI, Lua };

class MIViewObjects : public MIViews {
protected:
  // The short forms of the answers of the row's lines, by the way.
  std::vector<std::string> shortAnswers(ObjectWay way, const ObjectRow& row) const {
    switch (way) {
    case ObjectWay::MI: return inMI(row);
    case ObjectWay::ConsoleMI: return inConsole(row);
    case ObjectWay::Lua: return inLua(row);
    }
    return {};
  }

  // Each row by each way: the answers it checks are the row's.
  void expectRows(const std::vector<ObjectRow>& rows) const {
    for (const ObjectRow& row : rows)
      for (const auto& [way, name] :
           {std::pair{ObjectWay::MI, "MI"},
            std::pair{ObjectWay::ConsoleMI, "console's interpreter-exec mi"},
            std::pair{ObjectWay::Lua, "db.miCommand"}}) {
        SCOPED_TRACE(row.what + ", by " + name);
        const std::vector<std::string> answers = shortAnswers(way, row);
        ASSERT_EQ(answers.size(), row.lines.size());
        for (std::size_t k = 0; k < row.lines.size(); ++k) {
          const ObjectLine& line = row.lines[k];
          const auto& expected =
              way == ObjectWay::ConsoleMI && line.consoleText ? line.consoleText : line.answer;
          if (expected) {
            EXPECT_EQ(answers[k], *expected) << line.line;
          }
        }
      }
  }

private:
  static bool runsOn(const std::string& line) { return line == "STEP" || line == "CONTINUE"; }
  // The console line of a CONSOLE line; none for any other.
  static std::optional<std::string> consoleLine(const std::string& line) {
    const std::string console = "CONSOLE ";
    if (!line.starts_with(console))
      return std::nullopt;
    return line.substr(console.size());
  }

  std::vector<std::string> inMI(const ObjectRow& row) const {
    std::vector<InputLine> input = {{"-break-insert " + row.breakpoint}, {"-exec-run"}};
    std::size_t stops = 1;
    for (std::size_t k = 0; k < row.lines.size(); ++k) {
      const std::string& line = row.lines[k].line;
      const std::string command = line == "STEP"       ? "-exec-step-instruction"
                                  : line == "CONTINUE" ? "-exec-continue"
                                  : consoleLine(line)
                                      ? "-interpreter-exec console \"" + *consoleLine(line) + "\""
                                      : line;
      const bool afterStop = k == 0 || runsOn(row.lines[k - 1].line);
      input.push_back({std::to_string(k + 1) + command,
                       afterStop ? "*stopped" : "",
                       {},
                       false,
                       0,
                       {},
                       afterStop ? stops : 0});
      stops += runsOn(line) ? 1 : 0;
    }
    input.push_back({"-gdb-exit", "", {}, false, 0, {}, 0});
    const ScratchDirectory home("tavrel-mi-objects-home");
    const Outcome outcome = runPaced(
        {home,
         {"-i", "mi", "--nx", "--disable-web-server", "--silent", (dir_ / row.program).string()},
         input});
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    const std::string& out = outcome.out;
    std::vector<std::string> answers;
    for (std::size_t k = 0; k < row.lines.size(); ++k) {
      const std::string own = std::to_string(k + 1) + "^";
      std::istringstream lines(out);
      std::string answer = "(no answer)";
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with(own))
          answer = shortForm(line.substr(own.size() - 1));
      answers.push_back(answer);
    }
    return answers;
  }

  std::vector<std::string> inConsole(const ObjectRow& row) const {
    std::vector<std::string> commands = {"break " + row.breakpoint, "run"};
    for (const ObjectLine& line : row.lines)
      commands.push_back(line.line == "STEP"       ? "stepi"
                         : line.line == "CONTINUE" ? "continue"
                         : consoleLine(line.line)  ? *consoleLine(line.line)
                                                   : "interpreter-exec mi \"" + line.line + "\"");
    const ScratchDirectory home("tavrel-mi-objects-home");
    const std::vector<std::string> told =
        batchAnswers(home, (dir_ / row.program).string(), commands);
    std::vector<std::string> answers;
    for (std::size_t k = 2; k < told.size(); ++k) {
      std::istringstream lines(told[k]);
      std::string answer = told[k];
      for (std::string line; std::getline(lines, line);)
        if (line.starts_with("^"))
          answer = shortForm(line);
      answers.push_back(answer);
    }
    return answers;
  }

  std::vector<std::string> inLua(const ObjectRow& row) const {
    std::string script = "local db = require 'db'\n" + luaShortForm + luaAwaitStop;
    // Lines go in long brackets of level 1, which a subscript's "]]" does
    // not close.
    for (const ObjectLine& line : row.lines)
      script +=
          line.line == "STEP"
              ? "db.miCommand('-exec-step-instruction') awaitStop() print('short: stepped')\n"
          : line.line == "CONTINUE"
              ? "db.miCommand('-exec-continue') awaitStop() print('short: continued')\n"
          : consoleLine(line.line)
              ? "db:consoleCommand([=[" + *consoleLine(line.line) + "]=]) print('short: console')\n"
              : "print('short: ' .. short(db.miCommand([=[" + line.line + "]=])))\n";
    const ScratchDirectory home("tavrel-mi-objects-lua-home");
    home.write("rows.lua", script);
    const Outcome outcome =
        batchSession(home, (dir_ / row.program).string(),
                     {"break " + row.breakpoint, "run", "source " + (home / "rows.lua").string()});
    EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
    std::vector<std::string> answers;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("short: "))
        answers.push_back(line.substr(7));
    return answers;
  }
};

// {an assignment of another object, then an update of NAME; one of NAME,
// then its update; one, then `*`} with and without a step between, at bump
// (whose first instruction loads C): an update reports only what it was
// asked for, as GDB's does, each with the value the register then holds;
// an assigned object once, by the next update that visits it.
TEST_F(MIViewObjects, AnUpdateReportsWhatItWasAskedForAndAnAssignedObjectOnce) {
  const std::vector<ObjectLine> made = {{"-var-create A * $a"}, {"-var-create C * $c"}};
  const auto row = [&](std::string what, std::vector<ObjectLine> lines) {
    std::vector<ObjectLine> all = made;
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back({"-data-evaluate-expression $a", "4"});
    return ObjectRow{std::move(what), "demo.elf", "bump", std::move(all)};
  };
  expectRows({
      row("another's assignment, then NAME", {{"-var-assign A 4", "4"},
                                              {"-var-update --all-values C", "[]"},
                                              {"-var-update --all-values A", "[A=4]"},
                                              {"-var-update --all-values A", "[]"}}),
      row("another's assignment and a step, then NAME", {{"-var-assign A 4", "4"},
                                                         {"STEP"},
                                                         {"-var-update --all-values C", "[C=192]"},
                                                         {"-var-update --all-values C", "[]"},
                                                         {"-var-update --all-values A", "[A=4]"},
                                                         {"-var-update --all-values *", "[]"},
                                                         {"-data-evaluate-expression $c", "192"}}),
      row("NAME's assignment, then NAME", {{"-var-assign A 4", "4"},
                                           {"-var-update --all-values A", "[A=4]"},
                                           {"-var-update --all-values A", "[]"},
                                           {"-var-update --all-values *", "[]"}}),
      row("NAME's assignment and a step, then NAME", {{"-var-assign A 4", "4"},
                                                      {"STEP"},
                                                      {"-var-update --all-values A", "[A=4]"},
                                                      {"-var-update --all-values A", "[]"},
                                                      {"-var-update --all-values *", "[C=192]"}}),
      row("an assignment, then *", {{"-var-assign A 4", "4"},
                                    {"-var-update --all-values *", "[A=4]"},
                                    {"-var-update --all-values *", "[]"}}),
      row("an assignment and a step, then *", {{"-var-assign A 4", "4"},
                                               {"STEP"},
                                               {"-var-update --all-values *", "[A=4,C=192]"},
                                               {"-var-update --all-values *", "[]"}}),
  });
}

// An object out of scope shows no value in any answer, as GDB shows none:
// after its function returned, after frame 0's pc was written to a place in
// no function, and after a data word was written over its frame's return
// address. Its assignment is refused.
TEST_F(MIViewObjects, AnObjectOutOfScopeShowsNoValue) {
  const std::vector<ObjectLine> checks = {
      {"-var-update --all-values V", "[V=out]"}, {"-var-set-format V hexadecimal", ""},
      {"-var-evaluate-expression V", ""},        {"-var-evaluate-expression -f decimal V", ""},
      {"-var-update --all-values *", "[]"},      {"-var-assign V 1", "error: frame not available"},
  };
  const auto row = [&](std::string what, std::string breakpoint, std::vector<ObjectLine> lines) {
    lines.insert(lines.end(), checks.begin(), checks.end());
    return ObjectRow{std::move(what), "demo.elf", std::move(breakpoint), std::move(lines)};
  };
  expectRows({
      row("after a return", "bump",
          {{"-var-create V * $pc", "done"}, {"-break-insert LOOP"}, {"CONTINUE"}}),
      // Page 0's fill past the demo's code is in no function.
      row("after a pc write", "LOOP",
          {{"-var-create V * $a", "done"}, {"-data-evaluate-expression $pc=0x0500", "0x0500"}}),
      // 0x0008 follows c=0 w in main, no call: LOOP's frame leaves the stack.
      row("after a data word over its frame", "bump",
          {{"-var-create --thread 1 --frame 1 V * $pc", "done"},
           {"-data-evaluate-expression $stk[0]=0x0008", "8"}}),
  });
}

// Only an update of a frozen object itself updates it, as in GDB: `*`
// passes it, its own update reports its new value once.
TEST_F(MIViewObjects, AnExplicitUpdateUpdatesAFrozenObject) {
  expectRows({{"a frozen count",
               "demo.elf",
               "bump",
               {{"-var-create K * count", "done"},
                {"-var-set-frozen K 1", "done"},
                {"-data-evaluate-expression count=3", "3"},
                {"-var-update --all-values *", "[]"},
                {"-var-update --all-values K", "[K=3]"},
                {"-var-update --all-values K", "[]"},
                {"-var-evaluate-expression K", "3"}}}});
}

// A --thread that names no thread is refused by every command that takes
// it with GDB's one reason, and the command does nothing: no object goes,
// no breakpoint is made, the program does not move.
TEST_F(MIViewObjects, ACommandForAThreadThatIsNotThereIsRefusedAsAnInvalidThreadId) {
  const std::string refused = "error: Invalid thread id: 7";
  std::vector<ObjectLine> lines = {{"-var-create A * $a", "done"}};
  for (const char* command : {"-exec-continue",
                              "-exec-next",
                              "-exec-step",
                              "-exec-step-instruction",
                              "-exec-next-instruction",
                              "-exec-interrupt",
                              "-stack-info-depth",
                              "-stack-info-frame",
                              "-stack-list-frames",
                              "-stack-list-arguments 0",
                              "-stack-list-locals 0",
                              "-stack-list-variables 0",
                              "-var-create - * $a",
                              "-var-update 1 A",
                              "-var-assign A 1",
                              "-var-evaluate-expression A",
                              "-var-set-format A hexadecimal",
                              "-var-list-children A",
                              "-var-show-attributes A",
                              "-var-info-type A",
                              "-var-delete A",
                              "-data-evaluate-expression $a",
                              "-data-list-register-names",
                              "-data-list-register-values x",
                              "-data-list-changed-registers",
                              "-data-read-memory-bytes 0 1",
                              "-data-disassemble -s 0 -e 1 -- 0",
                              "-break-insert LOOP",
                              "-thread-info",
                              "-interpreter-exec console bt"}) {
    const std::string line = command;
    const std::size_t name = line.find(' ');
    lines.push_back({line.substr(0, name) + " --thread 7" +
                         (name == std::string::npos ? "" : line.substr(name)),
                     refused,
                     line.ends_with(" console bt")
                         ? std::optional<std::string>("Invalid thread id: 7\n")
                         : std::nullopt});
  }
  lines.push_back({"-stack-list-frames --thread 0", "error: Invalid thread id: 0"});
  lines.push_back({"-var-evaluate-expression --thread 1 A", "0"});
  lines.push_back({"-break-delete 2", "error: no breakpoint number 2"});
  lines.push_back({"-data-evaluate-expression --thread 1 $pc", "0x000c"});
  expectRows({{"at bump", "demo.elf", "bump", lines}});
}

// A Registers-view object of frame 0 is bound as GDB binds a frame: the
// function and its depth on the stack. S of two_calls is reached four
// levels deep through either of Q's calls of R: the same frame, written at
// each stop; it is out of scope where S has returned to R (0x0018) and in
// scope again in S. At LOOP of the demo, a write of pc into bump keeps the
// object of frame 0 (the user's own write of the processor's registers),
// written on there; once a step has run the program on in bump, where
// LOOP's frame does not stand, the objects are out of scope, as GDB's are on
// a C twin, and a write for frame 0 (--frame 0, as the Registers view
// sends it) writes frame 0's register all the same.
TEST_F(MIViewObjects, ARegisterObjectOfFrameZeroIsWrittenAtEveryStopOfItsFrame) {
  expectRows({
      {"S through either of Q's calls",
       "two_calls.elf",
       "S",
       {{"-var-create --thread 1 --frame 0 A * $a", "done"},
        {"-var-assign --thread 1 --frame 0 A 3", "3"},
        {"CONTINUE"},
        {"-var-assign --thread 1 --frame 0 A 4", "4"},
        {"-var-update --all-values A", "[A=4]"},
        {"CONTINUE"},
        {"-var-assign --thread 1 --frame 0 A 5", "5"},
        {"CONTINUE"},
        {"-var-assign --thread 1 --frame 0 A 6", "6"},
        {"-data-evaluate-expression $a", "6"},
        {"-break-insert *0x0018"},
        {"CONTINUE"},
        {"-var-update --all-values A", "[A=out]"},
        // Back in S through Q's first call, where R's a=c w has set a to
        // the 0 of P's c=0 x.
        {"CONTINUE"},
        {"-var-update --all-values A", "[A=0]"},
        {"-var-assign A 7", "7"}}},
      {"pc written into bump at LOOP",
       "demo.elf",
       "LOOP",
       {{"-var-create --thread 1 --frame 0 A * $a", "done"},
        {"-var-assign --thread 1 --frame 0 A 5", "5"},
        {"-var-create --thread 1 --frame 0 P * $pc", "done"},
        {"-var-assign --thread 1 --frame 0 P 0x000c", "0x000c"},
        {"-var-update --all-values A", "[A=5]"},
        {"-var-assign --thread 1 --frame 0 A 6", "6"},
        {"STEP"},
        {"-var-assign --thread 1 --frame 0 A 7", "7"},
        {"-var-update --all-values *", "[A=out,P=out]"},
        {"-data-evaluate-expression $a", "7"},
        {"-data-evaluate-expression $pc", "0x000e"}}},
  });
}

// {a frame-0 object, a frame-1 object} x {--frame 0, --frame 1} of $pc at
// bump (frame 0 at 0x000c, LOOP's frame 1 at its return address 0x000b):
// the object's own frame is written, the other frame stays, and the answer
// is the value the object reads next, as GDB writes an object on a C twin;
// the value is evaluated in the command's frame ($pc+3 is 0x000e in frame 1,
// 0x000f in frame 0). A return to 0x0009 follows no call: LOOP's frame
// then leaves the stack, and its object is out of scope, as GDB's is after
// a write of its frame's pc. In S of two_calls (0x0019), Q's frame 2 at
// its first call's return (0x0012) is written with the second's (0x0014)
// and stays, and frame 0 is written from frame 2.
TEST_F(MIViewObjects, AnObjectIsWrittenInItsOwnFrameWhateverFrameTheCommandNames) {
  const auto atBump = [](std::string what, std::string made, std::vector<ObjectLine> lines) {
    lines.insert(lines.begin(), {made, "done"});
    return ObjectRow{std::move(what), "demo.elf", "bump", std::move(lines)};
  };
  const std::string frame0 = "-var-create --thread 1 --frame 0 P * $pc";
  const std::string frame1 = "-var-create --thread 1 --frame 1 P * $pc";
  const std::vector<ObjectLine> frame0Written = {
      {"-data-evaluate-expression $pc", "0x000e"},
      {"-data-evaluate-expression --thread 1 --frame 1 $pc", "0x000b"},
      {"-var-update --all-values *", "[P=0x000e]"},
      {"-var-evaluate-expression P", "0x000e"},
  };
  const std::vector<ObjectLine> frame1Written = {
      {"-data-evaluate-expression $stk[0]", "9"},
      {"-data-evaluate-expression $pc", "0x000c"},
      {"-var-update --all-values *", "[P=out]"},
  };
  const auto with = [](ObjectLine first, std::vector<ObjectLine> rest) {
    rest.insert(rest.begin(), std::move(first));
    return rest;
  };
  expectRows({
      atBump("a frame-0 object, --frame 0", frame0,
             with({"-var-assign --thread 1 --frame 0 P $pc+2", "0x000e"}, frame0Written)),
      atBump("a frame-0 object, --frame 1", frame0,
             with({"-var-assign --thread 1 --frame 1 P $pc+3", "0x000e"}, frame0Written)),
      atBump("a frame-1 object, --frame 1", frame1,
             with({"-var-assign --thread 1 --frame 1 P 0x0009", "0x0009"}, frame1Written)),
      atBump("a frame-1 object, --frame 0", frame1,
             with({"-var-assign --thread 1 --frame 0 P $pc-3", "0x0009"}, frame1Written)),
      atBump("a frame-1 object, --frame 0, its frame kept", frame1,
             {{"-var-assign --thread 1 --frame 0 P $pc-1", "0x000b"},
              {"-data-evaluate-expression $pc", "0x000c"},
              {"-data-evaluate-expression --thread 1 --frame 1 $pc", "0x000b"},
              {"-var-update --all-values *", "[]"},
              {"-var-evaluate-expression P", "0x000b"}}),
      {"Q's frame 2 and frame 0 of S",
       "two_calls.elf",
       "S",
       {{"-var-create --thread 1 --frame 2 Q * $pc", "done"},
        {"-var-create --thread 1 --frame 0 S * $pc", "done"},
        {"-var-assign --thread 1 --frame 0 Q $pc-5", "0x0014"},
        {"-data-evaluate-expression $pc", "0x0019"},
        {"-data-evaluate-expression --thread 1 --frame 2 $pc", "0x0014"},
        {"-var-update --all-values *", "[Q=0x0014]"},
        {"-var-assign --thread 1 --frame 2 S $pc+8", "0x001c"},
        {"-data-evaluate-expression $pc", "0x001c"},
        {"-data-evaluate-expression --thread 1 --frame 2 $pc", "0x0014"},
        {"-var-update --all-values *", "[S=0x001c]"},
        {"-var-evaluate-expression Q", "0x0014"}}},
  });
}

// The demo's programs, and tail_jump.s, the banked page and end_label's e.s.
class MIFrameObjects : public MIViewObjects {
protected:
  void SetUp() override {
    MIViewObjects::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    const std::string count = checkoutPath("examples/tavrel/count.o");
    const std::string demoRules = checkoutPath("examples/tavrel/demo.scm");
    const std::string demoPages = checkoutPath("examples/tavrel/demo.moddesc");
    for (const std::string name :
         {"call_chain/tail_jump.s", "banked_page/m.s", "banked_page/k.s", "banked_page/k.scm",
          "banked_page/k.moddesc", "end_label/e.s", "end_label/e.scm"})
      std::filesystem::copy_file(fixturePath(name), dir_ / name.substr(name.find('/') + 1));
    const std::vector<std::vector<std::string>> steps = {
        {"gorvel", "-g", "tail_jump.s"},
        {"morkin", "-g", "-o", "tail_jump.elf", "tail_jump.o", count, demoRules, demoPages},
        {"gorvel", "-g", "m.s"},
        {"gorvel", "-g", "k.s"},
        {"morkin", "-g", "-o", "k.elf", "m.o", "k.o", "k.scm", "k.moddesc"},
        {"gorvel", "e.s"},
        {"morkin", "-o", "e.elf", "e.o", "e.scm", demoPages}};
    for (const std::vector<std::string>& step : steps) {
      const Outcome done =
          dir_.run(step[0], std::vector<std::string>(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
  }
};

// A frame-0 object keeps its own frame, S four levels deep on the return
// stack, as GDB keeps its frame on a C twin: at the stop of a write that
// moved frame 0 (pc written into R's return at 0x0018, a data word written
// over S's return address) it is read in frame 0 and written; once the
// program has run, it is out of scope where S's frame does not stand (at
// 0x0018 in R, at 0x0008 in main where the written return address
// returned) and in scope and written wherever it stands again, through
// either of Q's calls of R. The values are the register's: R's a=c w sets a
// to c, 0 from main's c=0 w and P's c=0 x but for the call of R after a
// whole S, which left c at its count.
TEST_F(MIFrameObjects, AFrameZeroObjectIsInScopeWhereverItsOwnFrameStandsAfterAWrite) {
  const std::vector<ObjectLine> made = {{"-var-create --thread 1 --frame 0 A0 * $a", "done"}};
  const auto row = [&](std::string what, std::vector<ObjectLine> lines) {
    std::vector<ObjectLine> all = made;
    all.insert(all.end(), lines.begin(), lines.end());
    return ObjectRow{std::move(what), "two_calls.elf", "S", std::move(all)};
  };
  expectRows({
      row("pc into R's return", {{"-data-evaluate-expression $pc=0x0018", "0x0018"},
                                 {"-var-assign A0 2", "2"},
                                 {"-var-update --all-values A0", "[A0=2]"},
                                 {"-break-insert *0x0018"},
                                 // Stands on the breakpoint, whose rtn returns there again.
                                 {"CONTINUE"},
                                 {"-var-update --all-values A0", "[A0=out]"},
                                 {"-var-assign A0 3", "error: frame not available"},
                                 {"-break-delete 2", "done"},
                                 // S through Q's other call.
                                 {"CONTINUE"},
                                 {"-var-update --all-values A0", "[A0=0]"},
                                 {"-var-assign A0 4", "4"},
                                 // S through the same call, round TOP's loop.
                                 {"CONTINUE"},
                                 {"-var-update --all-values A0", "[A0=0]"},
                                 {"-var-assign A0 5", "5"},
                                 {"-data-evaluate-expression $a", "5"}}),
      row("a data word over S's return address",
          {{"-data-evaluate-expression $stk[0]=0x0008", "8"},
           {"-var-assign A0 2", "2"},
           {"-var-update --all-values *", "[A0=2]"},
           {"-break-insert *0x0008"},
           {"CONTINUE"},
           {"-var-update --all-values *", "[A0=out]"},
           {"-var-assign A0 3", "error: frame not available"},
           {"-break-delete 2", "done"},
           // S through the same call, the oldest return address pushed off
           // the stack by the calls from main.
           {"CONTINUE"},
           {"-var-update --all-values *", "[A0=0]"},
           {"-var-assign A0 4", "4"},
           // S through Q's other call, after a whole S.
           {"CONTINUE"},
           {"-var-update --all-values *", "[A0=2]"},
           {"-var-assign A0 5", "5"},
           {"-data-evaluate-expression $a", "5"}}),
  });
}

// A register object assigned with --frame 0, as an IDE's Registers view
// assigns it, writes frame 0's register wherever frame 0 went from the
// object's own frame without a call or a return: after a tail jump (bump
// ends with goto fin), a bank switch (LO's enrom1 into HI) and a step into
// no function (from end_label's fin into the fill). The object's update
// then finds it out of scope, as GDB's does; without a frame named, its
// assignment is refused.
TEST_F(MIFrameObjects, ARegisterObjectAssignedForFrameZeroIsWrittenWhereverFrameZeroWent) {
  const std::vector<ObjectLine> written = {
      {"-var-assign --thread 1 --frame 0 A 6", "6"},
      {"-var-update --all-values A", "[A=out]"},
      {"-data-evaluate-expression $a", "6"},
      {"-var-assign A 7", "error: frame not available"},
  };
  const auto row = [&](std::string what, std::string program, std::string breakpoint,
                       std::vector<ObjectLine> lines) {
    lines.insert(lines.end(), written.begin(), written.end());
    return ObjectRow{std::move(what), std::move(program), std::move(breakpoint), std::move(lines)};
  };
  expectRows({
      row("after a tail jump", "tail_jump.elf", "bump",
          {{"-var-create --thread 1 --frame 0 A * $a", "done"},
           {"-var-assign --thread 1 --frame 0 A 5", "5"},
           {"-break-insert fin"},
           {"CONTINUE"},
           {"-stack-info-depth", "done"}}),
      // HI's ldi 5 is two words: its enrom2 at 0x9006 switches to LO's
      // bank, whose enrom1 at 0x9007 switches back to HI's rtn at 0x9008.
      row("after a bank switch", "k.elf", "HI",
          {{"STEP"},
           {"STEP"},
           {"-var-create --thread 1 --frame 0 A * $a", "done"},
           {"STEP"},
           {"-data-evaluate-expression $pc", "0x19008"}}),
      row("after a step into no function", "e.elf", "main",
          {{"-var-create --thread 1 --frame 0 A * $a", "done"},
           {"-data-evaluate-expression $pc=0x0006", "0x0006"},
           {"STEP"},
           {"-data-evaluate-expression $pc", "0x0007"}}),
  });
}

// A floating object is read in the command's frame, as GDB reads one in the
// selected frame: {frame 2 selected at the console, --frame 2, --frame 0}
// x {update, evaluation}, beside a `*` object of frame 0's pc, stopped in S
// (0x0019), whose frame 2 is Q at its first call's return (0x0012). A
// --frame leaves the selection as it was.
TEST_F(MIViewObjects, AFloatingObjectIsReadInTheCommandsFrame) {
  expectRows({{"pc by a floating and a frame-0 object",
               "two_calls.elf",
               "S",
               {{"-var-create fp @ $pc", "done"},
                {"-var-create fx * $pc", "done"},
                {"CONSOLE frame 2"},
                {"-var-update --all-values *", "[fp=0x0012]"},
                {"-var-evaluate-expression fp", "0x0012"},
                {"-var-evaluate-expression fx", "0x0019"},
                {"-var-update --thread 1 --frame 0 --all-values *", "[fp=0x0019]"},
                {"-var-evaluate-expression --thread 1 --frame 0 fp", "0x0019"},
                {"-var-update --thread 1 --frame 2 --all-values *", "[fp=0x0012]"},
                {"-var-evaluate-expression --thread 1 --frame 2 fp", "0x0012"},
                {"-var-evaluate-expression --thread 1 --frame 0 fp", "0x0019"},
                {"-var-update --all-values fp", "[fp=0x0012]"},
                {"-data-evaluate-expression $pc", "0x0012"},
                {"-var-update --all-values *", "[]"},
                {"-var-evaluate-expression fx", "0x0019"}}}});
}

// The answers of GDB (on PATH) to the lines in one go, on a C program whose
// main calls stop() once with the globals g0, g1 and g2 at 0, stopped in
// stop; none where there is no GDB or C compiler, or GDB cannot run it.
std::optional<std::string> gdbTwinSession(const ScratchDirectory& dir,
                                          const std::vector<std::string>& lines) {
  dir.write("twin.c", "volatile int g0, g1, g2;\n"
                      "void stop(void) {}\n"
                      "int main(void) { stop(); return 0; }\n");
  std::string input = "-break-insert stop\n-exec-run\n";
  for (std::size_t k = 0; k < lines.size(); ++k)
    input += std::to_string(k + 1) + lines[k] + "\n";
  dir.write("twin.in", input + "-gdb-exit\n");
  const Outcome outcome = runAt("/bin/sh", "sh",
                                {"-c", "command -v gdb >/dev/null && cc -g -O0 -o twin twin.c && "
                                       "gdb -q -nx -i mi ./twin < twin.in"},
                                {}, dir.path().string());
  if (outcome.status != 0 ||
      outcome.out.find("*stopped,reason=\"breakpoint-hit\"") == std::string::npos)
    return std::nullopt;
  return outcome.out;
}

// The short form of each numbered line's answer in a session's output; a
// change list of `*` in name order, as GDB lists the roots in an order of
// its own.
std::vector<std::string> shortAnswersOf(const std::string& out,
                                        const std::vector<std::string>& lines) {
  std::vector<std::string> answers;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string own = std::to_string(k + 1) + "^";
    std::istringstream records(out);
    std::string answer = "(no answer)";
    for (std::string record; std::getline(records, record);)
      if (record.starts_with(own))
        answer = shortForm(record.substr(own.size() - 1));
    if (lines[k].ends_with(" *") && answer.starts_with("[")) {
      std::vector<std::string> entries;
      std::istringstream listed(answer.substr(1, answer.size() - 2));
      for (std::string entry; std::getline(listed, entry, ',');)
        entries.push_back(entry);
      std::sort(entries.begin(), entries.end());
      answer = "[";
      for (const std::string& entry : entries)
        answer += (answer.size() > 1 ? "," : "") + entry;
      answer += "]";
    }
    answers.push_back(answer);
  }
  return answers;
}

// Seeded random sequences of what a front end does to its objects between
// two runs (an assignment, a write behind an object's back, an update of one
// object or of `*`, a freeze and a thaw) give the change lists that GDB
// gives on a C twin, three objects of tavrel's registers A, B and C standing
// for GDB's globals g0, g1 and g2.
TEST_F(MIViews, UpdatesReportWhatGdbsReportOnATwin) {
  const std::vector<std::string> tavrelTargets = {"$a", "$b", "$c"};
  const std::vector<std::string> gdbTargets = {"g0", "g1", "g2"};
  std::mt19937 random(399);
  const auto below = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  // The lines with TARGETk for the k-th object's target.
  std::vector<std::string> lines;
  for (int sequence = 0; sequence < 40; ++sequence) {
    const std::string prefix = "S" + std::to_string(sequence) + "_";
    for (int k = 0; k < 3; ++k) {
      lines.push_back("-var-create " + prefix + std::to_string(k) + " * TARGET" +
                      std::to_string(k));
      lines.push_back("-var-assign " + prefix + std::to_string(k) + " 0");
    }
    lines.push_back("-var-update --all-values *");
    for (int step = 0; step < 25; ++step) {
      const std::string object = prefix + std::to_string(below(3));
      const std::string value = std::to_string(below(3));
      switch (below(7)) {
      case 0: lines.push_back("-var-assign " + object + " " + value); break;
      case 1:
        lines.push_back("-data-evaluate-expression TARGET" + object.substr(object.size() - 1) +
                        "=" + value);
        break;
      case 2:
      case 3: lines.push_back("-var-update --all-values " + object); break;
      case 4: lines.push_back("-var-update --all-values *"); break;
      default: lines.push_back("-var-set-frozen " + object + " " + std::to_string(below(2))); break;
      }
    }
    for (int k = 0; k < 3; ++k)
      lines.push_back("-var-delete " + prefix + std::to_string(k));
  }
  const auto forTargets = [&lines](const std::vector<std::string>& targets) {
    std::vector<std::string> replaced;
    for (std::string line : lines) {
      for (std::size_t k = 0; k < targets.size(); ++k)
        for (std::size_t at; (at = line.find("TARGET" + std::to_string(k))) != std::string::npos;)
          line.replace(at, 7, targets[k]);
      replaced.push_back(std::move(line));
    }
    return replaced;
  };
  const ScratchDirectory twin("tavrel-mi-views-twin");
  const std::vector<std::string> gdbLines = forTargets(gdbTargets);
  const std::optional<std::string> gdb = gdbTwinSession(twin, gdbLines);
  if (!gdb)
    GTEST_SKIP() << "no GDB and C compiler that run a program here";
  const std::vector<std::string> tavrelLines = forTargets(tavrelTargets);
  std::vector<InputLine> input = {{"-break-insert bump"}, {"-exec-run"}};
  for (std::size_t k = 0; k < tavrelLines.size(); ++k)
    input.push_back({std::to_string(k + 1) + tavrelLines[k], k == 0 ? "*stopped" : ""});
  input.push_back({"-gdb-exit"});
  const std::vector<std::string> ours = shortAnswersOf(session(input), tavrelLines);
  const std::vector<std::string> theirs = shortAnswersOf(*gdb, gdbLines);
  std::size_t compared = 0;
  for (std::size_t k = 0; k < tavrelLines.size(); ++k) {
    if (!tavrelLines[k].starts_with("-var-update"))
      continue;
    ++compared;
    EXPECT_EQ(ours[k], theirs[k]) << "line " << k + 1 << ": " << tavrelLines[k];
  }
  EXPECT_GT(compared, 300u);
}

// The answers of GDB (on PATH) to the lines in one go, on a C program whose
// main calls p, p q and q stop(), stopped in stop: frames 0 to 3 are stop,
// q, p and main. None where there is no GDB or C compiler, or GDB cannot
// run it.
std::optional<std::string> gdbChainTwinSession(const ScratchDirectory& dir,
                                               const std::vector<std::string>& lines) {
  dir.write("chain.c", "void stop(void) {}\n"
                       "void q(void) { stop(); }\n"
                       "void p(void) { q(); }\n"
                       "int main(void) { p(); return 0; }\n");
  std::string input = "-break-insert stop\n-exec-run\n";
  for (std::size_t k = 0; k < lines.size(); ++k)
    input += std::to_string(k + 1) + lines[k] + "\n";
  dir.write("chain.in", input + "-gdb-exit\n");
  const Outcome outcome = runAt("/bin/sh", "sh",
                                {"-c", "command -v gdb >/dev/null && cc -g -O0 -o chain chain.c && "
                                       "gdb -q -nx -i mi ./chain < chain.in"},
                                {}, dir.path().string());
  if (outcome.status != 0 ||
      outcome.out.find("*stopped,reason=\"breakpoint-hit\"") == std::string::npos)
    return std::nullopt;
  return outcome.out;
}

// Seeded random sequences of frame selections (`frame K` at the console)
// and updates of a floating object of $pc and of a `*` one made in frame 0,
// with and without --frame, give the change lists that GDB gives on a C
// twin, each value named by the frame whose pc it is: a floating object is
// read in the command's frame, the selected one unless --frame names
// another, and a --frame leaves the selection as it was. tavrel stands in
// S of two_calls, whose frames 0 to 3 are S, R, Q and P.
TEST_F(MIViews, FloatingObjectsFollowTheFramesAsGdbsDoOnATwin) {
  std::vector<std::string> lines;
  for (int k = 0; k < 4; ++k)
    lines.push_back("-data-evaluate-expression --thread 1 --frame " + std::to_string(k) + " $pc");
  lines.push_back("-var-create fp @ $pc");
  lines.push_back("-var-create fx * $pc");
  std::mt19937 random(408);
  const auto below = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  for (int step = 0; step < 150; ++step) {
    const std::string frame = std::to_string(below(4));
    const std::string object = below(2) == 0 ? "*" : "fp";
    switch (below(3)) {
    case 0: lines.push_back("-interpreter-exec console \"frame " + frame + "\""); break;
    case 1: lines.push_back("-var-update --all-values " + object); break;
    default:
      lines.push_back("-var-update --thread 1 --frame " + frame + " --all-values " + object);
      break;
    }
  }
  const ScratchDirectory twin("tavrel-mi-views-chain-twin");
  const std::optional<std::string> gdb = gdbChainTwinSession(twin, lines);
  if (!gdb)
    GTEST_SKIP() << "no GDB and C compiler that run a program here";
  const Outcome outcome = chainSession(lines);
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  // Each session's answers with every frame's pc named "frameK".
  const auto named = [&lines](const std::string& out) {
    std::vector<std::string> answers = shortAnswersOf(out, lines);
    std::vector<std::string> pcs(answers.begin(), answers.begin() + 4);
    for (std::string& answer : answers)
      for (std::size_t k = 0; k < pcs.size(); ++k)
        for (std::size_t at;
             !pcs[k].empty() && (at = answer.find("=" + pcs[k])) != std::string::npos;)
          answer.replace(at + 1, pcs[k].size(), "frame" + std::to_string(k));
    return answers;
  };
  const std::vector<std::string> ours = named(outcome.out);
  const std::vector<std::string> theirs = named(*gdb);
  std::size_t compared = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (!lines[k].starts_with("-var-update"))
      continue;
    ++compared;
    EXPECT_EQ(ours[k], theirs[k]) << "line " << k + 1 << ": " << lines[k];
  }
  EXPECT_GT(compared, 80u);
}

// Seeded random assignments of objects of $pc made in frames 0 to 4 of S in
// two_calls (S, R, Q, P, TOP; W2 a second object of Q's frame), each with
// a random --frame and a value that the command's frame gives ($pc plus an
// offset), to the places where each frame stays its function's: any
// instruction of S for frame 0, either of Q's calls' returns for frame 2,
// the one return address of the others. Each write lands in the object's
// own frame and no other, the answer is what the object reads next, and
// every update and evaluation gives what a model of the frames' pcs gives.
TEST_F(MIViews, AssignmentsWriteEachObjectsOwnFrameWhateverFrameTheCommandNames) {
  const std::vector<std::vector<int>> places = {
      {0x19, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f}, {0x18}, {0x12, 0x14}, {0x0f}, {0x0b}};
  struct Object {
    std::string name;
    int frame;
    int stored;
    bool marked = false;
  };
  std::vector<int> pcs = {0x19, 0x18, 0x12, 0x0f, 0x0b};
  std::vector<Object> objects;
  for (int k = 0; k < 5; ++k)
    objects.push_back({"V" + std::to_string(k), k, pcs[k]});
  objects.push_back({"W2", 2, pcs[2]});
  const auto hex = [](int address) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", address);
    return std::string(text);
  };
  std::vector<std::string> lines;
  std::vector<std::string> expected;
  for (const Object& object : objects) {
    lines.push_back("-var-create --thread 1 --frame " + std::to_string(object.frame) + " " +
                    object.name + " * $pc");
    expected.push_back("done");
  }
  // The object read again, as an update or an evaluation reads it.
  const auto reread = [&](Object& object) {
    const int now = pcs[object.frame];
    object.marked = object.marked || now != object.stored;
    object.stored = now;
  };
  std::mt19937 random(414);
  const auto below = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  for (int step = 0; step < 200; ++step) {
    Object& object = objects[below(static_cast<int>(objects.size()))];
    const int frame = below(5);
    switch (below(4)) {
    case 0:
    case 1: {
      const std::vector<int>& at = places[object.frame];
      const int value = at[below(static_cast<int>(at.size()))];
      const int offset = value - pcs[frame];
      lines.push_back("-var-assign --thread 1 --frame " + std::to_string(frame) + " " +
                      object.name + " $pc" + (offset < 0 ? "-" : "+") +
                      std::to_string(std::abs(offset)));
      expected.push_back(hex(value));
      pcs[object.frame] = value;
      object.marked = object.marked || value != object.stored;
      object.stored = value;
      break;
    }
    case 2: {
      lines.push_back("-var-update --all-values *");
      std::string listed;
      for (Object& each : objects) {
        reread(each);
        if (each.marked)
          listed += (listed.empty() ? "" : ",") + each.name + "=" + hex(each.stored);
        each.marked = false;
      }
      expected.push_back("[" + listed + "]");
      break;
    }
    default:
      if (below(2) == 0) {
        lines.push_back("-var-evaluate-expression " + object.name);
        reread(object);
        expected.push_back(hex(object.stored));
      } else {
        lines.push_back("-data-evaluate-expression --thread 1 --frame " + std::to_string(frame) +
                        " $pc");
        expected.push_back(hex(pcs[frame]));
      }
      break;
    }
  }
  const Outcome outcome = chainSession(lines);
  ASSERT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  const std::vector<std::string> answers = shortAnswersOf(outcome.out, lines);
  for (std::size_t k = 0; k < lines.size(); ++k)
    EXPECT_EQ(answers[k], expected[k]) << "line " << k + 1 << ": " << lines[k];
}

// A script that reads while its run runs gets the register names, and its
// read of a register is refused.
TEST_F(MIViews, AScriptGetsTheRegisterNamesWhileItsRunRuns) {
  const ScratchDirectory home("tavrel-mi-views-home");
  home.write("names.lua",
             "local db = require \"db\"\n"
             "db:run()\n"
             "local names = db.miCommand(\"-data-list-register-names 0 1\")\n"
             "print(\"NAMES \" .. names.class .. \" \" .. table.concat(names.value.registerNames, "
             "\",\"))\n"
             "local read, pc = pcall(function() return db:evaluateExpression(\"$pc\").value end)\n"
             "print(read and \"PC \" .. pc or \"PC \" .. tostring(pc))\n");
  const Outcome outcome = runPaced({home,
                                    miArguments(),
                                    {{"1-interpreter-exec console \"source names.lua\""},
                                     {"2-exec-interrupt", "1^"},
                                     {"3-gdb-exit", "*stopped"}}});
  EXPECT_EQ(outcome.status, 0) << outcome.err << outcome.out;
  EXPECT_NE(outcome.out.find("~\"NAMES done pc,cy\\n\""), std::string::npos) << outcome.out;
  EXPECT_NE(outcome.out.find("~\"PC Error during function call: Selected thread is running.\\n\""),
            std::string::npos)
      << outcome.out;
}

// A `say` whose text looks like an answer reaches the client as a console
// record, and every line of the stream is a record or a prompt.
TEST(MIStream, AFrontEndsSayIsAConsoleRecord) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("tavrel-mi-say-home");
  const std::uint16_t port = freeLoopbackPort();
  const PipedTavrel tavrel =
      startPipedTavrel(home.path(), {"-i", "mi", "--nx", "--silent", "-p", std::to_string(port)},
                       {{"HOME", home.path().string()}});
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  std::string out;
  const bool listening =
      readUntil(tavrel.output, out, "listening for user interface connections", deadline);
  EXPECT_TRUE(listening) << out;
  const std::string record = "~\"\\\"^done,x=\\\\\\\"1\\\\\\\"\\\"\\n\"\n";
  if (listening) {
    const std::string reply =
        postRpc(port, R"({"jsonrpc":"2.0","method":"say","params":["^done,x=\"1\""]})");
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 2")) << reply;
    EXPECT_TRUE(readUntil(tavrel.output, out, record, deadline)) << out;
  }
  const std::string quit = "-gdb-exit\n";
  EXPECT_EQ(::write(tavrel.input, quit.data(), quit.size()), static_cast<ssize_t>(quit.size()));
  ::close(tavrel.input);
  readUntil(tavrel.output, out, "^exit", deadline);
  ::close(tavrel.output);
  ::close(tavrel.errors);
  EXPECT_EQ(reapTavrel(tavrel.pid, out.find("^exit") != std::string::npos), 0) << out;
  EXPECT_NE(out.find(record), std::string::npos) << out;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line == "(gdb) " || std::regex_match(line, std::regex("^[0-9]*[~@&*=^].*")))
        << line;
}

} // namespace
} // namespace mi_views_test
} // namespace vornale::e2e
