// A run that crosses a breakpoint that does not stop (a false condition,
// an ignore count, a Lua function that lets the run go on, a disabled
// breakpoint, a conditional tbreak) runs the word under it exactly once
// at each arrival and leaves every other breakpoint planted, in page 0, in
// a plug-in page and in a bank of a banked page, by -e lines, a piped
// console, the machine interface and a script: the breakpoint at ROUND
// that stops the run after 200 ignored arrivals stops it at its 201st,
// with each round's words run once (C and A count the rounds), and again
// at the next round; each breakpoint that does not stop was judged at
// every arrival (its ignore count spent, its function called). While the
// run goes on, the memory read at the breakpoints' addresses (by the
// machine interface, and by the breakpoint function as it judges a hit)
// holds the program's own words, as a session without breakpoints reads
// them.
//
// tests/fixtures/run_arrivals: from LOOP (0x0007) each round calls TICK
// (0x8004, page 8), which adds one to C, and HI (page 9, bank 1), which
// switches to bank 2, whose word at 0x9005 adds one to A and whose next
// switches back to bank 1's return; ROUND (0x000b) goes round again.

#include "run_program.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace run_arrivals_test {
namespace {

using Strings = std::vector<std::string>;

enum class Way { Batch, Piped, MI, Script };

std::string wayName(Way way) {
  switch (way) {
  case Way::Batch: return "-e lines";
  case Way::Piped: return "piped";
  case Way::MI: return "MI";
  case Way::Script: return "a script";
  }
  return {};
}

// The text between the lines `from` and `to` of the output (both written
// by `echo`); empty when either is missing.
std::string between(const std::string& out, const std::string& from, const std::string& to) {
  const std::size_t start = out.find(from + "\n");
  if (start == std::string::npos)
    return {};
  const std::size_t end = out.find(to + "\n", start);
  if (end == std::string::npos)
    return {};
  return out.substr(start, end - start);
}

// Planted at the start of each session, never reached by the rounds: main's
// words behind them, a word of page 8 past TICK, bank 1's words at the
// addresses that the rounds execute in bank 2, and bank 2's first word.
const Strings elsewhere = {"*0x4",      "*0x5",      "*0x6",     "*0x8010",
                           "*1:0x9005", "*1:0x9006", "*2:0x9004"};
const Strings elsewhereMi = {"*0x4", "*0x5", "*0x6", "*0x8010", "*0x19005", "*0x19006", "*0x29004"};

// The code words read from each place, three a place, by the machine
// interface's read: a line `WORDS` and the contents of each read.
const std::string readWords =
    "local function readWords(db)\n"
    "  local words = {}\n"
    "  for _, at in ipairs({'ROUND', 'TICK', '0x29004', 'main'}) do\n"
    "    local read = db.miCommand('-data-read-memory-bytes ' .. at .. ' 3')\n"
    "    words[#words + 1] = read.value.memory[1].contents\n"
    "  end\n"
    "  print('WORDS ' .. table.concat(words, ' '))\n"
    "end\n";

// The breakpoints at TICK and bank 2's 0x9005 whose function reads the
// words at its first call and lets the run go on at every call.
const std::string judgingBody = readWords + "local first = true\n"
                                            "local function judge(db, bp)\n"
                                            "  if first then\n"
                                            "    first = false\n"
                                            "    readWords(db)\n"
                                            "  end\n"
                                            "  print('JUDGED')\n"
                                            "  return false\n"
                                            "end\n"
                                            "db:breakInsert('TICK', judge)\n"
                                            "db:breakInsert('*2:0x9005', judge)\n";

const std::string never = "$a == 0x123456789";

// One kind of breakpoint that does not stop, as breakpoints 9 and 10 at
// TICK and bank 2's 0x9005; `listed` is what `info breakpoints` shows of
// each after 202 rounds (a function's breakpoint shows its count by its
// calls instead).
struct Passing {
  std::string what;
  Strings console;
  Strings mi;
  std::string listed;
  bool judging;
};

const Passing passings[] = {
    {"a false condition",
     {"break TICK if " + never, "break *2:0x9005 if " + never},
     {"-break-insert -c \"" + never + "\" TICK", "-break-insert -c \"" + never + "\" *0x29005"},
     "stop only if " + never,
     false},
    {"an ignore count",
     {"break TICK", "break *2:0x9005", "ignore 9 1000", "ignore 10 1000"},
     {"-break-insert -i 1000 TICK", "-break-insert -i 1000 *0x29005"},
     "ignore next 798 hits",
     false},
    {"a Lua function that lets the run go on", {"source judge.lua"}, {}, "", true},
    {"a disabled breakpoint",
     {"break TICK", "break *2:0x9005", "disable 9 10"},
     {"-break-insert -d TICK", "-break-insert -d *0x29005"},
     "breakpoint      keep  n",
     false},
    {"a conditional tbreak",
     {"tbreak TICK if " + never, "tbreak *2:0x9005 if " + never},
     {"-break-insert -t -c \"" + never + "\" TICK",
      "-break-insert -t -c \"" + never + "\" *0x29005"},
     "breakpoint      del",
     false},
};

class RunArrivals : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    for (const char* name : {"main.s", "tick.s", "banks.s", "ports.scm", "ports.moddesc"})
      std::filesystem::copy_file(fixturePath(std::string("run_arrivals/") + name), dir_ / name);
    for (const Strings& step :
         {Strings{"gorvel", "-g", "main.s"}, Strings{"gorvel", "-g", "tick.s"},
          Strings{"gorvel", "-g", "banks.s"},
          Strings{"morkin", "-g", "-o", "ports.elf", "main.o", "tick.o", "banks.o", "ports.scm",
                  "ports.moddesc"}}) {
      const Outcome done = dir_.run(step[0], Strings(step.begin() + 1, step.end()));
      ASSERT_EQ(done.status, 0) << step[0] << ": " << done.err;
    }
    dir_.write("judge.lua", "local db = require \"db\"\n" + judgingBody);
    dir_.write("words.lua", "local db = require \"db\"\n" + readWords + "readWords(db)\n");
  }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  Outcome console(Way way, const Strings& lines) const {
    return home_.run(consoleRun(way == Way::Batch, lines, path("ports.elf")));
  }

  Outcome mi(std::vector<InputLine> lines) const {
    return runPaced({dir_,
                     {"-i", "mi", "--nx", "--disable-web-server", "--silent", path("ports.elf")},
                     std::move(lines)});
  }

  // The script of the script's way: the breakpoints set and the first
  // continue made through db, the script returning at its stop.
  std::string script(const Passing& passing) const {
    std::string text = awaitNotification;
    const auto command = [&](const std::string& line) {
      text += "db.miCommand([[" + line + "]])\n";
    };
    command("-break-insert -t LOOP");
    command("-exec-run");
    text += "await('stopped')\n";
    for (const std::string& place : elsewhereMi)
      command("-break-insert " + place);
    // The function lives in an instance of its own: this one is busy
    // until its last line.
    if (passing.judging)
      text += "db:consoleCommand([[source " + path("judge.lua") + "]])\n";
    for (const std::string& line : passing.mi)
      command(line);
    command("-break-insert -i 200 ROUND");
    command("-exec-continue");
    text += "await('stopped')\n";
    return text;
  }

  const ScratchDirectory dir_{"run-arrivals-"};
  const TavrelHome home_;
};

