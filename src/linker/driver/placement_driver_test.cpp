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
  EXPECT_EQ(failureOf([] { (void)linkerObjectNumber({}); }),
            "internal error: runPlacement: no object number is left for the linker's own "
            "sections");
}

TEST(PlacementDriver, ALoadTimeFormatWithoutItsTableIsAnInternalErrorNamingTheFormat) {
  const std::map<OutputFormat, LinkRelocationTable> hunkOnly{{OutputFormat::Hunk, {}}};
  EXPECT_EQ(failureOf([&] { requireLoadTimeTable(OutputFormat::TOS, hunkOnly); }),
            "internal error: no load-time relocation table for output format tos");
  EXPECT_EQ(failureOf([&] { requireLoadTimeTable(OutputFormat::Hunk, {}); }),
            "internal error: no load-time relocation table for output format hunk");
  for (const std::optional<OutputFormat> format :
       {std::optional<OutputFormat>{}, std::optional{OutputFormat::Mod1File},
        std::optional{OutputFormat::Hunk}})
    EXPECT_EQ(failureOf([&] { requireLoadTimeTable(format, hunkOnly); }), "");
}

} // namespace
} // namespace placement_driver_test
} // namespace vornale::translator::linker
