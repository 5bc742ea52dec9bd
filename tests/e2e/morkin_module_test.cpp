// Modules linked from objects of their own, checked with pendra and the
// binutils: the order the function address table and the code take from
// the command line, the checksum word that no section may cover, the
// executable's symbol table, and what the linker says about damaged
// objects, inputs that are no files, memories too large for their output
// and module limits.

#include "run_program.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace morkin_module_test {
namespace {

namespace fs = std::filesystem;

const fs::path fixtures = fs::absolute(fs::path(__FILE__).parent_path().parent_path() / "fixtures");
const fs::path moduleFixtures = fixtures / "morkin_module";

const std::string terminating = "Terminating due to errors\n";

// A scratch directory holding the objects of the fixtures: hdr.o (header,
// the table's end, tail), A.o, B.o and C.o (one function each, FA, FB and
// FC, with its table entry) and hypot.o (two RPN programs, HYPOT and SQ,
// with their entries), the one-page rules file and the description.
class MorkinModule : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : {"hdr", "A", "B", "C"})
      build("gorvel", (moduleFixtures / name).string() + ".s");
    build("quenlo", (fixtures / "morkin" / "hypot.rpn").string());
    fs::copy_file(fixtures / "morkin" / "rules.scm", scratch_ / "r.scm");
    fs::copy_file(fixtures / "morkin" / "mod.moddesc", scratch_ / "m.moddesc");
  }

  void build(const std::string& program, const std::string& source) const {
    const Outcome built = scratch_.run(program, {source});
    ASSERT_EQ(built.status, 0) << built.err;
  }

  Outcome morkin(const std::vector<std::string>& args) const {
    return scratch_.run("morkin", args);
  }

  // The XROM summary of the module file.
  Outcome summary(const std::string& module) const {
    return scratch_.run("pendra",
                        {"--summary", "--no-extract-rom-pages", "--no-extract-module-descriptor",
                         "--no-extract-module-export", module});
  }

  ScratchDirectory scratch_{"morkin-module-"};
};

const std::string summaryHead = "XROM      Address   Kind        Function\n"
                                "------------------------------------------------\n";

// --- The command line's order ---------------------------------------------------------

struct OrderRow {
  const char* name;
  std::vector<std::string> objects;
  // The summary's rows, worked out from the fixtures: HEADER takes words 0-1,
  // each table entry two words from word 2 on, FATEND two words; then the
  // RPN section of hypot.o (0x1d words, its programs at offsets 2 and 0x13)
  // as the largest, then the code fragments of three words each (a name of
  // two words, the entry at the third) in command-line order. The page
  // starts at 0x8000.
  std::string rows;
};

class FunctionOrder : public MorkinModule, public ::testing::WithParamInterface<OrderRow> {};

TEST_P(FunctionOrder, FollowsTheCommandLineInTheTableAndTheCode) {
  std::vector<std::string> args = GetParam().objects;
  args.insert(args.end(), {"r.scm", "m.moddesc", "-o", "t.mod"});
  expectOutcome(morkin(args), "", "", 0);
  expectOutcome(summary("t.mod"), summaryHead + GetParam().rows + "\n", "", 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, FunctionOrder,
                         ::testing::Values(OrderRow{"HeaderFirst",
                                                    {"hdr.o", "A.o", "B.o", "C.o"},
                                                    "09,00     800c      MCODE       FA\n"
                                                    "09,01     800f      MCODE       FB\n"
                                                    "09,02     8012      MCODE       FC\n"},
                                           OrderRow{"Reversed",
                                                    {"C.o", "B.o", "A.o", "hdr.o"},
                                                    "09,00     800c      MCODE       FC\n"
                                                    "09,01     800f      MCODE       FB\n"
                                                    "09,02     8012      MCODE       FA\n"},
                                           OrderRow{"RpnObjectFirst",
                                                    {"hypot.o", "hdr.o", "A.o"},
                                                    "09,00     800c      RPN         \"HYPOT\"\n"
                                                    "09,01     801d      RPN         \"SQ\"\n"
                                                    "09,02     8029      MCODE       FA\n"},
                                           OrderRow{"RpnObjectLast",
                                                    {"hdr.o", "A.o", "hypot.o"},
                                                    "09,00     8029      MCODE       FA\n"
                                                    "09,01     800c      RPN         \"HYPOT\"\n"
                                                    "09,02     801d      RPN         \"SQ\"\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morkin_module_test
} // namespace vornale::e2e
