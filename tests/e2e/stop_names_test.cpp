// The function named for a stop, in the stop report and in `bt`: the
// nearest function symbol at or before the stop, a local one included (an
// assembler label that is not public, an RPN program's global label), of
// the stop's own source; and a breakpoint on a local label that two sources
// both have.

#include "counting_program.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace stop_names_test {
namespace {

using Strings = std::vector<std::string>;

// Each stop's report ends with the location line, and `bt` shows the same
// place as frame 0.
void expectStopNamed(const Outcome& outcome, const Strings& commands, const std::string& stop,
                     const std::string& where) {
  const Strings answers = answersByCommand(outcome.out, commands);
  const std::size_t stopAt = std::find(commands.begin(), commands.end(), stop) - commands.begin();
  ASSERT_LT(stopAt + 1, answers.size());
  EXPECT_NE(answers[stopAt].find("\n" + where), std::string::npos) << outcome.out;
  EXPECT_EQ(answers[stopAt + 1].rfind("#0 " + where, 0), 0u) << outcome.out;
  EXPECT_EQ(outcome.status, 0) << outcome.err;
}

TEST(StopNames, AStopIsNamedByTheNearestFunctionSymbolLocalOrPublic) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("stop-names-");
  const std::string program = buildCountingProgram(home);
  const struct {
    const char* name;
    std::string breakpoint;
    std::string where;
  } cases[] = {
      {"the public main", "break main", "0x0002 in main() at count.s:6\n"},
      {"the local label LOOP", "break LOOP", "0x0007 in LOOP() at count.s:10\n"},
      {"inside the local inc", "break *0x13", "0x0013 in inc() at count.s:18\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Strings commands{c.breakpoint, "run", "bt"};
    expectStopNamed(batchSession(home, program, commands), commands, "run", c.where);
  }
}

// tests/fixtures/same_name: one.s and two.s each have a local label clear,
// at word 7 (one.s line 12) and word 12 (two.s line 7). `break clear` sets
// one breakpoint at both, listed as GDB lists one of several places: the
// breakpoint's row with "<MULTIPLE>", then a row for each place. main calls
// one.s's clear first, then wipe, which calls two.s's: the second stop is
// in two.s and named by its own clear.
TEST(StopNames, ABreakpointOnALabelOfTwoSourcesStopsInEachNamedByItsOwn) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("stop-names-same-");
  for (const char* source : {"one.s", "two.s"}) {
    std::filesystem::copy_file(fixturePath(std::string("same_name/") + source), home / source);
    ASSERT_EQ(home.run("gorvel", {"-g", source}).status, 0);
  }
  const Outcome linked =
      home.run("morkin", {"-g", "-o", "same.elf", "one.o", "two.o",
                          fixturePath("debugger/page.scm"), fixturePath("debugger/page.moddesc")});
  ASSERT_EQ(linked.status, 0) << linked.err;
  const Strings commands{"break clear", "info breakpoints", "run", "continue", "bt"};
  const Outcome outcome = batchSession(home, (home / "same.elf").string(), commands);
  const Strings answers = answersByCommand(outcome.out, commands);
  ASSERT_EQ(answers.size(), commands.size()) << outcome.out;
  const auto blanks = [](std::size_t count) { return std::string(count, ' '); };
  EXPECT_EQ(answers[0], "breakpoint 1 (2 locations)\n");
  EXPECT_EQ(answers[1], "Num" + blanks(6) + "Type" + blanks(12) + "Disp" + blanks(2) + "Enb" +
                            blanks(2) + "Lua/plug-in" + blanks(3) + "Address" + blanks(5) +
                            "What\n" + "1" + blanks(8) + "breakpoint" + blanks(6) + "keep" +
                            blanks(2) + "y" + blanks(4) + "no" + blanks(12) + "<MULTIPLE>" +
                            blanks(2) + "clear\n" + "1.1" + blanks(28) + "y" + blanks(18) +
                            "0x0007" + blanks(6) + "in clear at one.s:12\n" + "1.2" + blanks(28) +
                            "y" + blanks(18) + "0x000c" + blanks(6) + "in clear at two.s:7\n");
  EXPECT_NE(answers[2].find("\n0x0007 in clear() at one.s:12\n"), std::string::npos) << answers[2];
  expectStopNamed(outcome, commands, "continue", "0x000c in clear() at two.s:7\n");
}

