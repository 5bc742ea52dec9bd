// `disassemble START,+N` on the demo's program stays in the address space,
// as START,END does: a count that reaches past the last word lists through
// 0xffff at once, whatever its size, and a count outside the counts'
// range is told as out of range.

#include "tavrel_programs.hpp"
#include "tavrel_session.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace disassembly_range_test {
namespace {

// The addresses that start the listed lines ("0x0009 LOOP  gosub ..."),
// in order.
std::vector<std::string> listedAddresses(const std::string& out) {
  std::vector<std::string> addresses;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("0x") && line.find(' ') != std::string::npos)
      addresses.push_back(line.substr(0, line.find(' ')));
  return addresses;
}

TEST(DisassemblyRange, ACountEndsAtTheLastWordAndOneOutOfRangeIsTold) {
  TavrelHome home;
  const ScratchDirectory& dir = home.home();
  const std::string program = buildDemoProgram(dir);
  struct Row {
    std::string range;
    // The first and the last address listed, or the refusal.
    std::string first;
    std::string last;
    std::optional<std::string> refusal = std::nullopt;
  };
  const std::string outOfRange = "the number of words to disassemble, ";
  const std::vector<Row> rows{
      {"0,+4294967296", "0x0000", "0xffff"},
      {"0,+9223372036854775807", "0x0000", "0xffff"},
      {"0,+70000", "0x0000", "0xffff"},
      {"0,+65536", "0x0000", "0xffff"},
      {"0xfff0,+100", "0xfff0", "0xffff"},
      {"0xfff0,+16", "0xfff0", "0xffff"},
      {"0xfff0,+15", "0xfff0", "0xfffe"},
      {"0xffff,+1", "0xffff", "0xffff"},
      // As in C, minus an unsigned 2^63 + 1 is the unsigned 2^63 - 1.
      {"0,+-9223372036854775809", "0x0000", "0xffff"},
      // A floating count of a whole number is that number, as for GDB.
      {"0xfff8,+1e9", "0xfff8", "0xffff"},
      // The end form, with an end past the signed range.
      {"0xfff8,9223372036854775808", "0xfff8", "0xffff"},
      {"0,+9223372036854775808", "", "",
       outOfRange + "9223372036854775808, is out of range (1 to 9223372036854775807)"},
      {"0,+18446744073709551615", "", "",
       outOfRange + "18446744073709551615, is out of range (1 to 9223372036854775807)"},
      {"0,+1e19", "", "",
       outOfRange + "10000000000000000000, is out of range (1 to 9223372036854775807)"},
      {"0,+0", "", "", "the number of words to disassemble must be at least 1"},
      {"0,+-1", "", "", "the number of words to disassemble must be at least 1"},
      {"0,+1.5", "", "", "the number of words to disassemble must be a whole number"},
      {"9223372036854775808,+1", "", "",
       "disassembly start 0x8000000000000000 lies past the last address, 0xffff"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range);
    const Outcome outcome =
        home.run(tavrelRun({"--batch", "--nx", "--disable-web-server", "-e",
                            "disassemble " + row.range, "-e", "echo AFTER\\n", program}));
    const std::vector<std::string> addresses = listedAddresses(outcome.out);
    if (row.refusal) {
      EXPECT_TRUE(addresses.empty()) << outcome.out;
      EXPECT_NE(outcome.out.find("\n" + *row.refusal + "\n"), std::string::npos) << outcome.out;
    } else {
      ASSERT_FALSE(addresses.empty()) << outcome.out << outcome.err;
      EXPECT_EQ(addresses.front(), row.first);
      EXPECT_EQ(addresses.back(), row.last);
      for (const std::string& address : addresses)
        EXPECT_EQ(address.size(), 6u) << address;
      EXPECT_EQ(outcome.err, "");
    }
    EXPECT_NE(outcome.out.find("AFTER\n"), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.status, 0) << outcome.err;
  }
}

} // namespace
} // namespace disassembly_range_test
} // namespace vornale::e2e
