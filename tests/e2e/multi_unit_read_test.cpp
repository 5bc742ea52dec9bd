// Values that span several data registers, read by tavrel's console and
// machine interface from a running page-0 program: each register holds 56
// bits and gives one byte, its low 8 bits, and the bytes of a value join
// most significant first, the target's byte order. Pointers are indexed
// whatever their kind, in either order.
//
// The calculator fills every register it has never written with
// 0xDEADBEEF123456 (low byte 0x56, a 'V'); the program sets only count, the
// register 0x0C0, to 0 and then adds two each time round its loop. At the
// second stop at LOOP count is 2 and 0x0C1 up to 0x1FF, the last register
// of the RAM, hold the fill. Past them no register exists, and a read or a
// write there is refused. The program is the counting program of the stop
// tests.

#include "counting_program.hpp"
#include "tavrel_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <regex>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace multi_unit_read_test {
namespace {

using ::testing::HasSubstr;
using Strings = std::vector<std::string>;

// The commands that stop the program at LOOP the second time: count is 2.
const Strings toSecondStop = {"break LOOP", "run", "continue"};

class MultiUnitRead : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
    program_ = buildCountingProgram(home_);
  }

  // The answer of each command after the second stop, in order.
  Strings consoleAnswers(const Strings& commands) {
    Strings all = toSecondStop;
    all.insert(all.end(), commands.begin(), commands.end());
    all.push_back("quit");
    const Outcome outcome = batchSession(home_, program_, all);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const Strings answers = answersByCommand(outcome.out, all);
    return {answers.begin() + static_cast<std::ptrdiff_t>(toSecondStop.size()), answers.end() - 1};
  }

  const ScratchDirectory home_{"multi-unit-read"};
  std::string program_;
};

