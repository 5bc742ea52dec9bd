// A shadowing section against the place the rules give it, on the
// banked-page fixture (tests/fixtures/banked_page) with bank 2's section B2
// made the shadow of HI, which bank 1's section B1 starts with at 0x9004:
// B2 lies at 0x9004 of bank 2 whatever the rules say of it, a rules place
// elsewhere is warned of with both places, and a section fixed where the
// shadow lies is refused naming the shadow.

#include "run_program.hpp"

#include "file/elf/execution_read.hpp"
#include "translator/target/nut/as_config.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vornale::e2e {
namespace morkin_shadow_test {
namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
  std::ifstream in(fixturePath("banked_page/" + name), std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The text with the first `from` replaced by `to`; the test fails when the
// fixture no longer holds `from`.
std::string edited(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

struct ShadowRow {
  const char* name;
  // P1's and P2's section lists in k.scm.
  std::string bank1;
  std::string bank2;
  // Whether k.s ends with a section C2 of four words.
  bool withC2;
  std::string err;
  int status;
  // HI's and LO's values in the executable, the bank in bits 24 to 27.
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;
  // H2's words in k.s.
  std::string h2 = "0, 0, 0, 0";
};

void PrintTo(const ShadowRow& row, std::ostream* out) { *out << row.name; }

class ShadowPlace : public ::testing::TestWithParam<ShadowRow> {
protected:
  ScratchDirectory scratch_{"morkin-shadow-"};
};

const std::string movedWarning =
    "warning: k.o: section 'B2' is placed at 9004 of memory 'P2' to shadow section 'B1', not at "
    "9010 of memory 'P2' where the rules place it\n";

TEST_P(ShadowPlace, LiesWhereItsShadowPutsIt) {
  const ShadowRow& row = GetParam();
  std::string source =
      edited(fixture("k.s"), "        .section B2\n", "        .section B2\n        .shadow HI\n");
  source = edited(source, "        .section H2\n        .con    0, 0, 0, 0\n",
                  "        .section H2\n        .con    " + row.h2 + "\n");
  if (row.withC2)
    source += "        .section C2\n        .con    1, 2, 3, 4\n";
  scratch_.write("k.s", source);
  scratch_.write("m.s", fixture("m.s"));
  scratch_.write("k.moddesc", fixture("k.moddesc"));
  std::string rules = edited(fixture("k.scm"), "(section (H1 #x9000) (B1 #x9004))", row.bank1);
  scratch_.write("k.scm", edited(rules, "(section (H2 #x9000) (B2 #x9004))", row.bank2));
  for (const char* unit : {"m.s", "k.s"}) {
    const Outcome assembled = scratch_.run("gorvel", {"-g", unit});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
  }
  const Outcome linked = scratch_.run("morkin", {"-g", "m.o", "k.o", "k.scm", "k.moddesc"});
  expectOutcome(linked, "", row.err, row.status);
  if (row.status != 0) {
    EXPECT_FALSE(scratch_.exists("k.elf"));
    EXPECT_FALSE(scratch_.exists("k.mod"));
    return;
  }
  const auto config =
      translator::target::nut::configNut(translator::target::nut::defaultOptionsNut());
  const auto image = file::elf::readProgram(config, (scratch_ / "k.elf").string());
  ASSERT_TRUE(image) << image.error();
  const auto value = [&](const std::string& name) -> std::optional<std::uint64_t> {
    const auto found = image->symbolTable.find(name);
    if (found == image->symbolTable.end())
      return std::nullopt;
    return std::get<0>(found->second);
  };
  EXPECT_EQ(value("HI"), row.hi);
  EXPECT_EQ(value("LO"), row.lo);
}

// Page 0 holds FAT (0-3) and code (4-8); bank 1 H1 (9000-9003) and B1 (five
// words, ldi taking two); bank 2 H2 and B2 (four words). Each bank's
// checksum word 9fff is no free room.
const std::string failedC2 = fatalError("Failed to place 1 section fragment(s):\n"
                                        "C2       size 0004\n"
                                        "(total size: 0004)\n\n"
                                        "Current allocation:\n\n"
                                        "Memory P1 9000-9fff (0ff6 free)\n"
                                        "Unallocated ranges:\n"
                                        "    9009-9ffe\n\n"
                                        "Memory P2 9000-9fff (0ff7 free)\n"
                                        "Unallocated ranges:\n"
                                        "    9008-9ffe\n\n"
                                        "Memory rom0 0000-0fff (0ff6 free)\n"
                                        "Unallocated ranges:\n"
                                        "    0009-0ffe\n\n");

INSTANTIATE_TEST_SUITE_P(
    Rules, ShadowPlace,
    ::testing::Values(
        ShadowRow{"NoPlace", "(section (H1 #x9000) (B1 #x9004))", "(section (H2 #x9000) B2)", false,
                  "", 0, 0x01009004, 0x02009004},
        ShadowRow{"TheShadowsPlace", "(section (H1 #x9000) (B1 #x9004))",
                  "(section (H2 #x9000) (B2 #x9004))", false, "", 0, 0x01009004, 0x02009004},
        ShadowRow{"AnotherPlace", "(section (H1 #x9000) (B1 #x9004))",
                  "(section (H2 #x9000) (B2 #x9010))", false, movedWarning, 0, 0x01009004,
                  0x02009004},
        // C2 takes no room of B2's: the section fixed at the shadow's place
        // is what fails, and the message before the report says what holds
        // its place.
        ShadowRow{"AnotherPlaceWithASectionFixedAtTheShadows", "(section (H1 #x9000) (B1 #x9004))",
                  "(section (H2 #x9000) (B2 #x9010) (C2 #x9004))", true,
                  movedWarning +
                      "section 'C2' at 9004-9007 would overlap section 'B2' at 9004-9007 of "
                      "memory 'P2', the shadow of section 'B1'\n" +
                      failedC2,
                  1},
        // B2 after H2 in one run from 0x9000 is at 0x9004, where its shadow
        // puts it; the run from 0x9008 would start it at 0x900c.
        ShadowRow{"AfterAnotherSectionOfItsRun", "(section (H1 #x9000) (B1 #x9004))",
                  "(section (H2 B2 #x9000))", false, "", 0, 0x01009004, 0x02009004},
        ShadowRow{"AfterAnotherSectionOfARunElsewhere", "(section (H1 #x9000) (B1 #x9004))",
                  "(section (H2 B2 #x9008))", false,
                  "warning: k.o: section 'B2' is placed at 9004 of memory 'P2' to shadow section "
                  "'B1', not at 900c of memory 'P2' where the rules place it\n",
                  0, 0x01009004, 0x02009004},
        // H2 of six words, laid out from 0x9000 before B2, meets the shadow
        // at 0x9004 and fails; the run starts B2 after it, at 0x9006, not at
        // its own start.
        ShadowRow{"AfterASectionOfItsRunThatMeetsTheShadow", "(section (H1 #x9000) (B1 #x9004))",
                  "(section (H2 B2 #x9000))", false,
                  "warning: k.o: section 'B2' is placed at 9004 of memory 'P2' to shadow section "
                  "'B1', not at 9006 of memory 'P2' where the rules place it\n"
                  "section 'H2' at 9000-9005 would overlap section 'B2' at 9004-9007 of memory "
                  "'P2', the shadow of section 'B1'\n" +
                      fatalError("Failed to place 1 section fragment(s):\n"
                                 "H2       size 0006\n"
                                 "(total size: 0006)\n\n"
                                 "Current allocation:\n\n"
                                 "Memory P1 9000-9fff (0ff6 free)\n"
                                 "Unallocated ranges:\n"
                                 "    9009-9ffe\n\n"
                                 "Memory P2 9000-9fff (0ffb free, largest block 0ff7 starting at "
                                 "9008)\n"
                                 "Unallocated ranges:\n"
                                 "    9000-9003\n"
                                 "    9008-9ffe\n\n"
                                 "Memory rom0 0000-0fff (0ff6 free)\n"
                                 "Unallocated ranges:\n"
                                 "    0009-0ffe\n\n"),
                  1, 0, 0, "0, 0, 0, 0, 0, 0"},
        // B1 left free starts at 0x9004; its shadow, wanted there, finds
        // bank 2's free room only from 0x9004 on (after H2), where B2's entry
        // gives 0x9010 as its first place, and B1 moves up with it: both
        // places hold, and nothing is warned of.
        ShadowRow{"AnotherPlaceOfAFreeShadowedSection", "(section (H1 #x9000) B1)",
                  "(section (H2 #x9000) (B2 #x9010))", false, "", 0, 0x01009010, 0x02009010}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace morkin_shadow_test
} // namespace vornale::e2e