// The module of tests/fixtures/morkin on page 8: its header takes words 0
// and 1, the entries of FA, HYPOT and SQ words 2 to 7, the table's end
// words 8 and 9, and the RPN section of hypot.o follows at 0x800a with its
// programs' labels HYPOT at offset 2 (0x800c) and SQ at 0x13 (0x801d).
// The public names next below them are the table entries, "FAT entry:
// HYPOT" and "FAT entry: SQ"; a stop in either program is named by its
// label. Each stop is one step from the fourth byte of a label's step,
// the key code 0, which the Nut runs as its no-operation.
TEST(StopNames, AStopInAnRpnProgramIsNamedByItsLabel) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("stop-names-rpn-");
  const std::string fixtures = fixturePath("");
  for (const char* name : {"hdr", "A"})
    ASSERT_EQ(home.run("gorvel", {"-g", fixtures + "morkin_module/" + name + ".s"}).status, 0);
  ASSERT_EQ(home.run("quenlo", {fixtures + "morkin/hypot.rpn"}).status, 0);
  const Outcome linked =
      home.run("morkin", {"-g", "-o", "rpn.elf", "hdr.o", "A.o", "hypot.o",
                          fixtures + "morkin/rules.scm", fixtures + "morkin/mod.moddesc"});
  ASSERT_EQ(linked.status, 0) << linked.err;
  const std::string program = (home / "rpn.elf").string();
  const struct {
    const char* name;
    std::string from;
    std::string where;
  } cases[] = {
      {"in HYPOT", "0x800f", "0x8010 in HYPOT() at "},
      {"in SQ", "0x8020", "0x8021 in SQ() at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Strings commands{"break *1", "run", "print $pc = " + c.from, "stepi", "bt"};
    expectStopNamed(batchSession(home, program, commands), commands, "stepi", c.where);
  }
}

// tests/fixtures/end_label: fin ends the code at 0x0006, last the stub's
// section at 0x0102. Each has size 0 in the executable and names its own
// word, where the program's counter may be written, with and without lines;
// the words past them are in no function (return_stack_frames_test).
TEST(StopNames, ALabelAtItsSectionsEndNamesItsOwnWord) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("stop-names-end-");
  for (const char* name : {"e.s", "e.scm"})
    std::filesystem::copy_file(fixturePath(std::string("end_label/") + name), home / name);
  const std::string moddesc = checkoutPath("examples/tavrel/demo.moddesc");
  for (const bool lines : {true, false}) {
    SCOPED_TRACE(lines ? "with lines" : "without lines");
    Strings assemble = {"e.s"};
    Strings link = {"-o", "e.elf", "e.o", "e.scm", moddesc};
    if (lines) {
      assemble.insert(assemble.begin(), "-g");
      link.insert(link.begin(), "-g");
    }
    ASSERT_EQ(home.run("gorvel", assemble).status, 0);
    const Outcome linked = home.run("morkin", link);
    ASSERT_EQ(linked.status, 0) << linked.err;
    const Strings commands{"break main",         "run", "print $pc = 0x0006", "bt",
                           "print $pc = 0x0102", "bt"};
    const Strings answers = batchAnswers(home, (home / "e.elf").string(), commands);
    ASSERT_EQ(answers.size(), commands.size());
    EXPECT_EQ(answers[3], "#0 0x0006 in fin()\n");
    EXPECT_EQ(answers[5], "#0 0x0102 in last()\n");
  }
}

