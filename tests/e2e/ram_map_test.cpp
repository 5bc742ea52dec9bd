// The data registers tavrel reaches are the ones the calculator has, in
// each configuration of its memory: registers 0x000 to 0x00F and 0x0C0 to
// 0x1FF always; 0x040 to 0x0BF from one extended-memory block on; 0x201 to
// 0x2EF from two; 0x301 to 0x3EF from three; with extended-ram all of
// these and 0x400 to 0xFFF. 0x010 to 0x03F, 0x200, 0x2F0 to 0x300 and 0x3F0
// to 0x3FF never exist. A register the calculator lacks is refused for a
// read and for a write, as one past the RAM is, and the program's own read
// of it (c=data) gives 0; a register it has gives the debugger and the
// program the same value until the debugger writes it: the fill
// 0xDEADBEEF123456 (low byte 0x56), and 2 in count, 0x0C0.
//
// The program is the counting program of the stop tests, stopped at the
// c=data after LOOP (word 9): each of the program's reads selects the
// register with $dadd, steps over c=data and goes back to word 9.

#include "counting_program.hpp"
#include "module_pages.hpp"
#include "tavrel_run.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace ram_map_test {
namespace {

using Strings = std::vector<std::string>;

// The address as the refusal and the commands write it.
std::string shown(unsigned address) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", address);
  return text;
}

// A module with one page at that page and one extended-memory block.
std::string memoryModule(int page) {
  ModuleDescription module{.title = "XMEM", .author = "Ann", .xmemModules = 1};
  module.pages.push_back({.name = "X" + std::to_string(page),
                          .identity = "XMEM" + std::to_string(page),
                          .page = std::to_string(page)});
  return builtModule(descriptionText(module), {plainPage()});
}

// An answer without its history number.
std::string withoutHistory(const std::string& answer) {
  return std::regex_replace(answer, std::regex(R"(\$[0-9]+ = )"), "");
}

class RamMap : public ::testing::Test {
protected:
  void SetUp() override {
    if (!tavrelRunsSessions())
      GTEST_SKIP() << "tavrel runs no sessions yet";
  }
};

TEST_F(RamMap, OnlyRegistersTheCalculatorHasAreReadAndWritten) {
  const std::vector<unsigned> addresses = {0x00f, 0x010, 0x03f, 0x040, 0x0c0, 0x1ff,
                                           0x200, 0x201, 0x2ef, 0x2f0, 0x301, 0x400};
  const std::set<unsigned> always = {0x00f, 0x0c0, 0x1ff};
  const std::set<unsigned> oneBlock = {0x00f, 0x040, 0x0c0, 0x1ff};
  const std::set<unsigned> twoBlocks = {0x00f, 0x040, 0x0c0, 0x1ff, 0x201, 0x2ef};
  const std::set<unsigned> extendedRam = {0x00f, 0x040, 0x0c0, 0x1ff, 0x201, 0x2ef, 0x301, 0x400};
  struct Configuration {
    std::string name;
    Strings options;
    // Run at the stop before the table's commands, each with its answer.
    std::vector<std::pair<std::string, std::string>> setUp;
    std::set<unsigned> held;
  };
  const std::vector<Configuration> configurations = {
      {"no extended memory", {}, {}, always},
      {"one module", {"--load-module", "page8.mod"}, {}, oneBlock},
      {"two modules", {"--load-module", "page8.mod", "--load-module", "page9.mod"}, {}, twoBlocks},
      {"extended-ram", {"--extended-ram"}, {}, extendedRam},
      // The second module's memory is there until the module goes.
      {"a module removed",
       {"--load-module", "page8.mod"},
       {{"module insert page9.mod", ""},
        {"print *(unsigned char*)0x201 = 7", "(unsigned char) 7\n"},
        {"module remove 9", ""}},
       oneBlock},
  };
  for (const Configuration& configuration : configurations) {
    SCOPED_TRACE(configuration.name);
    // A home of its own: a session starts from the state the one before
    // saved there.
    const ScratchDirectory home{"ram-map"};
    const std::string program = buildCountingProgram(home);
    home.write("page8.mod", memoryModule(8));
    home.write("page9.mod", memoryModule(9));
    Strings commands = {"break *9", "run"};
    for (const auto& [command, answer] : configuration.setUp)
      commands.push_back(command);
    const std::size_t tableStart = commands.size();
    // The program's own read of the register: selected, read by the c=data
    // at word 9, shown in C, and back to word 9. Each address is read by
    // the debugger and by the program, written by the debugger and read by
    // the program again.
    const auto programRead = [&](const std::string& address) {
      commands.insert(commands.end(),
                      {"print $dadd = " + address, "stepi", "print/x $c", "print $pc = 9"});
    };
    for (const unsigned address : addresses) {
      const std::string at = shown(address);
      commands.push_back("print/x *(unsigned char*)" + at);
      programRead(at);
      commands.push_back("print *(unsigned char*)" + at + " = 7");
      programRead(at);
    }
    commands.push_back("quit");

    Strings args = configuration.options;
    args.insert(args.begin(), {"--batch", "--nx", "--disable-web-server"});
    args.push_back(program);
    for (const std::string& command : commands)
      args.insert(args.end(), {"-e", command});
    const Outcome outcome = runPaced({home, args});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const Strings answers = answersByCommand(outcome.out, commands);
    ASSERT_EQ(answers.size(), commands.size()) << outcome.out;
    for (std::size_t i = 0; i < configuration.setUp.size(); ++i)
      EXPECT_EQ(withoutHistory(answers[2 + i]), configuration.setUp[i].second)
          << commands[2 + i] << "\n"
          << outcome.out;

    constexpr std::size_t perAddress = 10;
    for (std::size_t k = 0; k < addresses.size(); ++k) {
      const unsigned address = addresses[k];
      const std::string at = shown(address);
      const bool held = configuration.held.contains(address);
      const std::string refused = "cannot access memory at address " + at + "\n";
      const auto cpu = [](const std::string& value) {
        return "(register unsigned long long) " + value + "\n";
      };
      const bool count = address == 0x0c0;
      const std::size_t first = tableStart + k * perAddress;
      EXPECT_EQ(withoutHistory(answers[first]),
                held ? (count ? "(unsigned char) 0x2\n" : "(unsigned char) 0x56\n") : refused)
          << at;
      EXPECT_EQ(withoutHistory(answers[first + 3]),
                cpu(held ? (count ? "0x2" : "0xdeadbeef123456") : "0x0"))
          << at;
      EXPECT_EQ(withoutHistory(answers[first + 5]), held ? "(unsigned char) 7\n" : refused) << at;
      EXPECT_EQ(withoutHistory(answers[first + 8]), cpu(held ? "0x7" : "0x0")) << at;
    }
  }
}

} // namespace
} // namespace ram_map_test
} // namespace vornale::e2e
