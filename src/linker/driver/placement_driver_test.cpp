/*
 * Checks two small steps of the placement driver: picking the object number under which the linker
 * files its own sections, and refusing an output format whose load-time relocation table is
 * absent.
 */
#include "linker/driver/placement_driver.hpp"

#include "translator/assembler/test_config.hpp"

#include <gtest/gtest.h>

namespace vornale::translator::linker {
namespace placement_driver_test {
namespace {

using assembler::testing::failureOf;

TEST(PlacementDriver, TheLinkersObjectNumberIsTheFirstFreeOne) {
  EXPECT_EQ(linkerObjectNumber({file::elf::TUIndex{7}, file::elf::TUIndex{9}}),
            file::elf::TUIndex{7});
  // With an empty set there is nothing to pick, which is an internal error.
  EXPECT_EQ(failureOf([] { (void)linkerObjectNumber({}); }),
            "internal error: runPlacement: no object number is left for the linker's own "
            "sections");
}

TEST(PlacementDriver, ALoadTimeFormatWithoutItsTableIsAFatalErrorNamingTheFormat) {
  // An empty table is enough: the key's presence decides, not the table's contents.
  const std::map<OutputFormat, LinkRelocationTable> hunkOnly{{OutputFormat::Hunk, {}}};
  EXPECT_EQ(failureOf([&] { requireLoadTimeTable(OutputFormat::TOS, hunkOnly); }),
            "fatal error: output format tos is not available for this target: it has no "
            "load-time relocations for it");
  EXPECT_EQ(failureOf([&] { requireLoadTimeTable(OutputFormat::Hunk, {}); }),
            "fatal error: output format hunk is not available for this target: it has no "
            "load-time relocations for it");
  // No format, a format that needs no load-time table, and a format with its table all pass;
  // failureOf then yields an empty string.
  for (const std::optional<OutputFormat> format :
       {std::optional<OutputFormat>{}, std::optional{OutputFormat::Mod1File},
        std::optional{OutputFormat::Hunk}})
    EXPECT_EQ(failureOf([&] { requireLoadTimeTable(format, hunkOnly); }), "");
}

} // namespace
} // namespace placement_driver_test
} // namespace vornale::translator::linker