TEST_F(MultiUnitRead, ConsoleValuesJoinTheLowBytesOfTheirRegisters) {
  struct Row {
    std::string command;
    std::string answer;
  };
  const std::vector<Row> rows = {
      // 0x02 from count, 0x56 from 0x0C1.
      {"p/x *(unsigned short*)0xc0", "(unsigned short) $1 = 0x256\n"},
      {"p/x *(unsigned int*)0xc0", "(unsigned int) $2 = 0x2565656\n"},
      {"print *(unsigned int*)0xc1", "(unsigned int) $3 = 1448498774\n"},
      // count's byte, then one 'V' for each register up to 0x1FF, where
      // the RAM ends before any zero: cut short as a string without one.
      {"print &count", "(unsigned char*) $4 = 0x00c0 \"\\002" + std::string(38, 'V') + "\"<..>\n"},
      {"print (char*)0x1fd", "(char*) $5 = 0x01fd \"VVV\"<..>\n"},
      // Registers 0x010 to 0x0BF are none of the calculator's without
      // extended memory: a string runs to them as to the end of the RAM,
      // and one that starts there shows none.
      {"print (char*)0x00d", "(char*) $6 = 0x000d \"VVV\"<..>\n"},
      {"print (char*)0x3c", "(char*) $7 = 0x003c\n"},
      {"print (char*)0x200", "(char*) $8 = 0x0200\n"},
  };
  Strings commands;
  for (const Row& row : rows)
    commands.push_back(row.command);
  const Strings answers = consoleAnswers(commands);
  ASSERT_EQ(answers.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(answers[i], rows[i].answer) << rows[i].command;
}

// A data address that the RAM does not hold is refused for a read and for
// a write, just past its end as far past it, at a register the calculator
// lacks (0x010 to 0x0BF without extended memory), and nothing is written: the
// debugger does not take the CPU's low 12 bits, so neither 0x1000 nor
// 0x5000 is register 0, whose value stays. Scripts' reads are refused alike.
TEST_F(MultiUnitRead, AddressesPastTheRamAreRefusedAndChangeNothing) {
  const auto refused = [](const std::string& address) {
    return "cannot access memory at address " + address + "\n";
  };
  struct Row {
    std::string command;
    std::string answer;
  };
  const std::vector<Row> rows = {
      {"print *(unsigned char*)0x1ff", "(unsigned char) $2 = 86\n"},
      {"print *(unsigned char*)0x1ff = 7", "(unsigned char) $3 = 7\n"},
      {"print *(unsigned char*)0x1ff", "(unsigned char) $4 = 7\n"},
      {"print *(unsigned char*)0x200", refused("0x0200")},
      {"print *(unsigned char*)0x200 = 7", refused("0x0200")},
      // Registers the calculator lacks without extended memory.
      {"print *(unsigned char*)0x10", refused("0x0010")},
      {"print *(unsigned char*)0x10 = 7", refused("0x0010")},
      {"print *(unsigned short*)0xf", refused("0x0010")},
      {"print *(unsigned char*)0xbf = 7", refused("0x00bf")},
      {"print *(unsigned short*)0x1ff", refused("0x0200")},
      {"print *(unsigned char*)0x1000", refused("0x1000")},
      {"print *(unsigned char*)0x1000 = 7", refused("0x1000")},
      {"print *(unsigned char*)0x5000 = 7", refused("0x5000")},
      {"print *(unsigned char*)0x5000", refused("0x5000")},
      {"source memory.lua",
       "0x1ff\ttrue\t7\n0x10\tfalse\tError during function call: " + refused("0x0010") +
           "0x200\tfalse\tError during function call: " + refused("0x0200") +
           "0x5000\tfalse\tError during function call: " + refused("0x5000")},
  };
  home_.write("memory.lua", "local db = require \"db\"\n"
                            "for _, at in ipairs({0x1ff, 0x10, 0x200, 0x5000}) do\n"
                            "  local ok, read = pcall(function () return db:readMemoryUnits(at, "
                            "1) end)\n"
                            "  print(string.format(\"0x%x\", at), ok, ok and read.values[1] or "
                            "read)\n"
                            "end\n");
  Strings commands = toSecondStop;
  commands.push_back("print/x *(unsigned char*)0x0");
  for (const Row& row : rows)
    commands.push_back(row.command);
  commands.push_back("print/x *(unsigned char*)0x0");
  commands.push_back("quit");
  const Outcome outcome = batchSession(home_, program_, commands);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  const Strings answers = answersByCommand(outcome.out, commands);
  ASSERT_EQ(answers.size(), commands.size()) << outcome.out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(answers[toSecondStop.size() + 1 + i], rows[i].answer) << rows[i].command;
  // Register 0 before and after, the history numbers aside.
  const std::string before = answers[toSecondStop.size()];
  const std::string after = answers[answers.size() - 2];
  ASSERT_NE(before.find(" $1 = "), std::string::npos) << before;
  EXPECT_EQ(after, std::regex_replace(before, std::regex(R"(\$1 = )"), "$$5 = "));
}

// The machine interface refuses the same reads with the same text, past the
// RAM and at the registers the calculator lacks.
TEST_F(MultiUnitRead, MIReadsPastTheRamAreRefused) {
  const std::vector<InputLine> lines = {
      {"-break-insert LOOP"},
      {"-exec-run"},
      {"-exec-continue", "*stopped"},
      {"-data-read-memory-bytes 0x1ff 1", "*stopped"},
      {"-data-read-memory-bytes 0x1ff 2"},
      {"-data-read-memory-bytes 0x5000 1"},
      {"-data-read-memory 0x1000 x 1 1 1"},
      {"-data-read-memory 0x1fe x 1 1 4"},
      {"-data-evaluate-expression \"*(unsigned char*)0x5000 = 7\""},
      {"-data-read-memory-bytes 0x10 2"},
      {"-data-read-memory 0x3f x 1 1 1"},
      {"-data-evaluate-expression \"*(unsigned char*)0x40 = 7\""},
      {"-gdb-exit"}};
  const Outcome outcome = miSession(home_, program_, lines);
  const Strings answers = answersByPrompt(outcome.out);
  ASSERT_EQ(answers.size(), lines.size()) << outcome.out;
  EXPECT_THAT(answers[3], HasSubstr("^done,memory=[{begin=\"0x01ff\",end=\"0x0200\","
                                    "offset=\"0x0\",contents=\"56\"}]\n"));
  const std::vector<std::pair<std::size_t, std::string>> refusals = {
      {4, "0x0200"}, {5, "0x5000"}, {6, "0x1000"},  {7, "0x0200"},
      {8, "0x5000"}, {9, "0x0010"}, {10, "0x003f"}, {11, "0x0040"}};
  for (const auto& [at, address] : refusals)
    EXPECT_THAT(answers[at],
                HasSubstr("^error,msg=\"cannot access memory at address " + address + "\"\n"))
        << lines[at].line;
}

// A subscripted pointer reads what the pointer arithmetic reads: p[0] is
// *p, p[1] and 1[p] are *(p + 1), for a pointer that is an address, a cast
// or a sum.
TEST_F(MultiUnitRead, PointerSubscriptsReadAsThePointerArithmetic) {
  struct Row {
    std::string subscript;
    std::string arithmetic;
    std::string value;
  };
  const std::vector<Row> rows = {
      {"(&count)[0]", "*&count", "2"},
      {"(&count)[1]", "*(&count+1)", "86"},
      {"1[&count]", "*(&count+1)", "86"},
      {"((unsigned char*)0xc0)[1]", "*((unsigned char*)0xc0+1)", "86"},
      {"(&count+1)[1]", "*(&count+2)", "86"},
      {"((unsigned short*)0xc0)[1]", "*((unsigned short*)0xc0+1)", "22102"},
  };
  Strings commands;
  for (const Row& row : rows) {
    commands.push_back("print " + row.subscript);
    commands.push_back("print " + row.arithmetic);
  }
  const Strings answers = consoleAnswers(commands);
  ASSERT_EQ(answers.size(), commands.size());
  // The answers without their history numbers.
  const auto value = [](const std::string& answer) {
    return std::regex_replace(answer, std::regex(R"(\$[0-9]+ = )"), "");
  };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_THAT(value(answers[2 * i]), ::testing::EndsWith(" " + rows[i].value + "\n"))
        << rows[i].subscript << ": " << answers[2 * i];
    EXPECT_EQ(value(answers[2 * i]), value(answers[2 * i + 1])) << rows[i].subscript;
  }
}

