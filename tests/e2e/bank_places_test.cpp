// Places in banks and past the 16 address bits, on the demo's program
// (examples/tavrel: page 0, which has no banks) and on the banked-page
// fixture (tests/fixtures/banked_page: page 9 holds banks 1 and 2, page 0
// none). A disassembly end past 0xffff lists through 0xffff unless it is an
// address in the start's own bank; a bank that a page does not hold is
// refused by every command that takes a code address, and nothing is set;
// a failed breakpoint write is a log line, never a result record of no
// command; the console's B:ADDR is taken where an address is; `clear`
// deletes every breakpoint at the place that its location names.

#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace bank_places_test {
namespace {

class BankPlaces : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    demo_ = buildDemoProgram(demoHome_);
    for (const char* name : {"m.s", "k.s", "k.scm", "k.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("banked_page/") + name),
                                 bankedHome_ / name);
    for (const char* source : {"m.s", "k.s"}) {
      const Outcome assembled = bankedHome_.run("gorvel", {"-g", source});
      ASSERT_EQ(assembled.status, 0) << assembled.err;
    }
    const Outcome linked =
        bankedHome_.run("morkin", {"-g", "-o", "k.elf", "m.o", "k.o", "k.scm", "k.moddesc"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    banked_ = (bankedHome_ / "k.elf").string();
  }

  const ScratchDirectory& homeOf(const std::string& program) const {
    return program == banked_ ? bankedHome_ : demoHome_;
  }

  // The answers of each command of a batch session on the program.
  std::vector<std::string> answers(const std::string& program,
                                   const std::vector<std::string>& commands) const {
    return batchAnswers(homeOf(program), program, commands);
  }

  // An MI session on the program, its lines written at once, as clients
  // write them; a line with `awaited` waits for that output first.
  Outcome mi(const std::string& program, const std::vector<InputLine>& lines) const {
    const Outcome session = runPaced(PacedRun{
        homeOf(program), {"-i", "mi", "--nx", "--disable-web-server", "--silent", program}, lines});
    EXPECT_EQ(session.status, 0) << session.err;
    return session;
  }

  ScratchDirectory demoHome_{"bank-places-demo-"};
  ScratchDirectory bankedHome_{"bank-places-banked-"};
  std::string demo_;
  std::string banked_;
};

// The address that starts each listed line of a console disassembly
// ("0x0009", "2:0x9004"), in order.
std::vector<std::string> consoleAddresses(const std::string& answer) {
  std::vector<std::string> addresses;
  std::istringstream in(answer);
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    const std::string first = line.substr(0, blank);
    if (blank != std::string::npos && first.find("0x") != std::string::npos)
      addresses.push_back(first);
  }
  return addresses;
}

// The address="..." of each instruction of an MI disassembly, in order.
std::vector<std::string> miAddresses(const std::string& out) {
  std::vector<std::string> addresses;
  const std::string key = "{address=\"";
  for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1)) {
    const std::size_t begin = at + key.size();
    addresses.push_back(out.substr(begin, out.find('"', begin) - begin));
  }
  return addresses;
}

// A listing's first addresses, up to `count` of them, and its last one;
// and addresses that follow one another somewhere in it.
struct Listing {
  std::vector<std::string> first;
  std::string last;
  std::vector<std::string> consecutive = {};
};

void expectListing(const std::vector<std::string>& addresses, const Listing& expected) {
  ASSERT_GE(addresses.size(), expected.first.size());
  EXPECT_EQ(std::vector<std::string>(addresses.begin(),
                                     addresses.begin() +
                                         static_cast<std::ptrdiff_t>(expected.first.size())),
            expected.first);
  EXPECT_EQ(addresses.back(), expected.last);
  if (!expected.consecutive.empty()) {
    EXPECT_NE(std::search(addresses.begin(), addresses.end(), expected.consecutive.begin(),
                          expected.consecutive.end()),
              addresses.end())
        << expected.consecutive.front();
  }
}

