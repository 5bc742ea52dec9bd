// Thousands of breakpoints set one after the other, as a client or a file
// of `break *ADDR` lines sets them: each is answered with its own number,
// the one that the program reaches stops it at each arrival, a delete, a
// disable, a condition and a temporary breakpoint set among them change
// that one breakpoint alone, and the listing holds every breakpoint as it
// now is, in number order. By -e lines, a piped console and the machine
// interface with its lines written in one go.
//
// On the demo (examples/tavrel): 2,000 breakpoints at 0x0400 on, in page 0
// past the program's words, which it never reaches; then one at bump
// (0x000c), which each round of LOOP reaches.

#include "run_program.hpp"
#include "tavrel_programs.hpp"
#include "tavrel_run.hpp"
#include "tavrel_session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace breakpoint_scale_test {
namespace {

constexpr std::int64_t count = 2000;
constexpr std::int64_t bump = count + 1;
constexpr std::int64_t temporary = count + 2;
constexpr std::int64_t deleted = 1000;
constexpr std::int64_t disabled = 1001;
constexpr std::int64_t conditional = 1002;

// Breakpoint n (1 to count) is set at 0x0400 + n - 1.
std::string addressOf(std::int64_t number) { return fmt::format("0x{:04x}", 0x400 + number - 1); }

std::string between(const std::string& text, const std::string& from, const std::string& to) {
  const std::size_t start = text.find(from);
  if (start == std::string::npos)
    return {};
  const std::size_t end = text.find(to, start + from.size());
  if (end == std::string::npos)
    return {};
  return text.substr(start + from.size(), end - start - from.size());
}

class BreakpointScale : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    demo_ = buildDemoProgram(dir_);
  }

  const ScratchDirectory dir_{"breakpoint-scale-"};
  std::string demo_;
};

std::vector<std::string> consoleLines() {
  std::vector<std::string> lines;
  for (std::int64_t n = 1; n <= count; ++n)
    lines.push_back("break *" + addressOf(n));
  lines.insert(lines.end(),
               {"break bump", "run", "delete " + std::to_string(deleted),
                "disable " + std::to_string(disabled),
                "condition " + std::to_string(conditional) + " count == 99", "tbreak *0x0c00",
                "continue", "echo table-start\\n", "info break", "echo table-end\\n"});
  return lines;
}

// The table as the console lists it: columns of 8, 15, 5, 4, 13 and 11
// characters and a blank after each, note rows under their breakpoint
// indented by nine blanks and followed by the 37 blanks of the columns they
// leave out.
std::string expectedTable() {
  const auto blanks = [](std::size_t n) { return std::string(n, ' '); };
  std::string table = "Num" + blanks(6) + "Type" + blanks(12) + "Disp" + blanks(2) + "Enb" +
                      blanks(2) + "Lua/plug-in" + blanks(3) + "Address" + blanks(5) + "What\n";
  const std::string notePad = blanks(37);
  for (std::int64_t n = 1; n <= count; ++n) {
    if (n == deleted)
      continue;
    table += fmt::format("{:<9}breakpoint      keep  {}    no            {}      *{}\n", n,
                         n == disabled ? "n" : "y", addressOf(n), addressOf(n));
    if (n == conditional)
      table += "         stop only if count == 99" + notePad + "\n";
  }
  table += fmt::format("{:<9}breakpoint      keep  y    no            0x000c      bump\n", bump);
  table += "         breakpoint already hit 2 times" + notePad + "\n";
  table +=
      fmt::format("{:<9}breakpoint      del   y    no            0x0c00      *0x0c00\n", temporary);
  return table;
}

TEST_F(BreakpointScale, EveryConsoleInsertIsAnsweredAndTheTableListsEachAsItIs) {
  for (const bool batch : {true, false}) {
    SCOPED_TRACE(batch ? "-e lines" : "piped");
    const TavrelHome home;
    TavrelRun run = consoleRun(batch, consoleLines(), demo_);
    run.limit = std::chrono::seconds(60);
    const Outcome outcome = home.run(run);
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    for (std::int64_t n = 1; n <= temporary; ++n)
      ASSERT_EQ(occurrences(outcome.out, "breakpoint " + std::to_string(n) + "\n"),
                n == bump ? 3U : 1U)
          << n;
    EXPECT_EQ(occurrences(outcome.out, "program hit breakpoint " + std::to_string(bump) + "\n"),
              2U);
    // A batch session shows each -e command before its answer.
    const std::string listed =
        batch ? "info break\n" + expectedTable() + "echo table-end\\n\n" : expectedTable();
    EXPECT_EQ(between(outcome.out, "table-start\n", "table-end\n"), listed);
    EXPECT_EQ(outcome.err, "");
  }
}

