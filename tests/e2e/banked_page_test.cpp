// Debugging code in a banked page (tests/fixtures/banked_page): page 0
// calls HI in bank 1 of page 9, which loads 5 and switches to bank 2
// (enrom2); bank 2's word at 0x9007 switches back (enrom1) and bank 1
// returns, so a run ends at `done` with A = 5. Both banks' sections start
// at 0x9004: HI in bank 1, LO in bank 2. In klo.s bank 2's word at 0x9007
// jumps to LO, whose words run before they switch back, so that LO is
// executed too. Each name, line and breakpoint is of its bank, and every
// address tavrel writes is taken back.

#include "tavrel_run.hpp"

#include "file/elf/execution_read.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace banked_page_test {
namespace {

class BankedPage : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    for (const char* name : {"m.s", "k.s", "klo.s", "k.scm", "k.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("banked_page/") + name), home_ / name);
    for (const char* source : {"m.s", "k.s", "klo.s"}) {
      const Outcome assembled = home_.run("gorvel", {"-g", source});
      ASSERT_EQ(assembled.status, 0) << assembled.err;
    }
    for (const auto& [output, object] :
         {std::pair{"k.elf", "k.o"}, std::pair{"klo.elf", "klo.o"}}) {
      const Outcome linked =
          home_.run("morkin", {"-g", "-o", output, "m.o", object, "k.scm", "k.moddesc"});
      ASSERT_EQ(linked.status, 0) << linked.err;
      EXPECT_EQ(linked.err, "");
    }
  }

  std::string program(const char* name = "k.elf") const { return (home_ / name).string(); }

  // The answers of each command of a batch session, the closing quit's
  // echo ending the last.
  std::vector<std::string> answers(const std::vector<std::string>& commands,
                                   const char* name = "k.elf") const {
    const Outcome session = batchSession(home_, program(name), commands);
    EXPECT_EQ(session.status, 0) << session.err;
    EXPECT_EQ(session.out.find("warning:"), std::string::npos) << session.out;
    std::vector<std::string> echoed = commands;
    echoed.push_back("quit");
    return answersByCommand(session.out, echoed);
  }

  const ScratchDirectory home_{"banked-page-"};
};

bool endsWithLine(const std::string& answer, const std::string& line) {
  return answer.ends_with(line + "\n");
}

// The executable records each symbol's bank in its value (bits 24 to 27,
// below the relocatable page index): HI and LO, both at 0x9004, differ; the
// symbols of page 0, which has no banks, name none.
TEST_F(BankedPage, TheLinkedSymbolsOfTheTwoBanksDiffer) {
  const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  const auto image = file::elf::readProgram(config, program());
  ASSERT_TRUE(image) << image.error();
  const auto value = [&](const std::string& name) {
    const auto found = image->symbolTable.find(name);
    return found == image->symbolTable.end() ? std::uint64_t{0} : std::get<0>(found->second);
  };
  EXPECT_EQ(value("HI"), 0x01009004u);
  EXPECT_EQ(value("LO"), 0x02009004u);
  EXPECT_EQ(value("main"), 0x0004u);
  EXPECT_EQ(value("done"), 0x0008u);
}

// Each row's commands run in one session; the answer of the command at
// `index` ends with the line given (the last line of a stop names its
// place) or, with `whole`, is exactly that text.
TEST_F(BankedPage, NamesLinesAndBreakpointsAreOfTheirBank) {
  struct Row {
    std::string what;
    std::vector<std::string> commands;
    std::size_t index;
    std::string expected;
    bool whole = false;
    const char* program = "k.elf";
  };
  const std::string hitTwice = "         breakpoint already hit 2 times";
  const std::vector<Row> rows = {
      {"print HI", {"print HI"}, 0, "(void*) $1 = 1:0x9004\n", true},
      {"print LO", {"print LO"}, 0, "(void*) $1 = 2:0x9004\n", true},
      {"disassemble LO",
       {"disassemble LO"},
       0,
       "2:0x9004 LO           nop\n2:0x9005              nop\n2:0x9006              nop\n"
       "2:0x9007              enrom1\n",
       true},
      {"disassemble HI",
       {"disassemble HI"},
       0,
       "1:0x9004 HI           ldi     5\n1:0x9006              enrom2\n"
       "1:0x9007              nop\n1:0x9008              rtn\n",
       true},
      {"break HI stops", {"break HI", "run"}, 1, "1:0x9004 in HI() at k.s:5"},
      {"break HI counts each hit",
       {"break HI", "break done", "run", "continue", "run", "continue", "info breakpoints"},
       6,
       "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n"
       "1        breakpoint      keep  y    no            1:0x9004    HI\n" +
           hitTwice + "                                     \n" +
           "2        breakpoint      keep  y    no            0x0008      done\n" + hitTwice +
           "                                     \n",
       true},
      {"break LO is never hit by bank 1",
       {"break LO", "break done", "run"},
       2,
       "0x0008 in done() at m.s:8"},
      {"break LO stops in bank 2",
       {"break LO", "run"},
       1,
       "2:0x9004 in LO() at klo.s:12",
       false,
       "klo.elf"},
      {"a true condition in bank 2",
       {"break LO if $bank[9] == 2", "break done", "run"},
       2,
       "2:0x9004 in LO() at klo.s:12",
       false,
       "klo.elf"},
      {"a false condition in bank 2",
       {"break LO if $bank[9] == 1", "break done", "run"},
       2,
       "0x0008 in done() at m.s:8",
       false,
       "klo.elf"},
      {"break on a bank-2 line",
       {"break klo.s:12", "run"},
       1,
       "2:0x9004 in LO() at klo.s:12",
       false,
       "klo.elf"},
      {"tbreak LO",
       {"tbreak LO", "run", "info breakpoints"},
       2,
       "no breakpoints\n",
       true,
       "klo.elf"},
      {"step into a banked function",
       {"break *0x0005", "run", "step"},
       2,
       "1:0x9004 in HI() at k.s:5"},
      {"stepi across the bank switch",
       {"break *1:0x9006", "run", "stepi"},
       2,
       "2:0x9007 in LO() at k.s:15"},
      {"next over the bank switch",
       {"break *1:0x9006", "run", "next"},
       2,
       "2:0x9007 in LO() at k.s:15"},
      // LO is reached by the bank switch, not by a call: its caller is
      // HI's, on the return stack.
      {"bt in bank 2",
       {"break *2:0x9007", "run", "bt"},
       2,
       "#0 2:0x9007 in LO() at k.s:15\n#1 0x0007 in main() at m.s:6\n",
       true},
      {"info source in bank 2",
       {"break *2:0x9007", "run", "info source"},
       2,
       "Does not include preprocessor macro info."},
      // A stop at the bank-2 word, then a run: the page starts in bank 1 again.
      {"a run from the bank-2 stop runs as the first",
       {"break *2:0x9007", "break done", "run", "run", "continue", "print/x $a",
        "info breakpoints"},
       6,
       "Num      Type            Disp  Enb  Lua/plug-in   Address     What\n"
       "1        breakpoint      keep  y    no            2:0x9007    *2:0x9007\n" +
           hitTwice + "                                     \n" +
           "2        breakpoint      keep  y    no            0x0008      done\n"
           "         breakpoint already hit 1 time                                     \n",
       true},
      {"A is 5 after it",
       {"break *2:0x9007", "break done", "run", "run", "continue", "print/x $a"},
       5,
       "(register unsigned long long) $1 = 0x5\n",
       true},
      {"at the second start",
       {"break main", "break *2:0x9007", "run", "continue", "run", "print $bank[9]"},
       5,
       "(register unsigned long long) $1 = 1\n",
       true},
      {"after kill",
       {"break main", "break *2:0x9007", "run", "continue", "kill", "run", "print $bank[9]"},
       6,
       "(register unsigned long long) $1 = 1\n",
       true},
      {"clear *2:ADDR",
       {"break LO", "clear *2:0x9004", "info breakpoints"},
       1,
       "deleted breakpoint 1\n",
       true},
      {"clear the MI's address",
       {"break *2:0x9007", "clear *0x29007", "info breakpoints"},
       2,
       "no breakpoints\n",
       true},
      {"clear another bank's address",
       {"break LO", "clear *1:0x9004"},
       1,
       "no breakpoint at *1:0x9004\n",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::string> got = answers(row.commands, row.program);
    ASSERT_EQ(got.size(), row.commands.size() + 1);
    const std::string& answer = got[row.index];
    if (row.whole)
      EXPECT_EQ(answer, row.expected);
    else
      EXPECT_TRUE(endsWithLine(answer, row.expected)) << answer;
  }
}

// A breakpoint function runs at each hit of its bank's place, the hit
// counts, and continue goes on to the end of the run.
TEST_F(BankedPage, ALuaBreakpointFunctionRunsAtItsBanksPlace) {
  const std::filesystem::path script = home_ / "lo.lua";
  {
    std::ofstream out(script);
    out << "local db = require \"db\"\n"
           "db:breakInsert(\"LO\", function (db, bp)\n"
           "  print(\"LO hit at line \" .. bp.location.line) io.stdout:flush()\n"
           "end)\n";
  }
  const std::vector<std::string> got =
      answers({"source lo.lua", "break done", "run", "continue", "info breakpoints"}, "klo.elf");
  ASSERT_EQ(got.size(), 6u);
  EXPECT_NE(got[2].find("LO hit at line 12\n"), std::string::npos) << got[2];
  EXPECT_TRUE(endsWithLine(got[3], "0x0008 in done() at m.s:8")) << got[3];
  EXPECT_NE(got[4].find("2:0x9004    LO\n         breakpoint already hit 1 time"),
            std::string::npos)
      << got[4];
}

// The MI names the banked breakpoint's line and function, and the frame's
// address, sent back as it was written, is taken by the disassembly, the
// memory read and a breakpoint at an address.
TEST_F(BankedPage, TheMIsBankedAddressesAreTakenBack) {
  const Outcome session = miSession(home_, program(),
                                    {{"-break-insert LO"},
                                     {"-break-insert *2:0x9007"},
                                     {"-exec-run"},
                                     {"-stack-list-frames", "*stopped"},
                                     {"-data-disassemble -s 0x29007 -e 0x29008 -- 0"},
                                     {"-data-read-memory-bytes 0x29007 1"},
                                     {"-break-insert *0x29007"},
                                     {"-gdb-exit"}});
  EXPECT_EQ(session.status, 0) << session.err;
  const std::vector<std::string> got = answersByPrompt(session.out);
  ASSERT_GE(got.size(), 8u) << session.out;
  EXPECT_NE(got[0].find("addr=\"0x29004\",func=\"LO\",file=\"k.s\""), std::string::npos) << got[0];
  EXPECT_NE(got[0].find("line=\"12\""), std::string::npos) << got[0];
  EXPECT_NE(session.out.find("*stopped,reason=\"breakpoint-hit\",bkptno=\"2\",frame={level=\"0\","
                             "addr=\"0x29007\",func=\"LO\",args=[],file=\"k.s\""),
            std::string::npos)
      << session.out;
  EXPECT_NE(got[3].find("frame={level=\"0\",addr=\"0x29007\",func=\"LO\""), std::string::npos)
      << got[3];
  EXPECT_NE(got[3].find("line=\"15\""), std::string::npos) << got[3];
  EXPECT_NE(got[4].find("^done,asm_insns=[{address=\"0x29007\""), std::string::npos) << got[4];
  EXPECT_NE(got[4].find("inst=\"enrom1\""), std::string::npos) << got[4];
  // enrom1 is the word 0x100.
  EXPECT_NE(got[5].find("^done,memory=[{begin=\"0x29007\",end=\"0x29008\",offset=\"0x0\","
                        "contents=\"0100\"}]"),
            std::string::npos)
      << got[5];
  EXPECT_NE(got[6].find("^done,bkpt={number=\"3\",type=\"breakpoint\",disp=\"keep\",enabled=\"y\","
                        "addr=\"0x29007\",func=\"LO\""),
            std::string::npos)
      << got[6];
}

} // namespace
} // namespace banked_page_test
} // namespace vornale::e2e