// Both disassembly commands on one range: an end past 0xffff that carries
// no bank, or another bank than the start's, lists through 0xffff; one in
// the start's bank ends there, left out as every end is. A start's bank
// applies on the pages that hold it, the pages before and after listed as
// they hold their words, as an IDE's ranges around a stop in bank 2 run.
// The console rows use the console's forms, the MI rows the MI's numbers.
TEST_F(BankPlaces, ARangeEndingPastTheLastWordListsThroughItUnlessInTheStartsBank) {
  struct Row {
    std::string program;
    std::string console; // START,END of `disassemble`
    std::string start;   // -s and -e of `-data-disassemble`, or none
    std::string end;
    Listing console_listing;
    Listing mi_listing;
  };
  const std::vector<Row> rows = {
      {demo_, "0,0x10000", "0", "0x10000", {{"0x0000"}, "0xffff"}, {{"0x0000"}, "0xffff"}},
      {demo_,
       "0xfffc,0x10004",
       "0xfffc",
       "0x10004",
       {{"0xfffc", "0xfffd", "0xfffe", "0xffff"}, "0xffff"},
       {{"0xfffc", "0xfffd", "0xfffe", "0xffff"}, "0xffff"}},
      {demo_,
       "0xfffe,0x1ffff",
       "0xfffe",
       "0x1ffff",
       {{"0xfffe", "0xffff"}, "0xffff"},
       {{"0xfffe", "0xffff"}, "0xffff"}},
      {demo_, "0,0x10001", "0", "0x10001", {{"0x0000"}, "0xffff"}, {{"0x0000"}, "0xffff"}},
      // On through the top of the banked page into the pages without banks.
      {banked_,
       "0x9ffc,0x10000",
       "0x9ffc",
       "0x10000",
       {{"1:0x9ffc", "1:0x9ffd", "1:0x9ffe", "1:0x9fff", "0xa000"}, "0xffff"},
       {{"0x19ffc", "0x19ffd", "0x19ffe", "0x19fff", "0xa000"}, "0xffff"}},
      {banked_,
       "2:0x9ffe,0xa002",
       "0x29ffe",
       "0xa002",
       {{"2:0x9ffe", "2:0x9fff", "0xa000", "0xa001"}, "0xa001"},
       {{"0x29ffe", "0x29fff", "0xa000", "0xa001"}, "0xa001"}},
      // An end in the start's bank.
      {banked_,
       "0x29004,0x29008",
       "0x29004",
       "0x29008",
       {{"2:0x9004", "2:0x9005", "2:0x9006", "2:0x9007"}, "2:0x9007"},
       {{"0x29004", "0x29005", "0x29006", "0x29007"}, "0x29007"}},
      {banked_,
       "2:0x9004,0x9008",
       "0x29004",
       "0x9008",
       {{"2:0x9004", "2:0x9005", "2:0x9006", "2:0x9007"}, "2:0x9007"},
       {{"0x29004", "0x29005", "0x29006", "0x29007"}, "0x29007"}},
      // An end in another bank than the start's.
      {banked_,
       "0x29004,0x19008",
       "0x29004",
       "0x19008",
       {{"2:0x9004", "2:0x9005"}, "0xffff"},
       {{"0x29004", "0x29005"}, "0xffff"}},
      // Bank 2 from page 8, which has no banks, into page 9 and on into page
      // 10, which has none either (page 8 has no ROM: its zeros list as
      // one-word nops).
      {banked_,
       "(0x29004)-200,(0x29004)+0",
       "\"(0x29004)-200\"",
       "\"(0x29004)+0\"",
       {{"0x8f3c", "0x8f3d"}, "2:0x9003", {"0x8fff", "2:0x9000"}},
       {{"0x8f3c", "0x8f3d"}, "0x29003", {"0x8fff", "0x29000"}}},
      {banked_,
       "(0x29ffc),(0x29ffc)+200",
       "\"(0x29ffc)\"",
       "\"(0x29ffc)+200\"",
       {{"2:0x9ffc", "2:0x9ffd", "2:0x9ffe", "2:0x9fff", "0xa000"}, "0xa0c3"},
       {{"0x29ffc", "0x29ffd", "0x29ffe", "0x29fff", "0xa000"}, "0xa0c3"}},
      {banked_,
       "0x28ffe,0x29002",
       "0x28ffe",
       "0x29002",
       {{"0x8ffe", "0x8fff", "2:0x9000", "2:0x9001"}, "2:0x9001"},
       {{"0x8ffe", "0x8fff", "0x29000", "0x29001"}, "0x29001"}},
      {banked_,
       "2:0x8ffe,0x9002",
       "0x28ffe",
       "0x9002",
       {{"0x8ffe", "0x8fff", "2:0x9000", "2:0x9001"}, "2:0x9001"},
       {{"0x8ffe", "0x8fff", "0x29000", "0x29001"}, "0x29001"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.console);
    const std::vector<std::string> console = answers(row.program, {"disassemble " + row.console});
    ASSERT_EQ(console.size(), 1u);
    expectListing(consoleAddresses(console[0]), row.console_listing);
    const Outcome machine =
        mi(row.program,
           {{"1-data-disassemble -s " + row.start + " -e " + row.end + " -- 0"}, {"2-gdb-exit"}});
    EXPECT_NE(machine.out.find("1^done,asm_insns=["), std::string::npos) << machine.out;
    expectListing(miAddresses(machine.out), row.mi_listing);
  }
  // An end in the start's bank before the start is told, not answered empty.
  EXPECT_EQ(answers(banked_, {"disassemble 1:0x9004,0x10000"}),
            std::vector<std::string>{"disassembly end 1:0x0000 lies before its start 1:0x9004\n"});
  const Outcome before =
      mi(banked_, {{"1-data-disassemble -s 0x19004 -e 0x10000 -- 0"}, {"2-gdb-exit"}});
  EXPECT_NE(before.out.find("1^error,msg=\"disassembly end 1:0x0000 lies before its start "
                            "1:0x9004\"\n"),
            std::string::npos)
      << before.out;
}

// A read that carries a bank reads it on the pages that hold it and the
// words beside them as their own pages hold them, the same words as reads
// on each side of the edge (bank 1 of a page without banks is that page);
// the end is the start plus the words read, also past a bank's last
// address.
TEST_F(BankPlaces, AReadThatCarriesABankReadsThePagesBesideAsTheyHoldTheirWords) {
  const Outcome machine = mi(banked_, {{"1-break-insert done"},
                                       {"2-exec-run"},
                                       {"3-data-read-memory-bytes 0x29ffe 4", "*stopped"},
                                       {"4-data-read-memory-bytes 0x29ffe 2"},
                                       {"5-data-read-memory-bytes 0x1a000 2"},
                                       {"6-data-read-memory-bytes 0x28ffe 4"},
                                       {"7-data-read-memory-bytes 0x18ffe 2"},
                                       {"8-data-read-memory-bytes 0x29000 2"},
                                       {"9-data-read-memory-bytes 0x1fffe 2"},
                                       {"10-gdb-exit"}});
  // The contents of the block that answers the token, and its begin and end.
  const auto block = [&](int token) -> std::vector<std::string> {
    const std::string head = "\n" + std::to_string(token) + "^done,memory=[{begin=\"";
    const std::size_t at = machine.out.find(head);
    if (at == std::string::npos)
      return {"no block for " + std::to_string(token)};
    std::vector<std::string> fields;
    std::size_t from = at + head.size() - 1;
    for (int i = 0; i < 4; ++i) {
      const std::size_t open = machine.out.find('"', from);
      const std::size_t close = machine.out.find('"', open + 1);
      fields.push_back(machine.out.substr(open + 1, close - open - 1));
      from = close + 1;
    }
    return {fields[0], fields[1], fields[3]};
  };
  const std::vector<std::string> across = block(3);
  ASSERT_EQ(across.size(), 3u) << machine.out;
  EXPECT_EQ(across[0], "0x29ffe") << machine.out;
  EXPECT_EQ(across[1], "0x2a002") << machine.out;
  EXPECT_EQ(across[2], block(4).back() + block(5).back()) << machine.out;
  const std::vector<std::string> below = block(6);
  ASSERT_EQ(below.size(), 3u) << machine.out;
  EXPECT_EQ(below[1], "0x29002") << machine.out;
  EXPECT_EQ(below[2], block(7).back() + block(8).back()) << machine.out;
  EXPECT_EQ(block(9), (std::vector<std::string>{"0x1fffe", "0x20000", "00000000"})) << machine.out;
}

// Every command that takes a code address refuses a bank that the page
// does not hold, and sets nothing: on a banked page (page 9: banks 1 and
// 2) and on pages without banks (page 0 of either program).
TEST_F(BankPlaces, ABankThatThePageDoesNotHoldIsRefusedAndNothingIsSet) {
  struct Row {
    std::string program;
    std::string console; // the console's form of the address
    std::string number;  // the MI's, or none for a bank it cannot write
    std::string why;
  };
  const std::string banked = "page 9 has banks 1 and 2";
  const std::string unbanked = "page 0 has no banks";
  const std::vector<Row> rows = {
      {banked_, "3:0x9004", "0x39004", banked},   {banked_, "4:0x9008", "0x49008", banked},
      {banked_, "2:0x0005", "0x20005", unbanked}, {demo_, "2:0x0000", "0x20000", unbanked},
      {demo_, "5:0x0009", "", unbanked},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.console);
    const std::string breakRefusal = "cannot set a breakpoint at " + row.console + ": " + row.why;
    const std::string listRefusal = "cannot disassemble " + row.console + ": " + row.why;
    EXPECT_EQ(
        answers(row.program, {"break *" + row.console, "tbreak *" + row.console,
                              "disassemble *" + row.console + ",+3", "disassemble " + row.console,
                              "info breakpoints"}),
        (std::vector<std::string>{breakRefusal + "\n", breakRefusal + "\n", listRefusal + "\n",
                                  listRefusal + "\n", "no breakpoints\n"}));

    homeOf(row.program)
        .write("insert.lua", "local db = require \"db\"\n"
                             "print(pcall(function () return db:breakInsert(\"*" +
                                 row.console + "\", function () end) ~= nil end))\n");
    EXPECT_EQ(answers(row.program, {"source insert.lua", "info breakpoints"}),
              (std::vector<std::string>{"false\tError during function call: " + breakRefusal + "\n",
                                        "no breakpoints\n"}));

    if (row.number.empty())
      continue;
    // The memory is read at a stop, where the core is the program's.
    const std::string stop = row.program == banked_ ? "done" : "bump";
    const Outcome machine =
        mi(row.program, {{"1-break-insert *" + row.number},
                         {"2-break-insert -f *" + row.number},
                         {"3-data-disassemble -s " + row.number + " -e " + row.number + " -- 0"},
                         {"4-break-list"},
                         {"5-break-insert " + stop},
                         {"6-exec-run"},
                         {"7-data-read-memory-bytes " + row.number + " 1", "*stopped"},
                         {"8-gdb-exit"}});
    for (const std::string& record : std::vector<std::string>{
             "1^error,msg=\"" + breakRefusal + "\"\n", "2^error,msg=\"" + breakRefusal + "\"\n",
             "3^error,msg=\"" + listRefusal + "\"\n", "4^done,BreakpointTable={nr_rows=\"0\",",
             "7^error,msg=\"cannot access memory at address " + row.console + "\"\n"})
      EXPECT_NE(machine.out.find(record), std::string::npos) << record << "\n" << machine.out;
  }
  // The banks that the page holds are taken.
  EXPECT_EQ(answers(banked_, {"break *1:0x9004", "break *2:0x9004"}),
            (std::vector<std::string>{"breakpoint 1\n", "breakpoint 2\n"}));
}

