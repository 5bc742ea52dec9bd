// The architecture argument, which names the architecture of the target
// description that the argument runner lends: the simulator's.

#include "debugger/kernel/interaction/argument_parser.hpp"

#include "debugger/kernel/interaction/command_test_support.hpp"
// The Nut target description that the console tests build.
#include "debugger/console/console_commands_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A namespace of its own: the test sources are compiled together.
namespace vornale::debugger::kernel::interaction::architecture_argument_test {
namespace {

std::string readArchitecture(std::string_view text) {
  const auto read = parseArgument(interpreter::console::testing::nutConfig(), nullptr,
                                  common::Language::C, parseArchitectureAuto(), text);
  return read ? testing::describeWrapper(*read) : "error: " + read.error();
}

struct Row {
  std::string argument;
  std::string expected;
};

TEST(ArchitectureArgument, NamesOnlyTheTargetsArchitecture) {
  const std::string expectingNames = "expecting \"Nut\" or \"auto\"";
  const std::vector<Row> rows = {
      {"auto", "(Auto ArchNut)"},
      {" AUTO ", "(Auto ArchNut)"},
      {"nut", "(Explicit ArchNut)"},
      {"NUT", "(Explicit ArchNut)"},
      {"Nut  ", "(Explicit ArchNut)"},
      // The name is taken as the argument's beginning; the runner rejects the rest
      {"nutty", "error: unexpected 't', expecting end of input"},
      {"autonut", "error: unexpected 'n', expecting end of input"},
      {"arm", "error: unexpected \"ar\" or 'a', " + expectingNames},
      {"6502", "error: unexpected '6', " + expectingNames},
      {"", "error: unexpected end of input, " + expectingNames},
  };
  for (const Row& row : rows)
    EXPECT_EQ(readArchitecture(row.argument), row.expected) << row.argument;
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::architecture_argument_test