// The checks of one console session: the two moves told once each at
// ROUND, by breakpoint 11, with C and A counting the rounds; the listing
// after them; the judgements.
void checkConsole(const Passing& passing, const Outcome& outcome) {
  const std::string told = "0x000b in ROUND() at main.s:12\n";
  for (const auto& [from, to] : {std::pair{"MOVE", "END"}, std::pair{"MOVE2", "END2"}}) {
    const std::string moved = between(outcome.out, from, to);
    EXPECT_EQ(occurrences(moved, "program hit breakpoint 11\n"), 1u) << outcome.out;
    EXPECT_EQ(occurrences(moved, told), 1u) << outcome.out;
    EXPECT_EQ(moved.find("signal"), std::string::npos) << outcome.out;
  }
  const std::string first = between(outcome.out, "END", "MOVE2");
  EXPECT_NE(first.find("$1 = 201\n"), std::string::npos) << outcome.out;
  EXPECT_NE(first.find("$2 = 201\n"), std::string::npos) << outcome.out;
  const std::string second = between(outcome.out, "END2", "DONE");
  EXPECT_NE(second.find("$3 = 202\n"), std::string::npos) << outcome.out;
  EXPECT_NE(second.find("$4 = 202\n"), std::string::npos) << outcome.out;
  if (!passing.listed.empty()) {
    EXPECT_EQ(occurrences(second, passing.listed), 2u) << outcome.out;
  }
  EXPECT_EQ(occurrences(outcome.out, "JUDGED\n"), passing.judging ? 404u : 0u) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

// The line of the words that the breakpoint function read.
std::string wordsLine(const std::string& out) {
  const std::size_t at = out.find("WORDS ");
  return at == std::string::npos ? std::string{} : out.substr(at, out.find('\n', at) - at);
}

TEST_F(RunArrivals, ARunRunsEachWordOnceAndKeepsEveryOtherBreakpointPlanted) {
  // The program's own words, read with no breakpoint planted.
  const Outcome plain = console(Way::Batch, {"tbreak LOOP", "run", "source " + path("words.lua")});
  const std::string ownWords = wordsLine(plain.out);
  ASSERT_EQ(ownWords.size(), std::string("WORDS ").size() + 4 * (12 + 1) - 1) << plain.out;
  // No word of them is the breakpoint word.
  for (std::size_t at = 6; at + 4 <= ownWords.size(); at += ownWords[at + 4] == ' ' ? 5 : 4)
    EXPECT_NE(ownWords.substr(at, 4), "0080") << ownWords;

  for (const Way way : {Way::Batch, Way::Piped, Way::Script})
    for (const Passing& passing : passings) {
      SCOPED_TRACE(passing.what + " (" + wayName(way) + ")");
      Strings lines;
      if (way == Way::Script) {
        dir_.write("run.lua", script(passing));
        lines = {"echo MOVE\\n", "source " + path("run.lua"), "echo END\\n"};
      } else {
        lines = {"tbreak LOOP", "run"};
        for (const std::string& place : elsewhere)
          lines.push_back("break " + place);
        for (const std::string& line : passing.console)
          lines.push_back(line.starts_with("source ") ? "source " + path(line.substr(7)) : line);
        lines.insert(lines.end(),
                     {"break ROUND", "ignore 11 200", "echo MOVE\\n", "continue", "echo END\\n"});
      }
      lines.insert(lines.end(),
                   {"print $c", "print $a", "echo MOVE2\\n", "continue", "echo END2\\n", "print $c",
                    "print $a", "info breakpoints", "echo DONE\\n"});
      const Outcome outcome = console(way, lines);
      checkConsole(passing, outcome);
      if (passing.judging) {
        EXPECT_EQ(wordsLine(outcome.out), ownWords) << outcome.out;
      }
    }
}

// The machine interface's session, with the reads of the breakpoints'
// words while the run goes on: the contents of each read as a session
// without breakpoints reads them at a stop.
TEST_F(RunArrivals, AnMIRunRunsEachWordOnceAndReadsTheProgramsOwnWords) {
  const Strings reads = {"-data-read-memory-bytes ROUND 3", "-data-read-memory-bytes TICK 3",
                         "-data-read-memory-bytes 0x29004 3", "-data-read-memory-bytes main 3"};
  // The contents answered to each read, in order.
  const auto contents = [](const std::string& out) {
    Strings found;
    for (std::size_t at = out.find("contents=\""); at != std::string::npos;
         at = out.find("contents=\"", at + 1))
      found.push_back(out.substr(at + 10, out.find('"', at + 10) - at - 10));
    return found;
  };
  std::vector<InputLine> plainLines{{"-break-insert -t LOOP"}, {"-exec-run"}};
  for (const std::string& read : reads)
    plainLines.push_back({read, plainLines.size() == 2 ? "*stopped" : ""});
  plainLines.push_back({"-gdb-exit"});
  const Outcome plain = mi(plainLines);
  const Strings ownWords = contents(plain.out);
  ASSERT_EQ(ownWords.size(), reads.size()) << plain.out;

  for (const Passing& passing : passings) {
    SCOPED_TRACE(passing.what);
    std::vector<InputLine> input{{"-break-insert -t LOOP"}, {"-exec-run"}};
    bool first = true;
    const auto add = [&](const std::string& line) {
      input.push_back({line, first ? "*stopped" : ""});
      first = false;
    };
    for (const std::string& place : elsewhereMi)
      add("-break-insert " + place);
    if (passing.judging)
      add("-interpreter-exec console \"source " + path("judge.lua") + "\"");
    for (const std::string& line : passing.mi)
      add(line);
    add("-break-insert -i 200 ROUND");
    add("-exec-continue");
    input.push_back({reads[0], "*running"});
    for (std::size_t n = 1; n < reads.size(); ++n)
      input.push_back({reads[n]});
    const std::string stop = "bkptno=\"11\"";
    input.insert(input.end(), {{"-data-evaluate-expression $c", stop},
                               {"-data-evaluate-expression $a"},
                               {"-exec-continue"},
                               {"-data-evaluate-expression $c", stop, {}, false, 0, {}, 2},
                               {"-data-evaluate-expression $a"},
                               {"-interpreter-exec console \"info breakpoints\""},
                               {"-gdb-exit"}});
    const Outcome outcome = mi(std::move(input));
    EXPECT_EQ(outcome.out.find("signal-received"), std::string::npos) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, stop), 2u) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "*stopped,reason=\"breakpoint-hit\""), 3u) << outcome.out;
    for (std::size_t at = outcome.out.find("*stopped"); at != std::string::npos;
         at = outcome.out.find("*stopped", at + 1)) {
      const std::string record = outcome.out.substr(at, outcome.out.find('\n', at) - at);
      if (record.find(stop) != std::string::npos) {
        EXPECT_NE(record.find("addr=\"0x000b\""), std::string::npos) << record;
      }
    }
    EXPECT_EQ(occurrences(outcome.out, "^done,value=\"201\""), 2u) << outcome.out;
    EXPECT_EQ(occurrences(outcome.out, "^done,value=\"202\""), 2u) << outcome.out;
    if (!passing.listed.empty()) {
      EXPECT_EQ(occurrences(outcome.out, passing.listed), 2u) << outcome.out;
    }
    EXPECT_EQ(occurrences(outcome.out, "~\"JUDGED\\n\""), passing.judging ? 404u : 0u)
        << outcome.out;
    const Strings words = contents(outcome.out);
    EXPECT_EQ(words, ownWords) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

} // namespace
} // namespace run_arrivals_test
} // namespace vornale::e2e