// "-data-read-memory" makes each word of its word size in units, from
// their low bytes most significant first; rows and pages move by units.
TEST_F(MultiUnitRead, MIWordsJoinTheLowBytesOfTheirUnits) {
  const std::vector<InputLine> lines = {{"-break-insert LOOP"},
                                        {"-exec-run"},
                                        {"-exec-continue", "*stopped"},
                                        {"-data-read-memory 0xc0 x 1 1 4", "*stopped"},
                                        {"-data-read-memory 0xc0 x 2 2 1"},
                                        {"-data-read-memory-bytes 0xc0 4"},
                                        {"-gdb-exit"}};
  const Outcome outcome = miSession(home_, program_, lines);
  const Strings answers = answersByPrompt(outcome.out);
  ASSERT_EQ(answers.size(), lines.size()) << outcome.out;
  EXPECT_THAT(answers[3], HasSubstr("^done,addr=\"0x00c0\",nr-bytes=\"4\",total-bytes=\"4\","
                                    "next-row=\"0x00c4\",prev-row=\"0x00bc\",next-page=\"0x00c4\","
                                    "prev-page=\"0x00bc\",memory=[{addr=\"0x00c0\",data=[\"0x2\","
                                    "\"0x56\",\"0x56\",\"0x56\"]}]\n"));
  EXPECT_THAT(answers[4],
              HasSubstr("^done,addr=\"0x00c0\",nr-bytes=\"4\",total-bytes=\"4\","
                        "next-row=\"0x00c2\",prev-row=\"0x00be\",next-page=\"0x00c4\","
                        "prev-page=\"0x00bc\",memory=[{addr=\"0x00c0\",data=[\"0x256\"]},"
                        "{addr=\"0x00c2\",data=[\"0x5656\"]}]\n"));
  EXPECT_THAT(answers[5], HasSubstr("^done,memory=[{begin=\"0x00c0\",end=\"0x00c4\",offset=\"0x0\","
                                    "contents=\"02565656\"}]\n"));
}

} // namespace
} // namespace multi_unit_read_test
} // namespace vornale::e2e