// The breakpoint record of an address of page 0 without line rows, as the
// machine interface gives it.
std::string addressRecord(std::int64_t n, const std::string& enabled,
                          const std::string& condition = "") {
  return fmt::format("{{number=\"{}\",type=\"breakpoint\",disp=\"keep\",enabled=\"{}\","
                     "addr=\"{}\",{}times=\"0\",original-location=\"*{}\"}}",
                     n, enabled, addressOf(n), condition, addressOf(n));
}

TEST_F(BreakpointScale, EveryMIInsertWrittenInOneGoIsAnsweredAndTheListHoldsEachAsItIs) {
  std::vector<InputLine> lines;
  for (std::int64_t n = 1; n <= count; ++n)
    lines.push_back({std::to_string(n) + "-break-insert *" + addressOf(n)});
  lines.push_back({std::to_string(bump) + "-break-insert bump"});
  lines.push_back({"5001-exec-run"});
  lines.push_back({.line = "5002-break-delete " + std::to_string(deleted),
                   .awaited = "*stopped",
                   .awaitedTimes = 1});
  lines.push_back({"5003-break-disable " + std::to_string(disabled)});
  lines.push_back({"5004-break-condition " + std::to_string(conditional) + " count == 99"});
  lines.push_back({std::to_string(temporary) + "-break-insert -t *0x0c00"});
  lines.push_back({"5005-exec-continue"});
  lines.push_back({.line = "5006-break-list", .awaited = "*stopped", .awaitedTimes = 2});
  lines.push_back({"5007-gdb-exit"});
  const ScratchDirectory home("breakpoint-scale-home");
  const Outcome session =
      runPaced({.home = home,
                .args = {"-i", "mi", "--nx", "--disable-web-server", "--silent", demo_},
                .input = lines,
                .limit = std::chrono::seconds(60)});
  ASSERT_EQ(session.status, 0) << session.err;
  for (std::int64_t n = 1; n <= count; ++n)
    ASSERT_NE(
        session.out.find("\n" + std::to_string(n) + "^done,bkpt=" + addressRecord(n, "y") + "\n"),
        std::string::npos)
        << n;
  EXPECT_NE(session.out.find("\n" + std::to_string(bump) +
                             "^done,bkpt={number=\"2001\",type=\"breakpoint\",disp=\"keep\","
                             "enabled=\"y\",addr=\"0x000c\",func=\"bump\""),
            std::string::npos);
  EXPECT_NE(session.out.find("\n" + std::to_string(temporary) +
                             "^done,bkpt={number=\"2002\",type=\"breakpoint\",disp=\"del\","
                             "enabled=\"y\",addr=\"0x0c00\",times=\"0\","
                             "original-location=\"*0x0c00\"}\n"),
            std::string::npos);
  EXPECT_EQ(occurrences(session.out, "*stopped,reason=\"breakpoint-hit\",bkptno=\"2001\""), 2U);
  for (const std::string token : {"5002", "5003", "5004"})
    EXPECT_NE(session.out.find("\n" + token + "^done\n"), std::string::npos) << token;
  const std::string list = between(session.out, "\n5006^done,", "\n");
  EXPECT_EQ(occurrences(list, "bkpt={"), static_cast<std::size_t>(count + 1));
  EXPECT_NE(list.find(addressRecord(deleted - 1, "y") + ","), std::string::npos);
  EXPECT_EQ(list.find("{number=\"" + std::to_string(deleted) + "\""), std::string::npos);
  EXPECT_NE(list.find(addressRecord(disabled, "n") + ","), std::string::npos);
  EXPECT_NE(list.find(addressRecord(conditional, "y", "cond=\"count == 99\",") + ","),
            std::string::npos);
  const std::string bumpRecord = between(list, "{number=\"2001\",", "}");
  EXPECT_NE(bumpRecord.find("addr=\"0x000c\",func=\"bump\""), std::string::npos) << bumpRecord;
  EXPECT_NE(bumpRecord.find("times=\"2\",original-location=\"bump\""), std::string::npos)
      << bumpRecord;
  EXPECT_NE(list.find("{number=\"2002\",type=\"breakpoint\",disp=\"del\""), std::string::npos);
  EXPECT_EQ(session.out.find("^error"), std::string::npos);
}

} // namespace
} // namespace breakpoint_scale_test
} // namespace vornale::e2e
