// The whole MI command table: which names it holds, its aliases, and which
// commands admit the language and the stack listings' options.

#include "debugger/mi/decoder_test_support.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vornale::debugger::kernel::interaction::interpreter::mi::command_table_test {
namespace {

// Shortens the calls below: the line is given without its leading "-" and decoded for the Nut
// target, with no console commands.
std::string decoded(std::string_view line) { return test::decodedNut(line); }

// rfind with start position 0 can match only at the very beginning, so this is a prefix test: a
// decoded command that has "error: " further in does not count.
bool isError(const std::string& result) { return result.rfind("error: ", 0) == 0; }

TEST(MICommandTableCheck, LooksNamesUpWholeAndCaseSensitively) {
  const MICommandTable& table = test::nutDecoder().miCommandTable;
  // An alias is a map entry of its own and counts here too, so adding or removing any name has to
  // change this number.
  EXPECT_EQ(table.size(), 70u);
  for (const char* name : {"run", "Exec-run", "exec", "exec-run-"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(table.contains(name));
    EXPECT_EQ(decoded(name), "error: unexpected \"" + std::string(name) +
                                 "\", expecting \"MI command\"");
  }
}

TEST(MICommandTableCheck, AliasesDecodeAsTheirShortNames) {
  // The texts of both names are compared with each other, not with a fixed answer, so a pair holds
  // as long as the two decode or fail alike.
  const std::vector<std::pair<std::string, std::string>> aliases = {
      {"gdb-set height 20", "set height 20"},
      {"gdb-show height", "show height"},
      {"gdb-version", "version"},
      {"gdb-exit", "exit"},
      {"gdb-version x", "version x"},
  };
  for (const auto& [alias, name] : aliases) {
    SCOPED_TRACE(alias);
    EXPECT_EQ(decoded(alias), decoded(name));
  }
  EXPECT_EQ(decoded("file-exec-and-symbols prog.elf"), "ExecFile True (Just \"prog.elf\")");
  EXPECT_EQ(decoded("file-exec-file prog.elf"), "ExecFile False (Just \"prog.elf\")");
}

TEST(MICommandTableCheck, LanguageIsAdmittedWhereExpressionsAreRead) {
  // These lines are complete apart from the option, so an error here points to a row that does not
  // admit it.
  for (const char* line :
       {"break-condition --language c 2 x", "var-create --language c v * x",
        "var-assign --language c v 1", "data-evaluate-expression --language c x",
        "data-disassemble --language c -s 1 -e 2 -- 0",
        "data-read-memory --language c 0x10 x 1 1 1",
        "data-read-memory-bytes --language c 0x10 1"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(isError(decoded(line)));
  }
  EXPECT_TRUE(isError(decoded("break-insert --language c main")));
}

TEST(MICommandTableCheck, StackListingsAdmitTheirOptions) {
  // Without this refusal, a table that admitted the value options in every row would still pass
  // the loop below.
  EXPECT_TRUE(isError(decoded("stack-list-frames --all-values")));
  for (const char* line : {"stack-list-arguments --all-values --no-frame-filters --skip-unavailable",
                           "stack-list-locals --all-values --no-frame-filters --skip-unavailable",
                           "stack-list-variables --all-values --no-frame-filters --skip-unavailable"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(isError(decoded(line)));
  }
}

} // namespace
} // namespace vornale::debugger::kernel::interaction::interpreter::mi::command_table_test