// Seeded random programs of two sections on page 0 (the code after main,
// and a section of its own at 0x0100 to 0x0200), each with labels at random
// words, some at the section's end: `bt` at a place names the nearest label
// below it only where the place lies in that label's section, or is the
// label's own word; every other place (the fill between and after the
// sections, a section's words before its first label, the page's checksum)
// is in no function.
TEST(StopNames, APlaceIsNamedByALabelOnlyWithinItsSection) {
  if (!tavrelRunsSessions())
    GTEST_SKIP();
  const ScratchDirectory home("stop-names-generated-");
  const std::string moddesc = checkoutPath("examples/tavrel/demo.moddesc");
  std::mt19937 random(399);
  const auto below = [&random](int n) {
    return std::uniform_int_distribution<int>(0, n - 1)(random);
  };
  for (int program = 0; program < 16; ++program) {
    SCOPED_TRACE("program " + std::to_string(program));
    struct Label {
      std::uint64_t address;
      std::string name;
      // The end of its section: the first word past it.
      std::uint64_t sectionEnd;
    };
    std::vector<Label> labels;
    std::string source = "        .section FAT\n        .con    0, 0, 0, 0\n";
    const std::uint64_t stubStart = 0x100 + static_cast<std::uint64_t>(below(0x100));
    int named = 0;
    for (const auto& [section, start] :
         {std::pair<std::string, std::uint64_t>{"code", 4}, {"stub", stubStart}}) {
      const int words = 1 + below(12);
      source += "        .section " + section + "\n";
      std::vector<std::string> lines;
      for (int word = 0; word <= words; ++word) {
        const bool first = section == "code" && word == 0;
        if (first || below(3) == 0) {
          const std::string name = first ? "main" : "L" + std::to_string(named++);
          labels.push_back({start + static_cast<std::uint64_t>(word), name,
                            start + static_cast<std::uint64_t>(words)});
          source += name + ":\n";
        }
        if (word < words)
          source += "        nop\n";
      }
    }
    home.write("g.s", source);
    home.write(
        "g.scm", "(define memories '((memory rom0 (address (#x0000 . #x0FFF)) (fill 0) "
                 "(checksum #x0FFF hp41) (section (FAT #x0000) code (stub #x" +
                     [&] {
                       std::ostringstream hex;
                       hex << std::hex << stubStart;
                       return hex.str();
                     }() +
                     ")))))\n");
    ASSERT_EQ(home.run("gorvel", {"g.s"}).status, 0) << source;
    const Outcome linked = home.run("morkin", {"-o", "g.elf", "g.o", "g.scm", moddesc});
    ASSERT_EQ(linked.status, 0) << linked.err << source;
    std::vector<std::uint64_t> places = {0x0fff};
    for (const Label& label : labels)
      for (const std::uint64_t near :
           {label.address, label.address + 1, label.sectionEnd,
            label.sectionEnd + 1 + static_cast<std::uint64_t>(below(40))})
        places.push_back(near);
    places.push_back(stubStart - 1);
    Strings commands = {"break main", "run"};
    std::vector<std::string> expected;
    for (const std::uint64_t place : places) {
      std::ostringstream hex;
      hex << "0x" << std::hex << std::setw(4) << std::setfill('0') << place;
      commands.push_back("print $pc = " + hex.str());
      commands.push_back("bt");
      const Label* nearest = nullptr;
      for (const Label& label : labels)
        if (label.address <= place && (!nearest || label.address >= nearest->address))
          nearest = &label;
      const bool inIt = nearest && (place < nearest->sectionEnd || place == nearest->address);
      expected.push_back("#0 " + hex.str() + (inIt ? " in " + nearest->name + "()" : "") + "\n");
    }
    const Strings answers = batchAnswers(home, (home / "g.elf").string(), commands);
    ASSERT_EQ(answers.size(), commands.size());
    for (std::size_t k = 0; k < places.size(); ++k)
      EXPECT_EQ(answers[3 + 2 * k], expected[k]) << source;
  }
}

} // namespace
} // namespace stop_names_test
} // namespace vornale::e2e