// A breakpoint that a later load leaves in a bank that its page no longer
// holds is disabled with the reason and stays unplanted, and the load that
// has the bank again places it there, still disabled.
TEST_F(BankPlaces, ABreakpointThatALoadLeavesInNoPlaceStaysUnplanted) {
  const std::vector<std::string> told =
      answers(banked_, {"break *2:0x9004", "file " + demo_, "info breakpoints", "file " + banked_,
                        "info breakpoints"});
  ASSERT_EQ(told.size(), 5u);
  EXPECT_NE(told[1].find("disabling breakpoint 1: cannot set a breakpoint at 2:0x9004: page 9 "
                         "has no banks\n"),
            std::string::npos)
      << told[1];
  EXPECT_NE(told[2].find("keep  n    no            <PENDING>   *2:0x9004"), std::string::npos)
      << told[2];
  EXPECT_NE(told[4].find("keep  n    no            2:0x9004    *2:0x9004"), std::string::npos)
      << told[4];
}

// A breakpoint write that fails as a run starts (its module was taken out
// after the breakpoint was set) is told as a log line: the run's command
// has its answer, and every result record answers a line under its token.
TEST_F(BankPlaces, AFailedBreakpointWriteIsALogLineAndNoResultRecord) {
  const Outcome machine = mi(banked_, {{"1-break-insert *0x29004"},
                                       {"2-break-insert done"},
                                       {"3-interpreter-exec console \"module remove 9\""},
                                       {"4-exec-run"},
                                       {"5-gdb-exit", "*stopped"}});
  EXPECT_NE(machine.out.find("\n&\"breakpoints not written to target: 1\\n\"\n"), std::string::npos)
      << machine.out;
  std::istringstream lines(machine.out);
  for (std::string line; std::getline(lines, line);)
    EXPECT_FALSE(line.starts_with("^")) << line << "\n" << machine.out;
  EXPECT_NE(machine.out.find("4^running\n"), std::string::npos) << machine.out;
}

// Each form in which tavrel writes or documents bank 2's 0x9004 names it
// for `disassemble`.
TEST_F(BankPlaces, EveryFormOfABankedAddressIsTaken) {
  const std::string lo = "2:0x9004 LO           nop\n2:0x9005              nop\n"
                         "2:0x9006              nop\n2:0x9007              enrom1\n";
  for (const std::string form :
       {"2:0x9004", "*2:0x9004", "0x29004", "*0x29004", "LO", "*code:2:0x9004", "2:0x9000+4"}) {
    SCOPED_TRACE(form);
    EXPECT_EQ(answers(banked_, {"disassemble " + form + ",+4"}), std::vector<std::string>{lo});
    EXPECT_EQ(answers(banked_, {"disassemble " + form + ",2:0x9008"}),
              std::vector<std::string>{lo});
  }
  EXPECT_EQ(answers(banked_, {"disassemble 1:0x9004,0x9008"}),
            std::vector<std::string>{"1:0x9004 HI           ldi     5\n"
                                     "1:0x9006              enrom2\n"
                                     "1:0x9007              nop\n"});
}

// `clear` by a name, a line or an address deletes the breakpoints at that
// place however each was set; one at another place stays.
TEST_F(BankPlaces, ClearDeletesEveryBreakpointAtThePlaceHoweverItWasSet) {
  struct Row {
    std::string program;
    std::vector<std::string> set; // at one place
    std::string other;            // at another place
    std::string clear;
    std::string none; // the answer when nothing is left there
  };
  const std::vector<std::string> bump = {"break bump", "break demo.s:32", "break *0x000c",
                                         "tbreak bump"};
  const std::vector<std::string> lo = {"break LO", "break k.s:12", "break *2:0x9004",
                                       "break *0x29004"};
  const std::vector<Row> rows = {
      {demo_, bump, "break LOOP", "clear bump", "bump"},
      {demo_, bump, "break LOOP", "clear demo.s:32", "demo.s:32"},
      {demo_, bump, "break LOOP", "clear *0x000c", "*0x000c"},
      {banked_, lo, "break HI", "clear LO", "LO"},
      {banked_, lo, "break HI", "clear k.s:12", "k.s:12"},
      {banked_, lo, "break HI", "clear *2:0x9004", "*2:0x9004"},
      {banked_, lo, "break HI", "clear *0x29004", "*2:0x9004"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.clear);
    std::vector<std::string> commands = row.set;
    commands.push_back(row.other);
    commands.push_back(row.clear);
    commands.push_back("info breakpoints");
    commands.push_back(row.clear);
    const std::vector<std::string> told = answers(row.program, commands);
    ASSERT_EQ(told.size(), commands.size());
    EXPECT_EQ(told[5], "deleted breakpoints 1, 2, 3 and 4\n");
    EXPECT_EQ(told[6].find("\n1  "), std::string::npos) << told[6];
    EXPECT_NE(told[6].find("\n5        breakpoint      keep  y"), std::string::npos) << told[6];
    EXPECT_EQ(told[7], "no breakpoint at " + row.none + "\n");
  }
}

} // namespace
} // namespace bank_places_test
} // namespace vornale::e2e
